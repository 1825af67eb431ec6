// The APY G-inverse, when no dense G-inverse was built or read: the blocks
// of G turned in place into those of the inverse (or read from an ApyGi
// file), scaled by tau and saved; then GimA22i = Gi - A22i built, or read,
// and saved.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "genomic/grm/apy_ginverse.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/grm/matrix_statistics.h"
#include "genomic/hinv_blocks/gma22.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/setup_driver.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::genomic {

namespace {

// tau times the blocks (with its line when tau is not 1), the printout after
// it, the diagonal in index order.
void scale_apy_inverse_by_tau(apysub::apy& a) {
    const genomic_options& o = genomic_opts();
    if (o.tau != 1.0) {
        print("");
        print_formatted("(a,f10.3)", {" Adjusting APY G-inverse : Tau * G-inverse ", o.tau});
        apysub::apy_scale_blocks(a, o.tau);
    }
    if (o.msg >= 101) apysub::print_apy(a, "after tau");
    apysub::apy_diag_g(a);
}

// "Gpp" and "Gppi" of "snpapy": the core block before the inversion and its
// inverse, with the tuning coefficients.
void save_snpapy_blocks() {
    const genomic_options& o = genomic_opts();
    const genomic_matrices& m = genomic_mats();
    const std::string_view layout = o.new_format ? std::string_view(o.matrix_format) : "internal";
    const double tuning[] = {o.tunedG_a, o.tunedG_b};
    printGmA22_densem_newfmt(m.snpapy_Gpp, "Gpp", {.mode = layout, .binary = o.binaries_files});
    printGmA22_densem_newfmt(m.snpapy_Gppi, "Gppi", {.mode = layout, .binary = o.binaries_files, .extra_r = tuning});
}

void make_apy_inverse(apysub::apy& a) {
    const genomic_options& o = genomic_opts();
    // The Cholesky form of the APY G is not provided: the call ends the run.
    if (o.apy_chol) create_apy_chol(a, o.msg / 101);
    create_apy_ginverse(a, o.msg / 101, a.blksize, o.apy_negative_diag, o.negative_diag_value);
    if (o.snpapy_save) save_snpapy_blocks();
    if (o.msg >= 101) apysub::print_apy(a, "before tau");
    scale_apy_inverse_by_tau(a);
    if (o.Gi.save) {
        print_file_line(" Saving dense APY G-inverse (sorted) in file: ", o.Gi.name);
        apysub::printApyG(a, o.Gi.name, o.binaries_files, apy_triplet_format);
    }
    if (o.ApyGi.save) {
        print_file_line(" Saving block APY G-inverse in file: ", o.ApyGi.name);
        apysub::writeApyGBlocks(a, o.ApyGi.name, o.binaries_files, apy_block_row_format, o.tau);
    }
    apysub::apy_special_scaling(a);
    if (o.saveDiagApyGiRen) {
        std::vector<double> diagonal(static_cast<std::size_t>(a.nGen));
        apysub::apy_block_diagonal(a, diagonal);
        print_file_line("Diagonals of ApyGi printed in file ", "DiagApyGi_ren.txt");
        write_diagonal_orig("DiagApyGi_ren.txt", diagonal);
    }
}

void read_apy_inverse(apysub::apy& a) {
    const genomic_options& o = genomic_opts();
    print_file_line(" Reading block ApyGi from file: ", o.ApyGi.name);
    // The version of a binary file is detected from its first bytes; a text
    // file, which the detection does not recognise, is always of version 1.
    const std::optional<std::int32_t> version = o.binaries_files ? std::nullopt : std::optional<std::int32_t>(1);
    apysub::readApyGBlocks(a, o.ApyGi.name, o.binaries_files, o.tau, version, setup_switches().keep_gpy_in_memory);
    scale_apy_inverse_by_tau(a);
    apysub::apy_special_scaling(a);
}

void make_gima22i() {
    const genomic_options& o = genomic_opts();
    genomic_matrices& m = genomic_mats();
    check_diagonal_gima22i(m.Gi, m.A22i);
    if (o.msg >= 1) print_formatted("(/,a)", {" Creating GimA22i "});
    create_gma22_densem(m.Gi, m.A22i, m.GimA22i);
    if (o.GimA22i.save) save_matrix(m.GimA22i, o.GimA22i, " Saving GimA22i in file: ");
    if (o.saveGimA22iOrig) save_matrix_orig(m.GimA22i, o.GimA22i, " Saving GimA22i with OriginalID in file: ");
    if (o.saveGimA22iRen) {
        // Text with the pedigree codes, whatever the format of the other
        // matrix files.
        print_file_line(" Saving GimA22i with renum ID in file: ", "GimA22i_ren.txt");
        printGmA22_densem_newfmt(m.GimA22i, "GimA22i_ren.txt", {.mode = "internal", .renumbered_ids = true});
    }
}

void read_gima22i() {
    const genomic_options& o = genomic_opts();
    if (o.read_orig_inverse)
        print_file_line(" Reading GimA22i OrigID from file: ", o.GimA22i.orig_name);
    else
        print_file_line(" Reading GimA22i from file: ", o.GimA22i.name);
    read_grm_file(genomic_mats().GimA22i, o.GimA22i, genomic_geno().nGen);
}

}  // namespace

void obtain_apy_inverse_and_gima22i(genomic_driver_run&) {
    const genomic_options& o = genomic_opts();
    if (!o.Gi.make && !o.Gi.read) {
        if (o.ApyGi.make)
            make_apy_inverse(genomic_apy());
        else if (o.ApyGi.read)
            read_apy_inverse(genomic_apy());
    }
    if (o.GimA22i.make)
        make_gima22i();
    else if (o.GimA22i.read)
        read_gima22i();
    if (o.GimA22i.make || o.GimA22i.read) {
        print_matrix_header("  Final G Inv - A22 Inv Matrix ");
        matrix_statistics(genomic_mats().GimA22i, o.GimA22i);
    }
}

}  // namespace tallix::genomic
