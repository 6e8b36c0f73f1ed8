#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace marl::stage {

/// Smooth noise in [0, `weight`) with features of about `scale`: a function of the place and of `salt` alone.
struct NoiseOctave {
    double weight = 0;
    double scale = 0;
    uint64_t salt = 0;
};

/// The sum of some octaves over the rows of a picture. The rows that cross the same cells of the noise share the
/// hashing.
class NoiseRows {
public:
    /// `xs` holds the position of each column.
    NoiseRows(std::span<const NoiseOctave> octaves, std::span<const double> xs);

    /// One value a column, valid until the next call.
    [[nodiscard]] std::span<const double> row(double y);

    /// Where a coordinate falls between two lines of the noise's lattice.
    struct Crossing {
        int64_t before = 0;
        int64_t after = 0;
        double weight = 0;  ///< Of `after`.
    };

private:
    /// The noise of one octave along a line of its lattice.
    struct Line {
        int64_t y = 0;
        std::vector<double> values{};
    };

    struct Layer : NoiseOctave {
        std::vector<Crossing> columns{};
        Line bottom{};
        Line top{};

        void move_to(Line& line, int64_t y) const;
    };

    std::vector<Layer> layers_;
    std::vector<double> sums_;
};

}  // namespace marl::stage
