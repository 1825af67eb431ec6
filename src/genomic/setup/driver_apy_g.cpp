// The APY blocks of G after they were built or read: tuned to A22 (before or
// after the blend), blended with the matching blocks of A22, shifted by the
// constants gamma and delta, and written to the block and diagonal files.
// The full G is never formed: the sum of its elements is kept up to date by
// formula while the blocks change.
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "dense/matrix_ops.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/a22_apy.h"

namespace tallix::genomic {

namespace {

a22matrix::apy_a22_settings apy_a22_settings_of_options() {
    const genomic_options& o = genomic_opts();
    return {.msg = o.msg,
            .whichA22 = o.A22.which,
            .external_inbreeding =
                o.ReadExternalInbreeding ? std::optional<std::string>(o.external_inbreeding_file) : std::nullopt};
}

// avg_diag_G and avg_offd_G of the full G from the trace of the blocks and
// sum_G.
void apy_g_averages(apysub::apy& a) {
    const double trace = dense::trace_r8({a.Gpp.data().data(), a.nCore, a.nCore}) +
                         std::accumulate(a.Gyy.data().begin(), a.Gyy.data().end(), 0.0);
    const std::int64_t n = a.nGen;
    a.avg_diag_G = trace / static_cast<double>(n);
    a.avg_offd_G = (a.sum_G - trace) / static_cast<double>(n * n - n);
}

// The groups of the effect when metafounders are in use.
struct apy_effect_groups {
    const metafounders::metafounders_info& mf;
    const pedigreesub::subp& sp;
};
apy_effect_groups apy_groups_of(std::int32_t effect) {
    const genomic_metafounders& g = genomic_mf();
    const auto e = static_cast<std::size_t>(effect - 1);
    return {g.mfinfo[e], g.effect_subp[e]};
}

// The statistics of A22 that a tuning after an unblended G compares with.
void apy_a22_statistics_without_blend(std::int32_t effect, apysub::apy& a, a22matrix::redped& rp) {
    const genomic_options& o = genomic_opts();
    const a22matrix::apy_a22_settings settings = apy_a22_settings_of_options();
    if (o.tuning_coef_apy) {
        print_formatted("(/,a)", {" Calculating stats(A22) for tuned G without blending with A22"});
        a22matrix::OBTAINVALUES_APY(a, rp, settings);
    } else if (genomic_mf().metafounders_on) {
        print_formatted("(/,a)", {" Calculating sum(A22) for tuned G with metafounders"});
        const apy_effect_groups g = apy_groups_of(effect);
        a22matrix::CREATEA22COLLEAU2_APY1MF(g.mf, g.sp, a, 0.0, settings);
    } else {
        print_formatted("(/,a)", {" Calculating sum(A22) for tuned G"});
        if (o.new_blending)
            a22matrix::createA22Colleau2_block_APY(a, 0.0, settings);
        else
            a22matrix::CREATEA22COLLEAU2_APY1(a, 0.0, settings);
    }
}

// alpha G + beta A22, block by block; rp is the reduced pedigree that the
// tuning first prepared.
void blend_apy_with_a22(std::int32_t effect, apysub::apy& a, const a22matrix::redped& rp) {
    const genomic_options& o = genomic_opts();
    const a22matrix::apy_a22_settings settings = apy_a22_settings_of_options();
    print("");
    print_formatted("(a,2f10.3)", {" Blend G as alpha*G + beta*A22: (alpha,beta)", o.alpha, o.beta});
    apysub::apy_scale_blocks(a, o.alpha);
    if (genomic_mf().metafounders_on) {
        print_formatted("(/,a)", {" Creating partial A22 for APY with metafounders"});
        const apy_effect_groups g = apy_groups_of(effect);
        if (o.new_blending)
            a22matrix::CREATEA22COLLEAU2_BLOCK_APYMF(g.mf, g.sp, a, o.beta, settings);
        else
            a22matrix::CREATEA22COLLEAU2_APY1MF(g.mf, g.sp, a, o.beta, settings);
    } else {
        print_formatted("(/,a)", {" Creating partial A22 for APY"});
        if (!o.new_blending)
            a22matrix::CREATEA22COLLEAU2_APY1(a, o.beta, settings);
        else if (o.tunedG_first)
            a22matrix::CREATEA22COLLEAU2_BLOCK_APY2(a, o.beta, rp);
        else
            a22matrix::createA22Colleau2_block_APY(a, o.beta, settings);
    }
    if (!o.tunedG_first) a.sum_G = o.alpha * a.sum_G + o.beta * a.sum_A22;
}

// gamma on the diagonal and delta on every element; sum_G follows when the
// tuning comes after.
void add_apy_constants(apysub::apy& a) {
    const genomic_options& o = genomic_opts();
    const std::int64_t n = a.nGen;
    if (o.gamma != 0.0) {
        print("");
        print_formatted("(a,2f10.3)", {"Adjust G as G + I gamma ", o.gamma});
        for (std::int32_t i = 1; i <= a.nCore; ++i) a.Gpp(i, i) += o.gamma;
        for (double& x : a.Gyy.data()) x += o.gamma;
        if (!o.tunedG_first) a.sum_G += static_cast<double>(n) * o.gamma;
    }
    if (o.delta != 0.0) {
        print("");
        print_formatted("(a,2f10.3)", {"Adjust G as G + delta ", o.delta});
        if (a.Gpy.allocated())
            for (double& x : a.Gpy.data()) x += o.delta;
        for (double& x : a.Gpp.data()) x += o.delta;
        for (double& x : a.Gyy.data()) x += o.delta;
        if (!o.tunedG_first) a.sum_G += static_cast<double>(n * n) * o.delta;
    }
}

void write_apy_g_files(const apysub::apy& a) {
    const genomic_options& o = genomic_opts();
    if (o.G.save) {
        print_file_line(" Saving dense APY-G (sorted) in file: ", o.G.name);
        apysub::printApyG(a, o.G.name, o.binaries_files, apy_triplet_format);
    }
    if (o.SaveApyG) {
        print_file_line(" Saving block APY G in file: ", "ApyG");
        apysub::writeApyGBlocks(a, "ApyG", o.binaries_files, apy_block_row_format, 1.0);
    }
    if (!o.saveDiagApyG && !o.saveDiagApyGRen) return;
    std::vector<double> diagonal(static_cast<std::size_t>(a.nGen));
    apysub::apy_block_diagonal(a, diagonal);
    if (o.saveDiagApyG) {
        print_file_line("Diagonals of ApyG printed in (binary) file ", "DiagApyG");
        write_diagonal_binary("DiagApyG", diagonal);
    }
    if (o.saveDiagApyGRen) {
        print_file_line("Diagonals of ApyG printed in file ", "DiagApyGRen.txt");
        write_diagonal_ren("DiagApyGRen.txt", diagonal);
    }
}

}  // namespace

void adjust_apy_g_blocks(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    apysub::apy& a = genomic_apy();
    a22matrix::redped& rp = genomic_redped();
    rp = {};
    if (o.tunedG_first) {
        // "tunedG 0" switches the tuning off; the statistics of A22 and the
        // reduced pedigree are still what the blend reads.
        if (o.tuning_on) {
            print("");
            print_formatted("(a)", {" Tuning first for APY"});
        }
        apy_g_averages(a);
        a22matrix::OBTAINVALUES_APY(a, rp, apy_a22_settings_of_options());
        if (o.tuning_on) tune_g_apy(a, o.tunedG);
    }
    if (o.alpha == 1.0 && o.beta == 0.0 && !o.blend_g) {
        if (o.tuning_on && !o.tunedG_first) apy_a22_statistics_without_blend(run.effect, a, rp);
    } else {
        blend_apy_with_a22(run.effect, a, rp);
    }
    add_apy_constants(a);
    if (!o.tunedG_first) apy_g_averages(a);
    if (o.msg > 100) apysub::print_apy(a, "before tuning");
    if (o.tuning_on && !o.tunedG_first) tune_g_apy(a, o.tunedG);
    if (o.msg > 100) apysub::print_apy(a, "after tuning");
    write_apy_g_files(a);
    if (o.stop_after_apy_g) stop_on_request({" This program stops by request."});
}

}  // namespace tallix::genomic
