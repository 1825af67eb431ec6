// The choice among the methods of the diagonal of the A22-inverse by the
// option whichA22iDiag, with the line that names the method and the stops
// the methods report.
#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic {

namespace {

// The exact methods return 0, or the first genotyped animal whose Ai22 diagonal is not a number. A
// nonzero result stops the run, naming that animal.
void stop_on_nan_column(std::int32_t animal) {
    if (animal != 0) stop(free_line_of("NaN column=", animal));
}

// A nonzero status from a Monte Carlo method stops the run with the message on the round count.
void stop_on_rounds(std::int32_t status) {
    if (status != 0) stop("ERROR: whichA22iDiag: the number of Monte Carlo rounds must be positive");
}

}  // namespace

void compute_a22i_diagonals(std::span<double> A22iD, sparse_ija& Ai11, const sparse_ija& Ai21, const sparse_ija& Ai22,
                            const sparse_ija& Ai11f, std::span<const std::int32_t> iperm, std::int32_t threads,
                            std::int32_t rounds, std::int32_t nrhs) {
    const genomic_options& o = genomic_opts();
    // Values 2, 4 and 5 pick their methods; any other value takes the single right-hand-side exact
    // method.
    switch (o.whichA22iDiag) {
        case 2:
            print_formatted("(a,i0,a)", {"    Exact computation using repeated solutions (multiple-rhs = ", nrhs, " )"});
            // Method 2 returns no status, so nothing is checked after it.
            CALCULATEA22IDIAGONALSEXACT2(A22iD, Ai11f, Ai21, Ai22, iperm, nrhs, threads);
            return;
        case 4:
            print_formatted("(a,i8)", {"    Monre Carlo Approximation (xorshift) rounds=", rounds});
            // Method 4 solves one random vector at a time; method 5 solves nrhs of them together.
            // Both use seedA22iDiag.
            stop_on_rounds(CALCULATEA22IDIAGONALSMONTECARLO1A(A22iD, Ai11f, Ai21, Ai22, iperm, rounds, threads,
                                                              o.seedA22iDiag, o.msg));
            return;
        case 5:
            print_formatted("(a,i8,a,i0,a)", {"    Monre Carlo Approximation (xorshift) rounds=", rounds,
                                              " (multiple-rhs = ", nrhs, " )"});
            stop_on_rounds(CALCULATEA22IDIAGONALSMONTECARLO2(A22iD, Ai11f, Ai21, Ai22, iperm, rounds, nrhs, threads,
                                                             o.seedA22iDiag, o.msg));
            return;
        default:
            print_formatted("(a)", {"    Exact computation using repeated solutions (single-rhs)"});
            // When use_kivra holds, method 1 solves through sparseop with Ai11. Otherwise method
            // 1a half-solves with the factor Ai11f, whose threads each keep their own work vector.
            if (sparseop::use_kivra())
                stop_on_nan_column(CALCULATEA22IDIAGONALSEXACT1(A22iD, Ai11, Ai21, Ai22, iperm, threads));
            else
                stop_on_nan_column(CALCULATEA22IDIAGONALSEXACT1A(A22iD, Ai11f, Ai21, Ai22, iperm, threads));
    }
}

}  // namespace tallix::genomic
