#pragma once

#include <string>

#include "marl-base/result.hpp"

namespace brix::app {

/// Why the self-update does not do what was asked: not now, or, when `failed`, not at all.
struct UpdateRefusal {
    bool failed = false;
    std::string message;

    [[nodiscard]] const std::string& text() const { return message; }
};

template <class T = void>
using UpdateActionResult = marl::Result<T, UpdateRefusal>;

}  // namespace brix::app
