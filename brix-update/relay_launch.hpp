#pragma once

#include "brix-update/context.hpp"

// A program cannot replace itself, so it starts a copy of itself as the relay. They speak through the command line,
// one line of answer, and the application's lock, which the relay gets once the application has ended.

namespace brix::update {

inline constexpr std::string_view relay_ready = "PRET";
inline constexpr std::string_view relay_refusal = "REFUS ";

enum class RelayAction { Poser, Revenir };

struct RelayCall {
    RelayAction action = RelayAction::Poser;
    Path app_folder;
    std::string exe_name;
    std::string reason;  ///< of a roll-back
    std::vector<std::string> relaunch_args;
};

/// None when the arguments are not exactly a relay's.
[[nodiscard]] std::optional<RelayCall> parse_relay_call(std::span<const std::string> arguments);

/// Returns once the relay is ready; the application must then end.
[[nodiscard]] UpdateResult<> start_relay(const UpdateContext& context, RelayAction action, std::string_view reason,
                                         std::span<const std::string> relaunch_args);

/// One that still runs stays.
void remove_relay_copies(const AppFolder& folder);

}  // namespace brix::update
