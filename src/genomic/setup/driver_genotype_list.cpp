// The pedigree and the genotyped animals of a set-up run: the renumbered
// pedigree read again, the options table, the XrefID list matched with the
// pedigree, and the lists of genotyped and non-genotyped animals.
#include <string>

#include "genomic/setup/driver_run.h"
#include "genomic/setup/options_printout.h"
#include "genomic_state/fixed_units.h"
#include "model/pedigree_reader.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

void open_for_reading(int unit, const std::string& file) {
    if (open_unit(unit, {.file = file, .status = file_status::old, .action = file_action::read}) != iostat_ok)
        stop("ERROR: cannot open the file \"" + file + "\"");
}

// The identity of the genotyped order, the X of H method 5.
void make_identity(sparsem::densem& X, std::int32_t n) {
    sparsem::init_densem(X, n);
    for (std::int64_t i = 0; i < n; ++i) X.a[static_cast<std::size_t>(i * n + i)] = 1.0;
}

}  // namespace

bool read_pedigree_and_genotype_list(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    genomic_pedigree& ped = genomic_ped();
    genomic_genotypes& geno = genomic_geno();
    rewind_unit(run.pedigree_unit);
    model::GET_PED(std::nullopt, run.pedigree_unit);
    if (o.msg > 0) print_genomic_options();

    // Without genotypes no file is looked for: every animal is non-genotyped.
    if (o.genotypes_given) {
        const std::string snp_file(trim_right(o.SNP_file));
        const std::string xref_file(trim_right(o.xref_file));
        a22matrix::check_file_exist(snp_file);
        a22matrix::check_file_exist(xref_file);
        open_for_reading(genotype_file_unit, snp_file);
        open_for_reading(xref_file_unit, xref_file);
        match_xref_lines(xref_file_unit, ped, geno, "        Inconststent ID between pedigree and XrefID.");
    } else {
        for (std::int32_t& position : ped.ped_column(4)) position = 0;
    }
    list_genotyped_animals(ped, geno);

    if (o.H_method == 5) {
        print("Creation of I matrix for H Method 5 ");
        make_identity(genomic_mats().Xeye, geno.nGen);
    }
    if (!o.genotypes_given) {
        print("setting G-A22 = 0 for compatibility with naive approach");
        return false;
    }
    return true;
}

}  // namespace tallix::genomic
