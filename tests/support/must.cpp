/*
 * Prints JSON as its text, and parses text, throwing on errors.
 */
#include "tests/support/must.hpp"

#include <ostream>

namespace marl {

void PrintTo(const Json& value, std::ostream* out) { *out << value.text(); }

Json test::json(std::string_view text) { return must(parse_json(text)); }

}  // namespace marl
