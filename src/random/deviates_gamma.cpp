// Gamma and chi-square deviates in single precision.
//
// Shape below 1: algorithm GS of Ahrens and Dieter (1974), "Computer methods
// for sampling from gamma, beta, Poisson and binomial distributions",
// Computing 12, 223-246. Shape 1 or more: algorithm GD of Ahrens and Dieter
// (1982), "Generating gamma variates by a modified rejection technique",
// Communications of the ACM 25, 47-54, with its published coefficients.
// Logarithms and exponentials are taken in single precision.
#include <cmath>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "random/detail.h"
#include "random/deviates.h"

namespace tallix::random {

namespace {

// q0 = sum of gq(k) a^-k (GD's q1..q7).
constexpr float gd_q[7] = {0.04166669f, 0.02083148f, 0.00801191f, 0.00144121f, -0.00007388f, 0.00024511f, 0.00024240f};
// Series of the quotient in v (GD's a1..a7).
constexpr float gd_a[7] = {0.3333333f, -0.2500030f, 0.2000062f, -0.1662921f, 0.1423657f, -0.1367177f, 0.1233795f};
// exp(q) - 1 for q <= 0.5 (GD's e1..e5).
constexpr float gd_e[5] = {1.0f, 0.4999897f, 0.1668290f, 0.0407753f, 0.0102930f};
constexpr float sqrt32 = 5.656854f;

// q(t) of GD's steps 5 and 6 for v = t/(s+s).
float gd_log_ratio(const detail::gamma_cache& g, float t) {
    const float v = t / (g.s + g.s);
    if (std::abs(v) <= 0.25f) {
        float series = gd_a[6];
        for (int k = 5; k >= 0; --k) series = series * v + gd_a[k];
        return g.q0 + 0.5f * t * t * series * v;
    }
    return g.q0 - g.s * t + 0.25f * t * t + (g.s2 + g.s2) * std::log(1.0f + v);
}

// Shape below 1 (GS); b0 belongs to this call only.
float gamma_small_shape(float a) {
    detail::rn_state.gamma.aa = 0.0f;
    const float b0 = 1.0f + 0.3678794f * a;
    for (;;) {
        const float p = b0 * detail::next_uniform();
        if (p < 1.0f) {
            const float x = std::exp(std::log(p) / a);
            if (standard_exponential_deviate() >= x) return x;
        } else {
            const float x = -std::log((b0 - p) / a);
            if (standard_exponential_deviate() >= (1.0f - a) * std::log(x)) return x;
        }
    }
}

// Shape 1 or more (GD).
float gamma_large_shape(float a) {
    detail::gamma_cache& g = detail::rn_state.gamma;
    // Step 1: constants of the normal approximation.
    if (a != g.aa) {
        g.aa = a;
        g.s2 = a - 0.5f;
        g.s = std::sqrt(g.s2);
        g.d = sqrt32 - 12.0f * g.s;
    }
    // Steps 2 and 3: immediate acceptance and the squeeze.
    float t = normal_deviate();
    float x = g.s + 0.5f * t;
    if (t >= 0.0f) return x * x;
    const float u = detail::next_uniform();
    if (g.d * u <= t * t * t) return x * x;
    // Step 4: constants of the quotient acceptance and of the double exponential.
    if (a != g.aaa) {
        g.aaa = a;
        const float r = 1.0f / a;
        float q0 = gd_q[6];
        for (int k = 5; k >= 0; --k) q0 = q0 * r + gd_q[k];
        g.q0 = q0 * r;
        if (a <= 3.686f) {
            g.b = 0.463f + g.s + 0.178f * g.s2;
            g.si = 1.235f;
            g.c = 0.195f / g.s - 0.079f + 0.16f * g.s;
        } else if (a <= 13.022f) {
            g.b = 1.654f + 0.0076f * g.s2;
            g.si = 1.68f / g.s + 0.275f;
            g.c = 0.062f / g.s + 0.024f;
        } else {
            g.b = 1.77f;
            g.si = 0.75f;
            g.c = 0.1515f / g.s;
        }
    }
    // Step 5: quotient acceptance of the normal sample.
    if (x > 0.0f && std::log(1.0f - u) <= gd_log_ratio(g, t)) return x * x;
    // Step 6: rejection from the double exponential.
    for (;;) {
        const float e = standard_exponential_deviate();
        float w = detail::next_uniform();
        w = w + w - 1.0f;
        t = w >= 0.0f ? g.b + g.si * e : g.b - g.si * e;
        if (t < -0.7187449f) continue;
        const float q = gd_log_ratio(g, t);
        if (q <= 0.0f) continue;
        float em1;
        if (q <= 0.5f) {
            em1 = gd_e[4];
            for (int k = 3; k >= 0; --k) em1 = em1 * q + gd_e[k];
            em1 = em1 * q;
        } else {
            em1 = std::exp(q) - 1.0f;
        }
        if (g.c * std::abs(w) > em1 * std::exp(e - 0.5f * t * t)) continue;
        x = g.s + 0.5f * t;
        return x * x;
    }
}

}  // namespace

float standard_gamma_deviate(float a) {
    // A shape that is not positive has no gamma law: the method below 1 would
    // return 0, a meaningless value, or never end.
    if (!(a > 0.0f)) stop(free_line_of("standard_gamma_deviate: shape <= 0: ", a));
    return a < 1.0f ? gamma_small_shape(a) : gamma_large_shape(a);
}

float gamma_deviate(float a, float r) {
    if (!(a > 0.0f)) stop(free_line_of("gamma_deviate: rate <= 0: ", a));
    return standard_gamma_deviate(r) / a;
}

float GENCHI(float df) {
    if (df <= 0.0f) {
        stop({free_line_of("DF <= 0 in GENCHI - ABORT"), free_line_of("Value of DF: ", df),
              "DF <= 0 in GENCHI - ABORT"});
    }
    return 2.0f * standard_gamma_deviate(df / 2.0f);
}

}  // namespace tallix::random
