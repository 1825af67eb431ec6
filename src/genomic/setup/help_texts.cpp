// The help texts: the genomic OPTION keywords, the mixed-model solver and
// the Gibbs sampler. A text is a list of lines of five kinds, written as
// the users of these programs know them: list-directed lines (one leading
// blank), empty lines, the first line of an entry "  * OPTION ...", its
// description lines (eight blanks) and its code lines ("          . ").
#include <initializer_list>
#include <string>
#include <string_view>

#include "genomic/setup/help.h"
#include "platform/process.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// The five kinds of help line. A kind only chooses the prefix that line_prefix puts before the
// text, so the help texts give content and kind and never spell out the indentation.
enum class kind { listed, empty, option, text, code };

// One line of a help text: its kind and the text that follows the prefix. The text defaults to
// empty, which is all an empty line uses.
struct help_line {
    kind k;
    // Held as a view, so the text must outlive the line. Every text here is a string literal or a
    // view of one, and a string literal has static storage.
    std::string_view text = {};
};

// Where the documentation of the programs and the family manual are found.
constexpr std::string_view documentation_addresses[] = {
    "Application program details: https://nordeva.example/docs/programs",
    "TALLIX family manual: https://nordeva.example/docs/tallix-manual",
};

// A command-line argument as the printers compare it: its first 128
// characters, trailing blanks removed.
std::string help_argument(int i) { return std::string(trim_right(command_argument(i).substr(0, 128))); }

// What stands before the text of a line of each kind.
std::string_view line_prefix(kind k) {
    // The prefixes give the layout: one blank before a listed line, two blanks and an asterisk
    // before an option entry, eight blanks before its description and ten blanks, a dot and a
    // blank before a code line. For example, C("1: 0.5") is written as ten blanks, then ". 1:
    // 0.5".
    switch (k) {
    case kind::listed: return " ";
    case kind::option: return "  * ";
    case kind::text: return "        ";
    case kind::code: return "          . ";
    // An empty line takes no prefix. The break falls through to the empty view below, which is
    // also what any value outside the enumeration gets.
    case kind::empty: break;
    }
    return {};
}

// Writes one output line per help line, in list order, to the standard output unit. Each output
// line is the prefix of its kind followed by its text, so an empty line writes an empty string.
void write_help(std::initializer_list<help_line> lines) {
    for (const help_line& l : lines) {
        // The prefix is copied into a new string so that the text can be appended after it;
        // neither view can be extended in place.
        std::string line(line_prefix(l.k));
        line.append(l.text);
        write_line(stdout_unit, line);
    }
}

// The last entry of every help text.
void write_addresses() {
    // The closing entry is written as an option entry with two description lines, so it has the
    // same indentation as the entries above it; "More information:" is written after two blanks
    // and an asterisk.
    write_help({{kind::option, "More information:"}, {kind::text, documentation_addresses[0]},
                {kind::text, documentation_addresses[1]}});
}

// Short makers keep the long texts readable: E is an empty line, and L, O, D and C make listed,
// option, description and code lines from a view. They are constexpr, so the lists can be built
// from literals without extra code.
constexpr help_line E{kind::empty};
constexpr help_line L(std::string_view t) { return {kind::listed, t}; }
constexpr help_line O(std::string_view t) { return {kind::option, t}; }
constexpr help_line D(std::string_view t) { return {kind::text, t}; }
constexpr help_line C(std::string_view t) { return {kind::code, t}; }

// Writes the genomic options text with one call. It starts with a boxed title, and then listed
// lines open each group of options. Each entry is an O line, then its D and C lines, then an E
// that closes it. The shared closing entry is written afterwards.
void write_genomic_options_text() {
    write_help({
        E, L("***********************"), L("*   Genomic options   *"), L("***********************"), E,
        L("Options for the genomic library, ondrisk, and pelvaro"), E,

        L("Options for input file"), E,
        O("OPTION SNP_file snp"), D("Specify the SNP file name to use genotype data."), E,
        O("OPTION map_file file"), D("Read SNP map information from file."), E,

        L("Options for creation of genomic relationship Matrix (G)"), E,
        O("OPTION whichG x"), D("Specifies how G is created. The variable x can be:"),
        C("1: G=ZZ'/k ; as in VanRaden, 2008 (default)"),
        C("2: G=ZDZ'/n ; as in Amin et al., 2007; Leuttenger et al., 2003; where D=1/2p(1-p)"),
        C("3: As 2 with modification UAR from Yang et al 2010"), E,
        O("OPTION whichfreq x"),
        D("Specifies what frequencies are used to create G in G=ZDZ'. The variable x can be:"),
        C("0: read from file freqdata or from other file as specified using OPTION FreqFile"), C("1: 0.5"),
        C("2: current calculated from genotypes(default)"), E,
        O("OPTION whichfreqScale x"),
        D("Specifies what frequencies are used to scale G in G=ZDZ'. The variable x can be:"),
        C("0: read from file as specified in OPTION FreqFile"), C("1: 0.5"),
        C("2: current calculated from genotypes(default)"), E,
        O("OPTION FreqFile  file"), D("Reads allele frequencies from a file"),
        D("format : snp, freq where snp corresponds to the index of SNP based on the same order that are in the "
          "genotype file"),
        E,
        O("OPTION whichScale x"), D("Specifies the scale k of G=ZZ'/k. The variable x can be:"),
        C("1: 2Σ(p(1-p)) - VanRaden 2008 (default)"), C("2: trace(ZZ')/n - Legarra 2009, Hayes 2009"),
        C("3: correction - Gianola et al 2009"), E,
        O("OPTION weightedG file"), D("Reads weights from file to create weighted genomic relationship."),
        D("Weighting Z*= Z sqrt(D) ⇒ G = Z*Z*' = ZDZ'."),
        D("format: one column of weights in the same order as in the genotyped file."), E,
        O("OPTION maxsnp x"),
        D("Set the maximum length for reading marker data from file, only necessary if greater than default "
          "(400,000)"),
        E,

        L("Quality Control (QC) for G"), E,
        O("OPTION minfreq x"), D("Ignores all SNP with MAF < x (default=0.05)"), E,
        O("OPTION callrate x"), D("Ignores SNP with call rates < x (default=0.90)"), E,
        O("OPTION callrateAnim x"), D("Ignores Genotypes with call rates < x (default=0.90)"), E,
        O("OPTION monomorphic x"), D("Ignores monomorphic SNP. The variable x can be:"), C("0: disable"),
        C("1: enable (default)"), E,
        O("OPTION hwe x"),
        D("Check departure of heterozygous from Hardy-Weinberg Equilibrium. By default, this QC is not run."),
        D("Optional parameter x set the maximum difference between observed and expected frequency"),
        D("(default=0.15, as in Wiggans et al., 2009)"), E,
        O("OPTION high_correlation x y"), D("Check for high correlated SNP. By default this QC is not run."),
        D("Optional parameter x set the maximum difference in allele frequency to check pair of locus."),
        D("Optional parameter y can be used to set a threshold to check the number of identical samples out of the "
          "number of genotypes."),
        D("Default values x=0.025 y=0.995"), E,
        O("OPTION verify_parentage x"),
        D("Verify parent-progeny Mendelian conflicts. Write report to file Gen_conflicts. The variable x can be:"),
        C("0: no action"), C("1: only detect"),
        C("2: detect and search for an alternate parent (Not implemented). This option is now implemented in "
          "Ambrisel"),
        C("3: detect and eliminate progenies with conflicts (default)"), E,
        O("OPTION exclusion_threshold x"),
        D("Number of parent-progeny exclusions as percentage all SNP to determine the wrong relationship "
          "(default=1)"),
        E,
        O("OPTION exclusion_threshold_snp x"),
        D("Number of parent-progeny exclusions for each locus as a percentage of pair of genotyped animals "
          "evaluated to exclude an SNP from the analysis (default=10)"),
        E,
        O("OPTION number_parent_progeny_evaluations x"),
        D("Set the number of minimum pair of parent-progeny evaluations to exclude SNPs due to parent-progeny "
          "exclusions (default=100)"),
        E,
        O("OPTION outparent_progeny"),
        D("Create a full log file (Gen_conflicts_all) with all pairs of parent-progeny tested for Mendelian "
          "conflicts."),
        E,
        O("OPTION excludeCHR n1 n2 n3 ..."),
        D("Exclude all SNP from chromosomes n1 n2 n3… Map file need to be provided."), E,
        O("OPTION includeCHR n1 n2 n3 ..."),
        D("Include only SNP from chromosomes n1 n2 n3… Map file need to be provided."), E,
        O("OPTION excludeSample n1 n2 n3 ..."),
        D("Exclude genotype samples n1 n2 n3… n1, n2… are position number of individuals in the genotype file."), E,
        O("OPTION sex_chr n"),
        D("Chromosomes number equal or greater than n are not consider autosomes. Map file need to be provided."), E,
        O("OPTION threshold_duplicate_samples x"),
        D("Set the threshold to issue a warning for possible duplicate samples if G(i,j)/sqrt(G(i,i)*G(j,j)) > x "
          "(default=0.9)"),
        E,
        O("OPTION high_threshold_diagonal_g x"),
        D("Check and provide a list of individuals with extreme high diagonals in the genomic relationship matrix "
          "(default=1.6)"),
        E,
        O("OPTION low_threshold_diagonal_g x"),
        D("Check and provide a list of individuals with extreme low diagonals in the genomic relationship matrix "
          "(default=0.7)"),
        E,
        O("OPTION plotpca"),
        D("Plot the first two principal components to look for stratification in the population."), E,
        O("OPTION extra_info_pca file col"),
        D("Reads from file the column col to plot with different colors for different classes."),
        D("The file should contain at least one variable with different classes for each genotyped individual, "),
        D("and the order should match the order of the genotypes file."), E,
        O("OPTION calculate_LD"), D("Calculate LD as the squared correlation of allele counts for two SNP"),
        D("Results are stored in “ld_results”, columns: snp_i, chr_i, pos_i, freq_i, snp_j, chr_j, pos_j,freq_j, "
          "dist_ij, Rsq_ij"),
        E,
        O("OPTION LD_by_chr"), D("Calculate LD within chromosome"), E,
        O("OPTION LD_by_pos x"),
        D("Calculate LD within chromosome and windows of SNP based on position parameter x define with windows size "
          "in Bp (default=200000)"),
        E,
        O("OPTION filter_by_LD x"), D("Filter SNP with Rsq > x (default=0.8)"), E,
        O("OPTION thr_output_LD x"),
        D("Threshold to print out Rsq between pair of SNP. Parameter x define the threshold (default=0.1)"), E,
        O("OPTION saveCleanSNPs"),
        D("Save clean genotype data with excluded SNP and animals; based on the OPTIONS specified."),
        D("*_clean files are created:"), C("gt_clean"), C("gt_clean_XrefID"), D("*_removed files are created:"),
        C("gt_SNPs_removed"), C("gt_Animals_removed"), E,
        O("OPTION no_quality_control"), D("This option turns off all quality control"), E,
        O("OPTION outcallrate"), D("This option will print all call rate information for SNP and individuals."),
        D("The files callrate (SNP) and callrate_a (Individuals) are created."), E,
        O("OPTION h2_gene_content"),
        D("Test the heritability of gene content, which should be equal or close to 1 (Forneris et al., 2015)."),
        D("Markers with estimated h2<0.98 and significant p-values of the LRT (p<0.01) are discarded."),
        D("Heritability and status of each marker are written in file h2_gc_test."), E,

        L("Quality Control for Off-diagonal of A22 and G"), E,
        O("OPTION thrWarnCorAG x"), D("Set the threshold to issue a warning if cor(A22,G) < x (default=0.5)"), E,
        O("OPTION thrStopCorAG x"), D("Set the threshold to Stop the analysis if cor(A22,G) < x (default=0.3)"), E,
        O("OPTION thrCorAG x"), D("Set the threshold to calculate corr(A22,G) for only A22 >= x (default=0.02)"), E,

        L("Options for H"), L("Options include different weights to create GimA22i as:"),
        D("tau inv(alpha G + beta A22 + gamma I + delta) - omega inv(A22)"), E,
        O("OPTION TauOmega tau omega"), D("Default tau=1 omega=1"), E,
        O("OPTION AlphaBeta alpha beta"), D("Default alpha=0.95 beta=0.05"), E,
        O("OPTION GammaDelta gamma delta"), D("Default gamma=0 delta=0"), E,
        O("OPTION tunedG x"), D("Scale G based on A22. The variable x can be:"), C("0: no scaling"),
        C("1: mean(diag(G))=1, mean(offdiag(G))=0"),
        C("2: mean(diag(G))=mean(diag(A22)), mean(offdiag(G))=mean(offdiag(A22)) (default)"),
        C("3: mean(G)=mean(A22)"),
        C("4: rescale G using Fst adjustment. As in Powell et al. (2010) or Vitezica et al. (2011)"),
        C("9: arbitrary parameters: specify two additional numbers a and b in a+bG as OPTION tunedG 9 a b"), E,

        L("GWAS options (Pelvaro)"), E,
        O("OPTION Manhattan_plot"),
        D("Plot using GNUPLOT the Manhattan plot (SNP effects) for each trait and correlated effect."), E,
        O("OPTION Manhattan_plot_R"),
        D("Plot using R the Manhattan plot (SNP effects) for each trait and correlated effect."), E,
        O("OPTION Manhattan_plot_R_format <format>"),
        D("Control the format type to create images in R. Format values accepted:"), C("pdf (default)"), C("png"),
        C("tif"), E,
        O("OPTION plotsnp <n>"),
        D("Control the values of SNP effects to use in Manhattan plots. The variable n can be:"),
        C("1: plot regular SNP effects: abs(val)"), C("2: plot standardized SNP effects: abs(val/sd) (default)"), E,
        O("OPTION SNP_moving_average n"),
        D("Solutions for SNP effects will be by moving average of n adjacents SNPs."), E,
        O("OPTION windows_variance n"), D("Calculates the variance explained by n adjacents SNPs."), E,
        O("OPTION windows_variance_mbp n"), D("Calculates the variance explained by n Mb window of adjacents SNPs."), E,
        O("OPTION which_weight x"),
        D("Generates a weight variable w to be used in the creation of a weighted genomic relationship matrix "
          "G=ZDZ'"),
        D("The variable x can be:"), C("1: w = y^2 * (2(p(1-p)))"), C("2: w = y^2"),
        C("3: experimental with the degree of brief"),
        C("4: w = C**(abs(y)/sqrt(var(y's))-2) from VanRaden et al. (2009)"), C("nonlinearA: same as 4"), E,
        O("OPTION solutions_pelvaro x "), D("Sets the file name for the solutions file, default solutions"), E,
        O("OPTION pelvaro_trt_eff x1 x2"),
        D("Computes pelvaro calculations (SNP solutions, variance explained, etc.) for only trait: x1 and effect: "
          "x2"),
        E,
        O("OPTION snp_p_value"),
        D("Computes p-values for GWAS from elements of the inverse of the Mixed Model Equations previously "
          "obtained from tallix"),
        E,

        L("Misc options"), E,
        O("OPTION num_threads_ondrisk n"),
        D("Specify number of threads to be used with MKL-OpenMP for creation and inversion of matrices"), E,
        O("OPTION num_threads_iod n"),
        D("Specify number of threads to be used with MKL-OpenMP in TALXIOD program for the PCG algorithm"), E,
        O("OPTION graphics s"),
        D("Allows to generate plots with GNUPLOT program. If present optional parameter s, set the time in seconds "
          "to show the plot."),
        E,
        O("OPTION msg x"), D("x set level of verbose; 0 minimal; 1 gives more diagnostic information"), E,

        L("Save and Read options"), E,
        O("OPTION saveAscii"),
        D("Save files intermediate matrices (GimA22i,G,Gi,etc) files as ASCII (default=binary)"), E,
        O("OPTION saveHinv"), D("Save H inverse matrix in Hinv.txt"), D("Format: i,j,val"),
        D("with i,j, the index level for the additive genetic effect"), E,
        O("OPTION saveAinv"), D("Save A inverse matrix in Ainv.txt"), D("Format: i,j,val"),
        D("with i,j, the index level for the additive genetic effect"), E,
        O("OPTION saveHinvOrig"), D("Save the H inverse matrix with original IDs"), E,
        O("OPTION saveAinvOrig"), D("Save the A inverse matrix with original IDs"), E,
        O("OPTION saveDiagGOrig"), D("Save diagonal of G matrix in DiagGOrig.txt with original IDs"),
        D("Format: id, val"), E,
        O("OPTION saveGOrig"), D("Save G matrix in G_Orig.txt with original IDs"), D("Format: id_i, id_j, val"), E,
        O("OPTION saveA22Orig"), D("Save A22 matrix in A22_Orig.txt with original IDs"), D("Format: id_i, id_j, val"),
        E,
        O("OPTION saveGimA22iOrig "), D("Save GimA22i matrix in GimA22i_Orig.txt with original IDs"),
        D("Format: id_i, id_j, val"), E,
        O("OPTION readOrigId"),
        D("Read information from kestraddxx.ped file, Original ID and possibly year of birth for its use in "
          "parent-progeny conflict output."),
        D("Only need if not of the previous save*Orig are present."), E,
        O("OPTION saveGimA22iRen"), D("Save GimA22i matrix in GimA22i_Ren.txt with renumbered IDs"),
        D("Format: id_i, id_j, val"), E,
        O("OPTION savePLINK"), D("Save Genotype in PLINK format to toPLINK.ped and toPLINK.map"), E,
        O("OPTION no_full_binary"), D("Save the elements of half-matrix instead of the full matrix."), E,
    });
    // Every help text ends with this same entry, written after the list so that none of the three
    // texts repeats its lines.
    write_addresses();
}

// The mixed-model solver's own text. It tells the user to ask with "--help-genomic" for the
// genomic options, which print_program_help sends to print_genomic_help instead of this text.
void write_mixed_model_text() {
    write_help({
        E, L("****************"), L("*   TALLIX+   *"), L("****************"), E,
        L("Computation of variance components, solutions, and s.e."),
        L("Default behavior avoids variance components estimation"),
        L("For help about genomics, use tallix+ --help-genomic"), E,
        O("OPTION SNP_file snp"), D("Specify the SNP file name to use genotype data."), E,
        O("OPTION method VCE (default BLUP with tallix options)"),
        D("Run vexmaro for variance component estimation (default running tallix)"), E,
        O("OPTION conv_crit 1d-12"), D("Convergence criterion (default 1d-10)"), E,
        O("OPTION maxrounds 1000"), D("Maximum rounds (default 5000)."),
        D("When maxrounds=0, calculates BLUP without iterating REML and some statistics"), E,
        O("OPTION EM-REML 10"), D("Run EM-REML (TRESKO) for first 10 rounds (default 0)."), E,
        O("OPTION use_kivra"),
        D("Run the program with KIVRA (modified MORVEL). The computing time can be dramatically improved."), E,
        O("OPTION tol 1d-12"),
        D("Tolerance (or precision) (default 1d-14) for positive definite matrix and g-inverse subroutines."),
        D("The convergence may be much faster with another value."), E,
        O("OPTION sol se"), D("Store solutions and those standard errors."), E,
        O("OPTION origID"), D("Store solutions with original IDs."), E,
        O("OPTION store_pev_pec 6"),
        D("Store triangular matrices of standard errors and their covariances for correlated random effects,"),
        D("such as direct-maternal and random-regression effects, in “pev_pec_tlx”."), E,
        O("OPTION residual"), D("Store y-hat and residuals in “yhat_residual”."), E,
        O("OPTION missing -999"), D("Specify the missing value (default 0) in integer."), E,
        O("OPTION constant_var 5 1 2 ..."), D("5: effect number"), D("1: first trait number"),
        D("2: second trait number"), D("implying the covariance between traits 1 and 2 for effect 5."), E,
    });
    // Ends with the shared closing entry, as the genomic text does.
    write_addresses();
}

// The Gibbs sampler's text. Some sentences recur in several entries, so they are held once in the
// two views below and passed to D wherever they are needed.
void write_gibbs_sampler_text() {
    // The last description line of each of the four fixed_var entries, which store solutions with
    // the (co)variances held fixed.
    constexpr std::string_view known_variances = "This assumes that (co)variances in the parameter file are known.";
    // The warning shown after the two "solution all" entries, which store every sample of the
    // solutions; the two "solution mean" entries do not get it.
    constexpr std::string_view huge_output =
        "Caution: this option will create a huge output solution file when you run many rounds and/or use a large "
        "model.";
    // Some entries appear twice with different descriptions, such as save_halfway_samples; each is
    // written as listed, without any check for duplicates.
    write_help({
        E, L("*****************"), L("*   LUMBRAT+   *"), L("*****************"), E,
        L("Gibbs sampler for mixed threshold-linear models involving multiple categorical and linear variables."),
        L("Thresholds and variances can be estimated or assumed."),
        L("For help about genomics, use lumbrat+ --help-genomic"), E,
        O("OPTION SNP_file snp"), D("Specify the SNP file name to use genotype data."), E,
        O("OPTION cat 0 0 2 5"), D("“0” marks the first and second traits as linear;"),
        D("“2” and “5” mark the third and fourth traits as categorical with 2 (binary) and 5 categories."), E,
        O("OPTION fixed_var all"),
        D("Store all samples of the solutions in all_solutions and the posterior means and SD of all effects in "
          "final_solutions."),
        D(known_variances), E,
        O("OPTION fixed_var all 1 2 3"),
        D("Store all samples of the solutions in all_solutions and the posterior means and SD of effects 1, 2 and "
          "3 in final_solutions."),
        D(known_variances), E,
        O("OPTION fixed_var mean"),
        D("Store only the posterior means and SD of the solutions of all effects in final_solutions."),
        D(known_variances), E,
        O("OPTION fixed_var mean 1 2 3"),
        D("Store only the posterior means and SD of the solutions of effects 1, 2 and 3 in final_solutions."),
        D(known_variances), E,
        O("OPTION solution all"),
        D("Store all samples of the solutions in all_solutions and the posterior means and SD of all effects."),
        D(huge_output), E,
        O("OPTION solution all 1 2 3"),
        D("Store all samples of the solutions in all_solutions and the posterior means and SD of effects 1, 2 and "
          "3."),
        D(huge_output), E,
        O("OPTION solution mean"),
        D("Store only the posterior means and SD of the solutions of all effects in final_solutions while sampling "
          "(co)variances."),
        E,
        O("OPTION solution mean 1 2 3"),
        D("Store only the posterior means and SD of the solutions of effects 1, 2 and 3 in final_solutions while "
          "sampling (co)variances."),
        E,
        O("OPTION origID"), D("Store solutions with original IDs."), E,
        O("OPTION save_halfway_samples 5000"),
        D("Save the samples every 5000 rounds to restart or recover the job."),
        D("It is useful when the program accidentally stopped."), E,
        O("OPTION cont 10000"), D("10000 samples were run before; the run restarts from the last sample."),
        D("This option requires binary_final_solutions, gibbs_samples, and fort.99 files."),
        D("All output files are replaced: back them up before the run."), E,
        O("OPTION prior 5 2 -1 5 "),
        D("Degrees of belief for all random effects, in the structure"),
        D("OPTION prior eff1 db1 eff2 db2 … effn dbn -1 dbres"),
        C("effx: effect number"), C("dbx degree of belief for this random effect"),
        C("The number after -1 corresponds to the degree of belief of the residual variance."), E,
        O("OPTION seed 123 -432"), D("Two seeds for a random number generator can be specified."), E,
        O("OPTION thresholds 0.0 1.0 2.0"), D("Set the fixed thresholds. No need to set 0 for binary traits."), E,
        O("OPTION residual 1"), D("Set the residual variance = 1 for categorical traits."),
        D("Binary traits get the residual variance 1 automatically."), E,
        O("OPTION pos_def x.x"),
        D("Specify checking pos-def for fixed effects where x.x is a tolerance (default=1d-08)."), E,
        O("OPTION censored 1 0"), D("Negative values of a categorical trait mark censored records;"),
        D("“1 0” makes the first categorical trait censored and the second uncensored."), E,
        O("OPTION external_halfway_script name n"),
        D("Every n iterations write the samples of variances, unknowns and thresholds, wait for the external"),
        D("process name to run, then go on; useful for diagnostics without storing the samples."), E,
        O("OPTION save_halfway_samples n"),
        D("Save intermediate samples every n rounds; the sampling can restart from the last saved round."),
        D("To restart, add OPTION cont 1 to your parameter file and run lumbrat+ again."),
        D("Input 3 numbers (samples, burn-in, and interval) according to save_halfway_samples.txt."), E,
    });
    // Ends with the shared closing entry, as the other two texts do.
    write_addresses();
}

// The first help argument of the command line, or nothing.
std::string first_help_argument() {
    // Scans arguments from index 1 through command_argument_count() inclusive. When the count is
    // zero the loop does not run and the result is empty.
    for (int i = 1; i <= command_argument_count(); ++i) {
        // Each argument is first cut to its first 128 characters and stripped of trailing blanks,
        // so "--help" followed by blanks matches, but " --help" with a leading blank does not.
        std::string argument = help_argument(i);
        // Only exact matches count, and the first match in command-line order wins: for the
        // arguments "x --help-genomic --help" the result is "--help-genomic".
        if (argument == "--help" || argument == "--help-genomic") return argument;
    }
    // An empty result means no help argument was given, and print_program_help tests for it with
    // empty().
    return {};
}

// Shared by the mixed-model and Gibbs sampler printers, which pass in their own text writer.
// Without a help argument nothing is printed and control returns to the caller, so the program
// runs on.
void print_program_help(void (*write_text)()) {
    const std::string argument = first_help_argument();
    if (argument.empty()) return;
    // print_genomic_help never returns, so a "--help-genomic" request writes only the genomic text
    // and never reaches the program's own text below.
    if (argument == "--help-genomic") print_genomic_help();
    // This point is reached only for "--help": the program's own text is written, ending with the
    // shared closing entry.
    write_text();
    // Ends the process once the text is written, so asking for help never lets the program go on
    // to a run.
    stop_on_request();
}

}  // namespace

// Writes the full genomic options text, shared closing entry included, and then ends the process.
// It is declared noreturn, and print_help_if_asked and print_program_help rely on it never coming
// back.
void print_genomic_help() {
    write_genomic_options_text();
    stop_on_request();
}

// Only "--help" is acted on here; "--help-genomic" and any other argument are passed over and the
// function returns. The first match ends the process, because print_genomic_help does not return.
void print_help_if_asked() {
    // Each argument is compared after help_argument trims it, so the matching rule is the same as
    // in first_help_argument.
    for (int i = 1; i <= command_argument_count(); ++i) {
        if (help_argument(i) == "--help") print_genomic_help();
    }
}

// Joins the mixed-model text to the shared printer, so "--help" shows this text and
// "--help-genomic" shows the genomic one.
void print_mixed_model_help() { print_program_help(write_mixed_model_text); }

// Joins the Gibbs sampler text to the shared printer; its handling of the two help arguments is
// the same as the mixed-model solver's.
void print_gibbs_sampler_help() { print_program_help(write_gibbs_sampler_text); }

}  // namespace tallix::genomic
