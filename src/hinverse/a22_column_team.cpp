// The shared steps of the builders of A22 by columns (a22_column_team.h).
#include "hinverse/a22_column_team.h"

#include <algorithm>

#include "pedigree/colleau.h"
#include "platform/format.h"

namespace tallix::hinverse {

// Only D[1..n] is written. With metafounders every parent code is in range and F is read there
// directly. In the standard case, unknown parents raise the variance through u.
void mendelian_sampling_vector(std::int32_t n, pedigree_ref ped, std::span<const double> F, bool metafounders,
                               std::span<double> D) {
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t s = ped[static_cast<std::size_t>(i)].sire, d = ped[static_cast<std::size_t>(i)].dam;
        if (metafounders) {
            D[static_cast<std::size_t>(i)] = 0.5 - 0.25 * (F[static_cast<std::size_t>(s)] + F[static_cast<std::size_t>(d)]);
        } else {
            // u is 2 plus the number of unknown parents. Negative codes read F[0]; codes above n
            // read F at the code, which column_input_sound keeps inside F. Example: sire F 0.1 and
            // dam code 0 (F[0] = 0) give u = 3, so D = (3 - 0.1 - 0) * 0.25 = 0.725.
            const int u = 2 + (s < 1 || s > n) + (d < 1 || d > n);
            D[static_cast<std::size_t>(i)] =
                (u - F[static_cast<std::size_t>(std::max(s, 0))] - F[static_cast<std::size_t>(std::max(d, 0))]) * 0.25;
        }
    }
}

// now is refreshed on every call. last moves only when a line is printed, so lines come at most
// once per interval.
void print_block_progress(double interval, double start, double& last, double& now, std::int32_t count) {
    now = omp_get_wtime();
    if (now - last <= interval) return;
    last = now;
    if (count >= 0)
        print_formatted("(A,I0,A,F8.1,A)", {" Done ", count, " columns in ", now - start, " sec."});
    else
        print_formatted("(A,F8.1,A)", {" Elapsed", now - start, " sec."});
}

void print_conversion_progress(double interval, double start, double& last, double& now, std::int32_t count) {
    print_block_progress(interval, start, last, now, count);
}

namespace detail {

// All checks run before a builder writes or prints anything. F must cover codes 0..nped+nmf, Gamma
// must be square and nmf x nmf when there are metafounders, and every genotyped entry must be a
// pedigree row.
bool column_input_sound(const a22_column_input& in) {
    if (in.ped.empty()) return false;
    const auto nped = static_cast<std::int64_t>(in.ped.size()) - 1;
    const std::int64_t nmf = std::max(in.nmf, 0);
    if (static_cast<std::int64_t>(in.F.size()) <= nped + nmf) return false;
    if (in.Gamma.rows() != in.Gamma.cols() || (in.nmf >= 1 && in.Gamma.rows() != nmf)) return false;
    if (in.ngen < 0 || in.ngen > nped + nmf || static_cast<std::int64_t>(in.genotyped.size()) < in.ngen) return false;
    for (std::int32_t k = 0; k < in.ngen; ++k)
        if (in.genotyped[static_cast<std::size_t>(k)] < 1 || in.genotyped[static_cast<std::size_t>(k)] > nped)
            return false;
    // A known parent must precede its progeny. With metafounders, any other code must be a
    // metafounder code. In the standard case, any code inside F counts as unknown, including codes
    // above nped; negative codes are rejected.
    const auto parent_sound = [&](std::int64_t i, std::int64_t c) {
        if (c >= 1 && c <= nped) return c < i;  // parents before progeny
        if (in.nmf >= 1) return c > nped && c <= nped + nmf;
        return c >= 0 && c < static_cast<std::int64_t>(in.F.size());  // unknown, F read at the code
    };
    for (std::int64_t i = 1; i <= nped; ++i) {
        const pedigreesub::parents& p = in.ped[static_cast<std::size_t>(i)];
        if (!parent_sound(i, p.sire) || !parent_sound(i, p.dam)) return false;
    }
    return true;
}

// Only the first ngen entries of order are checked. If each is in 1..ngen and none repeats, they
// form a permutation. Entries past ngen are ignored.
bool core_order_sound(std::int32_t ngen, std::int32_t ncore, std::span<const std::int32_t> order) {
    if (ncore < 0 || ncore > ngen || static_cast<std::int64_t>(order.size()) < ngen) return false;
    std::vector<bool> seen(static_cast<std::size_t>(ngen) + 1, false);
    for (std::int32_t k = 0; k < ngen; ++k) {
        const std::int32_t g = order[static_cast<std::size_t>(k)];
        if (g < 1 || g > ngen || seen[static_cast<std::size_t>(g)]) return false;
        seen[static_cast<std::size_t>(g)] = true;
    }
    return true;
}

void print_configuration(const a22_column_input& in, std::int32_t verbosity, const char* suffix) {
    if (verbosity < 1) return;
    print_formatted("(A,A)", {in.nmf < 1 ? " configuration = standard" : " configuration = metafounders", suffix});
}

// length_ covers codes 0..nped+nmf for the work vectors, while D_ covers only 0..nped. The
// variances are formed once and then only read by all threads.
column_source::column_source(const a22_column_input& in)
    : in_(in),
      nped_(static_cast<std::int32_t>(in.ped.size()) - 1),
      length_(static_cast<std::size_t>(nped_) + static_cast<std::size_t>(std::max(in.nmf, 0)) + 1),
      D_(static_cast<std::size_t>(nped_) + 1, 0.0) {
    mendelian_sampling_vector(nped_, in.ped, in.F, in.nmf >= 1, D_);
}

// The standard case passes 0 metafounders to the column routine.
void column_source::column(std::int32_t j, std::span<double> y, std::span<double> w) const {
    if (in_.nmf < 1)
        pedigreesub::nrm_column_standard(nped_, in_.ped, D_, j, y, w, 0, in_.Gamma);
    else
        pedigreesub::nrm_column_mf(nped_, in_.ped, D_, j, y, w, in_.nmf, in_.Gamma);
}

// column uses w as scratch. The gather then overwrites w[0..ngen-1], so w[i] is the entry for
// genotype index i+1, taken from the pedigree row of that animal.
void column_source::genotype_column(std::int32_t g, std::span<double> y, std::span<double> w) const {
    column(in_.genotyped[static_cast<std::size_t>(g - 1)], y, w);
    for (std::int32_t i = 0; i < in_.ngen; ++i)
        w[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(in_.genotyped[static_cast<std::size_t>(i)])];
}

// Only y's first ngen entries are replaced. Example: order {3,1,2} and p = 1 take genotype 3's
// column; y[0] holds its diagonal, and y[1] holds its entry for genotype 1.
void column_source::core_first_column(std::span<const std::int32_t> order, std::int32_t p, std::span<double> y,
                                      std::span<double> w) const {
    genotype_column(order[static_cast<std::size_t>(p - 1)], y, w);
    for (std::int32_t u = 0; u < in_.ngen; ++u)
        y[static_cast<std::size_t>(u)] = w[static_cast<std::size_t>(order[static_cast<std::size_t>(u)] - 1)];
}

// The own entry is the diagonal; all other entries go to the off-diagonal sum. Example: column
// {1.1, 0.25, 0.5} with p = 1 adds 1.1 and 0.75.
void column_thread::add_to_sums(std::span<const double> column, std::int32_t p) {
    double all = 0.0;
    for (const double v : column) all += v;
    const double own = column[static_cast<std::size_t>(p - 1)];
    diagonal += own;
    off_diagonal += all - own;
}

column_team::column_team(const column_source& source, std::int32_t threads, std::int32_t verbosity)
    : source_(source), threads_(threads), verbosity_(verbosity) {}

// fetch_add returns the earlier value, so count includes this column and the columns of all
// threads. Only thread 0 prints, at most every 30 seconds by its own clocks.
void column_team::finished(column_thread& th) {
    const std::int32_t count = count_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (th.t != 0 || verbosity_ < 2) return;
    double now = 0.0;
    print_block_progress(30.0, th.start, th.last, now, count);
}

// Every thread of the team must call this, because the barrier waits for all of them. The young
// positions are shared out in contiguous runs, and their columns only feed the sums.
void column_team::young_columns_for_statistics(column_thread& th, std::int32_t ncore,
                                               std::span<const std::int32_t> order) {
#pragma omp barrier
    if (th.t == 0 && verbosity_ >= 1) print_formatted("(A)", {" Computing remaining elements just for statistics"});
    const std::int32_t ngen = source_.ngen();
    const auto young = share(th, ngen - ncore);
    for (auto t = static_cast<std::int32_t>(young.first) + 1; t <= young.last; ++t) {
        source_.core_first_column(order, ncore + t, th.y, th.w);
        th.add_to_sums(std::span<const double>(th.y).first(static_cast<std::size_t>(ngen)), ncore + t);
        finished(th);
    }
}

void column_team::print_threads(const column_thread& th, const char* building) const {
    if (th.t != 0 || verbosity_ < 1) return;
    print_formatted("(A,I0)", {" Number of threads = ", th.team});
    if (building) print_formatted("(A)", {building});
}

// Sums are added in done_ order, which is thread order, so a given thread count always gives the
// same means. A mean is written only where its pointer is set.
void column_team::report_means(std::int32_t ngen, const a22_column_options& opt) const {
    double diagonal = 0.0, off_diagonal = 0.0;
    for (const column_thread& th : done_) {
        diagonal += th.diagonal;
        off_diagonal += th.off_diagonal;
    }
    if (opt.mean_diagonal) *opt.mean_diagonal = diagonal / ngen;
    if (opt.mean_off_diagonal)
        *opt.mean_off_diagonal = off_diagonal / (static_cast<double>(ngen) * (static_cast<double>(ngen) - 1.0));
}

}  // namespace detail

}  // namespace tallix::hinverse
