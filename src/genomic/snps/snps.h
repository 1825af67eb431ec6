// Marker reading and quality control of the genomic library: the genotype
// file into the genotype matrix Z (or into packed columns for APY), its read
// layout and code checks, the marker and animal tests before G (call rates,
// minor-allele frequency, monomorphic markers, Hardy-Weinberg, parent-progeny
// conflicts, highly correlated markers, linkage disequilibrium, markers at
// one position, heritability of gene content), the allele frequencies with
// their statistics, the centring and scaling of Z, the map files, the
// chromosome and sample selections, the removal lists, clean files and
// exports, and the genotype set-up of the Gamma estimation.
//
// The routines work on the genomic module state (genomic.h): Z, nsnp, the
// genotype list, animal_exclusion, freq, snp_weights, the map, the options.
// The per-marker exclusion codes and the frequency, variance and
// denominator vectors belong to the quality-control driver and are passed
// by argument. Markers and animals count from 1 in every file and message.
// Every failure prints its message and stops.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "genomic_state/genomic.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// ---------------------------------------------------------------------------
// The genotype text file: layout check, read formats, code checks.
// ---------------------------------------------------------------------------

// Run-time read formats of the genotype text file, 50 characters each:
// fmt_int "(<c-1>x,<maxsnp>i1)", fmt_int_id "(a<c-1>,<maxsnp>i1)", fmt_id and
// fmt_id2 "(a<c-1>)", fmt_real "(<c-1>x,<maxsnp>f<w>.2)", fmt_real_id
// "(a<c-1>,<maxsnp>f<w>.2)", c the first-marker column, w the real width.
struct snp_read_formats {
    std::string fmt_int = std::string(50, ' ');
    std::string fmt_int_id = std::string(50, ' ');
    std::string fmt_id = std::string(50, ' ');
    std::string fmt_real = std::string(50, ' ');
    std::string fmt_real_id = std::string(50, ' ');
    std::string fmt_id2 = std::string(50, ' ');
};

// Reads every line of the genotype text file open on the unit (rewound
// before and after; skip_lines leading lines passed over): an identifier,
// blanks, then one digit per marker or fixed-width reals with two decimals.
// n_markers: markers of the last line (0 for an empty file); first_column
// and real_width (reals only) when asked. Sets real_genotypes (and, on
// real values, switches verify_parentage and hwe off with a notice); stops
// with its explanations on a malformed line or, unless no_width_check, on
// a line whose column or marker count differs from the first line's.
void check_snp_file_format(int unit, std::int32_t& n_markers, std::int32_t* first_column = nullptr,
                           std::int32_t* real_width = nullptr, std::optional<std::int32_t> skip_lines = std::nullopt,
                           bool no_width_check = false);
// The same scan without the identifier, separator and genotype tests: a dot
// anywhere in a line (its identifier included) means real genotypes, their
// width the distance to the next dot; a line unlike the first stops with
// the three-line report "Genotype file with wrong format or different
// numbers of SNP !!!". It keeps the first line's column and count to
// itself (check_snp_file_format's stay as they were) and shares
// real_genotypes and the switching-off of verify_parentage and hwe.
void check_snp_file_format_short(int unit, std::int32_t& n_markers, std::int32_t* first_column = nullptr,
                                 std::int32_t* real_width = nullptr,
                                 std::optional<std::int32_t> skip_lines = std::nullopt, bool no_width_check = false);
// Fills the read formats for first-marker column first_column and real width
// real_width and prints the layout; stops when the module's nsnp is -1
// (a genotype string longer than "maxsnp"). The twin with a count tests and
// prints n_markers, when given, instead of nsnp.
void snp_file_layout(std::int32_t first_column, snp_read_formats& formats, std::int32_t real_width);
void snp_file_layout_with_count(std::int32_t first_column, snp_read_formats& formats, std::int32_t real_width,
                                std::optional<std::int32_t> n_markers = std::nullopt);

// The number of codes that are 0, 1, 2 or the missing code.
std::int32_t count_valid_genotype_codes(std::span<const std::int32_t> codes);
// Stops with " Genotypes should only contain 0, 1, 2 and 5" unless every
// code is 0, 1, 2 or the missing code.
void check_genotype_codes(std::span<const std::int32_t> codes);
// The same check; n_missing, when given, receives the number of missing
// codes. The 8-bit twin compares with the missing code's low 8 bits.
void check_genotype_codes_count_missing(std::span<const std::int32_t> codes, std::int32_t* n_missing = nullptr);
void check_genotype_codes_i1(std::span<const std::int8_t> codes, std::int32_t* n_missing = nullptr);
// Codes 3 and 4 become the missing code 5, or the heterozygote 1.
void codes34_to_missing(std::span<std::int32_t> codes);
void codes34_to_missing_i1(std::span<std::int8_t> codes);
void codes34_to_heterozygous(std::span<std::int32_t> codes);

// Reads the XrefID list on unit, one pedigree code at the head of each line,
// until the first line that holds none: nGen counts on from its value,
// column 4 of the pedigree gets each animal's genotype position. A code
// outside the pedigree stops with its line and second_line; a repeated one
// is reported and stops after the whole list.
void match_xref_lines(int unit, genomic_pedigree& ped, genomic_genotypes& geno, std::string_view second_line);
// From column 4 of the pedigree: genId (the pedigree code of each genotype
// position), nonGenId (the animals without a genotype, in pedigree order),
// nNonGen, and the exclusion codes of the nGen animals set to 0.
void list_genotyped_animals(const genomic_pedigree& ped, genomic_genotypes& geno);

// The genotype set-up of programs that estimate the relationships among
// metafounders: the renumbered pedigree open on pedigree_unit, the XrefID
// list ("<SNP_file>_XrefID", unit 5556) matched with it (genId, nonGenId,
// nNonGen, column 4 of the pedigree), and the genotype text file (unit
// 5555) read into Z as raw codes. Starts from an empty genotype record;
// sets the library's thread count ("nthreads"), when given, for the
// parallel regions from then on, and above message level 0 prints the
// configuration after the pedigree.
void SETUP_GENOMIC_GAMMA(int pedigree_unit);

// ---------------------------------------------------------------------------
// Reading the genotypes.
// ---------------------------------------------------------------------------

// Reads the genotype file named by the options, open on `unit` (left open
// on it), line i (or .bed sample i) for genotyped animal i of the XrefID
// list (nGen animals): into Z (animals x markers, or markers x animals with
// "transpose_markers"), or with "apy_block" into the packed columns of the
// APY record at each animal's core-first position. Text files go through
// the layout check and the read formats; PLINK filesets take the marker
// count from their .map or .bim file. nsnp, first_column and real_width
// out (20 and 0 for PLINK input); formats filled for text files.
void read_snp_file(int unit, std::int32_t& nsnp, std::int32_t& first_column, std::int32_t& real_width,
                   snp_read_formats& formats);

// ---------------------------------------------------------------------------
// Counts, call rates, minor-allele frequency and monomorphic markers
// (Z holds genotype codes; a test removes a marker by setting all its
// genotypes missing and, when its code is still 0, giving it its code).
// ---------------------------------------------------------------------------

// freq_counted(j) = half the mean of the non-missing genotypes of marker j
// (0 when none), written to "freqdata.count" (unit 500), with a trace line
// per marker at message level 500.
void write_counted_frequencies(std::span<double> freq_counted);
// "hete.count" and "hete.count.anim" (unit 500): missing, heterozygous and
// called genotypes per marker and per animal, with the heterozygosity.
void write_heterozygosity_counts();
// Marker call rate (code 1), "callrate" (unit 90) with "outcallrate";
// skipped when the "callrate" threshold is 0.
void qc_marker_call_rate(std::span<std::int8_t> snp_exclusion);
// Minor-allele frequency below "minfreq" (code 2); skipped when it is 0.
void qc_minor_allele_frequency(std::span<const double> freq_qc, std::span<std::int8_t> snp_exclusion);
// Frequency exactly 0 or 1 (code 3, removed with "monomorphic").
void qc_monomorphic_markers(std::span<const double> freq_qc, std::span<std::int8_t> snp_exclusion);
// Animal call rate over the markers whose code is 0 (animal code 1),
// "Gen_call_rate" (unit 333) and "callrate_a" (unit 334); skipped when the
// "callrateAnim" threshold is 0. low_callrate_animals out.
void qc_animal_call_rate(std::span<const std::int8_t> snp_exclusion, std::int32_t& low_callrate_animals);

// ---------------------------------------------------------------------------
// Allele frequencies and their statistics.
// ---------------------------------------------------------------------------

// The statistics block of a frequency vector (N, mean, min, max, sample
// variance) under the heading lines.
void print_frequency_statistics(std::span<const double> f, std::span<const std::string_view> heading);
// The frequency file (option "FreqFile"): nsnp records of marker number and
// frequency, numbered 1, 2, 3, ...
void read_frequency_file(std::span<double> freq_from_file);
// The centring rule (whichfreq 0..5) fills freq_center and freq_qc, the
// scale rule ("whichfreqScale" 0..4) freq_scale; the frequency file is read
// into freq_from_file first when either rule is 0.
void choose_frequencies(std::int32_t whichfreq, std::span<const double> freq_counted,
                        std::span<double> freq_from_file, std::span<double> freq_center, std::span<double> freq_qc,
                        std::span<double> freq_scale);
// f(j) = the counted frequency of marker j over the animals whose
// animal_exclusion is 0.
void count_kept_animal_frequencies(std::span<double> f);
// After cleaning: freq_counted recounted over the kept animals and written
// to "freqdata.count.after.clean" with the labels, the counts of kept
// markers and animals, and the statistics of the kept markers.
void write_frequencies_after_cleaning(std::span<const std::int8_t> snp_exclusion, std::span<double> freq_counted);
// Missing genotypes of kept animals at kept markers become the integer part
// of 2 freq_counted(j).
void simple_imputation(std::span<const std::int8_t> snp_exclusion, std::span<const double> freq_counted);

// Sample variance (divisor n - 1) with the correction term of the two-pass
// formula; 0 for an empty vector, NaN for one element.
double vector_variance(std::span<const double> x);
// Pearson correlation of x and y over the length of x; a y of another length
// prints "lengths of x and y differ, corr", and a shorter y gives r = 0.
void corr(std::span<const double> x, std::span<const double> y, double& r);
// The correlation when neither variance (given, or computed from the vector)
// is 0, otherwise 0; at message level above 0 the means, variances and the
// result are printed, in one write.
double print_correlation(std::span<const double> x, std::span<const double> y,
                         std::optional<double> var_x = std::nullopt, std::optional<double> var_y = std::nullopt);

// ---------------------------------------------------------------------------
// Centring and scaling of Z for G (method whichG 1..5): locus_variances
// 1/(2p(1-p)) (square roots for methods 2 and 3), animal_denominators,
// the missing-genotype report, Z centred by 2 freq_center (missing 0),
// standardised for methods 2 and 3, weighted by the square roots of the
// weights file with "weightedG" (into snp_weights).
// ---------------------------------------------------------------------------

// The weights file of "weightedG" (one weight a line, nsnp lines) into
// snp_weights as square roots; stops on a count other than nsnp.
void read_snp_weights(std::int64_t nsnp);
void center_and_scale_genotypes(std::int32_t whichG, std::span<const std::int8_t> snp_exclusion,
                                std::span<const double> freq_center, std::span<const double> freq_scale,
                                std::span<double> locus_variances, std::span<double> animal_denominators);

// ---------------------------------------------------------------------------
// Map files (unit 888) into snp_map and snp_names.
// ---------------------------------------------------------------------------

// A map file with a header naming its columns (SNP_ID, CHR, POS in any of
// their spellings); always read with names and ranked.
void read_map_file();
// A headerless chromosome-information file: index, chromosome, position
// [, name]; ranked with "sort_chrinfo".
void read_chrinfo();

// ---------------------------------------------------------------------------
// Chromosome and sample selection, sex-chromosome masking.
// ---------------------------------------------------------------------------

// The chromosomes 1..max of the map not listed in "includeCHR" join the
// exclusion list.
void include_chromosomes();
// Every marker on a listed chromosome becomes missing with code 4.
void exclude_chromosomes(std::span<std::int8_t> snp_exclusion);
// Animal code 4 for the genotype rows of "excludeSample".
void exclude_samples();
// mode 's' adds 100 to the code of every marker on chromosome "sex_chr" or
// above, 'u' takes it off again.
void mask_sex_chr_snps(std::span<std::int8_t> snp_exclusion, char mode);

// ---------------------------------------------------------------------------
// Hardy-Weinberg test: |h/nGen - 2p(1-p)| above "hwe_max_diff" removes the
// marker (code 6) with "hwe", or reports it.
// ---------------------------------------------------------------------------

void qc_hwe(std::span<const double> freq, std::span<std::int8_t> snp_exclusion);

// ---------------------------------------------------------------------------
// Marker pairs and the other marker tests.
// ---------------------------------------------------------------------------

// Of every pair of markers in use with allele frequencies within
// "high_correlation"'s range whose genotypes agree (or mirror each other)
// in at least its share of the animals typed for both, the later marker is
// removed (code 7, genotypes missing); "high_correlated_snps" (unit 555)
// with "output_high_correlation" or at message level 11 and above.
void qc_high_correlated_snps(std::span<const double> frequencies, std::span<std::int8_t> snp_exclusion);
// r² of the pairs of markers in use in map order (within a chromosome and
// the window with "LD_by_chr" and "LD_by_pos"), over the animals typed for
// both; pairs above "thr_output_LD" go to "ld_results" (replaced; absent
// when no pair was evaluated); with "filter_by_LD" the earlier marker of a
// pair above the filter threshold gets code 9. Without a map the markers
// are ranked in file order on chromosome 1 at position 1 (into snp_map).
void CALCULATELD(std::span<std::int8_t> snp_exclusion);
// Every marker in use that shares chromosome and position with another
// marker of the map gets code 8; stops without a map.
void remove_same_position_snps(std::span<std::int8_t> snp_exclusion);
// The test of the heritability of gene content of the markers in use (sex-
// chromosome markers masked): A22i is replaced by the inverse of A22 (the
// genotyped animals' relationships) by the method of the A22-inverse's
// record (`create_inverse`), the markers that fail get code 10, and
// "h2_gc_test" (unit 6453) holds one line per tested marker.
void H2GC(std::span<std::int8_t> snp_exclusion, const sparsem::densem& A22, sparsem::densem& A22i);
// A x for A (m x k, any leading dimension) and x (k) by one general matrix
// product (mult_ab_dgemm); a view whose columns are not contiguous is
// copied first. A length of x other than k stops.
std::vector<double> matvec_dgemm(dense::matrix_ref<const double> A, std::span<const double> x);

// ---------------------------------------------------------------------------
// Parent-progeny conflicts on 8-bit codes: 0, 1, 2 copies of the counted
// allele, 5 missing; only 0 and 2 (homozygotes) make a pair inconsistent.
// ---------------------------------------------------------------------------

// The 8-bit codes of Z (values truncated toward zero, within the 8-bit
// range), one row per genotyped animal in genotype-list order from animal
// `first` (count animals; all from first when negative), at the markers
// whose exclusion code is 0 (every marker when no codes are given). Codes
// outside 0..5 take part in no conflict.
struct genotype_code_rows {
    std::int64_t first = 1;
    std::int64_t markers = 0;
    std::vector<std::int8_t> codes;
    // Row of genotyped animal k (1-based, from first).
    std::span<const std::int8_t> row(std::int64_t k) const {
        return {codes.data() + (k - first) * markers, static_cast<std::size_t>(markers)};
    }
};
genotype_code_rows collect_genotype_codes(std::span<const std::int8_t> snp_exclusion = {}, std::int64_t first = 1,
                                          std::int64_t count = -1);
// Keeps, in place, the columns of the markers whose exclusion code is 0
// (the rows hold every marker on entry).
void keep_markers(genotype_code_rows& rows, std::span<const std::int8_t> snp_exclusion);

// The trio table of Mendelian inconsistencies (sire, dam, progeny codes),
// built on its first use in the process with the line "Set trio conflict
// table". total = the sum of its entries over the positions not skipped
// (skip nonzero); values, when given, is cleared over its whole length and
// gets each position's entry. Codes outside 0..5 give no conflict.
void count_trio_conflicts(std::span<const std::int8_t> sire, std::span<const std::int8_t> dam,
                          std::span<const std::int8_t> progeny, std::int32_t& total,
                          std::span<std::int32_t> values = {}, std::span<const std::int8_t> skip = {});
std::int32_t trio_conflict_sum(std::span<const std::int8_t> sire, std::span<const std::int8_t> dam,
                               std::span<const std::int8_t> progeny);
// Builds the table now when it is still pending (its line printed here).
void ensure_trio_conflict_table();
// Back to pending (tests).
void reset_trio_conflict_table();

// A pair's conflicts exceed the limit: count > "exclusion_threshold_nb" when
// that option was given, otherwise count/n in single precision strictly above
// "exclusion_threshold". The kind "f" takes limits of its own (1 and 0.01).
bool mendel_rate_exceeded(std::int32_t count, std::int32_t n);
bool mendel_rate_exceeded_kind(std::int32_t count, std::int32_t n,
                               std::optional<std::string_view> kind = std::nullopt);
// Positions of a at which a and b hold opposing homozygotes (0 and 2).
std::int32_t count_opposing_homozygotes(std::span<const std::int8_t> a, std::span<const std::int8_t> b);
// The same over the positions of progeny not skipped; marks, when given, is
// cleared over its whole length and set to 1 at each counted position.
void count_pair_conflicts(std::span<const std::int8_t> progeny, std::span<const std::int8_t> parent,
                          std::int32_t& count, std::span<std::int32_t> marks = {},
                          std::span<const std::int8_t> skip = {});
// Sets the message level "msg" with a trace line.
void set_msg(std::int32_t level);

// The pedigree the parent search builds: rows 0..N of the pedigree, columns
// 0..5 for animal, sire, dam, genotype position, conflicts of the assigned
// sire and of the assigned dam (2147483647 when none was assigned).
using new_pedigree_table = dense::matrix<std::int32_t>;

// The parent-progeny check of the quality control ("verify_parentage" 1
// reports, 2 also searches for other parents, 3 also excludes markers (code
// 5, genotypes set missing) and marks conflicting progeny (animal code 2)),
// with its reports "Gen_conflicts", "Gen_conflicts_all",
// "SNP_Mendelian_error_rate", the search log "Ambrisels" and the new
// pedigree on units 878 and 879.
void qc_parent_progeny_conflicts(std::int32_t verify_parentage, std::span<std::int8_t> snp_exclusion);
// The search for another parent (role 2 sire, 3 dam) of pedigree animal
// `progeny` among the genotyped animals kept, by the fewest opposing
// homozygotes over the markers in use (`codes`, the step's codes of those
// markers); updates its row of new_pedigree and logs to unit 567.
void search_alternate_parent(std::int32_t progeny, const genotype_code_rows& codes, std::int32_t role,
                             new_pedigree_table& new_pedigree);

// ---------------------------------------------------------------------------
// Clean copies of the map files (unit 888 from 890) and of the extra-
// information file (791 from 792): the lines of the kept markers (animals),
// words separated by one blank; the chromosome-information copy numbers the
// kept markers 1, 2, ... in map order.
// ---------------------------------------------------------------------------

void write_clean_map_file(std::span<const std::int8_t> snp_exclusion);
void write_clean_chrinfo_file(std::span<const std::int8_t> snp_exclusion);
void write_clean_extra_info_pca(std::span<const std::int32_t> animal_exclusion);
// The quality control's removals, for "saveCleanSNPs": "<SNP_file>_SNPs_removed"
// (marker and reason), "<SNP_file>_Animals_removed" (animal, pedigree number
// [, original identifier] and reason), "<SNP_file>_clean" (the kept lines of
// the genotype text file, open on genotype_unit, with the identifier field of
// first_column - 1 characters and the kept markers' genotypes from Z; not for
// PLINK input), "<SNP_file>_clean_XrefID" (pedigree number and second word of
// each kept line of the XrefID file open on xref_unit), and the clean map and
// extra-information copies.
void write_clean_files(std::span<const std::int8_t> snp_exclusion, int genotype_unit, int xref_unit,
                       std::int32_t first_column, std::int32_t real_width);

// ---------------------------------------------------------------------------
// The quality control before G.
// ---------------------------------------------------------------------------

// What the genomic set-up hands to the quality control and gets back.
struct precreateg_context {
    // In: the genotype text file and its XrefID file still open, and the
    // text layout (for the clean files); A22 of the genotyped animals and the
    // matrix that receives its inverse (for the test of gene content).
    int genotype_unit = 0;
    int xref_unit = 0;
    std::int32_t first_column = 0;
    std::int32_t real_width = 0;
    const sparsem::densem* A22 = nullptr;
    sparsem::densem* A22i = nullptr;
    // Out: what the construction of G reads.
    std::vector<double> freq_center, freq_scale, locus_variances, animal_denominators;
    std::int32_t low_callrate_animals = 0;
};

// The statistics of the computed frequencies, the centring and scale
// frequencies by their rules (freq_qc filled too), and the map file when
// one is given: the first steps of both routes below.
void settle_frequencies(std::int32_t whichfreq, std::span<const double> computed, std::span<double> from_file,
                        std::span<double> freq_qc, precreateg_context& context);
// The steps of the quality control before G in their fixed order (G method
// whichG 1..5, centring rule whichfreq): counted frequencies and their files,
// the frequency rules, the map, the marker and animal checks by their
// switches, the files after cleaning (when a cleaning switch is on), the
// exports, and the centring and scaling of Z. Stops for any other whichG.
void PRECREATEG(std::int32_t whichG, std::int32_t whichfreq, precreateg_context& context);
// In its place for genotypes packed for APY (G method 1 only; nothing
// removed): frequencies from the packed columns ("freqdata.count_apy"), the
// frequency rules, the locus variances, sum2pq, the denominators (denomY) and
// missing-genotype factors (wjj) of the animals, and with "weightedG" the
// square roots of the weights (wsnp); the context's denominators stay 0.
void precreateg_apy(apysub::apy& a, std::int32_t whichG, std::int32_t whichfreq, precreateg_context& context);

// ---------------------------------------------------------------------------
// Exports of the genotypes (Z still holding codes) to other programs' files,
// one line per animal.
// ---------------------------------------------------------------------------

// "toPlink.ped"/"toPlink.map" of the kept animals and markers, or with clean
// false "toPlink_raw.ped"/"toPlink_raw.map" of all; mode 2 adds lines for
// non-genotyped parents.
void export_plink(std::int32_t plink_pedigree_mode, std::span<const std::int8_t> snp_exclusion,
                  std::optional<bool> clean = std::nullopt);
// "toCervus.csv" of the kept animals and markers.
void export_cervus(std::span<const std::int8_t> snp_exclusion);
// "snps_sp": every genotype of every animal, space-delimited.
void export_space_delimited();
// "genotypes_2_gensel" and "map_2_gensel" (codes -10, 0, 10; missing as the
// expected code).
void export_gensel(std::span<const std::int8_t> snp_exclusion);
// "genotypes_2_hsphase" and, with a map, "map_2_hsphase" (missing as 9).
void export_hsphase(std::span<const std::int8_t> snp_exclusion);

}  // namespace tallix::genomic
