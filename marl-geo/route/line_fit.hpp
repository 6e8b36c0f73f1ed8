#pragma once

#include <cmath>
#include <cstddef>
#include <optional>

namespace marl::geo {

struct FittedLine {
    double slope = 0;
    double intercept = 0;

    [[nodiscard]] double residual(double x, double z) const { return z - intercept - slope * x; }
};

/// A least-squares line through heights; a height that is not finite is missing data and drops out.
class LineFit {
public:
    void add(double x, double z) {
        if (!std::isfinite(z)) return;
        ++count_;
        sum_x_ += x;
        sum_z_ += z;
        sum_xx_ += x * x;
        sum_xz_ += x * z;
    }

    [[nodiscard]] size_t count() const { return count_; }

    /// None with fewer than `min_count` heights, or when they are all at one x.
    [[nodiscard]] std::optional<FittedLine> line(size_t min_count) const {
        const auto count = static_cast<double>(count_);
        const double determinant = count * sum_xx_ - sum_x_ * sum_x_;
        if (count_ < min_count || determinant <= 1e-9) return std::nullopt;
        const double slope = (count * sum_xz_ - sum_z_ * sum_x_) / determinant;
        return FittedLine{slope, (sum_z_ - slope * sum_x_) / count};
    }

private:
    size_t count_ = 0;
    double sum_x_ = 0;
    double sum_z_ = 0;
    double sum_xx_ = 0;
    double sum_xz_ = 0;
};

}  // namespace marl::geo
