/*
 * Lets `find_summits` pull a canopy raster from disk a few rows at a time instead of loading it
 * whole, then caps the list it returns.
 */
#include "marl-apercu/tree_tops.hpp"

namespace marl::apercu {
namespace {

/// Appends the whole rows [`first`, `end`) of a raster of floats, `nx` to a row.
IoResult<> read_raster_rows(const File& raster, size_t nx, size_t first, size_t end, std::vector<float>& values) {
    // Rows already in `values` stay, and the new ones go after them.
    const size_t start = values.size();
    const size_t count = (end - first) * nx;
    values.resize(start + count);
    return raster.read_exactly_at(first * nx * sizeof(float),
                                  {reinterpret_cast<uint8_t*>(values.data() + start), count * sizeof(float)});
}

}  // namespace

IoResult<std::vector<retouche::Summit>> read_tree_tops(const File& canopy, const retouche::NodeGrid& area) {
    auto tops = retouche::find_summits(area, [&](size_t first, size_t end, std::vector<float>& values) -> Result<> {
        MARL_TRY(read_raster_rows(canopy, area.nx, first, end, values));
        return {};
    });
    // Counts on the failure being an `IoError`, the one kind that the reader above returns.
    if (!tops) return std::unexpected(*tops.error().as<IoError>());
    if (tops->size() > max_tree_tops) tops->resize(max_tree_tops);
    return *std::move(tops);
}

}  // namespace marl::apercu
