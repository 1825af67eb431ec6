// The frame of the iterative solvers: settings, convergence test, timing,
// the block-size check and the lines every solver prints.
#include <cstdint>

#include "itsolve/detail.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::itsolve::detail {

// Sums over the length of a, so b must be at least that long; pcg passes b.first(n) to match.
double dot(std::span<const double> a, std::span<const double> b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Worked example: t0 = 1.0, t1 = 3.0 and 4 rounds give 0.5 seconds per round. With no rounds the
// result is 0 rather than a division by zero.
float round_record::time_per_round() const {
    if (rounds < 1) return 0.0f;
    return (t1 - t0) / static_cast<float>(rounds);
}

// An exactly zero residual always counts as converged. Otherwise the measure must be strictly
// below the criterion, so a measure equal to the criterion goes on.
bool has_converged(const solver_options& options, double measure, double rr) {
    return rr == 0.0 || static_cast<double>(options.criterion) > measure;
}

// A missing block size passes; only a given value below 1 prints an error and stops the run.
void require_block_size(std::string_view routine, std::optional<std::int32_t> block_size) {
    if (block_size && *block_size < 1) {
        print("ERROR: ", routine, ": block size must be at least 1: ", *block_size);
        stop();
    }
}

// The round limit is tested first, so max_rounds 0 with b = 0 ends as no_round, not converged. An
// immediate convergence records one round.
bool ends_before_first_round(round_record& rec, std::int32_t limit, double bb, double rr) {
    if (limit < 1) {
        rec.end = solve_ending::no_round;
        return true;
    }
    if (bb == 0.0 || rr == 0.0) {
        rec.rounds = 1;
        rec.end = solve_ending::converged;
        return true;
    }
    return false;
}

// Convergence is tested before the round limit, so converging in the last allowed round reports
// converged, not exhausted.
bool ends_after_round(const solver_options& options, round_record& rec, double rr) {
    if (has_converged(options, rec.measure, rr)) {
        rec.end = solve_ending::converged;
        return true;
    }
    if (rec.rounds >= options.max_rounds) {
        rec.end = solve_ending::exhausted;
        return true;
    }
    return false;
}

void print_round_line(std::int32_t k, double measure) {
    print_formatted("('round = ',I5,'  convergence = ',G11.4)", {k, measure});
}

void print_free_round_line(std::int32_t k, double measure) { print("round ", k, "   convergence=", measure); }

void end_solve(std::string_view routine, round_record& rec, solver_preconditioner& M, report_layout layout,
               bool report) {
    // The untimed layout never reads the clock, so t1 is set only for the timed and free layouts.
    if (layout != report_layout::untimed) rec.t1 = cpu_seconds_single();
    release_solver_preconditioner(M);
    if (report) {
        switch (layout) {
        case report_layout::timed:
            print_formatted("(I0,' iterations,   convergence criterion=',G10.3,' sec per round=',G10.3)",
                            {rec.rounds, rec.measure, rec.time_per_round()});
            break;
        case report_layout::untimed:
            print_formatted("(I5,' iterations,   convergence criterion=',G11.4)", {rec.rounds, rec.measure});
            break;
        case report_layout::free:
            print(rec.rounds, " iterations,   convergence criterion=", rec.measure, " sec/round=",
                  rec.time_per_round());
            break;
        }
    }
    // The warning is printed even when report is false.
    if (rec.end == solve_ending::exhausted)
        print("WARNING: ", routine, ": not converged after ", rec.rounds, " rounds, convergence criterion=",
              rec.measure);
}

}  // namespace tallix::itsolve::detail
