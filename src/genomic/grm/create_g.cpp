// The dense genomic relationship matrix G (VanRaden 2008) from the centred
// genotype matrix Z: the product or kernel of the method, the scaling, the
// UAR diagonal of Yang et al. (2010), the scale of Gianola et al. (2009),
// and the record of the scale applied (scaleG and the file "sum2pq").
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/cross_products.h"
#include "dense/distance_matrices.h"
#include "dense/matrix.h"
#include "dense/thread_rule.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/grm/g_matrix_detail.h"
#include "genomic/grm/wall_time.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

// Markers a panel of scaled columns holds in the weighted product.
constexpr std::int64_t panel_markers = 256;

// G (lower triangle) += Z Z', Z in either layout, in place.
void add_cross_product(genotypes_ref<const double> Z, dense::matrix_ref<double> G) {
    // An empty Z returns before any BLAS call, so G keeps what it held (zeros on entry from
    // create_g).
    if (Z.ngen() == 0 || Z.nsnp() == 0) return;
    // In the transposed layout Z is stored markers by animals, so 'T' forms the animals-by-animals
    // product with the animal stride as leading dimension. Only the lower triangle is written; the
    // caller mirrors it.
    if (Z.transposed())
        dense::blas::syrk('L', 'T', Z.ngen(), Z.nsnp(), 1.0, Z.data(), Z.animal_stride(), 1.0, G.data(), G.ld());
    else
        dense::blas::syrk('L', 'N', Z.ngen(), Z.nsnp(), 1.0, Z.data(), Z.marker_stride(), 1.0, G.data(), G.ld());
}

// G (lower triangle) += Σ_k Z(:,k) w(k) Z(:,k)': panels of markers scaled by
// sqrt(w(k)), laid out as Z is, into one rank-k update each (w ≥ 0).
void add_weighted_cross_product(genotypes_ref<const double> Z, std::span<const double> w,
                                dense::matrix_ref<double> G) {
    const std::int64_t n = Z.ngen();
    if (n == 0 || Z.nsnp() == 0) return;
    const std::int64_t most = std::min(panel_markers, Z.nsnp());
    // One panel buffer of n by at most 256 markers is reused for every panel. The roots are taken
    // once so that a scaled column times itself gives w(k), e.g. w = 4 gives root 2 and (2z)(2z) =
    // 4z².
    std::vector<double> storage(static_cast<std::size_t>(n * most)), roots(w.size());
    std::transform(w.begin(), w.end(), roots.begin(), [](double wk) { return std::sqrt(wk); });
    // Panels step by 256 markers and the last is narrower: 600 markers give widths 256, 256 and
    // 88.
    for (std::int64_t k0 = 0; k0 < Z.nsnp(); k0 += panel_markers) {
        const std::int64_t width = std::min(panel_markers, Z.nsnp() - k0);
        // The panel is shaped in Z's own layout (width by n when transposed), so the same accessor
        // and the same syrk branch apply to it.
        const dense::matrix_ref<double> panel(storage.data(), Z.transposed() ? width : n, Z.transposed() ? n : width);
        const genotypes_ref<double> scaled(panel, Z.transposed());
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n) * width))
        // Each thread writes only its own animals' entries of the panel, so the loop needs no
        // synchronisation.
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t k = 0; k < width; ++k)
                scaled(i, k) = Z(i, k0 + k) * roots[static_cast<std::size_t>(k0 + k)];
        // Each panel adds its rank-width update, and the sum over panels gives the full weighted
        // product.
        add_cross_product(scaled, G);
    }
}

// The unscaled product or kernel of the method into G (zero on entry).
void form_product(std::int32_t whichG, genotypes_ref<const double> Z, std::span<const double> inv2pq,
                  dense::matrix_ref<double> G) {
    const genomic_options& options = genomic_opts();
    const auto n = static_cast<std::int32_t>(Z.ngen()), m = static_cast<std::int32_t>(Z.nsnp());
    // Flat views over Z and G are built for the distance routines, which take raw arrays with the
    // counts n and m.
    const std::span<const double> z(Z.data(), static_cast<std::size_t>(Z.ngen() * Z.nsnp()));
    const std::span<double> g(G.data(), static_cast<std::size_t>(G.rows() * G.cols()));
    switch (whichG) {
        case 4:
            add_weighted_cross_product(Z, inv2pq, G);
            break;
        case 5:
            if (Z.transposed())
                dense::EDM_MP(g, z, n, m, options.bandwidth, options.whichEDM);
            else
                dense::EDM(g, z, n, m, options.bandwidth, options.whichEDM);
            // The kernel branch returns here, skipping the mirror, so G stands as the distance
            // routine left it.
            return;
        default:
            add_cross_product(Z, G);
            break;
    }
    // syrk fills only the lower triangle. The mirror makes G full and symmetric before scaling and
    // any reader of the upper part.
    dense::mirror_lower_to_upper(G);
}

// G(i,i) = 1 + (1/d(i)) Σ_k w_k (x² - (1 + 2p_k) x + 2p_k²) / v_k over the
// markers whose entry is not 0 (Yang et al. 2010), with the genotype count
// x = Z(i,k) / (s_k r_k) + 2p_k, Z holding (x - 2p) s_k r_k, s_k = inv2pq(k)
// = 1/sqrt(v_k), r_k the square root of the weight w_k (1 without weights);
// markers of weight 0 add nothing.
void uar_diagonal_of_standardised(genotypes_ref<const double> Z, std::span<const double> p,
                                  std::span<const double> inv2pq, std::span<const double> root_weights,
                                  std::span<const double> denominators, dense::matrix_ref<double> G) {
    print("UAR");
    const std::int64_t n = Z.ngen(), m = Z.nsnp();
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(n) * m))
    for (std::int64_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::int64_t k = 0; k < m; ++k) {
            const double z = Z(i, k);
            const auto kk = static_cast<std::size_t>(k);
            // Without weights every marker counts with r = 1, so the formula reduces to the
            // unweighted one.
            const double r = root_weights.empty() ? 1.0 : root_weights[kk];
            // Entries equal to 0 and markers of weight 0 are left out of the sum, as the formula
            // above states.
            if (z == 0.0 || r == 0.0) continue;
            const double s = inv2pq[kk], two_p = 2.0 * p[kk];
            // Z is undone to the genotype count. With s = 2, r = 1, p = 0.3 and z = 1.4, x = 1.4 /
            // 2 + 0.6 = 1.3.
            const double x = z / (s * r) + two_p;
            // two_p * p is 2p², and s² is 1/v_k. For x = 1 and p = 0.5: 1 - 2 + 0.5 = -0.5, times
            // s².
            const double term = (x * x - (1.0 + two_p) * x + two_p * p[kk]) * (s * s);
            // r² restores the weight w_k that the root had split between the two factors.
            sum += root_weights.empty() ? term : term * (r * r);
        }
        // Only the diagonal is overwritten; the off-diagonals keep the scaling create_g already
        // applied.
        G(i, i) = 1.0 + sum / denominators[static_cast<std::size_t>(i)];
    }
}

// The trace runs over the rows of G but is divided by nGen, so this is the mean diagonal only when
// the two counts agree.
double mean_diagonal(dense::matrix_ref<const double> G, std::int32_t nGen) {
    double trace = 0.0;
    for (std::int64_t i = 0; i < G.rows(); ++i) trace += G(i, i);
    return trace / nGen;
}

void divide_by(dense::matrix_ref<double> G, double scale) {
    // A zero or non-finite scale stops the run before any element is divided, so G is never partly
    // scaled.
    if (!std::isfinite(scale) || scale == 0.0) {
        print("G scale is zero or not finite:", scale);
        stop();
    }
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(G.rows()) * G.cols()))
    // The column loop is outermost so that each thread walks a contiguous column of the
    // column-major storage.
    for (std::int64_t j = 0; j < G.cols(); ++j)
        for (std::int64_t i = 0; i < G.rows(); ++i) G(i, j) /= scale;
}

}  // namespace

void grm_detail::start_g_construction(std::int32_t whichG, std::string_view banner) {
    // The range 1..5 matches the cases form_product and create_g handle.
    if (whichG < 1 || whichG > 5) {
        print("G method not implemented", whichG);
        stop();
    }
    print_formatted("(/,A)", {banner});
    print_wall_time_above_msg_0();
}

double compute_g_scale(std::span<const double> p) {
    const auto m = static_cast<double>(p.size());
    double sum_p = 0.0, a = 0.0;
    for (const double pk : p) {
        sum_p += pk;
        a += pk * (1.0 - pk);
    }
    // d is the mean frequency and b the sample variance (divided by m - 1). f = d(1-d)/b - 1 is
    // the moment estimate of alpha + beta of a beta distribution, so h equals f.
    const double d = sum_p / m;
    double b = 0.0;
    for (const double pk : p) b += (pk - d) * (pk - d);
    b /= m - 1.0;
    const double f = d * (1.0 - d) / b - 1.0;
    const double alpha = f * d, beta = (1.0 - d) * f, h = alpha + beta;
    // Example p = {0.2, 0.4}: d = 0.3, a = 0.40, b = 0.02, f = 9.5, alpha = 2.85, beta = 6.65.
    // Then x = (0.3 - 0.7)² + 11.5 × 0.4 / 9.5 = 0.16 + 0.4842 = 0.6442.
    const double x = (alpha / h - beta / h) * (alpha / h - beta / h) + (2.0 + alpha + beta) * (2.0 * a / m) / h;
    if (genomic_opts().msg > 10) {
        print_formatted("(A)", {"   Computing scale (not necessarily applied) using correction by Gianola et al 2009"});
        print_formatted("(A,10F12.4)", {"      Mean Freq:         ", d});
        print_formatted("(A,10F12.4)", {"      Var Freq:          ", b});
        print_formatted("(A,10F12.4)", {"      Alpha & Beta:      ", alpha, beta});
        print_formatted("(A,10F12.4)", {"      p0 & q0;           ", alpha / h, beta / h});
        print_formatted("(A,10F12.4)", {"      H: (sum(p*(1-p)/k):", a / m, 2.0 * m * (a / m)});
        print_formatted("(A,10F12.4)", {"      Scale x & x*k:     ", x, m * x});
    }
    // The example returns 2 × 0.6442 = 1.2884. With one marker, b is 0/0 and the result is not
    // finite.
    return m * x;
}

void create_g(sparsem::densem& G, std::int32_t whichG, const precreateg_context& prepared) {
    grm_detail::start_g_construction(whichG, " Calculating G Matrix ");
    const genomic_options& options = genomic_opts();

    const genotypes_ref<const double> Z = Z_view();
    const std::int64_t n = Z.ngen();
    sparsem::init_densem(G, static_cast<std::int32_t>(n));
    const dense::matrix_ref<double> g(G.a.data(), n, n);
    form_product(whichG, Z, prepared.locus_variances, g);

    print_wall_time_above_msg_0();
    const std::int32_t nGen = genomic_geno().nGen;
    // The trace is taken before any scaling, so scale 2 divides by the mean diagonal of the raw
    // product.
    const double t = mean_diagonal(g, nGen);
    // When whichfreqScale is 1, s stays 0, and scaling 3 then stops in divide_by.
    const double s = options.whichfreqScale != 1 ? compute_g_scale(prepared.freq_scale) : 0.0;
    const double nsnp = static_cast<double>(Z.nsnp());
    double& scaleG = genomic_mats().scaleG;
    switch (options.whichScale) {
        case 1:
            // scaleG is the mean of the animal denominators, e.g. 10 and 12 give 11.
            dense::scale_by_diagonal(G.a, G.n, prepared.animal_denominators);
            scaleG = std::accumulate(prepared.animal_denominators.begin(), prepared.animal_denominators.end(), 0.0) /
                     static_cast<double>(n);
            print();
            print("Scale by Sum(2pq). Average:", scaleG);
            break;
        case 2:
            divide_by(g, t);
            scaleG = t;
            print();
            print("Scale by Trace: ", t, t / nsnp);
            break;
        case 3:
            divide_by(g, s);
            scaleG = s;
            print();
            print("Scale by Gianola et al. 2009", s, s / nsnp);
            break;
        case 4:
            // No scaling is applied, and the recorded scale is 1.
            scaleG = 1.0;
            break;
        default:
            print("wrong whichscale", options.whichScale);
            stop();
    }
    // The UAR diagonal replaces the scaled diagonal after scaling, using the same animal
    // denominators.
    if (whichG == 3)
        uar_diagonal_of_standardised(Z, prepared.freq_center, prepared.locus_variances,
                                     options.weightedG ? std::span<const double>(genomic_geno().snp_weights)
                                                       : std::span<const double>(),
                                     prepared.animal_denominators, g);
    // The recorded scale is written whichever scaling ran.
    grm_detail::write_sum2pq(scaleG);
}

}  // namespace tallix::genomic
