#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

/// Items filed under the square cells that their boxes touch. Searches may run on several threads at once.
template <class Item>
class CellMap {
public:
    explicit CellMap(double cell_size) : cell_size_(cell_size) {}

    void add(Vec2 low, Vec2 high, const Item& item) {
        any_cell(low, high, [&](uint64_t key) {
            cells_[key].push_back(item);
            return false;
        });
    }

    /// Whether `test` holds for an item of the cells within `reach` of `point` along both axes.
    template <class Test>
    [[nodiscard]] bool any_around(Vec2 point, double reach, Test test) const {
        return any_cell(point - Vec2{reach, reach}, point + Vec2{reach, reach}, [&](uint64_t key) {
            const auto cell = cells_.find(key);
            return cell != cells_.end() && std::ranges::any_of(cell->second, test);
        });
    }

private:
    template <class Visit>
    bool any_cell(Vec2 low, Vec2 high, Visit visit) const {
        const auto index = [&](double coordinate) -> int64_t { return floor_to<int32_t>(coordinate / cell_size_); };
        for (int64_t iy = index(low.y), last_y = index(high.y); iy <= last_y; ++iy) {
            for (int64_t ix = index(low.x), last_x = index(high.x); ix <= last_x; ++ix) {
                if (visit((static_cast<uint64_t>(iy) << 32) | static_cast<uint32_t>(ix))) return true;
            }
        }
        return false;
    }

    double cell_size_;
    std::unordered_map<uint64_t, std::vector<Item>> cells_;
};

/// Points that others must stay away from.
class SpacingGrid {
public:
    explicit SpacingGrid(double spacing) : spacing_(spacing), points_(2 * spacing) {}

    void add(Vec2 point) { points_.add(point, point, point); }

    /// A point at exactly the spacing is far enough.
    [[nodiscard]] bool is_too_close(Vec2 point) const {
        return points_.any_around(point, spacing_,
                                  [&](Vec2 other) { return dot(point - other, point - other) < square(spacing_); });
    }

private:
    double spacing_;
    CellMap<Vec2> points_;
};

}  // namespace marl::stage
