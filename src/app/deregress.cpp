// Deregression of one proof against its parent average, after Garrick,
// Taylor and Fernando (2009), Genet. Sel. Evol. 41:55.
#include <cmath>
#include <utility>

#include "app/nordeva.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/units.h"

namespace tallix::app {

namespace {
double c_stored = 0.0;  // the weight's constant c, kept between calls
}  // namespace

double deregress_c_stored() { return c_stored; }
void reset_deregress_c() { c_stored = 0.0; }

void deregress_proof(std::span<const double, 3> ebv, std::span<double, 3> rel, double h2, double& dp, double* reldp,
                     double* weight, std::optional<double> c, bool print) {
    // A given c replaces the kept one, and calls without it reuse the last value, which is 0 until
    // some call gives c.
    if (c) c_stored = *c;
    // lambda is the ratio of residual to genetic share: h2 = 0.25 gives 0.75 / 0.25 = 3.
    const double lambda = (1.0 - h2) / h2;
    const double pa = (ebv[1] + ebv[2]) * 0.5;        // parent average
    // A sire reliability of 0.8 and a dam reliability of 0.6 give (0.8 + 0.6) * 0.25 = 0.35.
    const double rel_pa = (rel[1] + rel[2]) * 0.25;   // its reliability
    if (print) tallix::print(rel_pa, rel[0], rel[1], rel[2]);
    // rel is written back, so the caller sees the raised reliability of the animal.
    if (rel_pa > rel[0]) rel[0] = rel_pa;
    const double delta = (0.5 - rel_pa) / (1.0 - rel[0]);
    const double alpha = 1.0 / (0.5 - rel_pa);
    // Left-hand-side contributions of the parent average and of the
    // animal's own information.
    const double zpa_zpa = lambda * (0.5 * (alpha + std::sqrt(alpha * alpha + 16.0 / delta)) - 4.0);
    double zi_zi = 2.0 * lambda * (2.0 * delta - 1.0) + delta * zpa_zpa;
    // Values within 1e-10 of zero count as zero, so dp below becomes 0 instead of a huge quotient,
    // and the reliability below is then 0.
    if (std::fabs(zi_zi) < 1e-10) zi_zi = 0.0;
    const double ystar = (zi_zi + 2.0 * lambda) * ebv[0] - 2.0 * lambda * pa;
    dp = zi_zi != 0.0 ? ystar / zi_zi : 0.0;
    double reliability = 0.0;
    // The reliability is formed only when a reliability or a weight is asked for.
    if (reldp || weight) reliability = 1.0 - lambda / (lambda + zi_zi);
    if (reldp) *reldp = reliability;
    // The weight uses c_stored after any update made at the top of this call.
    if (weight) *weight = (1.0 - h2) / (((1.0 - reliability) / reliability + c_stored) * h2);

    if (print) {
        write_line(stdout_unit, "Deregression Garrick et al 2009 GSE");
        const format general("(a,g10.3)");
        const std::pair<const char*, double> lines[] = {
            {"lambda (1-h2)/h2", lambda}, {"pa", pa},           {"relpa", rel_pa}, {"alpha", alpha},
            {"delta", delta},             {"Z'paZpa", zpa_zpa}, {"Zi'Zi", zi_zi},  {"ystar", ystar},
            {"Deregress proof", dp}};
        for (const auto& [label, value] : lines) write_formatted(stdout_unit, general, {label, value});
        const format fixed("(a,f10.3)");
        if (reldp) write_formatted(stdout_unit, fixed, {"Rel Deregress proof", *reldp});
        if (weight) write_formatted(stdout_unit, fixed, {"Weight", *weight});
    }
}

}  // namespace tallix::app
