// The genomic option reader: parameter files to fields and echo lines,
// keyword pairs, the Create/Read interplay over two calls, lists, the
// seeds and the A22-inverse diagonal method. Free-format echo lines are
// checked character for character in the list-directed layout of their
// items.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/options.h"
#include "model/options.h"
#include "platform/text.h"
#include "platform/units.h"
#include "reader_fixture.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic {
namespace {

// ---- Whole parameter files: fields and echo lines -------------------------

TEST_F(GenomicOptionsReader, ParameterFilesToFieldsAndEcho) {
    // Each case holds the parameter-file lines, the echo expected from the reader and a check run
    // on the resulting options; name only labels failures through SCOPED_TRACE.
    struct reader_case {
        const char* name;
        std::vector<std::string> lines;
        std::string out;
        void (*check)(const genomic_options&);
    };
    const std::vector<reader_case> cases = {
        {"genotype file alone: defaults (registered keywords that nothing reads change nothing)",
         {"OPTION SNP_file g.txt", "OPTION gammafile gamma.txt", "OPTION sigmafile sigma.txt",
          "OPTION solutions_pelvaro 1"},
         options_snp_header,
         [](const genomic_options& o) {
             EXPECT_TRUE(o.genotypes_given);
             // With a genotype file, H_method defaults to 3. Compare 0 in the next case, which has
             // no genotype file.
             EXPECT_EQ(o.H_method, 3);
             // When SNP_file has a single word, the Xref name is that word followed by _XrefID.
             EXPECT_EQ(o.xref_file, "g.txt_XrefID");
             for (const matrix_spec* m : {&o.G, &o.Gi, &o.A22, &o.A22i, &o.GimA22i}) EXPECT_TRUE(m->make);
             // These three records stay unmade by default, unlike the five checked above.
             for (const matrix_spec* m : {&o.GmA22, &o.M_mat, &o.ApyGi}) EXPECT_FALSE(m->make);
             EXPECT_TRUE(o.read_snp);
             EXPECT_EQ(o.whichfreq, 2);
             EXPECT_EQ(o.callrate, 0.9);
             EXPECT_EQ(o.alpha, 0.95);
             // With no seedA22iDiag line the seeds keep these four defaults, and no seed line is
             // echoed.
             EXPECT_EQ(o.seedA22iDiag, (std::array<std::int32_t, 4>{123456789, 362436069, 521288629, 88675123}));
         }},
        {"no genotype file: tol_ginv only",
         {"OPTION tol_ginv 1d-12", "OPTION whichG 2", "OPTION callrate 0.5", "OPTION wld 0.1"},
         "\n * tolerance (default=1d-10):   9.9999999600419720E-013\n",
         [](const genomic_options& o) {
             // The tolerance is read in single precision and then widened. That is why the echo
             // shows 9.9999999600419720E-013 rather than 1E-12, and why the check compares against
             // a float literal.
             EXPECT_EQ(o.tol_ginv, static_cast<double>(1e-12F));
             EXPECT_EQ(o.G.which, 1);
             // Without a genotype file only tol_ginv is taken, so whichG, callrate and wld keep
             // their defaults 1, 0.9 and 0.6.
             EXPECT_EQ(o.callrate, 0.9);
             EXPECT_EQ(o.wld, 0.6);
             EXPECT_FALSE(o.genotypes_given);
             EXPECT_EQ(o.H_method, 0);
         }},
        {"a value read from the whole word",
         {"OPTION tol_ginv 0.00000000001", "OPTION SNP_file g.txt"},
         "\n * tolerance (default=1d-10):   9.9999999600419720E-012\n" + options_snp_header.substr(1),
         [](const genomic_options& o) { EXPECT_EQ(o.tol_ginv, static_cast<double>(1e-11F)); }},
        {"single-precision readings widened",
         {"OPTION SNP_file g.txt", "OPTION callrate 0.9", "OPTION maxsnp 1.5e6", "OPTION wld 0.5",
          "OPTION H_method 2"},
         options_snp_header +
             " * H Genomic Relationship method (WhichH=3):            2\n"
             " * wld:   0.50000000000000000     \n"
             " * Maximun number of SNP (default=400000): 1500000\n"
             " * Use only SNP with call rate > callrate (default call rate = 0.9):   0.90\n",
         [](const genomic_options& o) {
             // 0.9 read as a float and widened gives 0.8999999761581421, yet the echo still prints
             // 0.90. The default 0.9 in the first case is an exact double, which is why it
             // compares equal there.
             EXPECT_EQ(o.callrate, 0.8999999761581421);
             EXPECT_TRUE(o.check_callrate);
             // 1.5e6 is accepted for an integer field and stored as 1500000.
             EXPECT_EQ(o.maxsnp, 1500000);
             EXPECT_EQ(o.H_method, 2);
         }},
        {"PLINK binary stem",
         {"OPTION PLINK_bfile data/chip"},
         "\n\n Options read from parameter file for genomic\n * SNP format: PLINK bed (binary)\n"
         " * SNP file: data/chip.bed\n * SNP Xref file: data/chip.bed_XrefID\n",
         [](const genomic_options& o) {
             EXPECT_TRUE(o.plink_bed);
             EXPECT_FALSE(o.plink_ped);
             EXPECT_EQ(o.PLINK_bfile, "data/chip");
             // A PLINK binary stem gives the SNP file stem.bed, and the Xref name is built from
             // that file name.
             EXPECT_EQ(o.SNP_file, "data/chip.bed");
         }},
        {"an XrefID name only with exactly two words",
         {"OPTION SNP_file g.txt ids.txt", "OPTION PLINK_file", "OPTION PLINK_bfile"},
         "\n\n Options read from parameter file for genomic\n * SNP format: TALLIX standard (text)\n"
         " * SNP file: g.txt\n * SNP Xref file: ids.txt\n",
         [](const genomic_options& o) { EXPECT_EQ(o.xref_file, "ids.txt"); }},
        {"map_file looked up after map_info wins; chrinfo with a second word",
         {"OPTION SNP_file g.txt", "OPTION map_file second.map", "OPTION map_info first.map",
          "OPTION chrinfo c.map names", "OPTION sort_chrinfo"},
         options_snp_header +
             " * Map file: c.map - Read SNP names in the 4th column\n"
             " * Map file: first.map\n"
             " * Map file: second.map\n"
             " * Sort Map file: second.map by CHR, POS [and Name]\n",
         [](const genomic_options& o) {
             // The echo shows chrinfo, then map_info, then map_file, which is the reader's order
             // of lookup, so map_file's value is the one kept, and sort_chrinfo names it.
             EXPECT_EQ(o.map_file, "second.map");
             // Any one of these lines alone would not show that all four flags survive together.
             EXPECT_TRUE(o.map_given && o.map_with_header && o.map_snp_names && o.sort_chrinfo);
         }},
        {"switches that act standing alone ignore a value",
         {"OPTION SNP_file g.txt", "OPTION SaveA22 1", "OPTION saveCleanSNPs yes", "OPTION RegGonA 1",
          "OPTION SaveG ALL", "OPTION saveDiagGimA22iRen Detail"},
         options_snp_header +
             " * Save G Matrix (default=.false.)\n"
             " * Save Diag GimA22i matrix with renum ID (default=.false.)\n",
         [](const genomic_options& o) {
             // SaveA22, saveCleanSNPs and RegGonA followed by a value leave their fields false and
             // echo nothing.
             EXPECT_FALSE(o.A22.save);
             EXPECT_FALSE(o.saveCleanSNPs);
             EXPECT_FALSE(o.RegGonA);
             EXPECT_TRUE(o.G.save);
             // SaveG ALL still sets G.save, but only the lower-case all (next case) sets
             // save_all_G. In the same way, Detail leaves precise_diag_output at 0 while details
             // sets 1.
             EXPECT_FALSE(o.save_all_G);
             EXPECT_EQ(o.precise_diag_output, 0);
         }},
        {"saves: SaveG all, a later skip, GmA22 made for its save, precise diagonals",
         {"OPTION SNP_file g.txt", "OPTION skipGimA22i", "OPTION saveGmA22Inverse", "OPTION SaveG all",
          "OPTION saveGmA22", "OPTION saveDiagGimA22iRen details", "OPTION methodDiagH 2.7"},
         options_snp_header +
             " * Save all G Matrices (default=.false.)\n"
             " * Save GmA22 Inverse matrix (default=.false.)\n"
             " * Skip Save GmA22 Inverse matrix (default=.true.)\n"
             " * Save GmA22 matrix (default=.false.)\n"
             " * method diag(H)  (default=1)           2\n"
             " * Save Diag GimA22i matrix with renum ID (default=.false.)\n"
             "   More precise output:            1\n",
         [](const genomic_options& o) {
             EXPECT_TRUE(o.G.save && o.save_all_G);
             // skipGimA22i comes before saveGmA22Inverse in the file, yet GimA22i.save ends false.
             EXPECT_FALSE(o.GimA22i.save);
             // saveGmA22 also marks GmA22 as made, since there is nothing to save otherwise.
             EXPECT_TRUE(o.GmA22.save && o.GmA22.make);
             EXPECT_EQ(o.precise_diag_output, 1);
             // methodDiagH 2.7 is kept as 2, while the echo prints the integer.
             EXPECT_EQ(o.methodDiagH, 2);
         }},
        {"Read after Create wins silently; reading G stops the genotype read",
         {"OPTION SNP_file g.txt", "OPTION readG myG", "OPTION CreateG"},
         options_snp_header +
             " * CreateG (default=.false.)\n"
             " * ReadG (default=.false.)\n"
             " * G file (default \"G\"): myG\n",
         [](const genomic_options& o) {
             EXPECT_TRUE(o.G.read);
             EXPECT_FALSE(o.G.make);
             // readG comes first in the file and CreateG later, yet the read wins with no message,
             // and reading G stops the genotype read.
             EXPECT_FALSE(o.read_snp);
             EXPECT_EQ(o.G.name, "myG");
         }},
        {"ReadGmA22 turns off every other matrix; an Orig read changes orig_name only",
         {"OPTION SNP_file g.txt", "OPTION ReadGmA22", "OPTION ReadA22InverseOrig a22i.txt", "OPTION CreateG 2"},
         options_snp_header +
             " * Read A22 Inverse OrigID(default=.false.)\n"
             " * A22 Inverse file (default \"A22i_Orig.txt\"): a22i.txt\n"
             " * Read GmA22 (default=.false.)\n",
         [](const genomic_options& o) {
             // CreateG 2, given after ReadGmA22, does not bring back G.make.
             for (const matrix_spec* m : {&o.G, &o.Gi, &o.A22, &o.A22i, &o.GmA22, &o.GimA22i}) EXPECT_FALSE(m->make);
             EXPECT_TRUE(o.GmA22.read && o.A22i.read && o.read_A22i_orig);
             EXPECT_EQ(o.A22i.orig_name, "a22i.txt");
             // The Orig read replaces only orig_name; name keeps its default A22i, although
             // A22i.read is set.
             EXPECT_EQ(o.A22i.name, "A22i");
         }},
        {"frequencies: method 0 for both, a custom centre frequency",
         {"OPTION SNP_file g.txt", "OPTION whichfreq 4 0.3", "OPTION whichScale 3"},
         options_snp_header +
             "  * custom Frequency to Center Z=M-p to create G=ZZ'/k (default whichfreq = 2):            4"
             "  0.30000001192092896     \n"
             " * Method to scale G =ZZ'/k (default whichScale = 1): 3\n",
         [](const genomic_options& o) {
             EXPECT_EQ(o.whichfreq, 4);
             // A single whichfreq 4 line sets both the centre and the scale method to 4. The
             // second number sets only the centre value (0.3 widened from float), and the scale
             // value keeps 0.5.
             EXPECT_EQ(o.whichfreqScale, 4);
             EXPECT_EQ(o.freq_center_value, 0.30000001192092896);
             EXPECT_EQ(o.freq_scale_value, 0.5);
             EXPECT_EQ(o.whichScale, 3);
         }},
        {"quality control: a second call-rate value, printouts, flags, lists",
         {"OPTION SNP_file g.txt", "OPTION map_file m.map", "OPTION callrate 0.5 0.7", "OPTION outcallrate 0",
          "OPTION monomorphic 0", "OPTION stop_after_quality_control no", "OPTION excludeCHR 29 30",
          "OPTION high_correlation 0.05 0.99", "OPTION sex_chr 30"},
         options_snp_header +
             " * Map file: m.map\n"
             " * Use only SNP with call rate > callrate (default call rate = 0.9):   0.90\n"
             " * print call rate information for Locus and Individuals\n"
             " * Clean monomorphic SNPs (default .true.):  F\n"
             " * Stop after Quality Control !!!!! (default .false.):  T\n"
             " * Exclude Chromosomes (default .false.): 29 30 \n"
             " * Sex Chromosome(s) (default 0) >= 30\n"
             "  * Verify high correlated SNPs (default .false.). \n"
             "   Allele freq range, % animals with other genotypes combinations: 0.050 0.990\n",
         [](const genomic_options& o) {
             EXPECT_TRUE(o.check_callrate);
             // A second call-rate value leaves callrate at its default 0.9, while check_callrate
             // is still set.
             EXPECT_EQ(o.callrate, 0.9);
             // outcallrate 0 clears the flag even though its echo line is printed.
             EXPECT_FALSE(o.outcallrate);
             EXPECT_FALSE(o.monomorphic);
             // The word no does not clear this switch: the keyword alone sets it to true.
             EXPECT_TRUE(o.stop_after_quality_control);
             EXPECT_EQ(o.excludeCHR_list, (std::vector<std::int32_t>{29, 30}));
             // Both high_correlation values are read as floats and then widened.
             EXPECT_EQ(o.high_correlation_freq_diff, static_cast<double>(0.05F));
             EXPECT_EQ(o.high_correlation_identical, static_cast<double>(0.99F));
         }},
        {"SNP weights, windows, the last diagonal threshold",
         {"OPTION SNP_file g.txt", "OPTION which_weight 3 1.5", "OPTION windows_variance_mbp 0.5",
          "OPTION pelvaro_trt_eff 2", "OPTION high_threshold_diagonal_g 1.5", "OPTION threshold_diagonal_g 1.8",
          "OPTION testvarqtl 0"},
         options_snp_header +
             " * SNP weight that is generated by pelvaro: 3\n"
             " * degree of belief for prior of van(SNP): 1.5\n"
             " * Calculate variance of adjacents SNP effects, in Mb: .5\n"
             "  * Set Zu to get var(Zu) instead of ZDu:  F\n"
             " * Set the exclusion threshold for diagonal of G (default .false.):  1.80\n"
             " * Set the exclusion threshold for diagonal of G (default .false.):  1.50\n",
         [](const genomic_options& o) {
             EXPECT_EQ(o.which_weight, 3);
             EXPECT_EQ(o.belief_prior, 1.5);
             // windows_variance_mbp 0.5 is stored in base pairs, 0.5 × 1e6 = 500000, and echoed as
             // .5.
             EXPECT_EQ(o.windows_bp, 500000);
             EXPECT_FALSE(o.pelvaro_trt_eff);
             // The echo prints threshold_diagonal_g (1.80) before high_threshold_diagonal_g
             // (1.50), against their order in the file. This field ends at 1.5.
             EXPECT_EQ(o.high_threshold_diagonal_g, 1.5);
             // testvarqtl 0 clears the flag and prints nothing.
             EXPECT_FALSE(o.testvarqtl);
         }},
        {"which_weight 4 and nonlinearA are one setting",
         {"OPTION SNP_file g.txt", "OPTION which_weight nonlinearA"},
         options_snp_header + " * SNP weight that is generated by pelvaro: 4: Nonlinear A\n",
         [](const genomic_options& o) { EXPECT_EQ(o.which_weight, 4); }},
        {"end with values: one pass",
         {"OPTION SNP_file g.txt", "OPTION end 1 2", "OPTION minfreq 0.1"},
         options_snp_header + " * Use only SNP with allele freq > minfreq (default minfreq = 0.05):   0.10\n",
         [](const genomic_options& o) { EXPECT_EQ(o.minfreq, static_cast<double>(0.1F)); }},
    };
    // Every case resets the module state and closes the parameter-file unit afterwards, so each
    // read opens a fresh file and no case sees another's options.
    for (const reader_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_genomic_module_state();
        // read returns the whole echo written by the reader, which is compared whole, blank lines
        // included.
        EXPECT_EQ(read(c.lines), c.out);
        c.check(genomic_opts());
        close_unit(model::parameter_file_unit);
    }
}

// read_stopping returns only the last line written before the reader stops.
TEST_F(GenomicOptionsReader, WrongValuesAndConflictsStop) {
    struct stop_case {
        std::vector<std::string> lines;
        const char* last_line;
    };
    // The first five cases reject words that are not whole numbers of the field's kind: a decimal
    // for an integer, a comma decimal, and trailing text, which stops even without a genotype
    // file. Then come both spellings of one switch (saveDiagH in between does not count), two
    // genotype sources, a create that needs a matrix switched off, a missing second frequency
    // value, a zero second value, and switches given without their one required parameter.
    const stop_case cases[] = {
        {{"OPTION SNP_file g.txt", "OPTION whichG 2.0"}, "ERROR: OPTION whichG: \"2.0\" is not a valid number"},
        {{"OPTION SNP_file g.txt", "OPTION H_method three"}, "ERROR: OPTION H_method: \"three\" is not a valid number"},
        {{"OPTION SNP_file g.txt", "OPTION minfreq 0,05"}, "ERROR: OPTION minfreq: \"0,05\" is not a valid number"},
        {{"OPTION SNP_file g.txt", "OPTION excludeSample 3 x"}, "ERROR: OPTION excludeSample: \"x\" is not a valid number"},
        {{"OPTION tol_ginv 1e-9x"}, "ERROR: OPTION tol_ginv: \"1e-9x\" is not a valid number"},
        {{"OPTION SNP_file g.txt", "OPTION CreateG", "OPTION createG"}, " Both options were set CreateG and createG"},
        {{"OPTION SNP_file g.txt", "OPTION saveDiagH", "OPTION SaveM_mat", "OPTION saveM_mat"},
         " Both options were set SaveM_mat and saveM_mat"},
        {{"OPTION SNP_file g.txt", "OPTION PLINK_bfile b"},
         " Exclusively specify either SNP_file, PLINK_file, or PLINK_bfile."},
        {{"OPTION SNP_file g.txt", "OPTION CreateG 0", "OPTION CreateGmA22"},
         " Wrong option Create GmA22 either createG or readG"},
        {{"OPTION SNP_file g.txt", "OPTION CreateA22Inverse 0", "OPTION CreateGimA22i 1"},
         " Wrong option Create GimA22i either createA22i or readA22i"},
        {{"OPTION SNP_file g.txt", "OPTION whichfreq 4"}, "wrong input, two parameter are needed"},
        {{"OPTION SNP_file g.txt", "OPTION whichfreqScale 4 0"}, "wrong input, two parameter are needed"},
        {{"OPTION SNP_file g.txt", "OPTION SNP_moving_average"}, " Error SNP_moving_average needs 1 parameter!!"},
        {{"OPTION SNP_file g.txt", "OPTION windows_variance"}, " Error windows_variance needs 1 parameter!!"},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.last_line);
        reset_genomic_module_state();
        EXPECT_EQ(read_stopping(c.lines), c.last_line);
        close_unit(model::parameter_file_unit);
    }
}

// ---- Two calls of the reader -----------------------------------------------

TEST_F(GenomicOptionsReader, SecondCallRestoresDefaultsAndKeepsTheRest) {
    // The first call sets options of several kinds; the second call gives only SNP_file, so each
    // check below shows which kind returns to its default and which persists.
    read({"OPTION SNP_file g.txt", "OPTION CreateGInverse 0", "OPTION whichfreq 1", "OPTION maxsnp 500",
          "OPTION FreqFile f.txt", "OPTION excludeSample 4 9", "OPTION ReadA22"});
    close_unit(model::parameter_file_unit);
    const std::string out = read({"OPTION SNP_file h.txt"});
    const genomic_options& o = genomic_opts();
    // Gi.make and whichfreq return to their defaults, while maxsnp, FreqFile, the sample list and
    // the A22 read persist from the first call.
    EXPECT_TRUE(o.Gi.make);
    EXPECT_EQ(o.whichfreq, 2);
    EXPECT_EQ(o.maxsnp, 500);
    EXPECT_EQ(o.FreqFile, "f.txt");
    EXPECT_EQ(o.excludeSample_list, (std::vector<std::int32_t>{4, 9}));
    EXPECT_TRUE(o.A22.read);  // a read persists
    EXPECT_EQ(o.SNP_file, "h.txt");
    close_unit(model::parameter_file_unit);

    // A new excludeSample line replaces the stored list rather than extending it.
    read({"OPTION SNP_file h.txt", "OPTION excludeSample 7"});
    EXPECT_EQ(genomic_opts().excludeSample_list, (std::vector<std::int32_t>{7}));
}

TEST_F(GenomicOptionsReader, ReadOnFirstCallThenCreateOnSecondStops) {
    // Within one call, Read after Create wins silently.
    read({"OPTION SNP_file g.txt", "OPTION CreateGInverse", "OPTION ReadGInverse"});
    EXPECT_TRUE(genomic_opts().Gi.read);
    EXPECT_FALSE(genomic_opts().Gi.make);
    close_unit(model::parameter_file_unit);
    // On the next call the persisting Gi.read turns a bare CreateGInverse into a stop.
    EXPECT_EQ(read_stopping({"OPTION SNP_file g.txt", "OPTION CreateGInverse"}),
              " Wrong option CreateGInverse ReadGInverse was also selected");
    close_unit(model::parameter_file_unit);
    // The lower-case spelling with a value stops with a different message, which contains a dash.
    EXPECT_EQ(read_stopping({"OPTION SNP_file g.txt", "OPTION createGInverse 1"}),
              " Wrong option CreateGInverse - ReadGInverse was also selected");
}

TEST_F(GenomicOptionsReader, PlinkFlagsDescribeEachCall) {
    read({"OPTION PLINK_file chip"});
    EXPECT_TRUE(genomic_opts().plink_ped);
    EXPECT_EQ(genomic_opts().SNP_file, "chip.ped");
    close_unit(model::parameter_file_unit);
    read({"OPTION SNP_file g.txt"});
    // plink_ped is worked out again on each call, so a later text SNP_file clears it and replaces
    // SNP_file.
    EXPECT_FALSE(genomic_opts().plink_ped);
    EXPECT_EQ(genomic_opts().SNP_file, "g.txt");
    close_unit(model::parameter_file_unit);
    read({"OPTION tol_ginv 1e-8"});
    // A call with no genotype line at all leaves genotypes_given false.
    EXPECT_FALSE(genomic_opts().genotypes_given);
}

// ---- Lists, names and program names ------------------------------------------

TEST_F(GenomicOptionsReader, ListsHaveTheLengthOfTheLine) {
    // Each of the 151 items is a single digit k % 10 followed by a space. The line grows by 2 ×
    // 151 = 302 characters to 322, and the assertion checks that this still fits an option line.
    std::string line = "OPTION excludeSample";
    std::string echo = " * Exclude Samples (default .false.): ";
    std::vector<std::int32_t> expected;
    for (int k = 1; k <= 151; ++k) {
        const char digit = static_cast<char>('0' + k % 10);
        (line += ' ') += digit;
        (echo += digit) += ' ';
        expected.push_back(k % 10);
    }
    ASSERT_LE(line.size(), model::option_line_length);
    // The echo writes each item followed by a space, so it ends with a space before the newline.
    EXPECT_EQ(read({"OPTION SNP_file g.txt", line}), options_snp_header + echo + "\n");
    EXPECT_EQ(genomic_opts().excludeSample_list, expected);
}

TEST_F(GenomicOptionsReader, FileNamesAreHeldWhole) {
    // A stem of 120 characters tests that derived names keep the whole stem plus their suffix.
    const std::string stem(120, 'p');
    read({"OPTION PLINK_bfile " + stem});
    EXPECT_EQ(genomic_opts().SNP_file, stem + ".bed");
    EXPECT_EQ(genomic_opts().xref_file, stem + ".bed_XrefID");
}

TEST_F(GenomicOptionsReader, SnpEffectStatisticsByProgram) {
    struct program_case {
        std::optional<std::string_view> program;
        bool refused;
    };
    const program_case cases[] = {
        {std::nullopt, false}, {"talxiod2", true}, {"   tresko", true}, {"TALXIOD2", false}, {"vexmaro2", false}};
    for (const program_case& c : cases) {
        SCOPED_TRACE(std::string(c.program.value_or("(none)")));
        reset_genomic_module_state();
        // use_kivra is cleared first, so the later check shows that snp_pev switches it on.
        sparseop::set_use_kivra(false);
        const std::vector<std::string> lines = {"OPTION SNP_file g.txt", "OPTION snp_pev"};
        if (c.refused) {
            EXPECT_EQ(read_stopping(lines, c.program), "       OPTION not available in this program");
        } else {
            EXPECT_EQ(read(lines, c.program), options_snp_header +
                                                  " * Get PEV and p-values for SNP effects \n"
                                                  "     solv_method set to MORVEL\n"
                                                  "     use_kivra set to .true.\n");
            // snp_pev also sets snp_var and snp_p_value, and it changes solv_method, as the echo
            // reports.
            EXPECT_TRUE(genomic_opts().snp_pev && genomic_opts().snp_var && genomic_opts().snp_p_value);
            EXPECT_EQ(genomic_opts().solv_method, "MORVEL");
            EXPECT_TRUE(sparseop::use_kivra());
        }
        close_unit(model::parameter_file_unit);
    }
}

// ---- Seeds and the A22-inverse diagonal method -------------------------------

TEST_F(GenomicOptionsReader, SeedsFromWordsOrClock) {
    // 13:45:30.250 on 15 July: minute, second, millisecond and
    // 7e8 + 15e6 + 13e4 + 45e2 + 30.
    set_genomic_options_clock([] { return date_time{2024, 7, 15, 13, 45, 30, 250}; });
    // The bare keyword and the word clock both take these four values from the fixed clock above.
    const std::array<std::int32_t, 4> clock = {45, 30, 250, 715134530};
    const std::array<std::int32_t, 4> published = {123456789, 362436069, 521288629, 88675123};
    struct seed_case {
        const char* line;
        std::array<std::int32_t, 4> seeds;
        const char* note;  // a line before the seeds, or empty
    };
    // In the 7 0 3 case, a zero keeps the default seed at its position and a missing fourth value
    // keeps its default. Five values use the first four. The 21-value line is rejected with a
    // note, and the defaults stay.
    const seed_case cases[] = {
        {"", published, ""},
        {"OPTION seedA22iDiag", clock, ""},
        {"OPTION seedA22iDiag clock", clock, ""},
        {"OPTION seedA22iDiag 7 0 3", {7, 362436069, 3, 88675123}, ""},
        {"OPTION seedA22iDiag 1 2 3 4 5", {1, 2, 3, 4}, ""},
        {"OPTION seedA22iDiag 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21", published,
         " too many seeds: default values will be used.\n"},
    };
    for (const seed_case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_genomic_module_state();
        const std::string out = read({"OPTION SNP_file g.txt", c.line});
        EXPECT_EQ(genomic_opts().seedA22iDiag, c.seeds);
        // The empty line reads only the genotype file, so there is no seed echo to check.
        if (*c.line != '\0') {
            const std::array<std::int32_t, 4>& s = c.seeds;
            EXPECT_EQ(out, options_snp_header + c.note + " * Seeds for Monte Carlo simulation in noA22directinv: " +
                               std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]) +
                               " " + std::to_string(s[3]) + "\n");
        }
        close_unit(model::parameter_file_unit);
    }
    EXPECT_EQ(read_stopping({"OPTION SNP_file g.txt", "OPTION seedA22iDiag 5 x"}),
              "ERROR: OPTION seedA22iDiag: \"x\" is not a valid number");
}

TEST_F(GenomicOptionsReader, A22InverseDiagonalMethodForms) {
    // The OpenMP maximum is set to 4 and restored at the end, so the expected thread counts are
    // fixed and later tests see the original setting.
    const int saved_threads = omp_get_max_threads();
    omp_set_num_threads(4);
    struct diag_case {
        const char* words;
        std::int32_t method, rounds, rhs, threads;
        const char* out;  // after the method line
    };
    const char* method_line = " * Method to calculate diagonals of A22i (default whichA22iDiag = 1): ";
    const char* threads_line = "   The number of threads to be used for this purpose: ";
    // all keeps the preset 3. 4 5000 8 ends with 4 threads, equal to the OpenMP maximum set above,
    // and its RHS stays 16. For method 5 the words are rounds, RHS and threads. A bare 1 0.5 or a
    // trailing n gives a single thread.
    const diag_case cases[] = {
        {"serial", 1, 1000, 16, 1, "   Serial mode - no OpenMP-parallelization\n"},
        {"1 0.5", 1, 1000, 16, 1, ""},
        {"1 all", 1, 1000, 16, 3, ""},
        {"2 8 n", 2, 1000, 8, 1, "    Multiple RHS (default nmRHS = 16):            8\n"
                                 "   Serial mode - no OpenMP-parallelization\n"},
        {"4 5000 8", 4, 5000, 16, 4, "    Monte Carlo approximation (default nMCrounds = 2500):         5000\n"},
        {"4 5000 all", 4, 5000, 16, 3, "    Monte Carlo approximation (default nMCrounds = 2500):         5000\n"},
        {"5 100 4 2", 5, 100, 4, 2, "    Monte Carlo approximation (default nMCrounds = 2500):          100\n"
                                    "    Multiple RHS (default nmRHS = 16):            4\n"},
    };
    for (const diag_case& c : cases) {
        SCOPED_TRACE(c.words);
        reset_genomic_module_state();
        // The preset of 3 is what the all forms keep, which is why it is set before each read.
        genomic_opts().threads_A22iDiag = 3;
        const std::string out = read({"OPTION SNP_file g.txt", std::string("OPTION whichA22iDiag ") + c.words});
        const genomic_options& o = genomic_opts();
        EXPECT_EQ(o.whichA22iDiag, c.method);
        EXPECT_EQ(o.nMCrounds, c.rounds);
        EXPECT_EQ(o.nmRHS, c.rhs);
        EXPECT_EQ(o.threads_A22iDiag, c.threads);
        // serial prints no method line, so its expected echo begins with the serial note.
        const std::string head = c.words[0] == 's' ? "" : method_line + std::to_string(c.method) + "\n";
        EXPECT_EQ(out, options_snp_header + head + c.out + threads_line + std::to_string(c.threads) + "\n");
        close_unit(model::parameter_file_unit);
    }
    struct diag_stop {
        const char* words;
        const char* last_line;
    };
    // Non-integer arguments stop with a message naming their position. 3 names its replacement, 6
    // is out of range, and 1.5 fails as a number.
    const diag_stop stops[] = {
        {"2 abc", "ERROR: The 2nd argument must be an integer (the number of RHS)."},
        {"4 1e3", "ERROR: The 2nd argument must be an integer (the number of iteration)."},
        {"5 100 x", "ERROR: The 3rd argument must be an integer (the number of RHS)."},
        {"3", "ERROR: This option \"whichA22iDiag 3\" is removed. Please use 4 instead of 3."},
        {"6", " ERROR: illegal number for whichA22iDiag"},
        {"1.5", "ERROR: OPTION whichA22iDiag: \"1.5\" is not a valid number"},
    };
    for (const diag_stop& c : stops) {
        SCOPED_TRACE(c.words);
        reset_genomic_module_state();
        EXPECT_EQ(read_stopping({"OPTION SNP_file g.txt", std::string("OPTION whichA22iDiag ") + c.words}),
                  c.last_line);
        close_unit(model::parameter_file_unit);
    }
    omp_set_num_threads(saved_threads);
}

}  // namespace
}  // namespace tallix::genomic
