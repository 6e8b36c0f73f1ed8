#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marl-base/result.hpp"

namespace brix::app {

/// The options of the normal start.
struct Options {
    std::optional<std::string> bibliotheque;
    std::optional<std::string> jeu;
    std::optional<std::string> ecoute;
    std::optional<std::string> ui;
    std::optional<std::string> mods;
    bool window = true;
};

[[nodiscard]] marl::Result<Options, std::string> parse_options(std::span<const std::string> arguments);

/// The same options, meaning the same folders from any current folder: for the relaunch after an update.
[[nodiscard]] std::vector<std::string> with_absolute_paths(std::span<const std::string> arguments);

}  // namespace brix::app
