/*
 * Decides which paths an update may name and prepares refused ones for messages. A path passes
 * only if its length, its depth and each of its components do.
 */
#include "brix-update/path_rule.hpp"

#include <algorithm>

#include "marl-base/device_name.hpp"
#include "marl-base/quote.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

using namespace marl;

constexpr size_t max_path_size = 200;
constexpr size_t max_components = 12;
constexpr size_t max_component_size = 100;

// The leading dot rule refuses "..", and the character set leaves out the backslash and the colon,
// so "C:" or "a\b" fails.
bool is_plain_component(std::string_view component) {
    const auto is_plain = [](char c) { return is_alphanumeric(c) || c == '-' || c == '.' || c == '_'; };
    return !component.empty() && component.size() <= max_component_size && std::ranges::all_of(component, is_plain) &&
           !component.starts_with('.') && !component.ends_with('.') && !is_device_name(component);
}

}  // namespace

bool check_update_path(std::string_view chemin) {
    const auto components = split(chemin, '/');
    // Case is ignored because "MAJ/x" reaches the same folder as "maj/x" on Windows.
    return chemin.size() <= max_path_size && components.size() <= max_components &&
           !equals_ignoring_case(components.front(), "maj") && std::ranges::all_of(components, is_plain_component);
}

std::string escaped_path(std::string_view chemin) {
    const std::string quoted = quoted_text(chemin);
    return replace_all(std::string_view(quoted).substr(1, quoted.size() - 2), "'", "\\'");
}

}  // namespace brix::update
