#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "brix-app/rendu/planting.hpp"
#include "marl-base/bytes.hpp"

// A stage's vegetation in the form that the page reads, and the three byte formats that carry it.

namespace brix::app {

inline constexpr std::string_view vegetation_format = "brix-vegetation/3";

/// The page asks for ground cover by squares of 64 m, numbered from the origin.
struct GrassSquare {
    int64_t i = 0;
    int64_t j = 0;

    auto operator<=>(const GrassSquare&) const = default;
};

/// The grass records from `start` up to, but without, `end`.
struct GrassCell {
    GrassSquare square;
    size_t start = 0;
    size_t end = 0;
};

struct VegetationPreview {
    uint64_t key = 0;  ///< Of all that it was made from.
    std::string head;  ///< JSON.
    Bytes trees;
    Bytes grass;
    std::vector<GrassCell> cells;  ///< By increasing square.
};

[[nodiscard]] VegetationPreview compute_vegetation(uint64_t key, const PreviewPlacement& placement);

/// "BXV1", the head's length, the head and the trees.
[[nodiscard]] Bytes vegetation_payload(const VegetationPreview& preview);

/// "BXH1", a count, the key and the plants of one square.
[[nodiscard]] Bytes grass_payload(const VegetationPreview& preview, GrassSquare square);

/// "BXVC", the key, the head's length, the head, the trees and all the plants.
[[nodiscard]] Bytes vegetation_cache_file(const VegetationPreview& preview);

/// None for a file of another key, or whose parts do not add up.
[[nodiscard]] std::optional<VegetationPreview> preview_from_cache(ByteView file, uint64_t key);

}  // namespace brix::app
