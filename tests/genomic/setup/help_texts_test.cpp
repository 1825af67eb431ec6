// The help texts: which command lines print which text, the end with
// status 0, and the texts' frame (box, headings, the first line of every
// entry in order, the kinds of lines, the UTF-8 bytes) against the lists
// the programs document.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "genomic/setup/help.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/stop.h"

namespace tallix::genomic {
namespace {

// The outcome of one help printer call: everything it wrote to the console, and whether it ended
// through a stop_error and with which exit status; status keeps -1 when the printer returned
// normally.
struct help_run {
    std::string out;
    bool ended = false;  // the printer ended the process ...
    int status = -1;     // ... with this status
};

// Runs one printer with the given user arguments as the process command line, capturing console
// output. A stop_error ends the printer's run but is caught here, so the test goes on and can
// check the status.
help_run run_help(void (*printer)(), std::vector<std::string> args) {
    // The printers see argument zero as the program name, so {"--help"} becomes {"program",
    // "--help"} and the cases list only what a user would type.
    args.insert(args.begin(), "program");
    set_command_line(args);
    help_run r;
    // The capture is made after the command line is set and read only after the try block, so text
    // printed before a stop is kept in r.out as well.
    console_capture capture;
    try {
        printer();
    } catch (const stop_error& e) {
        r.ended = true;
        r.status = e.exit_status();
    }
    r.out = capture.text();
    // Clears the global command line so the arguments of one case never reach the next case or
    // another test.
    set_command_line({});
    return r;
}

// Splits on newlines with getline: a final newline adds no empty element, while an empty line
// inside the text gives an empty string, so "a\n\nb\n" yields {"a", "", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that begin with the given prefix, without it.
std::vector<std::string> lines_after(const std::string& text, const std::string& prefix) {
    // Order is kept and the prefix is cut off, so with prefix "  * " the line "  * OPTION msg x"
    // gives "OPTION msg x"; lines indented differently are skipped.
    std::vector<std::string> picked;
    for (const std::string& line : lines_of(text))
        if (line.starts_with(prefix)) picked.push_back(line.substr(prefix.size()));
    return picked;
}

// The exact opening of the genomic options text: an empty line, the three box lines each indented
// by one space, then an empty line.
constexpr const char* genomic_box = "\n ***********************\n *   Genomic options   *\n ***********************\n\n";

// Each case names a printer, the user arguments and the box its text must start with. Together
// they fix the matching rules: the help argument may sit anywhere, trailing spaces are ignored,
// but "-help", "--HELP" and "--helpx" do not count. print_help_if_asked reacts only to "--help".
// The mixed model printer obeys whichever help argument comes first.
TEST(HelpTexts, CommandLinesThatAskForHelp) {
    struct arg_case {
        void (*printer)();
        std::vector<std::string> args;
        const char* text;  // the box the text begins with; empty: nothing printed
    };
    // Only the first two box lines of each program text; the full frame is checked in
    // ProgramTextsFrame.
    const char* solver = "\n ****************\n *   TALLIX+   *\n";
    const char* sampler = "\n *****************\n *   LUMBRAT+   *\n";
    const arg_case cases[] = {
        {print_help_if_asked, {}, ""},
        {print_help_if_asked, {"x", "--help"}, genomic_box},
        {print_help_if_asked, {"--help   "}, genomic_box},
        {print_help_if_asked, {"-help"}, ""},
        {print_help_if_asked, {"--HELP"}, ""},
        {print_help_if_asked, {"--help-genomic"}, ""},
        {print_mixed_model_help, {}, ""},
        {print_mixed_model_help, {"--helpx", "-help"}, ""},
        {print_mixed_model_help, {"par.txt", "--help"}, solver},
        {print_mixed_model_help, {"--help-genomic", "--help"}, genomic_box},
        {print_mixed_model_help, {"--help", "--help-genomic"}, solver},
        {print_gibbs_sampler_help, {"--help"}, sampler},
        {print_gibbs_sampler_help, {"--help-genomic  "}, genomic_box},
    };
    for (const arg_case& c : cases) {
        std::string trace;
        // Each argument is shown in brackets, so a failure shows trailing spaces and an empty
        // argument list, for example "[--help   ]".
        for (const std::string& a : c.args) trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        const help_run r = run_help(c.printer, c.args);
        // An empty expected text means the printer must return without stopping and without
        // printing; otherwise it must stop with status 0 and its text must begin with the given
        // box.
        if (*c.text == '\0') {
            EXPECT_FALSE(r.ended);
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.status, 0);
            // On failure only the first 200 characters are shown, enough to see which box was
            // printed.
            EXPECT_TRUE(r.out.starts_with(c.text)) << r.out.substr(0, 200);
        }
    }
}

TEST(HelpTexts, GenomicOptionsFrame) {
    const std::string out = run_help(print_help_if_asked, {"--help"}).out;
    // The box is followed directly by the first heading and one empty line, with no other text in
    // between.
    EXPECT_TRUE(out.starts_with(std::string(genomic_box) + " Options for the genomic library, ondrisk, and pelvaro\n\n"));
    const std::vector<std::string> headings = {
        "***********************",
        "*   Genomic options   *",
        "***********************",
        "Options for the genomic library, ondrisk, and pelvaro",
        "Options for input file",
        "Options for creation of genomic relationship Matrix (G)",
        "Quality Control (QC) for G",
        "Quality Control for Off-diagonal of A22 and G",
        "Options for H",
        "Options include different weights to create GimA22i as:",
        "GWAS options (Pelvaro)",
        "Misc options",
        "Save and Read options",
    };
    std::vector<std::string> listed;
    // A heading is any line with exactly one leading space; option lines start with two spaces and
    // their bodies with more, so they drop out. The box lines also start with one space, which is
    // why they open the expected list.
    for (const std::string& line : lines_of(out))
        if (line.size() > 1 && line[0] == ' ' && line[1] != ' ') listed.push_back(line.substr(1));
    // Comparing whole vectors checks both which headings appear and their order, so a moved or
    // renamed section fails here.
    EXPECT_EQ(listed, headings);

    // The first line of every entry, in the order printed. Trailing spaces and double spaces, as
    // in "OPTION FreqFile  file" and "OPTION solutions_pelvaro x ", are part of the expected text.
    // "More information:" is the closing entry.
    const std::vector<std::string> options = {
        "OPTION SNP_file snp", "OPTION map_file file",
        "OPTION whichG x", "OPTION whichfreq x", "OPTION whichfreqScale x", "OPTION FreqFile  file",
        "OPTION whichScale x", "OPTION weightedG file", "OPTION maxsnp x",
        "OPTION minfreq x", "OPTION callrate x", "OPTION callrateAnim x", "OPTION monomorphic x", "OPTION hwe x",
        "OPTION high_correlation x y", "OPTION verify_parentage x", "OPTION exclusion_threshold x",
        "OPTION exclusion_threshold_snp x", "OPTION number_parent_progeny_evaluations x", "OPTION outparent_progeny",
        "OPTION excludeCHR n1 n2 n3 ...", "OPTION includeCHR n1 n2 n3 ...", "OPTION excludeSample n1 n2 n3 ...",
        "OPTION sex_chr n", "OPTION threshold_duplicate_samples x", "OPTION high_threshold_diagonal_g x",
        "OPTION low_threshold_diagonal_g x", "OPTION plotpca", "OPTION extra_info_pca file col",
        "OPTION calculate_LD", "OPTION LD_by_chr", "OPTION LD_by_pos x", "OPTION filter_by_LD x",
        "OPTION thr_output_LD x", "OPTION saveCleanSNPs", "OPTION no_quality_control", "OPTION outcallrate",
        "OPTION h2_gene_content",
        "OPTION thrWarnCorAG x", "OPTION thrStopCorAG x", "OPTION thrCorAG x",
        "OPTION TauOmega tau omega", "OPTION AlphaBeta alpha beta", "OPTION GammaDelta gamma delta",
        "OPTION tunedG x",
        "OPTION Manhattan_plot", "OPTION Manhattan_plot_R", "OPTION Manhattan_plot_R_format <format>",
        "OPTION plotsnp <n>", "OPTION SNP_moving_average n", "OPTION windows_variance n",
        "OPTION windows_variance_mbp n", "OPTION which_weight x", "OPTION solutions_pelvaro x ",
        "OPTION pelvaro_trt_eff x1 x2", "OPTION snp_p_value",
        "OPTION num_threads_ondrisk n", "OPTION num_threads_iod n", "OPTION graphics s", "OPTION msg x",
        "OPTION saveAscii", "OPTION saveHinv", "OPTION saveAinv", "OPTION saveHinvOrig", "OPTION saveAinvOrig",
        "OPTION saveDiagGOrig", "OPTION saveGOrig", "OPTION saveA22Orig", "OPTION saveGimA22iOrig ",
        "OPTION readOrigId", "OPTION saveGimA22iRen", "OPTION savePLINK", "OPTION no_full_binary",
        "More information:",
    };
    EXPECT_EQ(lines_after(out, "  * "), options);

    // Lines of the kinds the text uses, with their UTF-8 bytes as they stand.
    for (const char* line : {"          . 1: 2\xCE\xA3(p(1-p)) - VanRaden 2008 (default)\n",
                             "        Weighting Z*= Z sqrt(D) \xE2\x87\x92 G = Z*Z*' = ZDZ'.\n",
                             "        Exclude all SNP from chromosomes n1 n2 n3\xE2\x80\xA6 Map file need to be provided.\n",
                             "        Results are stored in \xE2\x80\x9Cld_results\xE2\x80\x9D, columns: snp_i, chr_i, "
                             "pos_i, freq_i, snp_j, chr_j, pos_j,freq_j, dist_ij, Rsq_ij\n",
                             "        The file should contain at least one variable with different classes for each "
                             "genotyped individual, \n",
                             " Options for H\n Options include different weights to create GimA22i as:\n"
                             "        tau inv(alpha G + beta A22 + gamma I + delta) - omega inv(A22)\n\n",
                             "          . 9: arbitrary parameters: specify two additional numbers a and b in a+bG as "
                             "OPTION tunedG 9 a b\n\n"}) {
        // Each fragment must occur verbatim, with its indentation and multibyte characters as
        // written. Fragments spanning several lines also fix adjacency, such as the two H headings
        // followed directly by the formula line and an empty line.
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    // The text ends with the two documentation lines.
    const std::vector<std::string> lines = lines_of(out);
    // Stops the test here so the indexing below cannot go below zero on a text with fewer than
    // three lines.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[lines.size() - 3], "  * More information:");
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("        Application program details: "));
    EXPECT_TRUE(lines[lines.size() - 1].starts_with("        TALLIX family manual: "));
    // Exactly one final newline: a blank line after the manual line fails.
    EXPECT_TRUE(out.ends_with("\n") && !out.ends_with("\n\n"));
}

TEST(HelpTexts, ProgramTextsFrame) {
    struct program_case {
        void (*printer)();
        const char* head;
        std::vector<std::string> entries;
    };
    // For the solver the head reaches into its first entry, so the SNP_file entry and its body
    // must follow the introduction directly. The sampler head ends at the empty line after the
    // introduction.
    const program_case cases[] = {
        {print_mixed_model_help,
         "\n ****************\n *   TALLIX+   *\n ****************\n\n"
         " Computation of variance components, solutions, and s.e.\n"
         " Default behavior avoids variance components estimation\n"
         " For help about genomics, use tallix+ --help-genomic\n\n"
         "  * OPTION SNP_file snp\n        Specify the SNP file name to use genotype data.\n\n",
         {"OPTION SNP_file snp", "OPTION method VCE (default BLUP with tallix options)", "OPTION conv_crit 1d-12",
          "OPTION maxrounds 1000", "OPTION EM-REML 10", "OPTION use_kivra", "OPTION tol 1d-12", "OPTION sol se",
          "OPTION origID", "OPTION store_pev_pec 6", "OPTION residual", "OPTION missing -999",
          "OPTION constant_var 5 1 2 ...", "More information:"}},
        {print_gibbs_sampler_help,
         "\n *****************\n *   LUMBRAT+   *\n *****************\n\n"
         " Gibbs sampler for mixed threshold-linear models involving multiple categorical and linear variables.\n"
         " Thresholds and variances can be estimated or assumed.\n"
         " For help about genomics, use lumbrat+ --help-genomic\n\n",
         {"OPTION SNP_file snp", "OPTION cat 0 0 2 5", "OPTION fixed_var all", "OPTION fixed_var all 1 2 3",
          "OPTION fixed_var mean", "OPTION fixed_var mean 1 2 3", "OPTION solution all",
          "OPTION solution all 1 2 3", "OPTION solution mean", "OPTION solution mean 1 2 3", "OPTION origID",
          "OPTION save_halfway_samples 5000", "OPTION cont 10000", "OPTION prior 5 2 -1 5 ", "OPTION seed 123 -432",
          "OPTION thresholds 0.0 1.0 2.0", "OPTION residual 1", "OPTION pos_def x.x", "OPTION censored 1 0",
          "OPTION external_halfway_script name n", "OPTION save_halfway_samples n", "More information:"}},
    };
    for (const program_case& c : cases) {
        // The entry count, 14 for the solver and 22 for the sampler, tells the two cases apart in
        // failure messages.
        SCOPED_TRACE(c.entries.size());
        const std::string out = run_help(c.printer, {"--help"}).out;
        EXPECT_TRUE(out.starts_with(c.head)) << out.substr(0, 400);
        // The sampler list contains "OPTION save_halfway_samples" twice, with different arguments,
        // and both must appear in that order.
        EXPECT_EQ(lines_after(out, "  * "), c.entries);
        // Every entry but the last is followed by an empty line.
        const std::vector<std::string> lines = lines_of(out);
        // Starting at 1 keeps lines[k - 1] valid. The line before every "  * " line must be empty,
        // including before the first entry and before "More information:".
        for (std::size_t k = 1; k < lines.size(); ++k) {
            if (lines[k].starts_with("  * ")) {
                EXPECT_TRUE(lines[k - 1].empty()) << lines[k];
            }
        }
        EXPECT_TRUE(lines.back().starts_with("        TALLIX family manual: "));
    }
    const std::string sampler = run_help(print_gibbs_sampler_help, {"--help"}).out;
    // The prior entry is checked whole, with its body lines and sub-items, because its trailing
    // space and multibyte character sit in the middle of the text.
    EXPECT_NE(sampler.find("  * OPTION prior 5 2 -1 5 \n"
                           "        Degrees of belief for all random effects, in the structure\n"
                           "        OPTION prior eff1 db1 eff2 db2 \xE2\x80\xA6 effn dbn -1 dbres\n"
                           "          . effx: effect number\n"
                           "          . dbx degree of belief for this random effect\n"
                           "          . The number after -1 corresponds to the degree of belief of the residual "
                           "variance.\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tallix::genomic
