/*
 * Computes noise a picture row at a time: hashed values at lattice points, blended by smoothstep
 * weights along x, then y. The constructor finds each column's crossing per octave once, and row()
 * reuses the two hashed lattice lines an octave holds. It changes those lines and its sums, so
 * threads can't share an object.
 */
#include "marl-stage/terrain/mask_noise.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/hashes.hpp"

namespace marl::stage {
namespace {

using Crossing = NoiseRows::Crossing;

Crossing crossing_at(double coordinate, double scale) {
    const double cells = coordinate / scale;
    const double whole = std::floor(cells);
    return {to_int<int64_t>(whole), to_int<int64_t>(whole + 1), smoothstep(cells - whole)};
}

double along_line(const Crossing& column, int64_t y, uint64_t salt) {
    const auto at = [&](int64_t x) { return lattice_hash(static_cast<uint64_t>(x), static_cast<uint64_t>(y), salt); };
    return mix(at(column.before), at(column.after), column.weight);
}

}  // namespace

NoiseRows::NoiseRows(std::span<const NoiseOctave> octaves, std::span<const double> xs) : sums_(xs.size()) {
    for (const NoiseOctave& octave : octaves) {
        Layer& layer = layers_.emplace_back(Layer{octave});
        for (const double x : xs) layer.columns.push_back(crossing_at(x, octave.scale));
    }
}

void NoiseRows::Layer::move_to(Line& line, int64_t y) const {
    if (line.y == y && !line.values.empty()) return;
    line.y = y;
    line.values.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) line.values[i] = along_line(columns[i], y, salt);
}

std::span<const double> NoiseRows::row(double y) {
    std::ranges::fill(sums_, 0.0);
    for (Layer& layer : layers_) {
        const Crossing row = crossing_at(y, layer.scale);
        if (layer.bottom.y == row.after || layer.top.y == row.before) std::swap(layer.bottom, layer.top);
        layer.move_to(layer.bottom, row.before);
        layer.move_to(layer.top, row.after);
        for (size_t i = 0; i < sums_.size(); ++i) {
            sums_[i] += layer.weight * mix(layer.bottom.values[i], layer.top.values[i], row.weight);
        }
    }
    return sums_;
}

}  // namespace marl::stage
