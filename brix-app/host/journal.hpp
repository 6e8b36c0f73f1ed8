#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "marl-base/platform/process.hpp"

// What a job has printed, and how far that says it has come.

namespace brix::app {

inline constexpr size_t max_journal_lines = 4000;

/// Oldest line first.
using Journal = std::deque<std::string>;

/// Drops the oldest line of a full journal.
void append_line(Journal& journal, std::string line);

/// Reads a pipe of the child that `command` started to its end, and hands on each line that is not blank: as
/// `named_back` gives it, its first 2000 bytes, as UTF-8, trimmed at its end.
void read_output_lines(marl::Pipe& pipe, const marl::Command& command, const std::function<void(std::string)>& on_line);

struct JobProgress {
    uint32_t n = 0;
    uint32_t de = 0;
    std::string nom;
};

/// From the newest line that `marl::stage::read_step_line` reads, such as "étape 3/8 tuiles (12 s)".
[[nodiscard]] std::optional<JobProgress> job_progress(const Journal& journal);

}  // namespace brix::app
