#include "marl-geo/route/offset_path.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "marl-base/math.hpp"

namespace marl::geo {
namespace {

constexpr double drift_cost = drift_cost_per_m * section_spacing_m;
constexpr double no_path = std::numeric_limits<double>::infinity();  // Never cheaper than the first guess.

using CameFrom = std::array<uint8_t, section_samples>;

#ifdef __SSE2__

// The best costs so far with one place before the first sample and two after the last, where nothing comes from:
// sample m is at m + 1. Two samples a step, one a lane; the second lane of the last step falls on the place after.
constexpr size_t padded_samples = section_samples + 3;
using Lanes = std::array<double, padded_samples>;

Lanes first_best(const OffsetCosts& costs) {
    Lanes best;
    best.fill(no_path);
    std::copy(costs.begin(), costs.end(), best.begin() + 1);
    return best;
}

__m128d select(__m128d mask, __m128d chosen, __m128d otherwise) {
    return _mm_or_pd(_mm_and_pd(mask, chosen), _mm_andnot_pd(mask, otherwise));
}

/// One station's step of the search, with the scalar one's selects in its order: the sample below, the same one,
/// the one above, each taken only when strictly cheaper than those before, starting from the largest finite cost.
void step(const Lanes& best, const OffsetCosts& costs, Lanes& next, CameFrom& came_from) {
    const __m128d drift = _mm_set1_pd(drift_cost);
    alignas(16) std::array<double, section_samples + 1> from;
    for (size_t m = 0; m < section_samples; m += 2) {
        const __m128d sample = _mm_set_pd(static_cast<double>(m + 1), static_cast<double>(m));
        __m128d cheapest = _mm_set1_pd(std::numeric_limits<double>::max());
        __m128d chosen = sample;
        const auto consider = [&](__m128d cost, __m128d candidate) {
            const __m128d cheaper = _mm_cmplt_pd(cost, cheapest);
            cheapest = select(cheaper, cost, cheapest);
            chosen = select(cheaper, candidate, chosen);
        };
        consider(_mm_add_pd(_mm_loadu_pd(&best[m]), drift), _mm_sub_pd(sample, _mm_set1_pd(1)));
        consider(_mm_add_pd(_mm_loadu_pd(&best[m + 1]), _mm_setzero_pd()), sample);  // + 0 turns a −0 into a +0
        consider(_mm_add_pd(_mm_loadu_pd(&best[m + 2]), drift), _mm_add_pd(sample, _mm_set1_pd(1)));
        const __m128d own = m + 1 < section_samples ? _mm_loadu_pd(&costs[m]) : _mm_set_pd(no_path, costs[m]);
        _mm_storeu_pd(&next[m + 1], _mm_add_pd(own, cheapest));
        _mm_store_pd(&from[m], chosen);
    }
    for (size_t m = 0; m < section_samples; ++m) came_from[m] = static_cast<uint8_t>(from[m]);
}

std::span<const double> samples_of(const Lanes& best) { return std::span(best).subspan(1, section_samples); }

#else

using Lanes = OffsetCosts;

Lanes first_best(const OffsetCosts& costs) { return costs; }

void step(const Lanes& best, const OffsetCosts& costs, Lanes& next, CameFrom& came_from) {
    OffsetCosts drifted;
    for (size_t m = 0; m < section_samples; ++m) drifted[m] = best[m] + drift_cost;
    next = costs;
    for (size_t m = 0; m < section_samples; ++m) {
        double cheapest = std::numeric_limits<double>::max();
        size_t from = m;
        const auto consider = [&](size_t sample, double cost) {
            const bool cheaper = cost < cheapest;
            cheapest = cheaper ? cost : cheapest;
            from = cheaper ? sample : from;
        };
        if (m > 0) consider(m - 1, drifted[m - 1]);
        consider(m, best[m] + 0.0);  // + 0 as ever, which makes a −0 a +0
        if (m + 1 < section_samples) consider(m + 1, drifted[m + 1]);
        came_from[m] = static_cast<uint8_t>(from);
        next[m] += cheapest;
    }
}

std::span<const double> samples_of(const Lanes& best) { return best; }

#endif

}  // namespace

std::vector<size_t> cheapest_path(size_t count, const std::function<const OffsetCosts&(size_t)>& costs_of) {
    std::vector<CameFrom> came_from(count);
    Lanes best = first_best(costs_of(0));
    Lanes next = best;
    for (size_t i = 1; i < count; ++i) {
        step(best, costs_of(i), next, came_from[i]);
        std::swap(best, next);
    }
    const std::span<const double> last = samples_of(best);
    std::vector<size_t> path(count);
    path.back() = static_cast<size_t>(std::ranges::min_element(last, total_less) - last.begin());
    for (size_t i = count - 1; i > 0; --i) path[i - 1] = came_from[i][path[i]];
    return path;
}

}  // namespace marl::geo
