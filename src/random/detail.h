// What the files of the library share: the random-number module's one state
// record with the generator step that every deviate repeats in line, the
// steps of Cody's normal distribution function that the lower-tail function
// of the draws reuses, the clamp and the argument check of the normal draws,
// and the argument checks and search loops of the distribution-function
// drivers.
#pragma once

#include <array>
#include <cstdint>

#include "dense/matrix.h"
#include "random/generator.h"
#include "random/root_search.h"

namespace tallix::random::detail {

// ---- Random-number module -------------------------------------------------------
// Constants of the shape a gamma deviate last used (deviates_gamma.cpp):
// s2, s and d belong to shape aa; q0, b, si and c to shape aaa.
struct gamma_cache {
    float aa = 0.0f;
    float aaa = 0.0f;
    float s2 = 0.0f;
    float s = 0.0f;
    float d = 0.0f;
    float q0 = 0.0f;
    float b = 0.0f;
    float si = 0.0f;
    float c = 0.0f;
};

// The module's state for the life of the process. Seeds of generator g
// (1-based) are at index g-1.
struct random_number_state {
    std::int32_t m1 = 0, m2 = 0;                             // moduli
    std::int32_t a1 = 0, a2 = 0;                             // multipliers
    std::int32_t a1w = 0, a2w = 0;                           // a^(2^30) mod m: one block ahead
    std::int32_t a1vw = 0, a2vw = 0;                         // a^(2^50) mod m: the next virtual generator
    std::array<std::int32_t, generator_count> ig1{}, ig2{};  // initial seeds
    std::array<std::int32_t, generator_count> lg1{}, lg2{};  // start of the current block
    std::array<std::int32_t, generator_count> cg1{}, cg2{};  // current state
    std::int32_t current = 1;
    bool constants_ready = false;
    bool seeds_set = false;
    gamma_cache gamma;
};

// Defined in generator.cpp; only the files of this module reach it.
extern random_number_state rn_state;

// The first-use rule of every draw.
inline void ensure_seeded() {
    if (!rn_state.constants_ready) [[unlikely]]
        init_generator_constants();
    if (!rn_state.seeds_set) [[unlikely]]
        set_all_seeds(default_seed1, default_seed2);
}

// One step of the current generator in 32-bit arithmetic with Schrage's
// factors (53668 = m1 div a1, 12211 = m1 mod a1, 52774 = m2 div a2,
// 3791 = m2 mod a2), so that no product overflows; result in 1..m1-1.
inline std::int32_t step_current_generator() {
    ensure_seeded();
    const auto g = static_cast<std::size_t>(rn_state.current - 1);
    std::int32_t s1 = rn_state.cg1[g];
    std::int32_t k = s1 / 53668;
    s1 = 40014 * (s1 - k * 53668) - k * 12211;
    if (s1 < 0) s1 += 2147483563;
    std::int32_t s2 = rn_state.cg2[g];
    k = s2 / 52774;
    s2 = 40692 * (s2 - k * 52774) - k * 3791;
    if (s2 < 0) s2 += 2147483399;
    rn_state.cg1[g] = s1;
    rn_state.cg2[g] = s2;
    std::int32_t z = s1 - s2;
    if (z < 1) z += 2147483562;
    return z;
}

// One uniform as random_uniform01 takes it: the integer rounded to single
// precision times 4.656613e-10f, which is exactly 2^-31.
inline float next_uniform() { return static_cast<float>(step_current_generator()) * 4.656613e-10f; }

// ---- Normal distribution function -------------------------------------------------
// Cody's rational approximations (ACM Algorithm 715) by region:
// inner (|x| <= 0.66291): Phi(x) = 0.5 + cody_inner_ratio(x);
// middle (up to sqrt(32)): tail = cody_middle_ratio(|x|) * split_gaussian(|x|);
// outer: tail = cody_outer_ratio(x) * split_gaussian(x).
double cody_inner_ratio(double x);
double cody_middle_ratio(double y);
double cody_outer_ratio(double x);
// The exponent -z^2/2 split at zr, z cut toward zero to a multiple of 1/16
// (so that zr^2 is exact), and del = (z - zr)(z + zr): e^(-z^2/2) =
// e^(-zr^2/2) e^(-del/2).
void gaussian_split(double z, double& zr, double& del);
// e^(-zr^2/2) e^(-del/2) of that split.
double split_gaussian(double z);

// ---- Normal draws ---------------------------------------------------------------
// The clamp of the normal inverse of the draws: p is held in [1e-10, 0.9999999999],
// the lower limit as the single-precision 1e-10, widened.
inline constexpr double inverse_lower_clamp = static_cast<double>(1.0e-10f);
inline constexpr double inverse_upper_clamp = 0.9999999999;

// Stops, naming routine, unless mean is finite and var is neither NaN nor
// +infinity (a variance of 0 or less is each routine's own case).
void check_normal_parameters(const char* routine, double mean, double var);

// ---- Incomplete beta ratio ------------------------------------------------------
// The beta arguments of the F distribution at f: dfd/(dfd + dfn f) and
// dfn f/(dfd + dfn f), the smaller computed directly and the other as 1
// minus it.
void f_beta_arguments(double f, double dfn, double dfd, double& dfd_share, double& dfn_share);

// ---- Multivariate draws -----------------------------------------------------------
// op(A) op(B) as a new matrix, op(M) = M for 'N' and M' for 'T' (DGEMM).
dense::matrix<double> product(char ta, char tb, dense::matrix_ref<const double> a, dense::matrix_ref<const double> b);

// ---- Distribution-function drivers ---------------------------------------------
// Each check returns true, with status = code and bound = the limit violated,
// when v fails it. Every test is written so that NaN fails it (bound: the
// lower limit); a range without an upper limit ends at the largest finite
// double, so that an infinite argument fails too (bound DBL_MAX).
bool fails_closed(double v, double lo, double hi, std::int32_t code, std::int32_t& status, double& bound);  // [lo, hi]
bool fails_open_low(double v, double lo, double hi, std::int32_t code, std::int32_t& status,
                    double& bound);                                                                // (lo, hi]
bool fails_above(double v, double lo, std::int32_t code, std::int32_t& status, double& bound);     // lo < v, finite
bool fails_at_least(double v, double lo, std::int32_t code, std::int32_t& status, double& bound);  // lo <= v, finite
// v finite: bound -DBL_MAX for NaN and -infinity, DBL_MAX for +infinity.
bool fails_finite(double v, std::int32_t code, std::int32_t& status, double& bound);
// |((u + v) - 0.5) - 0.5| > 3 * 2^-52: code, bound 0 when u + v < 0, else 1.
bool fails_sum(double u, double v, std::int32_t code, std::int32_t& status, double& bound);
// which outside 1..largest: status -1, bound 1 or largest.
bool fails_which(std::int32_t which, std::int32_t largest, std::int32_t& status, double& bound);

// F of a search matched in the smaller tail: cum - p when p <= q (lower),
// else ccum - q.
inline double matched_tail(bool lower, double cum, double ccum, double p, double q) {
    return lower ? cum - p : ccum - q;
}

// How a driver's search ended.
enum class search_end { found, below, above, ratio_error };

// status and bound of a search's end: 0; 1 with low; 2 with high; 10.
void set_search_status(search_end end, double low, double high, std::int32_t& status, double& bound);

// A step-out search of its own for arg from start on [small, big] with the
// settings every driver passes, matching the tail chosen by lower (see
// matched_tail).
// cum_at(cum, ccum) evaluates the distribution at the current arguments; a
// lower tail above 1.5 (the incomplete gamma ratio's error mark, which the
// chi-square and gamma distributions show there) abandons the search.
template <class Cum>
search_end invr_search(double& arg, double start, double small, double big, bool lower, double p, double q,
                       Cum&& cum_at) {
    step_out_search search;
    search.setup(small, big, 0.5, 0.5, 5.0, 1.0e-50, 1.0e-8);
    std::int32_t st = 0;
    double fx = 0.0, cum = 0.0, ccum = 0.0;
    bool qleft = false, qhi = false;
    arg = start;
    search.step(st, arg, fx, qleft, qhi);
    while (st == 1) {
        cum_at(cum, ccum);
        if (cum > 1.5) return search_end::ratio_error;
        fx = matched_tail(lower, cum, ccum, p, q);
        search.step(st, arg, fx, qleft, qhi);
    }
    if (st == 0) return search_end::found;
    return qleft ? search_end::below : search_end::above;
}

// A bracket search of its own on [0, 1] for a pair (x, 1 - x): the member of the
// smaller tail moves (first when p <= q, else second) and the other is kept
// at 1 minus it; cum_at(cum, ccum) evaluates at the current pair.
template <class Cum>
search_end pair_search(double& first, double& second, double p, double q, Cum&& cum_at) {
    const bool lower = p <= q;
    double& moved = lower ? first : second;
    double& other = lower ? second : first;
    zero_finder_search search;
    search.setup(0.0, 1.0, 1.0e-50, 1.0e-8);
    std::int32_t st = 0;
    double fx = 0.0, xlo = 0.0, xhi = 0.0, cum = 0.0, ccum = 0.0;
    bool qleft = false, qhi = false;
    search.step(st, moved, fx, xlo, xhi, qleft, qhi);
    other = 1.0 - moved;
    while (st == 1) {
        cum_at(cum, ccum);
        fx = matched_tail(lower, cum, ccum, p, q);
        search.step(st, moved, fx, xlo, xhi, qleft, qhi);
        other = 1.0 - moved;
    }
    if (st == 0) return search_end::found;
    return qleft ? search_end::below : search_end::above;
}

}  // namespace tallix::random::detail
