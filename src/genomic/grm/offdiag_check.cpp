// Agreement of the off-diagonal elements of G with those of A22: the
// regression of G on A22 and their correlation over the pairs whose A22
// element reaches "thrCorAG", with the warning and stop banners of a low
// correlation (misidentified samples, poor genotypes).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dense/thread_rule.h"
#include "genomic/grm/g_matrix.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

// Sums over the pairs taken: A22, its square, G, its square, their product.
struct pair_sums {
    std::int64_t count = 0;
    double a = 0.0, a2 = 0.0, g = 0.0, g2 = 0.0, ag = 0.0;

    void add(const pair_sums& other) {
        count += other.count;
        a += other.a;
        a2 += other.a2;
        g += other.g;
        g2 += other.g2;
        ag += other.ag;
    }
};

// One pass over both matrices: for every column the sums over the rows i ≠ j
// with A22(i,j) ≥ threshold; the diagonal positions, which stand for zeros,
// are counted only when the threshold is below 0. The column sums are added
// in column order, so the result does not depend on the threads.
pair_sums sums_over_pairs(const sparsem::densem& G, const sparsem::densem& A22, double threshold) {
    const std::int64_t n = G.n;
    const bool count_diagonal = threshold <= 0.0;
    std::vector<pair_sums> columns(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n) * n))
    for (std::int64_t j = 0; j < n; ++j) {
        const double* g = G.a.data() + j * n;
        const double* a = A22.a.data() + j * n;
        pair_sums s;
        for (std::int64_t i = 0; i < n; ++i) {
            if (i == j || !(a[i] >= threshold)) continue;
            ++s.count;
            s.a += a[i];
            s.a2 += a[i] * a[i];
            s.g += g[i];
            s.g2 += g[i] * g[i];
            s.ag += g[i] * a[i];
        }
        if (count_diagonal) ++s.count;
        columns[static_cast<std::size_t>(j)] = s;
    }
    pair_sums total;
    for (const pair_sums& s : columns) total.add(s);
    return total;
}

void print_banner(std::string_view first_line, double threshold) {
    const std::string rule = " " + std::string(71, '*');
    print_formatted("(a)", {rule});
    print_formatted("(a,f5.2,a)", {first_line, threshold, "  !!!!!  *"});
    print_formatted("(a)", {" * MISIDENTIFIED GENOMIC SAMPLES OR POOR QUALITY GENOMIC DATA *"});
    print_formatted("(a)", {rule});
}

}  // namespace

void COR_OFFDIAG(const sparsem::densem& G, const sparsem::densem& A22) {
    if (A22.n != G.n) {
        print("RegGonA: error matrix dimension not match", A22.n, G.n);
        stop();
    }
    const genomic_options& options = genomic_opts();
    const double threshold = options.thrCorAG;
    const std::int64_t n = G.n;
    pair_sums s = sums_over_pairs(G, A22, threshold);
    if (threshold == 0.0) {
        s.count = n * (n - 1);
    } else if (options.msg >= 1) {
        std::int64_t direct = 0;
        for (std::int64_t j = 0; j < n; ++j)
            for (std::int64_t i = 0; i < n; ++i) {
                const double w = i == j ? 0.0 : A22.a[static_cast<std::size_t>(i + j * n)];
                if (w >= threshold) ++direct;
            }
        print("direct count", direct);
        print("do loop count", s.count);
    }

    const auto n2 = static_cast<double>(s.count);
    const double varA = (s.a2 - s.a * s.a / n2) / (n2 - 1.0);
    const double varG = (s.g2 - s.g * s.g / n2) / (n2 - 1.0);
    const double covAG = (s.ag - s.a * s.g / n2) / (n2 - 1.0);
    double corr = covAG / std::sqrt(varA * varG);
    double b1 = covAG / varA;
    double b0 = (s.g - b1 * s.a) / n2;
    if (options.msg >= 1) {
        print("sumA, sumA2, n2, varA", s.a, s.a2, s.count, varA);
        print("sumG, sumG2, n2, varG", s.g, s.g2, s.count, varG);
        print("sumAG,covAG", s.ag, covAG);
    }

    print();
    print_formatted("(a)", {" Off-Diagonal"});
    print_formatted("(a,i0,a,f0.5)", {"    Using ", s.count, " elements from A22 >= ", threshold});
    if (s.count < 2) {
        print_formatted("(/,a)", {"    NO ELEMENTS to estimate statistics !!!"});
        corr = b0 = b1 = 0.0;
    }
    print_formatted("(/,a)", {"    Estimating Regression Coefficients G = b0 11' + b1 A + e"});
    print_formatted("(a,2f10.3)", {"    Regression coefficients b0 b1 = ", b0, b1});
    print_formatted("(/,a,2f10.3)", {"    Correlation Off-Diagonal elements G & A", corr});
    print("");

    if (corr < options.thrWarnCorAG && s.count > 1)
        print_banner(" * CORRELATION FOR OFF-DIAGONALS G & A22 IS LOW THAN ", options.thrWarnCorAG);
    if (corr < options.thrStopCorAG && s.count > 1) {
        print_banner(" * STOP CORRELATION FOR OFF-DIAGONALS G & A22 IS LOW THAN ", options.thrStopCorAG);
        stop();
    }
}

}  // namespace tallix::genomic
