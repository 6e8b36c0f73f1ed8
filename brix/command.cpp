#include "brix/command.hpp"

#include "marl-base/platform/system.hpp"

namespace brix {

Failure usage_error(std::string_view usage) { return invalid("usage", "{}", usage); }

Failure missing_value_error(std::string_view option) { return invalid("argument", "{} sans valeur", option); }

Failure unexpected_argument_error(std::string_view argument) {
    return invalid("argument", "« {} » inattendu", argument);
}

Failure missing_usmap_error() { return invalid("usmap", "donner --usmap <fichier> ou BRIX_USMAP"); }

Result<std::string> option_value(Arguments arguments, size_t& at) {
    if (at + 1 == arguments.size()) return missing_value_error(arguments[at]);
    return arguments[++at];
}

Result<Path> find_usmap(const std::optional<std::string>& option) {
    const auto file = option ? option : environment("BRIX_USMAP");
    if (!file) return missing_usmap_error();
    return to_path(*file);
}

}  // namespace brix
