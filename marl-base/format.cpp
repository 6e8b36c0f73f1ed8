#include "marl-base/format.hpp"

// The library's implementation is compiled here, once, so that every other file needs only its light header.
#include <fmt/format-inl.h>

#include <cstdio>
#include <cstdlib>

namespace fmt::detail {
template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl(locale_ref) -> char;
}  // namespace fmt::detail

namespace marl {
namespace {

void write_and_flush(std::FILE* stream, std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

void write_output(std::string_view bytes) { write_and_flush(stdout, bytes); }

void write_error_output(std::string_view bytes) { write_and_flush(stderr, bytes); }

void fatal(std::string_view message) {
    eprintln("{}", message);
    std::abort();
}

}  // namespace marl
