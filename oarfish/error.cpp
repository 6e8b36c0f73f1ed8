/*
 * Turns an error into a message; a truncated input has fixed words and no detail.
 */
#include "oarfish/error.hpp"

namespace oarfish {

std::string CodecError::text() const {
    if (kind == Kind::Truncated) return "input ended unexpectedly";
    const std::string prefix = kind == Kind::Corrupt ? "corrupt stream: " : "unsupported feature: ";
    return prefix + detail;
}

}  // namespace oarfish
