// Two-dimensional gradient noise. Every generated world depends on each of its bits.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-base/vec.hpp"

namespace marl::geo {

[[nodiscard]] constexpr uint32_t seed_term(uint32_t seed) { return seed * 0xcb1ab31fU; }

/// Hash of the lattice point (`i`, `j`); `term` comes from `seed_term`.
[[nodiscard]] constexpr uint32_t lattice_hash(int64_t i, int64_t j, uint32_t term) {
    uint32_t hash = (static_cast<uint32_t>(i) * 0x8da6b343U) ^ (static_cast<uint32_t>(i >> 32) * 0x2545f491U) ^
                    (static_cast<uint32_t>(j) * 0xd8163841U) ^ term;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995U;
    return hash ^ (hash >> 15);
}

/// The noise along one line of constant y. It keeps the corners of the lattice cell last met, so that a raster row
/// hashes once a cell instead of once a sample.
class NoiseRow {
public:
    NoiseRow(double y, uint32_t seed)
        : term_(seed_term(seed)), row_(to_int<int64_t>(std::floor(y))), v_(y - std::floor(y)) {}

    [[nodiscard]] double at(double x) {
        if (!(x >= left_ && x < left_ + 1)) enter_cell(x);
        const double u = x - left_;
        const double south_west = dot(corners_[0], {u, v_});
        const double south_east = dot(corners_[1], {u - 1, v_});
        const double north_west = dot(corners_[2], {u, v_ - 1});
        const double north_east = dot(corners_[3], {u - 1, v_ - 1});
        const double south = south_west + fade(u) * (south_east - south_west);
        const double north = north_west + fade(u) * (north_east - north_west);
        return (south + fade_v_ * (north - south)) * to_unit_range;
    }

private:
    static constexpr double to_unit_range = 1.4;
    static constexpr double diagonal = 0.7071;  // these four digits exactly
    static constexpr std::array<Vec2, 8> gradients{{{1, 0},
                                                    {-1, 0},
                                                    {0, 1},
                                                    {0, -1},
                                                    {diagonal, diagonal},
                                                    {-diagonal, diagonal},
                                                    {diagonal, -diagonal},
                                                    {-diagonal, -diagonal}}};

    static constexpr double fade(double t) { return ((6 * t - 15) * t + 10) * (t * t * t); }

    static constexpr int64_t next(int64_t index) { return static_cast<int64_t>(static_cast<uint64_t>(index) + 1); }

    void enter_cell(double x) {
        left_ = std::floor(x);
        const auto column = to_int<int64_t>(left_);
        const auto gradient = [&](int64_t i, int64_t j) { return gradients[lattice_hash(i, j, term_) & 7]; };
        corners_ = {gradient(column, row_), gradient(next(column), row_), gradient(column, next(row_)),
                    gradient(next(column), next(row_))};
    }

    uint32_t term_;
    int64_t row_;
    double v_;
    double fade_v_ = fade(v_);
    double left_ = std::numeric_limits<double>::quiet_NaN();
    std::array<Vec2, 4> corners_{};
};

/// About -1 to 1, and 0 at every integer point.
[[nodiscard]] inline double gradient_noise(double x, double y, uint32_t seed) { return NoiseRow(y, seed).at(x); }

[[nodiscard]] constexpr uint32_t octave_seed(uint32_t seed, uint32_t octave) { return seed + 1013 * octave; }

}  // namespace marl::geo
