/*
 * Parses, prints and orders version numbers with an optional pre-release part. Parsing checks the
 * sizes and the form of every part before it converts anything, so comparison can rely on
 * well-formed identifiers.
 */
#include "brix-update/version.hpp"

#include <algorithm>
#include <tuple>

#include "marl-base/format.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

using namespace marl;

constexpr size_t max_version_size = 48;
// Nine digits reach 999,999,999 at most, which fits in 32 bits, so the conversions in
// parse_update_version can be dereferenced unchecked.
constexpr size_t max_number_digits = 9;
constexpr size_t max_pre_size = 32;

// Refuses leading zeros: "0" and "10" pass, "01" does not.
bool is_number(std::string_view text) {
    return !text.empty() && text.size() <= max_number_digits && std::ranges::all_of(text, is_digit) &&
           (text == "0" || !text.starts_with('0'));
}

bool is_pre_release(std::string_view text) {
    const auto is_identifier = [](std::string_view part) {
        return !part.empty() && std::ranges::all_of(part, [](char c) { return is_alphanumeric(c) || c == '-'; });
    };
    return text.size() <= max_pre_size && std::ranges::all_of(split(text, '.'), is_identifier);
}

/// Numbers by value, and before any word.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const auto first = parse_u64(a);
    const auto second = parse_u64(b);
    if (first && second) return *first <=> *second;
    // The operands are swapped so that a number sorts first: for "1" against "rc" this compares
    // false with true, which is less.
    return first || second ? second.has_value() <=> first.has_value() : a <=> b;
}

}  // namespace

std::optional<UpdateVersion> parse_update_version(std::string_view text) {
    const auto sides = split_once(text, "-");
    const auto numbers = split(sides ? sides->first : text, '.');
    if (text.size() > max_version_size || numbers.size() != 3 || !std::ranges::all_of(numbers, is_number)) {
        return std::nullopt;
    }
    if (sides && !is_pre_release(sides->second)) return std::nullopt;
    UpdateVersion version{*parse_u32(numbers[0]), *parse_u32(numbers[1]), *parse_u32(numbers[2])};
    if (sides) version.pre = sides->second;
    return version;
}

std::string version_text(const UpdateVersion& version) {
    return format("{}.{}.{}{}", version.major, version.minor, version.patch, version.pre ? '-' + *version.pre : "");
}

std::strong_ordering compare_versions(const UpdateVersion& a, const UpdateVersion& b) {
    // The negated `pre` puts a release above its pre-releases, since false sorts before true:
    // 2.0.0-rc.1 comes before 2.0.0.
    const auto rank = [](const UpdateVersion& v) { return std::tuple(v.major, v.minor, v.patch, !v.pre); };
    // With equal ranks, both have a pre-release part or neither has, so testing `a` alone is
    // enough before both are dereferenced.
    if (rank(a) != rank(b) || !a.pre) return rank(a) <=> rank(b);
    const auto first = split(*a.pre, '.');
    const auto second = split(*b.pre, '.');
    // When one list begins the other, the shorter comes first: "rc" before "rc.1".
    return std::lexicographical_compare_three_way(first.begin(), first.end(), second.begin(), second.end(),
                                                  compare_identifiers);
}

}  // namespace brix::update
