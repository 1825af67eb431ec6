// The blocked APY G builders: c Z Z' added to the three blocks held in
// memory, written to the three APY block files, or added to what the files
// hold (c Z Z' + beta x old). One build runs the same phases whatever holds
// the blocks: the core animals decoded once, Gpp by one DSYRK, then each
// block of young animals decoded and multiplied (DGEMM) into its columns of
// Gpy, Gyy from the decoders' square sums. The statistics of the
// contribution come from the column sums of Z: the sum of all elements of
// c Z Z' is c times their squared norm.
#include <omp.h>

#include <algorithm>
#include <vector>

#include "dense/blas_wrappers.h"
#include "dense/symmetric_products.h"
#include "genomic/apysub.h"
#include "genomic/apysub_detail.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::apysub {

namespace {

// The blocks held in memory: every product is added (beta 1).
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

// The blocks in the three block files, through buffers: Gpp and Gyy whole,
// Gpy one block of columns at a time. A new build starts from zero buffers
// (beta 0 for the products); an update reads the old values first.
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

double squared_norm_times(double c, std::span<const double> v) { return c * detail::square_sum(v); }

template <class Blocks>
blocked_apyg_statistics build(const blocked_apyg_inputs& in, Blocks& blocks, std::span<double> Gpp,
                              std::span<double> Gyy) {
    const std::int32_t nCore = in.nCore, nYoung = in.nYoung, nSNP = in.nSNP;
    const std::int32_t B = in.block_width > 0 ? in.block_width : 2048;
    const std::int32_t T = std::min(std::max(in.threads, 1), omp_get_max_threads());
    const bool talk = in.verbosity >= 1;
    const std::int32_t ld = std::max(nSNP, 1);
    const double c = in.c;
    std::vector<double> centre(static_cast<std::size_t>(nSNP));
    for (std::int32_t m = 0; m < nSNP; ++m) centre[m] = 2.0 * in.freq[m];
    std::vector<double> core_sum(centre.size(), 0.0), young_sum(centre.size(), 0.0);
    blocks.open(in.verbosity);

    apy_stopwatch_start("start");
    if (talk) print("  decoding Zp");
    std::vector<double> Zp(static_cast<std::size_t>(nSNP) * std::max(nCore, 0));
    double Dp = 0.0;
    DO_DECODE_ZP(T, nCore, nSNP, in.nWords, in.Mp, in.factors, centre, {Zp.data(), nSNP, nCore, ld}, core_sum, Dp,
                 in.weights);
    if (talk) detail::print_step_time("     elapsed time = ");
    Dp *= c;
    const double Sp = squared_norm_times(c, core_sum);

    apy_stopwatch_start("start");
    if (talk) print("  computing Gpp = Zp*Zp'");
    if (nCore > 0)
        dense::INTERFACE_BLAS_DSYRK('L', 'T', nCore, nSNP, c, Zp.data(), ld, blocks.product_beta(), Gpp.data(),
                                    nCore);
    if (talk) detail::print_step_time("     elapsed time = ");

    const double t0 = wall_seconds();
    double last_report = t0;
    apy_stopwatch_start("start");
    if (talk) print("  decoding Zy' and computing Gpy & Gyy");
    double product_seconds = 0.0, write_seconds = 0.0, Dy = 0.0;
    std::vector<double> Zy(static_cast<std::size_t>(nSNP) * std::min(B, std::max(nYoung, 0)));
    for (std::int32_t first = 1; first <= nYoung; first += B) {
        const std::int32_t w = std::min(B, nYoung - first + 1);
        double* gpy = blocks.gpy_block(first, w);
        DO_DECODE_ZY(first, w, nCore, nSNP, in.nWords, in.Mp, c, in.factors, centre, {Zy.data(), nSNP, w, ld},
                     blocks.gyy_beta(), Gyy, young_sum, Dy, in.weights);
        const std::int32_t p0 = detail::apy_clock_count();
        if (nCore > 0)
            dense::INTERFACE_BLAS_DGEMM('T', 'N', nCore, w, nSNP, c, Zp.data(), ld, Zy.data(), ld,
                                        blocks.product_beta(), gpy, nCore);
        product_seconds += apy_elapsed_time(p0, detail::apy_clock_count());
        write_seconds += blocks.finish_block(first, w);
        if (in.verbosity >= 2 && wall_seconds() - last_report > 60.0) {
            last_report = wall_seconds();
            print_formatted("(A,I0,A,F8.1,A)", {" Done ", first + w - 1, " columns in ", last_report - t0, " sec."});
        }
    }
    double seconds = 0.0;
    apy_stopwatch("stop", &seconds);
    if (talk && Blocks::in_files)
        print_formatted("(A,F8.1,\" (expansion:\",F8.1,\" + dgemm:\",F8.1,\" + I/O\",F8.1,\")\")",
                        {"     elapsed time = ", seconds, seconds - product_seconds - write_seconds, product_seconds,
                         write_seconds});
    else if (talk)
        print_formatted("(A,F8.1,\" (expansion:\",F8.1,\" + dgemm:\",F8.1,\")\")",
                        {"     elapsed time = ", seconds, seconds - product_seconds, product_seconds});
    blocks.close();

    const double Sy = squared_norm_times(c, young_sum);
    for (std::size_t m = 0; m < core_sum.size(); ++m) core_sum[m] += young_sum[m];
    const double S = squared_norm_times(c, core_sum);
    const double nGen = static_cast<double>(nCore) + nYoung;
    return {.avg_diag = (Dp + Dy) / nGen,
            .avg_offd = (S - Dp - Dy) / (nGen * (nGen - 1.0)),
            .diag_sums = {Dp, 0.0, Dy},
            .offd_sums = {Sp - Dp, S - Sp - Sy, Sy - Dy}};
}

blocked_apyg_statistics build_in_files(std::string_view routine, const blocked_apyg_inputs& in, bool update,
                                       double beta, apy_block_units units) {
    const std::int32_t B = in.block_width > 0 ? in.block_width : 2048;
    file_blocks blocks{routine,
                       units,
                       in.nCore,
                       update,
                       beta,
                       std::vector<double>(static_cast<std::size_t>(in.nCore) * in.nCore, 0.0),
                       std::vector<double>(static_cast<std::size_t>(in.nCore) * std::min(B, std::max(in.nYoung, 0))),
                       std::vector<double>(static_cast<std::size_t>(std::max(in.nYoung, 0)), 0.0)};
    return build(in, blocks, blocks.Gpp, blocks.Gyy);
}

}  // namespace

blocked_apyg_statistics COMPUTE_DENSE_APYG(const blocked_apyg_inputs& in, std::span<double> Gpp,
                                           std::span<double> Gpy, std::span<double> Gyy) {
    memory_blocks blocks{in.nCore, Gpp, Gpy, Gyy};
    const blocked_apyg_statistics s = build(in, blocks, Gpp, Gyy);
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
