// Breeding values sampled from H, the relationship matrix of single-step
// evaluations: the genotyped animals u2 = L z with covariance G through the
// caller's factor, the others conditionally on them,
//     u1 = A12 A22^-1 u2 + e1,  var(e1) = Ai11^-1 = A11 - A12 A22^-1 A21,
// the conditional mean from the components of the A22-inverse and Colleau's
// product with A (Colleau 2002), the residual from the exported factor of
// Ai11. No matrix of order nsub is formed; the pedigree part runs one column
// (sample) at a time.
#include <algorithm>
#include <string>
#include <vector>

#include "genomic/vodorir/vodorir.h"
#include "genomic/vodorir/vodorir_detail.h"
#include "pedigree/colleau.h"
#include "platform/stop.h"

namespace tallix::vodorir {

namespace {

// The rows of U split between the genotyped animals (list order) and the
// other members (ascending new ID).
struct member_split {
    std::vector<std::int32_t> back;    // [new ID] -> pedigree ID
    std::vector<std::int32_t> nongen;  // new IDs of the non-genotyped members
};

void check_draw_arguments(const pedigreesub::subp& sp, const a22matrix::a22ic& ic, dense::matrix_ref<double> U,
                          const genomic_factor& factor) {
    const int given = (factor.cholG != nullptr) + (factor.cholGi != nullptr) + (factor.apyCholGi != nullptr);
    if (given == 0) stop("ERROR in draw_bv_from_H: no genomic factor");
    if (given > 1) stop("ERROR in draw_bv_from_H: more than 1 genomic factor");
    if (U.rows() != sp.nsub) stop("ERROR in draw_bv_from_H: size mismatch between subped and U");
    detail::check_whole_pedigree(sp, "draw_bv_from_H");

    const sparsem::densem* dense = factor.cholG ? factor.cholG : factor.cholGi;
    const bool factor_fits =
        dense ? dense->n == sp.ngen && static_cast<std::int64_t>(dense->a.size()) == std::int64_t{sp.ngen} * sp.ngen
              : factor.apyCholGi->nGen == sp.ngen && factor.apyCholGi->nCore + factor.apyCholGi->nYoung == sp.ngen;
    if (!factor_fits) stop("ERROR in draw_bv_from_H: size mismatch between the genomic factor and subped");

    const bool listed_fit =
        static_cast<std::int64_t>(sp.newGenID.size()) == sp.ngen &&
        std::all_of(sp.newGenID.begin(), sp.newGenID.end(), [&](std::int32_t k) { return k >= 1 && k <= sp.nsub; }) &&
        static_cast<std::int64_t>(sp.ped2gen.size()) > sp.nsub;
    if (!listed_fit) stop("ERROR in draw_bv_from_H: a listed animal of subped is not a member");

    const std::int32_t nnongen = sp.nsub - sp.ngen;
    const sparsem::sparse_ija& f = ic.Ai11f;
    const bool ic_fits = ic.ngen == sp.ngen &&
                         (nnongen == 0 || (f.n == nnongen && static_cast<std::int64_t>(ic.iperm.size()) == nnongen &&
                                           static_cast<std::int64_t>(f.ia.size()) == std::int64_t{nnongen} + 1));
    if (!ic_fits) stop("ERROR in draw_bv_from_H: size mismatch between a22ic and subped");
    for (std::int32_t i = 0; i < nnongen; ++i) {
        if (f.a[static_cast<std::size_t>(f.ia[static_cast<std::size_t>(i)] - 1)] < 0.0)
            stop("ERROR in draw_bv_from_H: negative pivot in the factor of Ai11");
    }
}

member_split split_members(const pedigreesub::subp& sp) {
    member_split s;
    s.back.assign(static_cast<std::size_t>(sp.nsub) + 1, 0);
    for (std::int32_t r = 1; r <= sp.nsub; ++r)
        s.back[static_cast<std::size_t>(sp.iperm[static_cast<std::size_t>(r)])] = r;
    s.nongen.assign(static_cast<std::size_t>(sp.nsub - sp.ngen), 0);
    list_above_threshold(sp.nsub, sp.ngen, std::span(sp.ped2gen).subspan(1, static_cast<std::size_t>(sp.nsub)),
                         s.nongen);
    return s;
}

// Rows rows[j] of U (new IDs, mapped back to pedigree IDs) to or from B(j, :).
enum class row_copy { from_U, to_U };
void copy_member_rows(const member_split& s, std::span<const std::int32_t> new_ids, dense::matrix_ref<double> U,
                      dense::matrix<double>& B, row_copy way) {
    for (std::int64_t c = 0; c < U.cols(); ++c)
        for (std::size_t j = 0; j < new_ids.size(); ++j) {
            double& u = U(s.back[static_cast<std::size_t>(new_ids[j])] - 1, c);
            double& b = B(static_cast<std::int64_t>(j), c);
            if (way == row_copy::from_U)
                b = u;
            else
                u = b;
        }
}

// U1 := A12 A22^-1 U2 + Ai11f'^-1 D^-1/2 U1, column by column.
void draw_nongen_given_gen(const pedigreesub::subp& sp, const a22matrix::a22ic& ic, const member_split& s,
                           const dense::matrix<double>& U2, dense::matrix<double>& U1) {
    const std::int64_t m = U1.cols(), nnongen = U1.rows(), n = sp.nsub;
    if (nnongen == 0) return;
    dense::matrix<double> T2(sp.ngen, m, 0.0);
    if (sp.ngen > 0) a22matrix::A22IC_TIMES_MATRIX(1.0, ic, U2, 0.0, T2);

    const pedigreesub::pedigree_ref rped = std::span(sp.rped).first(static_cast<std::size_t>(n) + 1);
    const sparsem::sparse_ija& f = ic.Ai11f;
    std::vector<double> x(static_cast<std::size_t>(n) + 1), y(x.size()), w(x.size()),
        t(static_cast<std::size_t>(nnongen));
    for (std::int64_t c = 0; c < m; ++c) {
        std::fill(x.begin(), x.end(), 0.0);
        for (std::int32_t j = 0; j < sp.ngen; ++j)
            x[static_cast<std::size_t>(sp.newGenID[static_cast<std::size_t>(j)])] = T2(j, c);
        pedigreesub::nrm_times_vector(sp.nsub, rped, sp.rf, y, x, w);

        for (std::int64_t j = 0; j < nnongen; ++j)
            t[static_cast<std::size_t>(ic.iperm[static_cast<std::size_t>(j)] - 1)] = U1(j, c);
        ldl_backsolve_sqrtd(f.n, f.ia, f.ja, f.a, t);
        for (std::int64_t j = 0; j < nnongen; ++j)
            U1(j, c) = t[static_cast<std::size_t>(ic.iperm[static_cast<std::size_t>(j)] - 1)] +
                       y[static_cast<std::size_t>(s.nongen[static_cast<std::size_t>(j)])];
    }
}

}  // namespace

void draw_bv_from_H(const pedigreesub::subp& sp, const a22matrix::a22ic& ic, dense::matrix_ref<double> U,
                    const genomic_factor& factor) {
    check_draw_arguments(sp, ic, U, factor);
    const member_split s = split_members(sp);
    dense::matrix<double> U2(sp.ngen, U.cols()), U1(sp.nsub - sp.ngen, U.cols());
    copy_member_rows(s, sp.newGenID, U, U2, row_copy::from_U);
    copy_member_rows(s, s.nongen, U, U1, row_copy::from_U);

    if (factor.cholG)
        L_times_matrix_densem(*factor.cholG, U2);
    else if (factor.cholGi)
        Lti_times_matrix_densem(*factor.cholGi, U2);
    else
        Lti_times_matrix_ApyGi_orig(*factor.apyCholGi, U2);

    draw_nongen_given_gen(sp, ic, s, U2, U1);
    copy_member_rows(s, sp.newGenID, U, U2, row_copy::to_U);
    copy_member_rows(s, s.nongen, U, U1, row_copy::to_U);
}

void list_above_threshold(std::int32_t n, std::int32_t threshold, std::span<const std::int32_t> values,
                          std::span<std::int32_t> list) {
    if (static_cast<std::int64_t>(values.size()) < n) stop("list_above_threshold: fewer values than n");
    std::fill(list.begin(), list.end(), 0);
    std::size_t next = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (values[static_cast<std::size_t>(i - 1)] > threshold) {
            if (next == list.size()) stop("list_above_threshold: more values above the threshold than list entries");
            list[next++] = i;
        }
    }
}

void ldl_backsolve_sqrtd(std::int32_t n, std::span<const std::int32_t> row_starts,
                         std::span<const std::int32_t> columns, std::span<const double> values, std::span<double> x) {
    sparsem::inv_fact_t(n, row_starts, columns, values, x);
}

}  // namespace tallix::vodorir
