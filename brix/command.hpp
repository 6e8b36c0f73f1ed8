#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// What the commands share.

namespace brix {

using namespace marl;

/// The arguments after the command word.
using Arguments = std::span<const std::string>;

[[nodiscard]] Failure usage_error(std::string_view usage);
[[nodiscard]] Failure missing_value_error(std::string_view option);
[[nodiscard]] Failure unexpected_argument_error(std::string_view argument);
[[nodiscard]] Failure missing_usmap_error();
/// For "--option=value", where the option is one of the command's: the option written as no command reads it.
[[nodiscard]] Failure joined_value_error(std::string_view word);

/// The option of `options` that `word` writes with its value after "=", such as "--id" for "--id=Col". A command
/// would otherwise ignore that word, or take it for a path: it refuses it with `joined_value_error`.
[[nodiscard]] std::optional<std::string_view> joined_option(std::string_view word,
                                                            std::span<const std::string_view> options);

/// How a command's arguments read when walked from the left. An option is a whole argument equal to one of the
/// option words; every other argument is positional.
struct ArgumentRules {
    /// What a refusal says, given the refused word and the command's usage text.
    using Refusal = Failure (*)(std::string_view word, std::string_view usage);

    std::span<const std::string_view> with_value = {};  ///< Each takes the next argument, whatever it begins with.
    std::span<const std::string_view> switches = {};
    size_t max_positionals = SIZE_MAX;
    /// For a positional beyond `max_positionals`.
    Refusal refuse_extra = [](std::string_view word, std::string_view) { return unexpected_argument_error(word); };
    /// For an option with a value that is the last argument.
    Refusal refuse_missing_value = [](std::string_view word, std::string_view) { return missing_value_error(word); };
    /// For one of the options written with "=" and its value.
    Refusal refuse_joined = [](std::string_view word, std::string_view) { return joined_value_error(word); };
};

struct FoundOption {
    std::string_view option;  ///< one of the words of the rules
    std::string value;        ///< empty for a switch
};

struct SplitArguments {
    std::vector<std::string> positionals;
    std::vector<FoundOption> options;  ///< in the order given, so that the command decides which value wins
    /// The refusal that stopped the walk, if any. A command that refuses values refuses those of `options` first,
    /// since they were given before the refused word.
    Result<> end;
};

[[nodiscard]] SplitArguments split_arguments(Arguments arguments, const ArgumentRules& rules, std::string_view usage);

/// The type mappings file: the value of "--usmap" when given, else that of BRIX_USMAP.
[[nodiscard]] Result<Path> find_usmap(const std::optional<std::string>& option);

}  // namespace brix
