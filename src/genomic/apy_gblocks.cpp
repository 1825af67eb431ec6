// The APY G blocks from the packed genotypes of the record: Gpp by one
// symmetric rank-k update of the decoded core animals, Gpy one block of
// young animals at a time by a matrix product, Gyy from the decoders'
// square sums; G = c Z Z' (VanRaden 2008) with Z the centred genotypes
// scaled per animal (and per marker when weighted). The young x young block
// is never formed: its total comes from the column sums of Z, since the
// sum of all elements of c Z Z' is c times their squared norm.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "genomic/apysub.h"
#include "genomic/apysub_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::apysub {

namespace {

// What the three builders do differently in the build itself.
struct build_plan {
    detail::row_decoder decoder;
    double c = 0.0;                  // the scale of every product
    std::int32_t width = 1024;       // young animals a block
    std::string_view decoding_core;  // the lines that open the three phases
    std::string_view computing_gpp;
    std::string_view decoding_young;
    bool report_core_sum = true;     // "sumG(pp)" after the core phase
    bool time_products = true;       // the young phase's split into decoding and products
};

void print_elapsed(double seconds) { print_formatted("(A,F8.1)", {"     elapsed time = ", seconds}); }

// Adds c Z Z' to the blocks of the record and returns the sum of all
// elements of c Z Z'.
double add_products(apy& a, const build_plan& p) {
    const std::int32_t nSNP = a.nSNP, nCore = a.nCore, nYoung = a.nYoung;
    const std::int32_t ld = std::max(nSNP, 1);
    const double c = p.c;
    std::vector<double> colsum(static_cast<std::size_t>(std::max(nSNP, 0)), 0.0);
    double seconds = 0.0;

    // Core animals: decoded once, kept for both products.
    apy_stopwatch_start("start");
    print(p.decoding_core);
    const std::int32_t team = omp_get_max_threads();
    std::vector<double> Zp(static_cast<std::size_t>(nSNP) * std::max(nCore, 0));
    std::vector<double> ssq(static_cast<std::size_t>(std::max({nCore, p.width, 1})));
    detail::decode_animals(p.decoder, 0, nCore, {Zp.data(), nSNP, nCore, ld}, ssq.data(), team);
    detail::add_column_sums({Zp.data(), nSNP, nCore, ld}, colsum, team);
    apy_stopwatch("stop", &seconds);
    print_elapsed(seconds);
    if (p.report_core_sum) print("sumG(pp)", c * detail::square_sum(colsum));

    apy_stopwatch_start("start");
    print(p.computing_gpp);
    if (nCore > 0 && nSNP > 0)
        dense::INTERFACE_BLAS_DSYRK('L', 'T', nCore, nSNP, c, Zp.data(), ld, 1.0, a.Gpp.data().data(), nCore);
    apy_stopwatch("stop", &seconds);
    print_elapsed(seconds);

    // Young animals, one block of columns at a time.
    apy_stopwatch_start("start");
    print(p.decoding_young);
    double product_seconds = 0.0;
    std::vector<double> Zy(static_cast<std::size_t>(nSNP) * std::min(p.width, std::max(nYoung, 0)));
    for (std::int32_t first = 1; first <= nYoung; first += p.width) {
        const std::int32_t w = std::min(p.width, nYoung - first + 1);
        detail::decode_animals(p.decoder, std::int64_t{nCore} + first - 1, w, {Zy.data(), nSNP, w, ld}, ssq.data(),
                               team);
        detail::add_column_sums({Zy.data(), nSNP, w, ld}, colsum, team);
        for (std::int32_t j = 0; j < w; ++j) a.Gyy(first + j) += c * ssq[j];
        const std::int32_t t0 = detail::apy_clock_count();
        if (nCore > 0 && nSNP > 0)
            dense::INTERFACE_BLAS_DGEMM('T', 'N', nCore, w, nSNP, c, Zp.data(), ld, Zy.data(), ld, 1.0,
                                        &a.Gpy(1, first), nCore);
        product_seconds += apy_elapsed_time(t0, detail::apy_clock_count());
    }
    apy_stopwatch("stop", &seconds);
    if (p.time_products)
        print_formatted("(A,F8.1,\" (expansion:\",F8.1,\" + dgemm:\",F8.1,\")\")",
                        {"     elapsed time = ", seconds, seconds - product_seconds, product_seconds});
    else
        print_elapsed(seconds);
    return c * detail::square_sum(colsum);
}

// The five block sums, the young off-diagonal sum from the total.
void store_block_sums(apy& a) {
    const detail::stored_block_sums s = detail::block_sums(a);
    a.sum_diag_pp = s.diag_pp;
    a.sum_offd_pp = s.offd_pp;
    a.sum_offd_py = s.offd_py;
    a.sum_diag_yy = s.diag_yy;
    a.sum_offd_yy = a.sum_G - a.sum_diag_pp - a.sum_offd_pp - a.sum_offd_py - a.sum_diag_yy;
}

double mean_of(std::span<const double> v, std::int32_t n) {
    double s = 0.0;
    for (std::int32_t k = 0; k < n; ++k) s += v[k];
    return s / n;
}

// compute_apyg and compute_apyg_weighted.
void build_from_record(apy& a, bool weighted) {
    std::vector<double> centre(static_cast<std::size_t>(std::max(a.nSNP, 0)));
    for (std::int32_t m = 1; m <= a.nSNP; ++m) centre[m - 1] = 2.0 * a.freq(m);
    std::vector<double> weight;
    if (weighted) {
        weight.assign(centre.size(), 1.0);
        if (a.wsnp.allocated()) std::copy_n(a.wsnp.data().begin(), weight.size(), weight.begin());
    }
    print("sum2pq=", a.sum2pq, mean_of(a.denomY.data(), a.nGen));
    build_plan p;
    p.decoder.Mp = detail::view(std::as_const(a.Mp));
    p.decoder.nSNP = a.nSNP;
    p.decoder.factor = a.wjj.data();
    p.decoder.centre = centre;
    p.decoder.weight = weight;
    p.c = a.inv_sum2pq;
    p.decoding_core = weighted ? "  decoding Zp with marker weights" : "  decoding Zp";
    p.computing_gpp = "  computing Gpp = Zp*Zp'";
    p.decoding_young =
        weighted ? "  decoding Zy' with weights and computing Gpy & Gyy" : "  decoding Zy' and computing Gpy & Gyy";
    a.sum_G = add_products(a, p);
    print("weight,sumG(all)", p.c, a.sum_G);
    store_block_sums(a);
    if (weighted) return;
    print("Gpp sumG(diag),sumG(offdiag)", a.sum_diag_pp, a.sum_offd_pp);
    print("Gpy sumG(diag)              ", a.sum_offd_py);
    print("Gyy sumG(diag),sumG(offdiag)", a.sum_diag_yy, a.sum_offd_yy);
}

}  // namespace

void compute_apyg(apy& a) { build_from_record(a, false); }
void compute_apyg_weighted(apy& a) { build_from_record(a, true); }

void compute_apyg_with_freq(apy& a, std::span<const double> freq, std::span<const double> denominators,
                            std::int32_t missing_code, double numerator) {
    detail::require_block_size(a.blksize);
    if (!a.Gpp.allocated()) a.Gpp.allocate({a.nCore, a.nCore}, 0.0);
    if (!a.Gpy.allocated()) a.Gpy.allocate({a.nCore, a.nYoung}, 0.0);
    if (!a.Gyy.allocated()) a.Gyy.allocate({a.nYoung}, 0.0);
    double sum2pq = 0.0;
    std::vector<double> centre(static_cast<std::size_t>(std::max(a.nSNP, 0)));
    for (std::int32_t m = 0; m < a.nSNP; ++m) {
        sum2pq += (2.0 * freq[m]) * (1.0 - freq[m]);
        centre[m] = 2.0 * freq[m];
    }
    std::vector<double> factor(static_cast<std::size_t>(a.nGen));
    for (std::int32_t k = 0; k < a.nGen; ++k) factor[k] = std::sqrt(sum2pq / denominators[k]);
    print("sum2pq=", sum2pq, mean_of(denominators, a.nGen));
    // The unpacked codes 5, 2, 0, 1 centred; the missing code decodes to 0.
    build_plan p;
    p.decoder.Mp = detail::view(std::as_const(a.Mp));
    p.decoder.nSNP = a.nSNP;
    p.decoder.factor = factor;
    p.decoder.centre = centre;
    for (int c = 0; c < 4; ++c) {
        p.decoder.values[c] = detail::genotype_of_code[c];
        p.decoder.dropped[c] = static_cast<std::int8_t>(detail::genotype_of_code[c]) ==
                               static_cast<std::int8_t>(missing_code);
    }
    p.c = numerator / sum2pq;
    p.width = a.blksize;
    p.decoding_core = "  decoding Zp";
    p.computing_gpp = "  computing Gpp = Zp*Zp";
    p.decoding_young = "  decoding Zy' and computing Gpy & Gyy";
    p.report_core_sum = false;
    p.time_products = false;
    a.sum_G = add_products(a, p);
    print(p.c, a.sum_G);
    store_block_sums(a);
}

}  // namespace tallix::apysub
