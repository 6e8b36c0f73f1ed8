/*
 * Writes the progress line of a build step and reads such a line back into its number, count and
 * name. The seconds are for people and are not read back. Assertions check the step list at
 * compile time, so a name that the reader would refuse does not build.
 */
#include "marl-stage/step_lines.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view step_word = "étape ";
constexpr uint32_t max_step_count = 50;
constexpr size_t max_step_name_size = 20;

constexpr bool is_step_name(std::string_view name) {
    return !name.empty() && name.size() <= max_step_name_size && std::ranges::all_of(name, is_lower);
}

static_assert(std::ranges::all_of(build_step_list, [](const BuildStep& step) { return is_step_name(step.name); }),
              "every step line of a build must read back");

constexpr uint32_t total_weight() {
    uint32_t total = 0;
    for (const BuildStep& step : build_step_list) total += step.weight;
    return total;
}
static_assert(total_weight() == 100, "the page adds the weights up as percents");

}  // namespace

std::string step_line(size_t number, size_t count, std::string_view name, double seconds) {
    // Seconds are rounded to whole ones: step 3 of 8 after 12.4 s gives "étape 3/8 arbres (12 s)".
    return format("{}{}/{} {} ({:.0f} s)", step_word, number, count, name, seconds);
}

std::optional<StepLine> read_step_line(std::string_view line) {
    // A line without the leading word is treated as empty text, which has no slash and so gives
    // none.
    const auto words = split(strip_prefix(line, step_word).value_or(""), ' ');
    const auto fraction = split_once(words.front(), "/");
    if (!fraction || words.size() < 2) return std::nullopt;
    // A number that does not parse becomes 0, which the range check below refuses, as it does
    // "9/8".
    const StepLine step{parse_u32(fraction->first).value_or(0), parse_u32(fraction->second).value_or(0),
                        std::string(words[1])};
    const bool counted = step.number >= 1 && step.number <= step.count && step.count <= max_step_count;
    return counted && is_step_name(step.name) ? std::optional(step) : std::nullopt;
}

}  // namespace marl::stage
