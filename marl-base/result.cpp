/*
 * Builds the errors declared in result.hpp and puts them into words for the user. Readers fail
 * through helpers such as truncated and vinvalid, which fill one alternative of ReadError; text()
 * later turns that alternative into a French sentence.
 */
#include "marl-base/result.hpp"

namespace marl {

IoError io_error(std::error_code code) { return {code, code.message()}; }

ReadError::ReadError(Io error) : kind(std::move(error)) {}
ReadError::ReadError(Truncated error) : kind(std::move(error)) {}
ReadError::ReadError(Invalid error) : kind(std::move(error)) {}
ReadError::ReadError(Unsupported error) : kind(std::move(error)) {}
ReadError::ReadError(Stated error) : kind(std::move(error)) {}
ReadError::ReadError(const ReadError&) = default;
ReadError::ReadError(ReadError&&) noexcept = default;
ReadError& ReadError::operator=(const ReadError&) = default;
ReadError& ReadError::operator=(ReadError&&) noexcept = default;
ReadError::~ReadError() = default;

std::string ReadError::text() const {
    // Each alternative needs its lambda: a new kind of error without one does not compile.
    return std::visit(
        Overloaded{
            [](const Io& e) { return format("{} impossible : {}", e.writing ? "écriture" : "lecture", e.message); },
            [](const Truncated& e) {
                // With 4 bytes wanted at offset 16 and 2 left, this ends in "à l'octet 16 : 4
                // attendus, 2 restants)".
                return format("fichier tronqué ({} à l'octet {} : {} attendus, {} restants)", e.what, e.at, e.need,
                              e.have);
            },
            [](const Invalid& e) { return format("{} invalide : {}", e.what, e.message); },
            [](const Unsupported& e) { return format("non pris en charge : {}", e.message); },
            [](const Stated& e) { return e.message; },
        },
        kind);
}

Failure truncated(std::string_view what, size_t at, size_t need, size_t have) {
    return Failure(ReadError::Truncated{std::string(what), at, need, have});
}

Failure vinvalid(std::string_view what, fmt::string_view pattern, fmt::format_args args) {
    // The arguments are only referred to, so they are formatted here, before the error travels up.
    return Failure(ReadError::Invalid{std::string(what), fmt::vformat(pattern, args)});
}

}  // namespace marl
