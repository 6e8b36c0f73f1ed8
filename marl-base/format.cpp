#include "marl-base/format.hpp"

#include "marl-base/standard_output.hpp"

// The library's implementation is compiled here, once, so that every other file needs only its light header.
#include <fmt/format-inl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace fmt::detail {
template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl(locale_ref) -> char;
}  // namespace fmt::detail

namespace marl {
namespace {

/// The errno of the first failed write to standard output; 0 while none failed. Worker threads may print too.
std::atomic<int> output_failure{0};

/// False when a write or the flush failed, with errno telling why.
bool write_and_flush(std::FILE* stream, std::string_view bytes) {
    errno = 0;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace

void write_output(std::string_view bytes) {
    if (write_and_flush(stdout, bytes)) return;
    int expected = 0;
    output_failure.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
}

std::optional<std::error_code> standard_output_failure() {
    const int code = output_failure.load();
    if (code == 0) return std::nullopt;
    return std::error_code(code, std::generic_category());
}

void write_error_output(std::string_view bytes) { std::ignore = write_and_flush(stderr, bytes); }

void fatal(std::string_view message) {
    eprintln("{}", message);
    std::abort();
}

}  // namespace marl
