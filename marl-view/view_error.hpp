#pragma once

#include <string>

#include "marl-base/result.hpp"

namespace marl::view {

/// The preview only ever shows its failures, so each is a plain text: a reader's, or one made by `refuse`.
struct ViewError {
    ViewError(std::string text) : message(std::move(text)) {}
    ViewError(const ReadError& error) : message(error.text()) {}
    ViewError(const IoError& error) : message(error.text()) {}

    [[nodiscard]] const std::string& text() const { return message; }

    std::string message;
};

template <class T = void>
using ViewResult = Result<T, ViewError>;

/// `result`, with "{subject} : " before the text of its error.
template <class T, class Error>
[[nodiscard]] ViewResult<T> about(std::string_view subject, Result<T, Error> result) {
    if (!result) return refuse("{} : {}", subject, result.error().text());
    return result;
}

}  // namespace marl::view
