// A22 in the APY layout: the builders that add beta x A22 into the APY
// blocks of G and take the statistics of A22 by block.
//
// Every builder runs one frame: the thread counts, the reduced pedigree
// with its inbreeding (or the caller's sub-pedigree with metafounders), the
// columns of A22 as Colleau products, the timing lines, the statistics. The
// columns come from the column loop of the dense builders (a22_columns.h);
// each is handed over on the thread that computed it, which alone writes
// its column (every column) or its row (core columns) of the blocks and
// keeps its sums apart, so the sums are added afterwards column by column.
#include "relationship/a22_apy.h"

#include <algorithm>
#include <vector>

#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "pedigree/colleau.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22_columns.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

namespace colleau = pedigreesub::colleau;

// The sums of A22 a build gathers: the whole diagonal and off-diagonal, the
// core diagonal and off-diagonal, the core x young pairs in both orders,
// the young diagonal and off-diagonal.
struct a22_sums {
    double Sd = 0.0, So = 0.0, Sdpp = 0.0, Sopp = 0.0, Spy = 0.0, Sdyy = 0.0, Soyy = 0.0;
};

// The structure's blocks as views; Gpy empty when it is not allocated.
struct apy_blocks {
    dense::matrix_ref<double> Gpp, Gpy;
    std::span<double> Gyy;
};

// The genotyped animals of the pedigree must be those of the structure.
void require_genotyped(std::string_view routine, const apysub::apy& a, std::size_t genotyped) {
    if (genotyped != static_cast<std::size_t>(a.nCore) + a.nYoung)
        stop("ERROR: " + std::string(routine) + ": " + i0(static_cast<std::int64_t>(genotyped)) +
             " genotyped animals, " + i0(std::int64_t{a.nCore} + a.nYoung) + " in the APY structure");
}

apy_blocks blocks_of(std::string_view routine, apysub::apy& a, std::size_t genotyped) {
    require_genotyped(routine, a, genotyped);
    const bool fit = a.Gpp.allocated() && a.Gpp.extent(0) == a.nCore && a.Gpp.extent(1) == a.nCore &&
                     a.Gyy.allocated() && a.Gyy.extent(0) == a.nYoung &&
                     (!a.Gpy.allocated() || (a.Gpy.extent(0) == a.nCore && a.Gpy.extent(1) == a.nYoung));
    if (!fit) stop("ERROR: " + std::string(routine) + ": Gpp, Gpy, Gyy do not match the APY structure");
    apy_blocks b;
    b.Gpp = {a.Gpp.data().data(), a.nCore, a.nCore};
    if (a.Gpy.allocated()) b.Gpy = {a.Gpy.data().data(), a.nCore, a.nYoung};
    b.Gyy = a.Gyy.data();
    return b;
}

// The thread counts the timing lines show: the maths library's and the
// team's.
struct thread_counts {
    std::int32_t counts[2] = {dense::mkl_max_threads(), dense::default_team_size()};
    std::int32_t team() const { return counts[1]; }
};

// The reduced pedigree of the genotyped animals with its inbreeding (read
// from the settings' file or computed by Meuwissen and Luo), and the
// inbreeding timing line, timed from t0.
void prepare_redped(redped& rp, const apy_a22_settings& s, double t0) {
    detail::extract_by_method(rp, s.whichA22);
    if (s.external_inbreeding) {
        write_line(stdout_unit, "    Read external inbreeding coefficients");
        read_redped_inbreeding(rp, *s.external_inbreeding);
    } else {
        compute_redped_inbreeding(rp);
    }
    if (s.msg > 150)
        for (std::int32_t i = 1; i <= rp.n; ++i) print(rp.oldid[i], rp.F[i], i, rp.ped(i, 2), rp.ped(i, 3));
    print_formatted("(a,f0.4)",
                    {"   Inbreeding coefficients by Meuwissen and Luo ...elapsed time: ", wall_seconds() - t0});
}

// The statistics of A22 into the structure (N = nCore + nYoung), printed
// at msg 1 and above; only the three overall values when `all` is false.
void store_statistics(apysub::apy& a, const a22_sums& s, std::int32_t msg, bool all) {
    const double N = static_cast<double>(a.nCore) + a.nYoung, c = a.nCore, y = a.nYoung;
    a.sum_A22 = s.Sd + s.So;
    a.avg_diag_A22 = s.Sd / N;
    a.avg_offd_A22 = s.So / (N * N - N);
    if (!all) return;
    a.a22_sum_diag_pp = s.Sdpp;
    a.a22_sum_diag_yy = s.Sdyy;
    a.a22_sum_offd_pp = s.Sopp;
    a.a22_sum_offd_yy = s.Soyy;
    a.a22_sum_offd_py = s.Spy;
    a.a22_avg_diag_pp = s.Sdpp / c;
    a.a22_avg_diag_yy = s.Sdyy / y;
    a.a22_avg_offd_pp = s.Sopp / (c * c - c);
    a.a22_avg_offd_yy = s.Soyy / (y * y - y);
    a.a22_avg_offd_py = s.Spy / (2.0 * c * y);
    if (msg < 1) return;
    write_line(stdout_unit, "   precise statistics of A22");
    print_formatted("(A,ES14.6)", {"   sum_A22                  ", a.sum_A22});
    print_formatted("(A,2ES14.6)", {"   sum_diag_pp & avg_diag_pp", s.Sdpp, a.a22_avg_diag_pp});
    print_formatted("(A,2ES14.6)", {"   sum_offd_pp & avg_offd_pp", s.Sopp, a.a22_avg_offd_pp});
    print_formatted("(A,2ES14.6)", {"   sum_offd_py & avg_offd_py", s.Spy, a.a22_avg_offd_py});
    print_formatted("(A,2ES14.6)", {"   sum_diag_yy & avg_diag_yy", s.Sdyy, a.a22_avg_diag_yy});
    print_formatted("(A,2ES14.6)", {"   sum_offd_yy & avg_offd_yy", s.Soyy, a.a22_avg_offd_yy});
}

// The product of A22 columns over one pedigree: the rows and variances of
// the Colleau passes, the metafounders (none for a reduced pedigree), and
// the sum d' A d for an indicator vector d over codes.
template <class Rows>
struct column_source {
    Rows rows;
    std::int32_t n;
    std::vector<double> D;            // variances by row, [0] unused
    pedigreesub::gamma_ref Gamma;     // empty, or the metafounders' relationships
    double gamma_scale = 1.0;
    std::span<const double> F;        // inbreeding by code
};

column_source<detail::column_rows> source_of(const detail::pedigree_columns& p) {
    detail::check_product(p, {-1}, 1, static_cast<std::size_t>(p.n), static_cast<std::size_t>(p.n));
    column_source<detail::column_rows> s{detail::column_rows{&p}, p.n, std::vector<double>(p.n + std::size_t{1}, 0.0),
                                         {}, 1.0, p.F};
    for (std::int32_t r = 1; r <= p.n; ++r) s.D[r] = detail::variance_from_F(p, r);
    return s;
}

column_source<colleau::every_code_rows> source_of(const metafounders::metafounders_info& mf,
                                                  const pedigreesub::subp& sp) {
    const colleau::every_code_rows rows{sp.rped.data(), sp.nsub};
    column_source<colleau::every_code_rows> s{rows, sp.nsub, std::vector<double>(sp.nsub + std::size_t{1}, 0.0),
                                              mf.gamma, 0.25 * (4.0 - sp.rf[0] - sp.rf[0]), sp.rf};
    const colleau::variance_from_F<colleau::every_code_rows> variance{rows, sp.rped.data(), sp.rf.data()};
    for (std::int32_t r = 1; r <= sp.nsub; ++r) s.D[r] = variance(r);
    return s;
}

// Sum over every code m of d(m) (A d)(m) for the indicator d of `codes`:
// one product on the reduced pedigree, or one with metafounders (vectors
// over the members and every metafounder of Gamma).
double indicator_sum(const redped& rp, std::span<const std::int32_t> codes) {
    std::vector<double> d(static_cast<std::size_t>(rp.n), 0.0), y(d.size());
    for (const std::int32_t code : codes) d[code - 1] = 1.0;
    const std::int32_t no_offset[] = {0};
    NRM_times_w8(y, d, 1, no_offset, 1, 1, std::nullopt, &rp);
    double s = 0.0;
    for (std::size_t m = 0; m < d.size(); ++m) s += d[m] * y[m];
    return s;
}
double indicator_sum(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp,
                     std::span<const std::int32_t> codes) {
    const std::size_t length = sp.nsub + static_cast<std::size_t>(std::max<std::int64_t>(mf.gamma.rows(), 0)) + 1;
    std::vector<double> d(length, 0.0), y(length), w(length);
    for (const std::int32_t code : codes) d[code] = 1.0;
    pedigreesub::nrm_times_vector_mf(sp.nsub, sp.rped, sp.rf, y, d, w, mf.gamma);
    double s = 0.0;
    for (std::size_t m = 0; m < length; ++m) s += d[m] * y[m];
    return s;
}

// Every column of A22 over `codes` (the genotyped animals in index order):
// column j adds beta A22(k, j) to the element of animal k in column perm(j)
// of Gpp (core j, core k), in column perm(j) - nCore of Gpy (young j, core
// k) or to Gyy (young j, k = j), and gives its sums.
template <class Rows>
a22_sums every_column(apysub::apy& a, double beta, const column_source<Rows>& src,
                      std::span<const std::int32_t> codes, apy_blocks b, std::int32_t team) {
    const auto N = static_cast<std::int32_t>(codes.size());
    const std::int32_t nCore = a.nCore;
    // Per column: its diagonal element, its off-diagonal sum, and its core
    // (core column) or twice its core (young column) elements' sum.
    std::vector<double> diag(static_cast<std::size_t>(N)), offd(diag.size()), part(diag.size());
    const auto one_column = [&](std::int32_t j, const detail::colleau_column& column) {
        const std::int32_t pj = a.perm(j + 1);
        const bool core_j = a.is_proven(j + 1) != 0;
        double total = 0.0, core_sum = 0.0;
        for (std::int32_t k = 0; k < N; ++k) {
            const double v = column[k];
            total += v;
            if (v == 0.0 || a.is_proven(k + 1) == 0) continue;
            core_sum += v;
            if (beta == 0.0) continue;
            const std::int32_t pk = a.perm(k + 1);
            if (core_j) b.Gpp(pk - 1, pj - 1) += beta * v;
            else if (!b.Gpy.empty()) b.Gpy(pk - 1, pj - nCore - 1) += beta * v;
        }
        diag[j] = column[j];
        offd[j] = total - column[j];
        part[j] = core_j ? core_sum : 2.0 * core_sum;
        if (!core_j && beta != 0.0) b.Gyy[pj - nCore - 1] += beta * column[j];
    };
    detail::colleau_columns(src.rows, src.n, src.D, src.Gamma, src.gamma_scale, codes, codes, team,
                            [&](std::int32_t first, std::span<const detail::colleau_column> batch) {
                                for (std::size_t k = 0; k < batch.size(); ++k)
                                    one_column(first + static_cast<std::int32_t>(k), batch[k]);
                            });
    a22_sums s;
    double Spp = 0.0;
    for (std::int32_t j = 0; j < N; ++j) {
        s.Sd += diag[j];
        s.So += offd[j];
        if (a.is_proven(j + 1) != 0) {
            s.Sdpp += diag[j];
            Spp += part[j];
        } else {
            s.Sdyy += diag[j];
            s.Spy += part[j];
        }
    }
    s.Sopp = Spp - s.Sdpp;
    s.Soyy = s.So - s.Sopp - s.Spy;
    return s;
}

// The core columns over `ids` (the animals in APY position order): core
// column jj adds beta A22(jj, k) to row jj of Gpp (k <= jj) and of Gpy, and
// gives its sums; then Gyy gains beta (1 + F) of the young animals. The
// young block's total comes from young_sum(), when asked for.
template <class Rows, class YoungSum>
a22_sums core_columns(apysub::apy& a, double beta, const column_source<Rows>& src,
                      std::span<const std::int32_t> ids, apy_blocks b, std::int32_t team, YoungSum&& young_sum) {
    const std::int32_t nCore = a.nCore, nYoung = a.nYoung;
    std::vector<double> diag(static_cast<std::size_t>(nCore)), offd(diag.size()), py(diag.size());
    // The rows of a pass's columns are neighbours in the blocks: they are
    // written element by element across the batch, a cache line at a time.
    detail::colleau_columns(
        src.rows, src.n, src.D, src.Gamma, src.gamma_scale, ids.first(nCore), ids, team,
        [&](std::int32_t first, std::span<const detail::colleau_column> batch) {
            const auto width = static_cast<std::int32_t>(batch.size());
            for (std::int32_t k = 0; k < width; ++k) {
                const detail::colleau_column& column = batch[k];
                const std::int32_t jj = first + k;
                double core_sum = 0.0, young_sum = 0.0;
                for (std::int32_t c = 0; c < nCore; ++c) core_sum += column[c];
                for (std::int32_t i = 0; i < nYoung; ++i) young_sum += column[nCore + i];
                diag[jj] = column[jj];
                offd[jj] = core_sum - column[jj];
                py[jj] = young_sum;
            }
            if (beta == 0.0) return;
            for (std::int32_t c = 0; c < first + width; ++c)
                for (std::int32_t k = std::max(0, c - first); k < width; ++k) b.Gpp(first + k, c) += beta * batch[k][c];
            if (b.Gpy.empty()) return;
            for (std::int32_t i = 0; i < nYoung; ++i)
                for (std::int32_t k = 0; k < width; ++k) b.Gpy(first + k, i) += beta * batch[k][nCore + i];
        });
    a22_sums s;
    double Spy1 = 0.0;
    for (std::int32_t jj = 0; jj < nCore; ++jj) {
        s.Sdpp += diag[jj];
        s.Sopp += offd[jj];
        Spy1 += py[jj];
    }
    for (std::int32_t i = 0; i < nYoung; ++i) {
        const double d = 1.0 + src.F[ids[nCore + i]];
        s.Sdyy += d;
        if (beta != 0.0) b.Gyy[i] += beta * d;
    }
    const double Syy = young_sum();
    s.Soyy = Syy - s.Sdyy;
    s.Spy = 2.0 * Spy1;
    s.Sd = s.Sdpp + s.Sdyy;
    s.So = s.Sopp + s.Soyy + s.Spy;
    return s;
}

// The member code of the animal at each APY position.
std::vector<std::int32_t> apy_redped_ids(const apysub::apy& a, std::span<const std::int32_t> code_of_index) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(a.nCore) + a.nYoung);
    for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = code_of_index[a.iperm(static_cast<std::int64_t>(k) + 1) - 1];
    return ids;
}

// The blocks of the structure for a builder over a metafounder
// sub-pedigree, whose every genotyped animal must be a member.
apy_blocks blocks_for_subp(std::string_view routine, const pedigreesub::subp& sp, apysub::apy& a) {
    for (std::size_t k = 0; k < sp.newGenID.size(); ++k)
        if (sp.newGenID[k] < 1)
            stop("ERROR: " + std::string(routine) + ": genotyped animal " + i0(static_cast<std::int64_t>(k) + 1) +
                 " is not in the sub-pedigree (repeated or unknown ID)");
    return blocks_of(routine, a, sp.newGenID.size());
}

constexpr std::string_view colleau_time = "    Calculating A22 Matrix by Colleau OpenMP...elapsed time: ";

// The frame's closing lines: the products' time since t1 with the thread
// counts, the stored-elements line, the statistics (only the overall three
// for the earlier builder, whose line says so).
void report(apysub::apy& a, const a22_sums& sums, std::string_view time_text, double t1, const thread_counts& threads,
            std::int32_t msg, bool all_statistics) {
    detail::print_openmp_time(time_text, wall_seconds() - t1, threads.counts);
    write_line(stdout_unit, all_statistics ? "   Stored elements of Gpp, Gpy, and Gyy"
                                           : "   Stored only elements corresponding to Gpp, Gpy, and Gyy");
    store_statistics(a, sums, msg, all_statistics);
}

// CREATEA22COLLEAU2_APY1, _APY2 (the same) and the earlier _APY (only the
// overall statistics).
void every_column_on_redped(std::string_view routine, apysub::apy& a, double beta, const apy_a22_settings& s,
                            bool all_statistics) {
    const thread_counts threads;
    const double t0 = wall_seconds();
    if (s.msg > 150) print("Calculating A22 Matrix by Alternative Colleau Method");
    redped rp;
    prepare_redped(rp, s, t0);
    const apy_blocks b = blocks_of(routine, a, rp.genid.size());
    const detail::pedigree_columns p = detail::redped_columns(rp);
    const double t1 = wall_seconds();
    report(a, every_column(a, beta, source_of(p), rp.genid, b, threads.team()), colleau_time, t1, threads, s.msg,
           all_statistics);
}

}  // namespace

void CREATEA22COLLEAU2_APY1(apysub::apy& a, double beta, const apy_a22_settings& settings) {
    every_column_on_redped("CREATEA22COLLEAU2_APY1", a, beta, settings, true);
}

void CREATEA22COLLEAU2_APY2(apysub::apy& a, double beta, const apy_a22_settings& settings) {
    every_column_on_redped("CREATEA22COLLEAU2_APY2", a, beta, settings, true);
}

void CREATEA22COLLEAU2_APY(apysub::apy& a, double beta, const apy_a22_settings& settings) {
    every_column_on_redped("CREATEA22COLLEAU2_APY", a, beta, settings, false);
}

void CREATEA22COLLEAU2_APY1MF(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp,
                              apysub::apy& a, double beta, const apy_a22_settings& settings) {
    const thread_counts threads;
    if (settings.msg > 150) print("Calculating A22 Matrix by Alternative Colleau Method with metafounders");
    const apy_blocks b = blocks_for_subp("CREATEA22COLLEAU2_APY1MF", sp, a);
    const double t1 = wall_seconds();
    report(a, every_column(a, beta, source_of(mf, sp), sp.newGenID, b, threads.team()), colleau_time, t1, threads,
           settings.msg, true);
}

void createA22Colleau2_block_APY(apysub::apy& a, double beta, const apy_a22_settings& settings) {
    const thread_counts threads;
    const double t0 = wall_seconds();
    if (settings.msg > 150) print("Calculating A22 Matrix by Alternative Colleau Method");
    redped rp;
    prepare_redped(rp, settings, t0);
    const apy_blocks b = blocks_of("createA22Colleau2_block_APY", a, rp.genid.size());
    const std::vector<std::int32_t> ids = apy_redped_ids(a, rp.genid);
    const detail::pedigree_columns p = detail::redped_columns(rp);
    const double t1 = wall_seconds();
    const a22_sums sums = core_columns(a, beta, source_of(p), ids, b, threads.team(), [&] {
        return indicator_sum(rp, std::span(ids).subspan(static_cast<std::size_t>(a.nCore)));
    });
    report(a, sums, colleau_time, t1, threads, settings.msg, true);
}

void CREATEA22COLLEAU2_BLOCK_APY2(apysub::apy& a, double beta, const redped& rp) {
    const thread_counts threads;
    const apy_blocks b = blocks_of("CREATEA22COLLEAU2_BLOCK_APY2", a, rp.genid.size());
    const std::vector<std::int32_t> ids = apy_redped_ids(a, rp.genid);
    const detail::pedigree_columns p = detail::redped_columns(rp);
    const double t1 = wall_seconds();
    core_columns(a, beta, source_of(p), ids, b, threads.team(), [] { return 0.0; });
    detail::print_openmp_time(colleau_time, wall_seconds() - t1, threads.counts);
}

void CREATEA22COLLEAU2_BLOCK_APYMF(const metafounders::metafounders_info& mf, const pedigreesub::subp& sp,
                                   apysub::apy& a, double beta, const apy_a22_settings& settings) {
    const thread_counts threads;
    if (settings.msg > 150) print("Calculating A22 Matrix by Alternative Colleau Method");
    const apy_blocks b = blocks_for_subp("CREATEA22COLLEAU2_BLOCK_APYMF", sp, a);
    const std::vector<std::int32_t> ids = apy_redped_ids(a, sp.newGenID);
    const double t1 = wall_seconds();
    const a22_sums sums = core_columns(a, beta, source_of(mf, sp), ids, b, threads.team(), [&] {
        return indicator_sum(mf, sp, std::span(ids).subspan(static_cast<std::size_t>(a.nCore)));
    });
    report(a, sums, colleau_time, t1, threads, settings.msg, true);
}

void OBTAINVALUES_APY(apysub::apy& a, redped& rp, const apy_a22_settings& settings) {
    const thread_counts threads;
    const double t0 = wall_seconds();
    if (settings.msg > 150) print("Calculating A22 statistics by Alternative Colleau Method");
    prepare_redped(rp, settings, t0);
    require_genotyped("OBTAINVALUES_APY", a, rp.genid.size());
    const std::vector<std::int32_t> ids = apy_redped_ids(a, rp.genid);
    const std::span<const std::int32_t> core = std::span(ids).first(static_cast<std::size_t>(a.nCore));
    const std::span<const std::int32_t> young = std::span(ids).subspan(static_cast<std::size_t>(a.nCore));
    const double t1 = wall_seconds();
    a22_sums s;
    for (const std::int32_t code : core) s.Sdpp += 1.0 + rp.F[code];
    for (const std::int32_t code : young) s.Sdyy += 1.0 + rp.F[code];
    s.Sopp = indicator_sum(rp, core) - s.Sdpp;
    s.Soyy = indicator_sum(rp, young) - s.Sdyy;
    s.Sd = s.Sdpp + s.Sdyy;
    s.So = indicator_sum(rp, ids) - s.Sd;
    s.Spy = s.So - s.Sopp - s.Soyy;
    report(a, s, "    Calculating A22 statistics by Colleau OpenMP...elapsed time: ", t1, threads, settings.msg, true);
}

}  // namespace tallix::a22matrix
