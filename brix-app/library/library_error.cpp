/*
 * Builds the refusals that library calls return as errors; `code` is kept as a view, so its text
 * must outlive the error.
 */
#include "brix-app/library/library_error.hpp"

#include "marl-base/format.hpp"

namespace brix::app {

LibraryFailure library_conflict(std::string_view code, std::string message, std::vector<std::string> args) {
    return LibraryFailure(LibraryError{LibraryErrorKind::conflict, code, std::move(message), std::move(args)});
}

LibraryFailure library_failure(std::string_view code, std::string message, std::vector<std::string> args) {
    return LibraryFailure(LibraryError{LibraryErrorKind::failure, code, std::move(message), std::move(args)});
}

LibraryFailure detailed_library_failure(std::string_view code, std::string_view context, std::string_view detail) {
    // With "liste de ~mods" and "x", the message is "liste de ~mods : x" and the one argument "x".
    return library_failure(code, marl::format("{} : {}", context, detail), {std::string(detail)});
}

}  // namespace brix::app
