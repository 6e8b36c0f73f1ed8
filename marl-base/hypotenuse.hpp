#pragma once

// √(x² + y²) within one unit in the last place, without the overflow of the plain sum, as a call-free inline and as
// two lanes at a time. Lengths along a curve are sums of thousands of these, and the C library's `hypot` call was a
// sixth of a road's trace.
//
// The square root of the rounded sum is corrected by its residual (C. F. Borges, "An improved algorithm for
// hypot(a, b)", 2019, the variant without a fused multiply-add), in the very operations, order and bounds of the GNU
// C library's `hypot`, so that the bits are those that it gives, and the same on every platform. Magnitudes that are
// very large, very small, zero, infinite or not a number take that library call, which treats them exactly.

#include <cmath>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace marl {

namespace hypotenuse_bounds {
// Beyond these the squares would overflow or lose their bits, and the library scales them first.
inline constexpr double largest = 0x1p+511;
inline constexpr double smallest = 0x1p-459;
// When the smaller is below the larger times this, the larger plus the smaller is the correctly rounded answer.
inline constexpr double negligible = 0x1p-54;
}  // namespace hypotenuse_bounds

/// The correctly rounded square root, taken from the processor: a C runtime's `sqrt`, which an unoptimised build
/// calls, may round otherwise.
[[nodiscard]] inline double rounded_square_root(double x) {
#ifdef __SSE2__
    const __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_sqrt_sd(v, v));
#else
    return std::sqrt(x);
#endif
}

/// The square root of `larger`² + `smaller`², corrected; 0 < `smallest` ≤ `smaller` ≤ `larger` ≤ `largest`.
[[nodiscard]] inline double corrected_hypotenuse(double larger, double smaller) {
    const double h = rounded_square_root(larger * larger + smaller * smaller);
    double t1;
    double t2;
    if (h <= smaller + smaller) {
        const double delta = h - smaller;
        t1 = larger * ((delta + delta) - larger);
        t2 = (delta - ((larger - smaller) + (larger - smaller))) * delta;
    } else {
        const double delta = h - larger;
        t1 = (delta + delta) * (larger - (smaller + smaller));
        t2 = (4.0 * delta - smaller) * smaller + delta * delta;
    }
    return h - (t1 + t2) / (h + h);
}

/// The same bits as std::hypot of the GNU C library.
[[nodiscard]] inline double hypotenuse(double x, double y) {
    using namespace hypotenuse_bounds;
    double larger = std::abs(x);
    double smaller = std::abs(y);
    if (smaller > larger) std::swap(larger, smaller);
    if (!(larger <= largest && smaller >= smallest)) return std::hypot(x, y);
    if (larger * negligible >= smaller) return larger + smaller;
    return corrected_hypotenuse(larger, smaller);
}

#ifdef __SSE2__
/// `hypotenuse` of each lane of `x` and `y`.
[[nodiscard]] inline __m128d hypotenuse(__m128d x, __m128d y) {
    using namespace hypotenuse_bounds;
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d ax = _mm_andnot_pd(sign, x);
    const __m128d ay = _mm_andnot_pd(sign, y);
    const __m128d larger = _mm_max_pd(ax, ay);
    const __m128d smaller = _mm_min_pd(ax, ay);
    // Not a number compares false, and so takes the call too.
    const __m128d plain =
        _mm_and_pd(_mm_cmple_pd(larger, _mm_set1_pd(largest)), _mm_cmpge_pd(smaller, _mm_set1_pd(smallest)));
    if (_mm_movemask_pd(plain) != 3) {
        alignas(16) double xs[2];
        alignas(16) double ys[2];
        _mm_store_pd(xs, x);
        _mm_store_pd(ys, y);
        return _mm_set_pd(hypotenuse(xs[1], ys[1]), hypotenuse(xs[0], ys[0]));
    }
    const __m128d two_smaller = _mm_add_pd(smaller, smaller);
    const __m128d h = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(larger, larger), _mm_mul_pd(smaller, smaller)));

    // h ≤ 2·smaller
    const __m128d near_delta = _mm_sub_pd(h, smaller);
    const __m128d near_gap = _mm_sub_pd(larger, smaller);
    const __m128d near_t1 = _mm_mul_pd(larger, _mm_sub_pd(_mm_add_pd(near_delta, near_delta), larger));
    const __m128d near_t2 = _mm_mul_pd(_mm_sub_pd(near_delta, _mm_add_pd(near_gap, near_gap)), near_delta);
    // h > 2·smaller
    const __m128d far_delta = _mm_sub_pd(h, larger);
    const __m128d far_t1 = _mm_mul_pd(_mm_add_pd(far_delta, far_delta), _mm_sub_pd(larger, two_smaller));
    const __m128d far_t2 = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(4.0), far_delta), smaller), smaller),
                                      _mm_mul_pd(far_delta, far_delta));

    const __m128d near = _mm_cmple_pd(h, two_smaller);
    const __m128d sum =
        _mm_or_pd(_mm_and_pd(near, _mm_add_pd(near_t1, near_t2)), _mm_andnot_pd(near, _mm_add_pd(far_t1, far_t2)));
    const __m128d corrected = _mm_sub_pd(h, _mm_div_pd(sum, _mm_add_pd(h, h)));
    const __m128d apart = _mm_cmpge_pd(_mm_mul_pd(larger, _mm_set1_pd(negligible)), smaller);
    return _mm_or_pd(_mm_and_pd(apart, _mm_add_pd(larger, smaller)), _mm_andnot_pd(apart, corrected));
}
#endif

}  // namespace marl
