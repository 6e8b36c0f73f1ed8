#pragma once

#include <cstdint>

#include "marl-base/result.hpp"

namespace marl::uasset {

/// One level of struct nesting in a read or a write, counted for as long as it lives.
class NestingLevel {
public:
    static constexpr uint32_t max_depth = 48;

    explicit NestingLevel(uint32_t& depth) : depth_{++depth} {}
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

    [[nodiscard]] Result<> check() const {
        if (depth_ > max_depth) return invalid("propriétés", "imbrication trop profonde");
        return {};
    }

private:
    uint32_t& depth_;
};

}  // namespace marl::uasset
