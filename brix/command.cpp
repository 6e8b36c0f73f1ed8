/*
 * Splits a command's arguments into positionals and options according to the rules it is given,
 * and builds the refusals that go with them. The walk stops at the first refused word and keeps
 * what it gathered before, with the refusal in `end`.
 */
#include "brix/command.hpp"

#include <algorithm>

#include "marl-base/platform/system.hpp"

namespace brix {

Failure usage_error(std::string_view usage) { return invalid("usage", "{}", usage); }

Failure missing_value_error(std::string_view option) { return invalid("argument", "{} sans valeur", option); }

Failure unexpected_argument_error(std::string_view argument) {
    return invalid("argument", "« {} » inattendu", argument);
}

Failure missing_usmap_error() { return invalid("usmap", "donner --usmap <fichier> ou BRIX_USMAP"); }

Failure joined_value_error(std::string_view word) {
    // Names the option by the part before the first "=", such as "--id" for "--id=Col".
    return invalid("argument", "« {} » : {} s'écrit sans « = »", word, word.substr(0, word.find('=')));
}

std::optional<std::string_view> joined_option(std::string_view word, std::span<const std::string_view> options) {
    const size_t equals = word.find('=');
    if (equals == word.npos) return std::nullopt;
    const auto option = std::ranges::find(options, word.substr(0, equals));
    if (option == options.end()) return std::nullopt;
    // The view returned is the one from `options`, so it does not depend on the lifetime of
    // `word`.
    return *option;
}

SplitArguments split_arguments(Arguments arguments, const ArgumentRules& rules, std::string_view usage) {
    SplitArguments split;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& word = arguments[at];
        // Exact option words are tried first, then joined ones, and only what remains is
        // positional. Testing positionals earlier would let "--id=Col" pass as a path.
        if (const auto option = std::ranges::find(rules.with_value, word); option != rules.with_value.end()) {
            if (at + 1 == arguments.size()) {
                split.end = rules.refuse_missing_value(word, usage);
                break;
            }
            // The increment consumes the value too, so the loop never reads it as a word of its
            // own: in "--id --x", "--x" is the value.
            split.options.push_back({*option, arguments[++at]});
        } else if (const auto flag = std::ranges::find(rules.switches, word); flag != rules.switches.end()) {
            split.options.push_back({*flag, {}});
        } else if (joined_option(word, rules.with_value) || joined_option(word, rules.switches)) {
            split.end = rules.refuse_joined(word, usage);
            break;
        } else if (split.positionals.size() < rules.max_positionals) {
            split.positionals.push_back(word);
        } else {
            split.end = rules.refuse_extra(word, usage);
            break;
        }
    }
    return split;
}

Result<Path> find_usmap(const std::optional<std::string>& option) {
    // The environment is asked only when the option is absent, so a value given on the line wins.
    const auto file = option ? option : environment("BRIX_USMAP");
    if (!file) return missing_usmap_error();
    return to_path(*file);
}

}  // namespace brix
