// The APY G blocks from packed genotypes, G = c Z Z' (VanRaden 2008) with Z
// the centred genotypes scaled per animal (and per marker when weighted):
// added to the blocks of the record, to blocks held in memory, written to
// the three APY block files, or written over the files' values as
// c Z Z' + beta x old.
//
// Every build runs the same phases whatever holds the blocks: the core
// animals decoded once, Gpp by one DSYRK, then each block of young animals
// decoded and multiplied (DGEMM) into its columns of Gpy, Gyy from the
// decoders' square sums. The young x young block is never formed: its total
// comes from the column sums of Z, since the sum of all elements of c Z Z'
// is c times their squared norm.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::apysub {

namespace {

// ---- Where the blocks are held ----------------------------------------------------

// In memory: every product is added.
struct memory_blocks {
    static constexpr bool in_files = false;
    std::int32_t nCore;
    std::span<double> Gpp, Gpy, Gyy;
    double product_beta() const { return 1.0; }
    double gyy_beta() const { return 1.0; }
    void open(std::int32_t) {}
    double* gpy_block(std::int32_t first, std::int32_t) { return Gpy.data() + std::int64_t{first - 1} * nCore; }
    double finish_block(std::int32_t, std::int32_t) { return 0.0; }
    void close() {}
};

// In the three block files, through buffers: Gpp and Gyy whole, Gpy one
// block of columns at a time. A new build starts from zero buffers (the
// products with beta 0); an update reads the old values first.
struct file_blocks {
    static constexpr bool in_files = true;
    std::string_view routine;
    apy_block_units units;
    std::int32_t nCore;
    bool update;
    double old_weight;  // beta of an update
    std::vector<double> Gpp, Gpy, Gyy;

    double product_beta() const { return update ? old_weight : 0.0; }
    double gyy_beta() const { return update ? old_weight : 1.0; }  // a new Gyy buffer holds zeros
    void open(std::int32_t verbosity) {
        if (!update) return;
        apy_stopwatch_start("start");
        if (verbosity >= 1) print("  reading Gpp and Gyy");
        detail::read_block_values(routine, units.Gpp, Gpp, 1);
        detail::read_block_values(routine, units.Gyy, Gyy, 1);
        if (verbosity >= 1) detail::print_step_time("     elapsed time = ");
    }
    double* gpy_block(std::int32_t first, std::int32_t w) {
        if (update) detail::read_block_values(routine, units.Gpy, block(w), detail::gpy_position(nCore, first - 1));
        return Gpy.data();
    }
    double finish_block(std::int32_t first, std::int32_t w) {
        const std::int32_t t0 = detail::apy_clock_count();
        detail::write_block_values(routine, units.Gpy, block(w), detail::gpy_position(nCore, first - 1));
        return apy_elapsed_time(t0, detail::apy_clock_count());
    }
    void close() {
        detail::write_block_values(routine, units.Gpp, Gpp, 1);
        detail::write_block_values(routine, units.Gyy, Gyy, 1);
    }
    std::span<double> block(std::int32_t w) { return std::span(Gpy).first(static_cast<std::size_t>(w) * nCore); }
};

// ---- One build ----------------------------------------------------------------------

struct build_plan {
    detail::row_decoder decoder;
    std::int32_t nCore = 0, nYoung = 0;
    double c = 0.0;                  // the scale of every product
    std::int32_t width = 1024;       // young animals a block
    std::int32_t core_team = 1;      // threads of the core decoding
    std::int32_t verbosity = 1;      // phase lines from 1, progress lines from 2
    std::string_view decoding_core = "  decoding Zp";
    std::string_view computing_gpp = "  computing Gpp = Zp*Zp'";
    std::string_view decoding_young = "  decoding Zy' and computing Gpy & Gyy";
    bool report_core_sum = false;    // "sumG(pp)" after the core phase
    bool split_young_time = true;    // the young phase's time split into decoding, products (and I/O)
};

// What a build gathers: the column sums of the core and of the young
// animals, and c times the diagonal sums of the two groups.
struct build_sums {
    std::vector<double> core, young;
    double Dp = 0.0, Dy = 0.0;
};

template <class Blocks>
build_sums build(const build_plan& p, Blocks& blocks, std::span<double> Gpp, std::span<double> Gyy) {
    const std::int32_t nCore = p.nCore, nYoung = p.nYoung, nSNP = p.decoder.nSNP;
    const std::int32_t ld = std::max(nSNP, 1);
    const bool talk = p.verbosity >= 1;
    const double c = p.c;
    build_sums sums{std::vector<double>(static_cast<std::size_t>(std::max(nSNP, 0)), 0.0),
                    std::vector<double>(static_cast<std::size_t>(std::max(nSNP, 0)), 0.0)};
    blocks.open(p.verbosity);

    // Core animals: decoded once, kept for both products.
    apy_stopwatch_start("start");
    if (talk) print(p.decoding_core);
    std::vector<double> Zp(static_cast<std::size_t>(nSNP) * std::max(nCore, 0));
    sums.Dp = c * detail::decode_core(p.decoder, 0, std::max(nCore, 0), {Zp.data(), nSNP, nCore, ld}, sums.core,
                                      p.core_team);
    if (talk) detail::print_step_time("     elapsed time = ");
    if (p.report_core_sum) print("sumG(pp)", c * detail::square_sum(sums.core));

    apy_stopwatch_start("start");
    if (talk) print(p.computing_gpp);
    if (nCore > 0)
        dense::INTERFACE_BLAS_DSYRK('L', 'T', nCore, nSNP, c, Zp.data(), ld, blocks.product_beta(), Gpp.data(),
                                    nCore);
    if (talk) detail::print_step_time("     elapsed time = ");

    // Young animals, one block of columns at a time.
    const double t0 = wall_seconds();
    double last_report = t0;
    apy_stopwatch_start("start");
    if (talk) print(p.decoding_young);
    double product_seconds = 0.0, write_seconds = 0.0;
    std::vector<double> Zy(static_cast<std::size_t>(nSNP) * std::min(p.width, std::max(nYoung, 0)));
    const std::int32_t team = omp_get_max_threads();
    for (std::int32_t first = 1; first <= nYoung; first += p.width) {
        const std::int32_t w = std::min(p.width, nYoung - first + 1);
        double* gpy = blocks.gpy_block(first, w);
        sums.Dy += detail::decode_young(p.decoder, std::int64_t{nCore} + first - 1, w, {Zy.data(), nSNP, w, ld}, c,
                                        blocks.gyy_beta(), Gyy.subspan(static_cast<std::size_t>(first - 1), w),
                                        sums.young, team);
        const std::int32_t p0 = detail::apy_clock_count();
        if (nCore > 0)
            dense::INTERFACE_BLAS_DGEMM('T', 'N', nCore, w, nSNP, c, Zp.data(), ld, Zy.data(), ld,
                                        blocks.product_beta(), gpy, nCore);
        product_seconds += apy_elapsed_time(p0, detail::apy_clock_count());
        write_seconds += blocks.finish_block(first, w);
        if (p.verbosity >= 2 && wall_seconds() - last_report > 60.0) {
            last_report = wall_seconds();
            print_formatted("(A,I0,A,F8.1,A)", {" Done ", first + w - 1, " columns in ", last_report - t0, " sec."});
        }
    }
    double seconds = 0.0;
    apy_stopwatch("stop", &seconds);
    if (talk && !p.split_young_time)
        print_formatted("(A,F8.1)", {"     elapsed time = ", seconds});
    else if (talk && Blocks::in_files)
        print_formatted("(A,F8.1,\" (expansion:\",F8.1,\" + dgemm:\",F8.1,\" + I/O\",F8.1,\")\")",
                        {"     elapsed time = ", seconds, seconds - product_seconds - write_seconds, product_seconds,
                         write_seconds});
    else if (talk)
        print_formatted("(A,F8.1,\" (expansion:\",F8.1,\" + dgemm:\",F8.1,\")\")",
                        {"     elapsed time = ", seconds, seconds - product_seconds, product_seconds});
    blocks.close();
    return sums;
}

// c times the squared norm of the summed column sums: the sum of all
// elements of c Z Z'.
double total_of(const build_sums& s, double c) {
    std::vector<double> all = s.core;
    for (std::size_t m = 0; m < all.size(); ++m) all[m] += s.young[m];
    return c * detail::square_sum(all);
}

// ---- The builders on the record ------------------------------------------------------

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

// The plan of a build on the record's blocks with its decoder.
build_plan record_plan(const apy& a, const detail::row_decoder& decoder, double c) {
    build_plan p;
    p.decoder = decoder;
    p.nCore = a.nCore;
    p.nYoung = a.nYoung;
    p.c = c;
    p.core_team = omp_get_max_threads();
    return p;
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
    build_plan p = record_plan(a, detail::decoder_of(detail::view(std::as_const(a.Mp)), a.nSNP, a.wjj.data(), centre,
                                                     weight),
                               a.inv_sum2pq);
    if (weighted) {
        p.decoding_core = "  decoding Zp with marker weights";
        p.decoding_young = "  decoding Zy' with weights and computing Gpy & Gyy";
    }
    p.report_core_sum = true;
    memory_blocks blocks{a.nCore, a.Gpp.data(), a.Gpy.data(), a.Gyy.data()};
    a.sum_G = total_of(build(p, blocks, a.Gpp.data(), a.Gyy.data()), p.c);
    print("weight,sumG(all)", p.c, a.sum_G);
    store_block_sums(a);
    if (weighted) return;
    print("Gpp sumG(diag),sumG(offdiag)", a.sum_diag_pp, a.sum_offd_pp);
    print("Gpy sumG(diag)              ", a.sum_offd_py);
    print("Gyy sumG(diag),sumG(offdiag)", a.sum_diag_yy, a.sum_offd_yy);
}

// ---- The blocked builders -------------------------------------------------------------

build_plan blocked_plan(const blocked_apyg_inputs& in, std::span<const double> centre) {
    build_plan p;
    p.decoder = detail::decoder_of(in.Mp, in.nSNP, in.factors, centre, in.weights);
    p.nCore = in.nCore;
    p.nYoung = in.nYoung;
    p.c = in.c;
    p.width = in.block_width > 0 ? in.block_width : 2048;
    p.core_team = std::min(std::max(in.threads, 1), omp_get_max_threads());
    p.verbosity = in.verbosity;
    return p;
}

std::vector<double> centres_of(const blocked_apyg_inputs& in) {
    std::vector<double> centre(static_cast<std::size_t>(std::max(in.nSNP, 0)));
    for (std::int32_t m = 0; m < in.nSNP; ++m) centre[m] = 2.0 * in.freq[m];
    return centre;
}

blocked_apyg_statistics statistics_of(const build_sums& s, double c, std::int32_t nCore, std::int32_t nYoung) {
    const double Sp = c * detail::square_sum(s.core), Sy = c * detail::square_sum(s.young), S = total_of(s, c);
    const double nGen = static_cast<double>(nCore) + nYoung;
    return {.avg_diag = (s.Dp + s.Dy) / nGen,
            .avg_offd = (S - s.Dp - s.Dy) / (nGen * (nGen - 1.0)),
            .diag_sums = {s.Dp, 0.0, s.Dy},
            .offd_sums = {Sp - s.Dp, S - Sp - Sy, Sy - s.Dy}};
}

blocked_apyg_statistics build_in_files(std::string_view routine, const blocked_apyg_inputs& in, bool update,
                                       double beta, apy_block_units units) {
    const std::vector<double> centre = centres_of(in);
    const build_plan p = blocked_plan(in, centre);
    const auto nCore = static_cast<std::size_t>(in.nCore), nYoung = static_cast<std::size_t>(std::max(in.nYoung, 0));
    file_blocks blocks{routine,
                       units,
                       in.nCore,
                       update,
                       beta,
                       std::vector<double>(nCore * nCore, 0.0),
                       std::vector<double>(nCore * std::min<std::size_t>(p.width, nYoung)),
                       std::vector<double>(nYoung, 0.0)};
    return statistics_of(build(p, blocks, blocks.Gpp, blocks.Gyy), in.c, in.nCore, in.nYoung);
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
    build_plan p = record_plan(a, detail::decoder_of(detail::view(std::as_const(a.Mp)), a.nSNP, factor, centre, {}),
                               numerator / sum2pq);
    // The unpacked codes 5, 2, 0, 1 centred; the missing code decodes to 0.
    for (int c = 0; c < 4; ++c) {
        p.decoder.values[c] = detail::genotype_of_code[c];
        p.decoder.dropped[c] =
            static_cast<std::int8_t>(detail::genotype_of_code[c]) == static_cast<std::int8_t>(missing_code);
    }
    p.width = a.blksize;
    p.computing_gpp = "  computing Gpp = Zp*Zp";
    p.split_young_time = false;
    memory_blocks blocks{a.nCore, a.Gpp.data(), a.Gpy.data(), a.Gyy.data()};
    a.sum_G = total_of(build(p, blocks, a.Gpp.data(), a.Gyy.data()), p.c);
    print(p.c, a.sum_G);
    store_block_sums(a);
}

blocked_apyg_statistics COMPUTE_DENSE_APYG(const blocked_apyg_inputs& in, std::span<double> Gpp,
                                           std::span<double> Gpy, std::span<double> Gyy) {
    const std::vector<double> centre = centres_of(in);
    memory_blocks blocks{in.nCore, Gpp, Gpy, Gyy};
    const blocked_apyg_statistics s = statistics_of(build(blocked_plan(in, centre), blocks, Gpp, Gyy), in.c,
                                                    in.nCore, in.nYoung);
    print(s.diag_sums[2], s.diag_sums[2]);
    return s;
}

blocked_apyg_statistics COMPUTE_NEWFILE_APYG(const blocked_apyg_inputs& in, apy_block_units units) {
    return build_in_files("COMPUTE_NEWFILE_APYG", in, false, 0.0, units);
}

blocked_apyg_statistics COMPUTE_UPDATEDFILE_APYG(const blocked_apyg_inputs& in, double beta, apy_block_units units) {
    return build_in_files("COMPUTE_UPDATEDFILE_APYG", in, true, beta, units);
}

}  // namespace tallix::apysub
