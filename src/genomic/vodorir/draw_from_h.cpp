// Breeding values sampled from H, the relationship matrix of single-step
// evaluations: the genotyped animals u2 = L z with covariance G through the
// caller's factor, the others conditionally on them,
//     u1 = A12 A22^-1 u2 + e1,  var(e1) = Ai11^-1 = A11 - A12 A22^-1 A21,
// the conditional mean from the components of the A22-inverse and Colleau's
// product with A (Colleau 2002), the residual from the exported factor of
// Ai11. No matrix of order nsub is formed; the pedigree part runs one column
// (sample) at a time.
//
// Components made with metafounders (Legarra et al. 2015) hold them in their
// first block, next to the animals without genotype: A is then the matrix of
// animals and metafounders, Gamma among the metafounders, and the
// metafounders are drawn with the other members, in rows of U of their own.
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
// members of the first block of the components: the other animals in
// ascending new ID, then the metafounders.
struct member_split {
    std::vector<std::int32_t> back;    // [new ID] -> row of U (pedigree ID; nsub + j for metafounder j)
    std::vector<std::int32_t> nongen;  // new IDs of the first block
};

// Metafounders of the components: their first block holds the group codes
// as members only under metafounders.
std::int32_t metafounders_of(const a22matrix::a22ic& ic) { return ic.mf ? ic.nupg : 0; }

void check_draw_arguments(const pedigreesub::subp& sp, const a22matrix::a22ic& ic, dense::matrix_ref<double> U,
                          const genomic_factor& factor, pedigreesub::gamma_ref Gamma) {
    const int given = (factor.cholG != nullptr) + (factor.cholGi != nullptr) + (factor.apyCholGi != nullptr);
    if (given == 0) stop("ERROR in draw_bv_from_H: no genomic factor");
    if (given > 1) stop("ERROR in draw_bv_from_H: more than 1 genomic factor");
    const std::int32_t nmf = metafounders_of(ic);
    if (U.rows() != std::int64_t{sp.nsub} + nmf) stop("ERROR in draw_bv_from_H: size mismatch between subped and U");
    detail::check_whole_pedigree(sp, "draw_bv_from_H");

    const sparsem::densem* dense = factor.cholG ? factor.cholG : factor.cholGi;
    const bool factor_fits =
        dense ? dense->n == sp.ngen && static_cast<std::int64_t>(dense->a.size()) == std::int64_t{sp.ngen} * sp.ngen
              : factor.apyCholGi->nGen == sp.ngen && factor.apyCholGi->nCore + factor.apyCholGi->nYoung == sp.ngen;
    if (!factor_fits) stop("ERROR in draw_bv_from_H: size mismatch between the genomic factor and subped");

    const std::int64_t members = std::int64_t{sp.nsub} + nmf;
    const bool listed_fit =
        static_cast<std::int64_t>(sp.newGenID.size()) == sp.ngen &&
        std::all_of(sp.newGenID.begin(), sp.newGenID.end(), [&](std::int32_t k) { return k >= 1 && k <= sp.nsub; }) &&
        static_cast<std::int64_t>(sp.ped2gen.size()) > sp.nsub;
    if (!listed_fit) stop("ERROR in draw_bv_from_H: a listed animal of subped is not a member");

    // The first block of the components: the other members, then the
    // metafounders, which subped must carry as codes nsub + 1 ...
    const std::int64_t block1 = std::int64_t{sp.nsub} - sp.ngen + nmf;
    const sparsem::sparse_ija& f = ic.Ai11f;
    const bool ic_fits = ic.ngen == sp.ngen && std::ssize(sp.ped2gen) > members && std::ssize(sp.rf) > members &&
                         (block1 == 0 || (f.n == block1 && std::ssize(ic.iperm) == block1 &&
                                          std::ssize(f.ia) == block1 + 1));
    if (!ic_fits) stop("ERROR in draw_bv_from_H: size mismatch between a22ic and subped");
    if (Gamma.rows() != nmf || Gamma.cols() != nmf)
        stop("ERROR in draw_bv_from_H: size mismatch between Gamma and the metafounders of a22ic");
    for (std::int64_t i = 0; i < block1; ++i) {
        if (f.a[static_cast<std::size_t>(f.ia[static_cast<std::size_t>(i)] - 1)] < 0.0)
            stop("ERROR in draw_bv_from_H: negative pivot in the factor of Ai11");
    }
}

member_split split_members(const pedigreesub::subp& sp, std::int32_t nmf) {
    const std::int32_t members = sp.nsub + nmf;
    member_split s;
    s.back.assign(static_cast<std::size_t>(members) + 1, 0);
    for (std::int32_t r = 1; r <= sp.nsub; ++r)
        s.back[static_cast<std::size_t>(sp.iperm[static_cast<std::size_t>(r)])] = r;
    for (std::int32_t k = sp.nsub + 1; k <= members; ++k) s.back[static_cast<std::size_t>(k)] = k;
    s.nongen.assign(static_cast<std::size_t>(members - sp.ngen), 0);
    list_above_threshold(members, sp.ngen, std::span(sp.ped2gen).subspan(1, static_cast<std::size_t>(members)),
                         s.nongen);
    return s;
}

// Rows rows[j] of U (new IDs, mapped back to rows of U) to or from B(j, :).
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

// U1 := A12 A22^-1 U2 + Ai11f'^-1 D^-1/2 U1, the residual column by column.
void draw_nongen_given_gen(const pedigreesub::subp& sp, const a22matrix::a22ic& ic, const member_split& s,
                           pedigreesub::gamma_ref Gamma, const dense::matrix<double>& U2, dense::matrix<double>& U1) {
    const std::int64_t m = U1.cols(), block1 = U1.rows();
    if (block1 == 0) return;
    dense::matrix<double> T2(sp.ngen, m, 0.0), T1(block1, m);
    if (sp.ngen > 0) a22matrix::A22IC_TIMES_MATRIX(1.0, ic, U2, 0.0, T2);
    detail::nrm_times_gen_block(std::span(sp.rped).first(static_cast<std::size_t>(sp.nsub) + 1), sp.newGenID,
                                s.nongen, sp.rf, T2, T1, Gamma);

    const sparsem::sparse_ija& f = ic.Ai11f;
    std::vector<double> t(static_cast<std::size_t>(block1));
    for (std::int64_t c = 0; c < m; ++c) {
        for (std::int64_t j = 0; j < block1; ++j)
            t[static_cast<std::size_t>(ic.iperm[static_cast<std::size_t>(j)] - 1)] = U1(j, c);
        ldl_backsolve_sqrtd(f.n, f.ia, f.ja, f.a, t);
        for (std::int64_t j = 0; j < block1; ++j)
            U1(j, c) = t[static_cast<std::size_t>(ic.iperm[static_cast<std::size_t>(j)] - 1)] + T1(j, c);
    }
}

}  // namespace

namespace detail {

void nrm_times_gen_block(pedigreesub::pedigree_ref rped, std::span<const std::int32_t> newGenID,
                         std::span<const std::int32_t> others, std::span<const double> rf,
                         dense::matrix_ref<const double> X, dense::matrix_ref<double> Y, pedigreesub::gamma_ref Gamma) {
    const auto nsub = static_cast<std::int32_t>(rped.size()) - 1;
    const std::size_t codes = static_cast<std::size_t>(nsub) + static_cast<std::size_t>(Gamma.rows()) + 1;
    std::vector<double> x(codes), y(codes), w(codes);
    for (std::int64_t c = 0; c < X.cols(); ++c) {
        std::fill(x.begin(), x.end(), 0.0);
        for (std::size_t j = 0; j < newGenID.size(); ++j)
            x[static_cast<std::size_t>(newGenID[j])] = X(static_cast<std::int64_t>(j), c);
        if (Gamma.rows() > 0)
            pedigreesub::nrm_times_vector_mf(nsub, rped, rf, y, x, w, Gamma);
        else
            pedigreesub::nrm_times_vector(nsub, rped, rf, y, x, w);
        for (std::size_t k = 0; k < others.size(); ++k)
            Y(static_cast<std::int64_t>(k), c) = y[static_cast<std::size_t>(others[k])];
    }
}

}  // namespace detail

void draw_bv_from_H(const pedigreesub::subp& sp, const a22matrix::a22ic& ic, dense::matrix_ref<double> U,
                    const genomic_factor& factor, pedigreesub::gamma_ref Gamma) {
    check_draw_arguments(sp, ic, U, factor, Gamma);
    const member_split s = split_members(sp, metafounders_of(ic));
    dense::matrix<double> U2(sp.ngen, U.cols()), U1(std::ssize(s.nongen), U.cols());
    copy_member_rows(s, sp.newGenID, U, U2, row_copy::from_U);
    copy_member_rows(s, s.nongen, U, U1, row_copy::from_U);

    if (factor.cholG)
        L_times_matrix_densem(*factor.cholG, U2);
    else if (factor.cholGi)
        Lti_times_matrix_densem(*factor.cholGi, U2);
    else
        Lti_times_matrix_ApyGi_orig(*factor.apyCholGi, U2);

    draw_nongen_given_gen(sp, ic, s, Gamma, U2, U1);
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
