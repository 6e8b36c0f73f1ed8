#include "marl-retouche/summits.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "marl-retouche/crown.hpp"
#include "marl-retouche/node_range.hpp"

namespace marl::retouche {
namespace {

constexpr double outlier_height_m = 45;  // birds, pylons and survey noise, not trees
constexpr int64_t band_rows = 128;

/// Smoothed heights of some whole rows.
struct Band {
    NodeRange nodes;
    std::vector<double> heights;
};

/// A window wider than the raster's nx + ny cells sees no more of it, and a tiny step must not overflow the square.
int64_t crown_cells(double height_m, const NodeGrid& area) {
    const double widest = static_cast<double>(area.nx + area.ny);
    return std::max(to_int<int64_t>(std::round(std::min(crown_radius(height_m) / area.step, widest))), int64_t{1});
}

/// The 3 × 3 binomial mean of `raw` over `nodes`; the raster's outer rows and columns stay 0.
Band smooth_band(std::span<const float> raw, const NodeRange& raw_nodes, const NodeRange& nodes) {
    const auto plausible = [&](size_t i) { return raw[i] > 0 && raw[i] < outlier_height_m ? raw[i] : 0.0; };
    const auto row_sum = [&](size_t i) { return plausible(i - 1) + 2 * plausible(i) + plausible(i + 1); };
    const size_t stride = raw_nodes.columns();

    Band band{nodes, std::vector<double>(nodes.columns() * nodes.rows())};
    for_each_node(clipped(grown(raw_nodes, -1), nodes), [&](int64_t col, int64_t row) {
        const size_t i = raw_nodes.offset(col, row);
        band.heights[nodes.offset(col, row)] = (row_sum(i - stride) + 2 * row_sum(i) + row_sum(i + stride)) / 16;
    });
    return band;
}

/// Whether no cell within `radius` is higher. Of two equal cells, the earlier in scan order wins.
bool dominates(const Band& band, int64_t col, int64_t row, int64_t radius) {
    const size_t own = band.nodes.offset(col, row);
    const NodeRange window = clipped(grown({col, col, row, row}, radius), band.nodes);
    for (int64_t r = window.row0; r <= window.row1; ++r) {
        for (int64_t c = window.col0; c <= window.col1; ++c) {
            if ((r - row) * (r - row) + (c - col) * (c - col) > radius * radius) continue;
            const size_t other = band.nodes.offset(c, r);
            if (band.heights[other] > band.heights[own]) return false;
            if (band.heights[other] == band.heights[own] && other < own) return false;
        }
    }
    return true;
}

void collect_summits(const Band& band, const NodeRange& candidates, const NodeGrid& area, std::vector<Summit>& out) {
    for_each_node(candidates, [&](int64_t col, int64_t row) {
        const double height_m = band.heights[band.nodes.offset(col, row)];
        if (height_m < min_tree_height_m) return;
        // Nearly every cell lies on a crown's flank, which its four neighbours are enough to show.
        if (!dominates(band, col, row, 1) || !dominates(band, col, row, crown_cells(height_m, area))) return;
        const Vec2 position = node_position(area, col, row);
        out.push_back({position.x, position.y, height_m});
    });
}

}  // namespace

Result<std::vector<Summit>> find_summits(const NodeGrid& area, const RowSource& source) {
    std::vector<Summit> summits;
    if (area.nx < 3 || area.ny < 3 || !(area.step > 0)) return summits;
    const NodeRange all = all_nodes(area);
    const NodeRange inner = grown(all, -1);
    const int64_t halo = crown_cells(outlier_height_m, area);

    std::vector<float> raw;
    for (int64_t first = inner.row0; first <= inner.row1; first += band_rows) {
        const NodeRange candidates = clipped({inner.col0, inner.col1, first, first + band_rows - 1}, inner);
        const NodeRange smoothed = clipped(grown(candidates, halo), all);
        const NodeRange needed = clipped(grown(smoothed, 1), all);
        raw.clear();
        MARL_TRY(source(static_cast<size_t>(needed.row0), static_cast<size_t>(needed.row1 + 1), raw));
        if (raw.size() != needed.columns() * needed.rows()) break;
        collect_summits(smooth_band(raw, needed, smoothed), candidates, area, summits);
    }
    return summits;
}

std::vector<Summit> find_summits(const FloatGrid& canopy) {
    const auto copy_rows = [&](size_t first, size_t end, std::vector<float>& values) -> Result<> {
        const auto rows = std::span(canopy.cells).subspan(first * canopy.nx, (end - first) * canopy.nx);
        values.insert(values.end(), rows.begin(), rows.end());
        return {};
    };
    return *find_summits(node_grid(canopy), copy_rows);
}

}  // namespace marl::retouche
