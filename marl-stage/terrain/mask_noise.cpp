#include "marl-stage/terrain/mask_noise.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

using Crossing = NoiseRows::Crossing;

double lattice_value(int64_t x, int64_t y, uint64_t salt) {
    uint64_t z = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15) ^ (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4F);
    z = (z ^ (z >> 30) ^ salt) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return static_cast<double>(static_cast<int64_t>((z >> 11) ^ (z >> 42))) * 0x1p-53;
}

Crossing crossing_at(double coordinate, double scale) {
    const double cells = coordinate / scale;
    const double whole = std::floor(cells);
    return {to_int<int64_t>(whole), to_int<int64_t>(whole + 1), smoothstep(cells - whole)};
}

double along_line(const Crossing& column, int64_t y, uint64_t salt) {
    return mix(lattice_value(column.before, y, salt), lattice_value(column.after, y, salt), column.weight);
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
