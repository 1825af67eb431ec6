// Genomic options: the tolerance of generalised inverses, the genotype file
// in its three forms with its XrefID file, the H method, the map file and
// the marker-line length.
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/units.h"

namespace tallix::genomic::options_detail {

// Runs on every call, with no flag recording an earlier read.
void read_tol_ginv(genomic_options& opts) {
    const option_words o = lookup("tol_ginv");
    // Returns without change when the keyword has no value word.
    if (o.n <= 0) return;
    opts.tol_ginv = word_real(o, 1);
    print("* tolerance (default=1d-10):", opts.tol_ginv);
}

// Precedence is SNP_file, then PLINK_file, then PLINK_bfile. Once one names a file, the later ones
// are ignored even if given.
bool read_genotype_file(genomic_options& opts, const option_words& snp, const option_words& ped,
                        const option_words& bed) {
    const option_words* used = nullptr;
    if (snp.n > 0) {
        used = &snp;
    } else if (ped.n > 0) {
        used = &ped;
        opts.plink_ped = true;
        // Only the base name is kept here; the ".ped" suffix is added when SNP_file is built
        // below.
        opts.PLINK_file = ped.word(1);
    } else if (bed.n > 0) {
        used = &bed;
        opts.plink_bed = true;
        opts.PLINK_bfile = bed.word(1);
    } else {
        return false;
    }

    // The header and format lines are printed only when some genotype file was found.
    print_formatted("(/,a)", {" Options read from parameter file for genomic"});
    // The branch follows the PLINK flags in opts, not `used`. For example, PLINK_file "data" gives
    // SNP_file "data.ped", and PLINK_bfile "data" gives "data.bed".
    if (opts.plink_ped) {
        write_line(stdout_unit, " * SNP format: PLINK ped (text)");
        opts.SNP_file = opts.PLINK_file + ".ped";
    } else if (opts.plink_bed) {
        write_line(stdout_unit, " * SNP format: PLINK bed (binary)");
        opts.SNP_file = opts.PLINK_bfile + ".bed";
    } else {
        write_line(stdout_unit, " * SNP format: TALLIX standard (text)");
        opts.SNP_file = snp.word(1);
    }
    // Only exactly two words take word 2 as the XrefID file. One word, or three or more, falls
    // back to the default, e.g. "data.ped" gives "data.ped_XrefID".
    opts.xref_file = used->n == 2 ? std::string(used->word(2)) : opts.SNP_file + "_XrefID";
    print_formatted("(a,a)", {" * SNP file: ", opts.SNP_file});
    print_formatted("(a,a)", {" * SNP Xref file: ", opts.xref_file});
    opts.genotypes_given = true;
    // Giving genotypes forces H_method to 3, overwriting any value set before this call.
    opts.H_method = 3;
    return true;
}

void read_file_options(genomic_options& opts) {
    if (const option_words o = lookup("H_method"); o.n > 0) {
        // The method must be an integer word; "3.0" stops with the not-a-number line.
        opts.H_method = word_integer(o, 1);
        print("* H Genomic Relationship method (WhichH=3): ", opts.H_method);
    }
    if (const option_words o = lookup("wld"); o.n > 0) {
        opts.wld = word_real(o, 1);
        print("* wld: ", opts.wld);
    }
    if (const option_words o = lookup("chrinfo"); o.n > 0) {
        opts.map_file = o.word(1);
        opts.map_given = true;
        // Exactly two words select names from the 4th column. With three or more words only the
        // map file is taken.
        if (o.n == 2) {
            opts.map_snp_names = true;
            print("* Map file: ", opts.map_file, " - Read SNP names in the 4th column");
        } else {
            print("* Map file: ", opts.map_file);
        }
    }
    // A map with a header line; map_file, looked up last, wins.
    for (const std::string_view keyword : {"map_info", "map_file"}) {
        const option_words o = lookup(keyword);
        if (o.n <= 0) continue;
        opts.map_file = o.word(1);
        // These header forms also turn on SNP names and sorting, which chrinfo leaves to its own
        // words and to sort_chrinfo.
        opts.map_given = opts.map_with_header = opts.map_snp_names = opts.sort_chrinfo = true;
        print("* Map file: ", opts.map_file);
    }
    // present() lets the keyword act with or without a value. The echo uses whichever map file was
    // read above, which may be empty.
    if (lookup("sort_chrinfo").present()) {
        opts.sort_chrinfo = true;
        print("* Sort Map file: ", opts.map_file, " by CHR, POS [and Name]");
    }
    if (lookup("check_same_position").present()) {
        opts.check_same_position = true;
        print("* Check SNPs in same position: ");
    }
    if (const option_words o = lookup("maxsnp"); o.n > 0) {
        const std::int32_t maxsnp = word_truncated(o, 1);
        // The echo shows the old maxsnp before the new one, so the field is assigned only after
        // the print.
        print_formatted("(a,i0,a,i0)", {" * Maximun number of SNP (default=", opts.maxsnp, "): ", maxsnp});
        opts.maxsnp = maxsnp;
    }
}

}  // namespace tallix::genomic::options_detail
