// Genomic options: the thresholds of the parent-progeny exclusion test and
// of the comparison of G with A22, the principal-component plots and the
// exports of the genotypes to the formats of other programs.
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/fixedread.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"

namespace tallix::genomic::options_detail {

namespace {

using go = genomic_options;

// A threshold given in percent and held as a fraction; the division is
// single precision, as the reading.
double percent_fraction(const option_words& o) { return static_cast<double>(word_real(o, 1) / 100.0F); }

// savePLINK with one word: clean or raw data, or a number the exporter
// receives (0 when the word is none).
void read_plink_choice(go& opts, const option_words& o) {
    // Only the three spellings of each word shown here count as a choice, so "cLean" or "Raw" is
    // read as a number.
    const std::string_view word = o.word(1);
    if (word == "clean" || word == "CLEAN" || word == "Clean") {
        opts.plink_clean = true;
        print("* Save clean data in PLINK format (default=.false.)");
    } else if (word == "no-clean" || word == "NO-CLEAN" || word == "No-Clean") {
        opts.plink_clean = false;
        print("* Save no-clean (raw) data in PLINK format (default=.false.)");
    } else {
        float value = 0.0F;
        // A return of 0 is taken as a good read. The bounds keep the value inside the int32 range
        // before the cast, because converting an out-of-range float to an integer is undefined.
        // Any failed read, or a value at or beyond ±2^31, leaves 0.
        const bool number = read_fixed_real(word, 0, value) == 0 && value > -2147483648.0F && value < 2147483648.0F;
        // The cast truncates toward zero: "3.7" gives 3, "-2.9" gives -2, and "none" gives 0.
        opts.savePLINK_value = number ? static_cast<std::int32_t>(value) : 0;
        // This line is printed together with the table's echo for savePLINK, so a one-word
        // savePLINK writes two lines.
        print("* Save data in PLINK format (default=.false.)", opts.savePLINK_value);
    }
}

// apply_keywords looks up and applies the rows in this order. When two rows set the same field,
// the later row wins, whatever the order of the lines in the parameter file.
const keyword_action export_keywords[] = {
    {"exclusion_threshold_nb", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // Giving a count also sets exclusion_by_count, e.g. "2.9" stores 2 and switches the test
         // to counting. exclusion_threshold never clears this flag.
         opts.exclusion_threshold_nb = word_truncated(o, 1);
         opts.exclusion_by_count = true;
         print_formatted("(a,i0)", {" * Set the exclusion threshold (nb conflicts) to determine parent-progeny conflict "
                                    "(default 1): ",
                                    opts.exclusion_threshold_nb});
     }},
    {"exclusion_threshold", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // A value of "5" is stored as 5/100 computed in float, so the stored double carries float
         // rounding. The echo multiplies back by 100 and prints about 5.0.
         opts.exclusion_threshold = percent_fraction(o);
         print_formatted("(a,f4.1)", {" * Set the exclusion threshold (% conflicts) to determine parent-progeny "
                                      "conflict (default 1 %): ",
                                      opts.exclusion_threshold * 100.0});
     }},
    {"exclusion_threshold_snp", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The same percent-to-fraction reading as exclusion_threshold, echoed with a wider f6.1
         // field.
         opts.exclusion_threshold_snp = percent_fraction(o);
         print_formatted("(a,f6.1)", {" * Set the exclusion threshold to determine parent-progeny conflict for SNP "
                                      "locus (default 10 %): ",
                                      opts.exclusion_threshold_snp * 100.0});
     }},
    {"number_parent_progeny_evaluations", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The word is truncated, so "100.9" gives 100 evaluations.
         opts.number_parent_progeny_evaluations = word_truncated(o, 1);
         print_formatted("(a,i10)", {" * Set the number of paretn-progeny evaluations for exclusion of SNPS with "
                                     "parent-progeny conflicts (default 100): ",
                                     opts.number_parent_progeny_evaluations});
     }},
    {"out_snp_exclusion_error_rate", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         // This row acts whenever the keyword is present, so any value after it is ignored.
         opts.out_snp_exclusion_error_rate = true;
         print_formatted("(a)", {" * Generate statistics of SNP Mendelian error rate"});
     }},
    {"thrWarnCorAG", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The value is read in single precision and echoed with one decimal, so 0.45 prints as
         // 0.5 even though 0.45 is stored.
         opts.thrWarnCorAG = word_real(o, 1);
         print_formatted("(a,f4.1)",
                         {" * Set the threshold to issue a warning if low cor(A22,G) (default 0.5): ", opts.thrWarnCorAG});
     }},
    {"thrStopCorAG", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The same single-precision reading and f4.1 echo as thrWarnCorAG.
         opts.thrStopCorAG = word_real(o, 1);
         print_formatted("(a,f4.1)", {" * Set the threshold to Stop the analysis if low cor(A22,G) (default 0.3): ",
                                      opts.thrStopCorAG});
     }},
    {"threshold_duplicate_samples", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The f7.3 echo shows three decimals of the stored threshold.
         opts.threshold_duplicate_samples = word_real(o, 1);
         print_formatted("(a,f7.3)", {" * Set the threshold to check duplicate samples (default 0.9): ",
                                      opts.threshold_duplicate_samples});
     }},
    {"thrCorAG", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // Values below 0.05 echo as 0.0 under f4.1; the stored value is unchanged.
         opts.thrCorAG = word_real(o, 1);
         print_formatted("(a,f4.1)",
                         {" * Set the threshold of A22 to calculate cor(A22,G) (default 0.02): ", opts.thrCorAG});
     }},
    {"plotpca", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         // Only plotpca is set here; the plotpca_all row sets both plotpca and plotpca_all.
         opts.plotpca = true;
         print("* Plot principal components G (default .false): ", opts.plotpca);
     }},
    {"plotpca_all", {}, acts_when::present,
     "* Plot principal components G for all individuals (included removed) (default .false): ",
     [](go& opts, const option_words&) { opts.plotpca = opts.plotpca_all = true; }},
    {"extra_info_pca", {}, acts_when::valued, "* Extra Information to Plot principal components",
     [](go& opts, const option_words& o) {
         // This row acts only with a value. Word 1 is the file and word 2, if present, is the
         // column.
         opts.extra_info_pca = true;
         // Only the left side of word 1 is trimmed before it is kept as the file name.
         opts.extra_info_pca_file = std::string(trim_left(o.word(1)));
         // With one word the column is 0. A second word is truncated, so "3.5" gives 3.
         opts.extra_info_pca_column = o.n >= 2 ? word_truncated(o, 2) : 0;
     }},
    {"hete", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.hete = true;
         print("* hete output: ", opts.hete);
     }},
    {"savePLINK", {}, acts_when::present, "* Save clean data in PLINK format (default=.false.)",
     [](go& opts, const option_words& o) {
         // savePLINK is set with any number of words. Only exactly one word goes on to the clean,
         // raw or number choice.
         opts.savePLINK = true;
         if (o.n == 1) read_plink_choice(opts, o);
     }},
    {"saveCERVUS", {}, acts_when::present, "* Save data in Cervus format (default=.false.)",
     [](go& opts, const option_words&) { opts.saveCERVUS = true; }},
    {"saveGENSEL", {}, acts_when::present, "* Save data in GENSEL format (default=.false.)",
     [](go& opts, const option_words&) { opts.saveGENSEL = true; }},
    {"save_genotype_space", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         // This row acts on presence alone and prints its own line instead of a table echo.
         opts.save_genotype_space = true;
         print_formatted("(a)", {" * Save genotype in delimited with space (default=.false.)"});
     }},
    {"save_hsphase", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.save_hsphase = true;
         print_formatted("(a)", {" * Save genotype and map in hsphase format delimited with space (default=.false.)"});
     }},
};

}  // namespace

// Runs the export table in its declared order.
void read_export_options(genomic_options& opts) { apply_keywords(opts, export_keywords); }

}  // namespace tallix::genomic::options_detail
