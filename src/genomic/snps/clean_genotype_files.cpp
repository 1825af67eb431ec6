// The files of the quality control's removals: the lists of removed markers
// and animals with their reasons, and the clean copies of the genotype text
// file and its XrefID file (and of the map and extra-information files)
// without them, in the layouts a later run reads back as its inputs.
#include <cmath>
#include <string>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// One fixed-width field of a clean genotype line: the integer part as one
// digit (an asterisk when it does not fit, as the I1 edit descriptor
// writes it), or a real with two decimals in the file's own width.
void append_genotype(std::string& line, double g, std::int32_t real_width) {
    if (real_width > 0) {
        line += fmt("(F" + std::to_string(real_width) + ".2)", g);
        return;
    }
    const auto c = static_cast<std::int64_t>(std::trunc(g));
    line += c >= 0 && c <= 9 ? static_cast<char>('0' + c) : '*';
}

void print_file_line(std::string_view text, const std::string& file) {
    print_formatted("(/,3A)", {std::string(text) + "\"", file, "\""});
}

}  // namespace

void write_clean_files(std::span<const std::int8_t> snp_exclusion, int genotype_unit, int xref_unit,
                       std::int32_t first_column, std::int32_t real_width) {
    const genomic_options& o = genomic_opts();
    const genomic_genotypes& geno = genomic_geno();
    const std::string stem(trim_right(o.SNP_file));
    if (o.map_given) {
        if (o.map_with_header)
            write_clean_map_file(snp_exclusion);
        else
            write_clean_chrinfo_file(snp_exclusion);
    }

    const std::string markers_file = stem + "_SNPs_removed";
    open_report(snps_removed_unit, markers_file);
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j)
        if (snp_exclusion[j] != 0)
            write_free(snps_removed_unit, static_cast<std::int32_t>(j + 1),
                       snps_detail::snp_exclusion_label(snp_exclusion[j]));
    close_unit(snps_removed_unit);

    // The clean genotype file copies lines of a text file; PLINK filesets have none.
    const bool text_file = !o.plink_ped && !o.plink_bed;
    const std::string clean_file = stem + "_clean", animals_file = stem + "_Animals_removed";
    if (text_file)
        open_report(snps_removed_unit, clean_file);
    else
        write_line(stdout_unit, " WARNING: clean genotype file is written only for text genotype files");
    open_report(animals_removed_unit, animals_file);
    const genotypes_ref<const double> Z = Z_view();
    const std::size_t id_width = static_cast<std::size_t>(std::max(first_column - 1, 0));
    const std::int32_t width = geno.real_genotypes ? real_width : 0;
    std::int32_t removed = 0;
    std::string record, line;
    const auto animals = static_cast<std::int32_t>(geno.animal_exclusion.size());
    if (text_file) rewind_unit(genotype_unit);
    for (std::int32_t i = 1; i <= animals && (!text_file || read_line(genotype_unit, record) == iostat_ok); ++i) {
        const std::int32_t code = geno.animal_exclusion[static_cast<std::size_t>(i - 1)];
        const std::int32_t id = geno.genId[static_cast<std::size_t>(i - 1)];
        if (code != 0) {
            ++removed;
            const std::string_view label = snps_detail::animal_exclusion_label(code);
            if (o.readOrigId)
                write_formatted(animals_removed_unit, "(A,2I10,1X,A,1X,A)",
                                {"Animal removed", i, id, genomic_ped().OrigID(id), label});
            else
                write_formatted(animals_removed_unit, "(A,2I10,1X,A)", {"Animal removed", i, id, label});
            continue;
        }
        if (!text_file) continue;
        // The identifier field whole, however long, blank-padded to its width.
        line.assign(std::string_view(record).substr(0, id_width));
        line.resize(id_width, ' ');
        for (std::int64_t j = 0; j < Z.nsnp(); ++j)
            if (snp_exclusion[static_cast<std::size_t>(j)] == 0) append_genotype(line, Z(i - 1, j), width);
        write_line(snps_removed_unit, line);
    }
    if (text_file) close_unit(snps_removed_unit);
    close_unit(animals_removed_unit);

    if (o.extra_info_pca) write_clean_extra_info_pca(geno.animal_exclusion);

    const std::string xref_file = stem + "_clean_XrefID";
    open_report(animals_removed_unit, xref_file);
    rewind_unit(xref_unit);
    for (std::int32_t i = 1; i <= animals; ++i) {
        std::int32_t number = 0;
        std::string word;
        if (read_list(xref_unit, {&number, &word}) != iostat_ok) break;
        if (geno.animal_exclusion[static_cast<std::size_t>(i - 1)] == 0)
            write_free(animals_removed_unit, geno.genId[static_cast<std::size_t>(i - 1)], trim_right(word));
    }
    close_unit(animals_removed_unit);

    if (removed > 0) {
        print_formatted("(/,A,I0)", {" Number of Animals to be excluded from analysis: ", removed});
        print_formatted("(/,A)", {"    For calulations in the current analysis number"});
        for (std::string_view text : {"    of genotyped animals are the same but:", "",
                                      "       Diagonals of G and A22 are set to 1",
                                      "       Off-Diagonals of G and A22 are set to 0"})
            print_formatted("(A)", {text});
        print_file_line(" List of Animals removed in: ", animals_file);
    }
    print_file_line(" List of SNPs removed in: ", markers_file);
    print_file_line(" Clean genotype file was created: ", clean_file);
    print_file_line(" Cross reference ID file was created: ", xref_file);
}

}  // namespace tallix::genomic
