#include "marl-geo/route/smoothing.hpp"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"

namespace marl::geo {
namespace {

constexpr double min_sigma = 0.3;
constexpr size_t smoothed_a_batch = 4096;

constexpr double trend_cut_m = 40;  // Outliers are judged against a trend this smooth.
constexpr int reweighting_passes = 6;
constexpr double tukey_constant = 4.685;
constexpr double median_to_sigma = 0.6745;
constexpr double min_tukey_scale_m = 0.5;
constexpr double exact_fit_scale_m = 0.6945885841363973;  // The scale of a median residual of 0.1 m.
constexpr double rejected_share = 1e-6;
constexpr double outlier_share = 0.001;
constexpr double neighbourhood_m = 4;

constexpr double max_curvature_per_m = 0.04;
constexpr double curvature_relaxation = 0.3;
constexpr int max_curvature_passes = 30;

/// A symmetric matrix by its diagonal and the two diagonals above it.
struct Pentadiagonal {
    std::vector<double> main;
    std::vector<double> first;
    std::vector<double> second;
};

Pentadiagonal penalised_system(std::span<const double> weights, double lambda) {
    const size_t count = weights.size();
    Pentadiagonal matrix{{weights.begin(), weights.end()}, std::vector<double>(count), std::vector<double>(count)};
    for (size_t i = 2; i < count; ++i) {
        matrix.main[i - 2] += lambda;
        matrix.main[i - 1] += 4 * lambda;
        matrix.main[i] += lambda;
        matrix.first[i - 2] -= 2 * lambda;
        matrix.first[i - 1] -= 2 * lambda;
        matrix.second[i - 2] += lambda;
    }
    return matrix;
}

/// Solves by LDLᵀ factorisation, in place; the matrix is positive definite, so no pivoting is needed.
std::vector<double> solve(Pentadiagonal matrix, std::vector<double> values) {
    auto& [main, first, second] = matrix;
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) {
        if (i >= 1) {
            main[i] -= first[i - 1] * first[i - 1] * main[i - 1];
            first[i] -= first[i - 1] * second[i - 1] * main[i - 1];
            values[i] -= first[i - 1] * values[i - 1];
        }
        if (i >= 2) {
            main[i] -= second[i - 2] * second[i - 2] * main[i - 2];
            values[i] -= second[i - 2] * values[i - 2];
        }
        first[i] /= main[i];
        second[i] /= main[i];
    }
    for (size_t i = count; i-- > 0;) {
        values[i] /= main[i];
        if (i + 1 < count) values[i] -= first[i] * values[i + 1];
        if (i + 2 < count) values[i] -= second[i] * values[i + 2];
    }
    return values;
}

void mark_around(std::vector<bool>& marked, size_t index, size_t radius) {
    const size_t last = index + std::min(radius, marked.size() - 1 - index);
    for (size_t k = index - std::min(index, radius); k <= last; ++k) marked[k] = true;
}

double tukey_scale(std::span<const double> values, std::span<const double> trend) {
    std::vector<double> residuals(values.size());
    for (size_t i = 0; i < values.size(); ++i) residuals[i] = std::abs(values[i] - trend[i]);
    const auto median = residuals.begin() + std::ssize(residuals) / 2;
    std::nth_element(residuals.begin(), median, residuals.end(), [](double a, double b) { return total_less(a, b); });
    return *median == 0 ? exact_fit_scale_m : max_of(tukey_constant * *median / median_to_sigma, min_tukey_scale_m);
}

/// Tukey biweights of the residuals. An outlier silences its neighbours too: they are seldom sound.
std::vector<double> robust_weights(std::span<const double> values, std::span<const double> trend,
                                   std::span<const double> priors, size_t radius) {
    const double scale = tukey_scale(values, trend);
    std::vector<double> weights(values.size());
    std::vector<bool> silenced(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double u = (values[i] - trend[i]) / scale;
        weights[i] = priors[i] * (std::abs(u) < 1 ? (1 - u * u) * (1 - u * u) : rejected_share);
        if (priors[i] * outlier_share > weights[i]) mark_around(silenced, i, radius);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (silenced[i]) weights[i] = min_of(weights[i], priors[i] * rejected_share);
    }
    return weights;
}

/// Lowers the weights wherever `profile` bends too sharply; false when it does nowhere.
bool relax_sharp_bends(std::span<const double> profile, double step_m, size_t radius, std::span<double> weights) {
    const std::vector<double> curvature = vertical_curvature(profile, step_m);
    const size_t lag = (profile.size() - curvature.size()) / 2;
    std::vector<bool> sharp(profile.size());
    bool found = false;
    for (size_t i = 0; i < curvature.size(); ++i) {
        if (!(curvature[i] > max_curvature_per_m)) continue;
        mark_around(sharp, i + lag, radius);
        found = true;
    }
    for (size_t i = 0; i < profile.size(); ++i) {
        if (sharp[i]) weights[i] *= curvature_relaxation;
    }
    return found;
}

/// The weights of a whole window of `gaussian_smooth`, from its first neighbour to its last, and their sum as the
/// smoothing adds them up for a value whose window lies within the series.
struct GaussianWindow {
    std::vector<double> weights;
    double total = 0;

    explicit GaussianWindow(std::span<const double> kernel) {
        const size_t radius = kernel.size() - 1;
        for (size_t k = 0; k <= 2 * radius; ++k) weights.push_back(kernel[k < radius ? radius - k : k - radius]);
        for (const double weight : weights) total += weight;
    }
};

/// The smoothed value at `i`, whose window the ends of the series may cut: the weights are summed for it alone.
double smoothed_near_end(std::span<const double> values, std::span<const double> kernel, size_t i) {
    const size_t radius = kernel.size() - 1;
    double sum = 0;
    double total_weight = 0;
    for (size_t j = i - std::min(i, radius); j <= std::min(i + radius, values.size() - 1); ++j) {
        const double weight = kernel[j < i ? i - j : j - i];
        sum += values[j] * weight;
        total_weight += weight;
    }
    return sum / total_weight;
}

/// The smoothed values from `begin` to `end`, each at least the radius from both ends, into `out`: the sums of
/// `smoothed_near_end`, term by term in its order, four values at a time in SSE2 lanes, whose sums go on side by side.
void smooth_inner(std::span<const double> values, const GaussianWindow& window, size_t begin, size_t end, double* out) {
    const size_t radius = window.weights.size() / 2;
    const size_t width = window.weights.size();
    size_t i = begin;
#ifdef __SSE2__
    const __m128d total = _mm_set1_pd(window.total);
    for (; i + 4 <= end; i += 4) {
        const double* const neighbours = values.data() + (i - radius);
        __m128d low = _mm_setzero_pd();
        __m128d high = _mm_setzero_pd();
        for (size_t k = 0; k < width; ++k) {
            const __m128d weight = _mm_set1_pd(window.weights[k]);
            low = _mm_add_pd(low, _mm_mul_pd(_mm_loadu_pd(neighbours + k), weight));
            high = _mm_add_pd(high, _mm_mul_pd(_mm_loadu_pd(neighbours + k + 2), weight));
        }
        _mm_storeu_pd(out + i, _mm_div_pd(low, total));
        _mm_storeu_pd(out + i + 2, _mm_div_pd(high, total));
    }
#endif
    for (; i < end; ++i) {
        const double* const neighbours = values.data() + (i - radius);
        double sum = 0;
        for (size_t k = 0; k < width; ++k) sum += neighbours[k] * window.weights[k];
        out[i] = sum / window.total;
    }
}

}  // namespace

size_t station_count(double distance_m, double step_m) { return round_to<size_t>(distance_m / step_m); }

double lambda_for_cut(double cut_m, double step_m) {
    const double ratio = cut_m / (2 * pi * step_m);
    return (ratio * ratio) * (ratio * ratio);
}

double cut_for_lambda(double lambda, double step_m) { return std::pow(lambda, 0.25) * (step_m * 2 * pi); }

std::vector<double> gaussian_smooth(std::span<const double> values, double sigma) {
    std::vector<double> smoothed(values.begin(), values.end());
    if (sigma <= min_sigma) return smoothed;

    const size_t radius = std::min(ceil_to<size_t>(3 * sigma), values.size());
    std::vector<double> kernel(radius + 1);
    for (size_t k = 0; k <= radius; ++k) {
        const double spread = static_cast<double>(k) / sigma;
        kernel[k] = std::exp(-0.5 * (spread * spread));
    }
    const GaussianWindow window(kernel);
    // Each value is a sum of its own neighbours, so runs of them are made side by side.
    parallel_batches(values.size(), smoothed_a_batch, [&](size_t begin, size_t end) {
        // Values whose window lies whole within the series, from `inner_begin` to `inner_end`, share its weights.
        const size_t inner_begin = clamp(radius, begin, end);
        const size_t inner_end = values.size() > radius ? clamp(values.size() - radius, inner_begin, end) : inner_begin;
        for (size_t i = begin; i < inner_begin; ++i) smoothed[i] = smoothed_near_end(values, kernel, i);
        smooth_inner(values, window, inner_begin, inner_end, smoothed.data());
        for (size_t i = inner_end; i < end; ++i) smoothed[i] = smoothed_near_end(values, kernel, i);
    });
    return smoothed;
}

std::vector<double> whittaker_smooth(std::span<const double> values, std::span<const double> weights, double lambda) {
    std::vector<double> weighted(values.begin(), values.end());
    if (values.size() <= 2) return weighted;
    for (size_t i = 0; i < values.size(); ++i) weighted[i] *= weights[i];
    return solve(penalised_system(weights.first(values.size()), lambda), std::move(weighted));
}

std::vector<double> vertical_curvature(std::span<const double> profile, double step_m) {
    constexpr double lag_m = 2;
    const size_t lag = std::max<size_t>(station_count(lag_m, step_m), 1);
    const double reach_m = static_cast<double>(lag) * step_m;
    std::vector<double> curvature;
    for (size_t i = lag; i < profile.size() && lag < profile.size() - i; ++i) {
        curvature.push_back(std::abs(profile[i + lag] - 2 * profile[i] + profile[i - lag]) / (reach_m * reach_m));
    }
    return curvature;
}

std::vector<double> robust_smooth(std::span<const double> values, double lambda, std::span<const double> prior_weights,
                                  double step_m) {
    if (values.size() <= 2) return {values.begin(), values.end()};
    const size_t radius = station_count(neighbourhood_m, step_m);
    const double trend_lambda = lambda_for_cut(trend_cut_m, step_m);

    std::vector<double> weights(prior_weights.begin(), prior_weights.end());
    for (int pass = 0; pass < reweighting_passes; ++pass) {
        weights = robust_weights(values, whittaker_smooth(values, weights, trend_lambda), prior_weights, radius);
    }
    std::vector<double> profile = whittaker_smooth(values, weights, lambda);
    for (int pass = 0; pass < max_curvature_passes && relax_sharp_bends(profile, step_m, radius, weights); ++pass) {
        profile = whittaker_smooth(values, weights, lambda);
    }
    return profile;
}

std::vector<double> smooth_profile_flagged(std::span<const double> heights, double lambda,
                                           std::span<const uint8_t> flags, double step_m) {
    std::vector<double> weights;
    weights.reserve(flags.size());
    for (const uint8_t flag : flags) weights.push_back(flag != 0 ? flagged_weight : 1.0);
    return robust_smooth(heights, lambda, weights, step_m);
}

}  // namespace marl::geo
