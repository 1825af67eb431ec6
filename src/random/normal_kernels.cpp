// The normal distribution function, its inverse and the log tail.
#include "random/normal_kernels.h"

#include <cmath>
#include <utility>

#include "platform/stop.h"
#include "random/detail.h"
#include "random/special_functions.h"

namespace tallix::random {

namespace {

constexpr double sqrpi = 0.3989422804014327;  // 1/sqrt(2 pi)
// Upper bound of |x| for the inner approximation, where P and Q are both formed as 0.5 plus or
// minus one ratio.
constexpr double thrsh = 0.66291;
// Upper bound of y for the middle approximation; beyond it the ratio in 1/x^2 is used instead.
constexpr double root32 = 5.656854248;

// Cody's tables A, B, C, D, P, Q (ACM Algorithm 715).
constexpr double cody_a[5] = {2.2352520354606839287, 161.02823106855587881, 1067.6894854603709582,
                              18154.981253343561249, 0.065682337918207449113};
constexpr double cody_b[4] = {47.202581904688241870, 976.09855173777669322, 10260.932208618978205,
                              45507.789335026729956};
constexpr double cody_c[9] = {0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
                              597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
                              11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
constexpr double cody_d[8] = {22.266688044328115691, 235.38790178262499861, 1519.3775994075548050,
                              6485.5582982667607550, 18615.571640885098091, 34900.952721145977266,
                              38912.003286093271411, 19685.429676859990727};
constexpr double cody_p[6] = {0.21589853405795699,     0.1274011611602473639, 0.022235277870649807,
                              0.001421619193227893466, 2.9112874951168792e-5, 0.02307344176494017303};
constexpr double cody_q[5] = {1.28426009614491121, 0.468238212480865118, 0.0659881378689285515, 0.00378239633202758244,
                              7.29751555083966205e-5};

}  // namespace

namespace detail {

// Truncates z toward zero to a multiple of 1/16 and keeps del = z^2 - zr^2, so exp(-z^2/2) =
// exp(-zr^2/2) exp(-del/2) with a small second exponent; e.g. z = 1.3 gives zr = 1.25 and del =
// 0.05 * 2.55 = 0.1275.
void gaussian_split(double z, double& zr, double& del) {
    zr = std::trunc(z * 16.0) / 16.0;
    del = (z - zr) * (z + zr);
}

double split_gaussian(double z) {
    double zr = 0.0, del = 0.0;
    gaussian_split(z, zr, del);
    return std::exp(-zr * zr * 0.5) * std::exp(-del * 0.5);
}

// Phi(x) - 1/2 for |x| <= thrsh is x times a ratio of degree-4 polynomials in x^2, evaluated by
// Horner from the leading coefficients; below half the machine epsilon x^2 counts as 0, leaving x
// * cody_a[3] / cody_b[3].
double cody_inner_ratio(double x) {
    const double y = std::abs(x);
    const double xsq = y > 0.5 * real_machine_constant(1) ? x * x : 0.0;
    double xnum = cody_a[4] * xsq;
    double xden = xsq;
    for (int i = 0; i < 3; ++i) {
        xnum = (xnum + cody_a[i]) * xsq;
        xden = (xden + cody_b[i]) * xsq;
    }
    return x * (xnum + cody_a[3]) / (xden + cody_b[3]);
}

// For thrsh < y <= root32 this is a ratio of degree-8 polynomials in y; multiplied by exp(-y^2/2)
// it gives the tail 1 - Phi(y).
double cody_middle_ratio(double y) {
    double xnum = cody_c[8] * y;
    double xden = y;
    for (int i = 0; i < 7; ++i) {
        xnum = (xnum + cody_c[i]) * y;
        xden = (xden + cody_d[i]) * y;
    }
    return (xnum + cody_c[7]) / (xden + cody_d[7]);
}

// For |x| above root32 this is (1/sqrt(2 pi) - r) / |x|, with r a ratio in 1/x^2; multiplied by
// exp(-x^2/2) it gives the tail.
double cody_outer_ratio(double x) {
    const double xsq = 1.0 / (x * x);
    double xnum = cody_p[5] * xsq;
    double xden = xsq;
    for (int i = 0; i < 4; ++i) {
        xnum = (xnum + cody_p[i]) * xsq;
        xden = (xden + cody_q[i]) * xsq;
    }
    const double r = xsq * (xnum + cody_p[4]) / (xden + cody_q[4]);
    return (sqrpi - r) / std::abs(x);
}

}  // namespace detail

// Outside the inner region r is the smaller tail and the other side is 1 - r, so the small tail
// keeps its relative precision; for positive x the swap moves it to q, e.g. x = 2 leaves q near
// 0.02275 and p near 0.97725.
void cum_normal(double x, double& p, double& q) {
    const double tiny = real_machine_constant(2);
    const double y = std::abs(x);
    if (y <= thrsh) {
        const double r = detail::cody_inner_ratio(x);
        p = 0.5 + r;
        q = 0.5 - r;
    } else {
        // The smaller tail; the outer region splits the exponent at the signed x.
        const double r = y <= root32 ? detail::cody_middle_ratio(y) * detail::split_gaussian(y)
                                     : detail::cody_outer_ratio(x) * detail::split_gaussian(x);
        p = r;
        q = 1.0 - r;
        if (x > 0.0) std::swap(p, q);
    }
    if (p < tiny) p = 0.0;
    if (q < tiny) q = 0.0;
}

double normal_start_value(double p) {
    constexpr double xnum[5] = {-0.322232431088, -1.000000000000, -0.342242088547, -0.0204231210245, -4.53642210148e-5};
    constexpr double xden[5] = {0.0993484626060, 0.588581570495, 0.531103462366, 0.103537752850, 0.0038560700634};
    const double sign = p <= 0.5 ? -1.0 : 1.0;
    const double z = p <= 0.5 ? p : 1.0 - p;
    const double y = std::sqrt(-2.0 * std::log(z));
    return sign * (y + eval_polynomial(xnum, y) / eval_polynomial(xden, y));
}

// Newton's method on Phi(x) = pp divides the error by the normal density at x; the upper-tail
// answer is the negated lower-tail one by symmetry, and the loop ends once the step is below 1e-13
// of x.
double inverse_normal(double p, double q) {
    constexpr double r2pi = 0.3989422804014326;
    const bool lower = p <= q;
    const double pp = lower ? p : q;
    const double start = normal_start_value(pp);
    double x = start;
    for (int i = 0; i < 100; ++i) {
        double cum = 0.0, ccum = 0.0;
        cum_normal(x, cum, ccum);
        const double dx = (cum - pp) / (r2pi * std::exp(-0.5 * x * x));
        x = x - dx;
        if (std::abs(dx / x) < 1.0e-13) return lower ? x : -x;
    }
    return lower ? start : -start;
}

// The 12-term sum -1/x^2 + 3/x^4 - 15/x^6 ... is the correction to -ln sqrt(2 pi) - x^2/2 - ln|x|,
// added through ln(1 + correc).
double DLANOR(double x) {
    constexpr double coef[12] = {-1.0,      3.0,       -15.0,       105.0,       -945.0,         10395.0,
                                 -135135.0, 2027025.0, -34459425.0, 654729075.0, -13749310575.0, 316234143225.0};
    const double xx = std::abs(x);
    if (xx < 5.0) stop(" Argument too small in DLANOR");
    const double approx = -0.9189385332046728 - 0.5 * xx * xx - std::log(xx);
    const double xx2 = xx * xx;
    const double correc = eval_polynomial(coef, 1.0 / xx2) / xx2;
    return approx + log_one_plus(correc);
}

}  // namespace tallix::random
