// Tuning of G to A22: the animals used, the coefficients of a + b G from the
// means of the diagonal, off-diagonal and all elements of both matrices, the
// report, and the transformation of the dense G or of its APY blocks.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dense/thread_rule.h"
#include "genomic/grm/g_matrix.h"
#include "hinverse/tuning_coefficients.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

using hinverse::element_means;
using hinverse::tuning_coefficients;

// Means from the sums of the diagonal and of all elements of n animals;
// the element counts in double precision.
element_means means_of(double trace, double sum, double n) {
    return {trace / n, (sum - trace) / (n * n - n), sum / (n * n)};
}

// The coefficients of the method, method 9 the user's; stops with "wrong
// option" for a method that has none, before any report line.
tuning_coefficients choose_coefficients(std::int32_t method, const element_means& A, const element_means& G) {
    const genomic_options& options = genomic_opts();
    if (method == 9) return {options.tunedG_a, options.tunedG_b};
    const std::optional<tuning_coefficients> c = hinverse::tuning_coefficients_of(method, A, G);
    if (!c) {
        print("wrong option");
        stop();
    }
    if (method == 2 && options.msg >= 1) {
        print("sd -> a", c->a);
        print("w -> b ", c->b);
        print("da", A.diag);
        print("oa", A.offd);
        print("dg", G.diag);
        print("og", G.offd);
    }
    return *c;
}

// The five lines comparing the means of A22 and of G over one set.
void print_comparison(const element_means& A, const element_means& G) {
    print_formatted("(4(a,1x,f7.3,1x))", {"    Diagonal A: ", A.diag, "   Offdiagonal A: ", A.offd, "   All A: ", A.all,
                                          "   Difference:", A.diag - A.offd});
    print_formatted("(4(a,1x,f7.3,1x))", {"    Diagonal G: ", G.diag, "   Offdiagonal G: ", G.offd, "   All G: ", G.all,
                                          "   Difference:", G.diag - G.offd});
    print_formatted("(2(a,1x,f7.3,1x))", {"    Diff G Diag - G OffDiag: ", G.diag - G.offd, "   (da-oa)/(dg-og): ",
                                          (A.diag - A.offd) / (G.diag - G.offd)});
    print_formatted("(1(a,1x,f7.3,1x))", {"    Diff A OffDiag - G OffDiag: ", A.offd - G.offd});
    print_formatted("(1(a,1x,f7.3,1x))", {"    Diff A all - G all: ", A.all - G.all});
}

// The blend weights after tuning a blended G, and the coefficients.
void print_coefficients(const tuning_coefficients& c) {
    const genomic_options& options = genomic_opts();
    if (!options.tunedG_first)
        print_formatted("(3(a,1x,f7.3,1x,1x,1x))",
                        {"    New Alpha:", c.b * options.alpha, "New Beta:", c.b * options.beta});
    print_formatted("(a,f7.3,a,f7.3)", {"    a + G*b; a:", c.a, "       b:", c.b});
}

// Stops when a coefficient is not finite (too few animals, or equal means of
// the diagonal and the off-diagonal), before anything is transformed.
void require_finite(const tuning_coefficients& c) {
    if (!std::isfinite(c.a) || !std::isfinite(c.b)) {
        print("wrong option: tuning coefficients not finite");
        stop();
    }
}

// x ← a + b x, or for method 4 x ← a + x - x (a/2), over the elements.
void transform(std::span<double> x, std::int32_t method, const tuning_coefficients& c) {
    const auto n = static_cast<std::int64_t>(x.size());
    if (method == 4) {
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n)))
        for (std::int64_t k = 0; k < n; ++k) x[k] = c.a + x[k] - x[k] * (c.a / 2.0);
    } else {
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n)))
        for (std::int64_t k = 0; k < n; ++k) x[k] = c.a + c.b * x[k];
    }
}

void keep_coefficients(const tuning_coefficients& c) {
    genomic_opts().tunedG_a = c.a;
    genomic_opts().tunedG_b = c.b;
}

// Trace and sum of the block [S,S] of G and of A22 in one pass; per-column
// sums added in column order, so the sums do not depend on the threads.
struct block_sums {
    double trace_g = 0.0, sum_g = 0.0, trace_a = 0.0, sum_a = 0.0;
};
block_sums sums_over(const sparsem::densem& G, const sparsem::densem& A22, std::span<const std::int32_t> S) {
    const auto n = static_cast<std::int64_t>(S.size());
    const std::int64_t order = G.n;
    std::vector<double> column_g(S.size()), column_a(S.size());
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n) * n))
    for (std::int64_t c = 0; c < n; ++c) {
        const std::int64_t j = S[c] - 1;
        const double* g = G.a.data() + j * order;
        const double* a = A22.a.data() + j * order;
        double sg = 0.0, sa = 0.0;
        for (std::int64_t r = 0; r < n; ++r) {
            const std::int64_t i = S[r] - 1;
            sg += g[i];
            sa += a[i];
        }
        column_g[c] = sg;
        column_a[c] = sa;
    }
    block_sums s;
    for (std::int64_t c = 0; c < n; ++c) {
        const std::int64_t j = S[c] - 1;
        s.trace_g += G.a[j * order + j];
        s.trace_a += A22.a[j * order + j];
        s.sum_g += column_g[c];
        s.sum_a += column_a[c];
    }
    return s;
}

}  // namespace

std::vector<std::int32_t> selectIndividualA22(std::int32_t method) {
    const genomic_genotypes& geno = genomic_geno();
    const genomic_pedigree& ped = genomic_ped();
    std::vector<std::int32_t> selected;
    if (method == 1) {
        for (std::int32_t i = 1; i <= geno.nGen; ++i) selected.push_back(i);
    } else if (method == 2 || method == 3) {
        for (std::int32_t i = 1; i <= geno.nGen; ++i) {
            const std::int32_t r = geno.genId[static_cast<std::size_t>(i - 1)];
            const bool sire = ped.ped(r, 2) != 0, dam = ped.ped(r, 3) != 0;
            if (method == 2 ? (sire || dam) : (sire && dam)) selected.push_back(i);
        }
    }
    if (genomic_opts().msg >= 1) print("selectIndividualA22", method, "#ind", static_cast<std::int32_t>(selected.size()));
    return selected;
}

void tune_g(sparsem::densem& G, const sparsem::densem& A22, std::int32_t method) {
    const genomic_options& options = genomic_opts();
    const std::vector<std::int32_t> S = selectIndividualA22(options.select_ind_tunedG);
    const auto n = static_cast<double>(S.size());
    const block_sums s = sums_over(G, A22, S);
    const element_means A = means_of(s.trace_a, s.sum_a, n), Gm = means_of(s.trace_g, s.sum_g, n);
    const tuning_coefficients c = choose_coefficients(method, A, Gm);

    print_formatted("(/,a,i0)", {" Tuning: Scale G matrix according to A22 -  Method: ", method});
    print_comparison(A, Gm);
    print_coefficients(c);
    print_formatted("(a,i0)", {" Method to select individuals: ", options.select_ind_tunedG});
    print_formatted("(a,i0)", {" Number of individual selected: ", static_cast<std::int32_t>(S.size())});
    require_finite(c);

    transform(G.a, method, c);
    keep_coefficients(c);
}

void tune_g_apy(apysub::apy& a, std::int32_t method) {
    const genomic_options& options = genomic_opts();
    const double n = a.nGen, core = a.nCore, young = a.nYoung;
    const element_means A{a.avg_diag_A22, a.avg_offd_A22, a.sum_A22 / (n * n)};
    const element_means Gm{a.avg_diag_G, a.avg_offd_G, a.sum_G / (n * n)};
    apysub::apy_stat_averages(a);
    const tuning_coefficients c = choose_coefficients(method, A, Gm);

    print_formatted("(/,a,i0)", {" Tuning: Scale G matrix according to A22 -  Method: ", method});
    print_formatted("(a)", {"   Statistics for all genotyped animals:"});
    print_comparison(A, Gm);
    print_coefficients(c);
    print();
    print_formatted("(a)", {"   Statistics for proven (core) animals:"});
    print_comparison({a.a22_avg_diag_pp, a.a22_avg_offd_pp, (a.a22_sum_diag_pp + a.a22_sum_offd_pp) / (core * core)},
                     {a.avg_diag_pp, a.avg_offd_pp, (a.sum_diag_pp + a.sum_offd_pp) / (core * core)});
    print();
    print_formatted("(a)", {"   Statistics for young (non-core) animals:"});
    print_comparison({a.a22_avg_diag_yy, a.a22_avg_offd_yy, (a.a22_sum_diag_yy + a.a22_sum_offd_yy) / (young * young)},
                     {a.avg_diag_yy, a.avg_offd_yy, (a.sum_diag_yy + a.sum_offd_yy) / (young * young)});
    print();
    print_formatted("(a)", {"   Statistics for relationship between proven and young animals:"});
    print_formatted("(1(a,1x,f7.3,1x))", {"    All A: ", a.a22_avg_offd_py});
    print_formatted("(1(a,1x,f7.3,1x))", {"    All G: ", a.avg_offd_py});
    print_formatted("(1(a,1x,f7.3,1x))", {"    Diff A all - G all: ", a.a22_avg_offd_py - a.avg_offd_py});
    print();
    require_finite(c);

    // Gpp holds its values in the lower triangle with the diagonal.
    for (std::int32_t j = 1; j <= a.nCore; ++j)
        transform(std::span<double>(&a.Gpp(j, j), static_cast<std::size_t>(a.nCore - j + 1)), method, c);
    if (a.Gpy.allocated()) transform(a.Gpy.data(), method, c);
    transform(a.Gyy.data(), method, c);
    if (!options.tunedG_first)
        a.sum_G = method == 4 ? a.sum_G + c.a * (n * n - a.sum_G / 2.0) : c.a * n * n + c.b * a.sum_G;
    keep_coefficients(c);
}

}  // namespace tallix::genomic
