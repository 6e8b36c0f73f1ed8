#include "marl-base/own_errors.hpp"

#include <string>

namespace marl {
namespace {

struct OwnErrorCategory final : std::error_category {
    [[nodiscard]] const char* name() const noexcept override { return "marl"; }
    [[nodiscard]] std::string message(int) const override { return std::string(not_a_plain_file_words); }
    [[nodiscard]] std::error_condition default_error_condition(int) const noexcept override {
        return std::errc::invalid_argument;
    }
};

}  // namespace

const std::error_category& own_error_category() {
    static const OwnErrorCategory category;
    return category;
}

IoError not_a_plain_file_error() { return {OwnError::not_a_plain_file, std::string(not_a_plain_file_words)}; }

}  // namespace marl
