// The short genomic set-up of programs that estimate the relationships among
// metafounders (Gamma) from genotypes: the pedigree, the XrefID list matched
// with it and the genotype text file read into Z as raw codes; no quality
// control, no centring.
#include <string>

#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/options_printout.h"
#include "genomic/setup/setup_driver.h"
#include "genomic/snps/snps.h"
#include "model/pedigree_reader.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

void SETUP_GENOMIC_GAMMA(int pedigree_unit) {
    // A second set-up in the process starts from an empty genotype record.
    genomic_geno() = genomic_genotypes{};
    const genomic_options& options = genomic_opts();
    genomic_pedigree& ped = genomic_ped();
    genomic_genotypes& geno = genomic_geno();
    // The library's thread count, when given, holds for the parallel
    // regions from here on (the caller's estimation included).
    std::int32_t previous_threads = 0;
    SET_NUMBER_OF_THREADS(options.num_threads_ondrisk, previous_threads);
    print("Setup of genotypes to estimate Gamma");
    rewind_unit(pedigree_unit);
    model::GET_PED(std::nullopt, pedigree_unit);
    if (options.msg > 0) print_genomic_options();

    const std::string snp_file(trim_right(options.SNP_file));
    const std::string xref_file = snp_file + "_XrefID";
    a22matrix::check_file_exist(snp_file);
    if (!inquire_file(xref_file).exists) {
        print_formatted("(a,a,a)", {"Error in open \"", xref_file, "\" file not exist"});
        stop();
    }
    if (open_unit(genotype_file_unit, {.file = snp_file, .status = file_status::old, .action = file_action::read}) !=
            iostat_ok ||
        open_unit(xref_file_unit, {.file = xref_file, .status = file_status::old, .action = file_action::read}) !=
            iostat_ok)
        stop("ERROR: cannot open the genotype files \"" + snp_file + "\" and \"" + xref_file + "\"");

    match_xref_lines(xref_file_unit, ped, geno, "        Inconsistent ID between pedigree and XrefID.");
    list_genotyped_animals(ped, geno);
    print("number of non genotyped animals", geno.nNonGen);

    print_formatted("(/,a)", {" Reading SNP file"});
    const float start = cpu_seconds_single();
    std::int32_t nsnp = 0, first_column = 0, real_width = 0;
    snp_read_formats formats;
    read_snp_file(genotype_file_unit, nsnp, first_column, real_width, formats);
    geno.freq.assign(static_cast<std::size_t>(nsnp), 0.0);
    print_formatted("(a,i0)", {"    Number of Genotyped animals: ", geno.nGen});
    print_formatted("(a,f0.2)", {"    Reading SNP file elapsed time: ", cpu_seconds_single() - start});
}

}  // namespace tallix::genomic
