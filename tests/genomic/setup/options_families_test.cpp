// The genomic option reader's later keyword families: parent-progeny
// exclusion, G-A22 diagnostics, PCA and exports; tuning, eigen analyses,
// weights and blending; the sparse engine, the A22-inverse without direct
// inversion and the APY settings; matrix methods, plots, threads and file
// formats. Free-format echo lines are checked character for character in
// the list-directed layout of their items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_fixture.h"

namespace tallix::genomic {
namespace {

// The APY record as the APY keyword and apy_diag_Gpp leave it.
void expect_apy_keyword_fields(std::int32_t type, std::int32_t pos, const char* subject, const char* op,
                               std::int32_t value) {
    // The APY settings are read from the module-level record returned by genomic_apy(), not from
    // genomic_options, so a case has to check both places to see everything the APY keywords set.
    const apysub::apy& apy = genomic_apy();
    EXPECT_EQ(apy.type, type);
    EXPECT_EQ(apy.pos, pos);
    // The condition subject is held as a two-character field padded with a blank. For example,
    // proven.ge.2010 checks as "p " and noncore.lt.2 as "y ", and the operator keeps only the
    // letters between the dots.
    EXPECT_EQ(apy.cond_subject, subject);
    EXPECT_EQ(apy.cond_op, op);
    EXPECT_EQ(apy.cond_value, value);
    EXPECT_TRUE(apy.diag_Gpp);
}

// Each case feeds option lines to the reader and compares the whole echo character for character.
// It then runs its own check on the stored options. The first line of every case names the SNP
// file, so the echo always starts with the SNP header.
TEST_F(GenomicOptionsReader, LaterFamiliesToFieldsAndEcho) {
    struct family_case {
        const char* name;
        std::vector<std::string> lines;
        // A non-null program name is passed to read() as the calling program. The noA22directinv
        // and APY cases set it because their summaries depend on which program is reading.
        const char* program;  // the calling program, or nullptr
        // Only the text printed after the SNP header, which is itself compared as
        // options_snp_header.
        std::string echo;     // after the genotype-file lines
        void (*check)(const genomic_options&);
    };
    const std::vector<family_case> cases = {
        {"percent thresholds held as single-precision fractions; PCA and exports",
         {"OPTION SNP_file g.txt", "OPTION exclusion_threshold 1", "OPTION exclusion_threshold_nb 2.9",
          "OPTION threshold_duplicate_samples 0.95", "OPTION plotpca_all", "OPTION extra_info_pca " +
          std::string(60, 'e'), "OPTION savePLINK No-Clean", "OPTION saveCERVUS 3"},
         nullptr,
         " * Set the exclusion threshold (nb conflicts) to determine parent-progeny conflict (default 1): 2\n"
         " * Set the exclusion threshold (% conflicts) to determine parent-progeny conflict (default 1 %):  1.0\n"
         " * Set the threshold to check duplicate samples (default 0.9):   0.950\n"
         " * Plot principal components G for all individuals (included removed) (default .false): \n"
         " * Extra Information to Plot principal components\n"
         " * Save clean data in PLINK format (default=.false.)\n"
         " * Save no-clean (raw) data in PLINK format (default=.false.)\n"
         " * Save data in Cervus format (default=.false.)\n",
         [](const genomic_options& o) {
             // A percentage is stored as a fraction in single precision and then widened. So 1
             // becomes 0.01F, which as a double is exactly 0.009999999776482582.
             EXPECT_EQ(o.exclusion_threshold, 0.009999999776482582);
             // The count 2.9 is truncated to 2, the same value the echo prints. Giving the count
             // keyword makes the count rule the one used for exclusion.
             EXPECT_EQ(o.exclusion_threshold_nb, 2);
             EXPECT_TRUE(o.exclusion_by_count);
             // The 0.95 is compared through a float cast because it is stored as single precision
             // and echoed as 0.950.
             EXPECT_EQ(o.threshold_duplicate_samples, static_cast<double>(0.95F));
             // plotpca_all also switches plain plotpca on. The opposite does not happen, as the
             // next case shows.
             EXPECT_TRUE(o.plotpca && o.plotpca_all);
             // A 60-character file name is kept whole. With no second word, the column stays 0.
             EXPECT_EQ(o.extra_info_pca_file, std::string(60, 'e'));
             EXPECT_EQ(o.extra_info_pca_column, 0);
             EXPECT_TRUE(o.savePLINK);
             // The word No-Clean chooses raw data: plink_clean ends false, and the echo adds the
             // no-clean line after the clean one.
             EXPECT_FALSE(o.plink_clean);
             EXPECT_TRUE(o.saveCERVUS);
         }},
        {"savePLINK: a word that is no number; two words only switch it on",
         {"OPTION SNP_file g.txt", "OPTION savePLINK x", "OPTION plotpca"},
         nullptr,
         " * Plot principal components G (default .false):  T\n"
         " * Save clean data in PLINK format (default=.false.)\n"
         " * Save data in PLINK format (default=.false.)           0\n",
         [](const genomic_options& o) {
             // The word x does not parse as a number, so the value stays 0 and is echoed at the
             // end of the line. The keyword still switches PLINK saving on.
             EXPECT_EQ(o.savePLINK_value, 0);
             // With no No-Clean word, clean data stays selected.
             EXPECT_TRUE(o.plink_clean);
             EXPECT_FALSE(o.plotpca_all);
         }},
        {"tuning 9 with a and b; the later of tunedG_first and no_tunedG_first; weights and blending",
         {"OPTION SNP_file g.txt", "OPTION TauOmega 1.2 0.8", "OPTION AlphaBeta 0.9 0.1", "OPTION sameWeights 0",
          "OPTION wA22i -1.5", "OPTION lambda 3", "OPTION snp_svd memorize", "OPTION no_tunedG_snp_effects",
          "OPTION no_tunedG_first", "OPTION tunedG_first", "OPTION tunedG 9 2.5 0.8"},
         nullptr,
         " * Create a tuned G (default = 2): 9\n"
         " * Scale G and then blend with A22\n"
         " * Blend with A22 and ScaleG\n"
         " * No tunedG_snp_effects\n"
         " * Calculate squared singular values for the matrix Z (default .false):  T\n"
         "   Option=\"memory\"; the program will save Z in temporary memory because it will be destroyed.\n"
         " * weight lambda (default lambda=1):   3.0000000000000000     \n"
         " * weight A22i (default wA22i=1):  -1.5000000000000000     \n"
         " * Old option !! USE CAREFULLY ONLY IN APPLICATIONS PROGRAMS !!!\n"
         " * Weights to GimA22i equal or different (default=.true.) : F\n"
         " * Old option !! USE CAREFULLY ONLY IN APPLICATIONS PROGRAMS !!!\n"
         " Weights are wGi*Gi + (wA22i)*A22i\n"
         "     - wGi*Gi:   1.0000000000000000     \n"
         "     - wA22i*A22i:  -1.5000000000000000     \n"
         " * AlphaBeta defaults alpha=0.95, beta=0.05) :  0.90  0.10\n"
         " * TauOmega (defaults tau=1.0, omega=1.0) :  1.20  0.80\n",
         [](const genomic_options& o) {
             // tunedG 9 is the only tuning shown here that takes two extra numbers. The echo
             // prints just the 9.
             EXPECT_EQ(o.tunedG, 9);
             EXPECT_TRUE(o.tuning_on);
             EXPECT_EQ(o.tunedG_a, 2.5);
             // b is kept in single precision: 0.8F widened to double is 0.800000011920929. a = 2.5
             // is exact in both precisions, which is why it compares directly.
             EXPECT_EQ(o.tunedG_b, 0.800000011920929);
             // The echo prints the tunedG_first line before the no_tunedG_first line. The reader
             // therefore handles keywords in its own order, not the order of the file, and the
             // false left by the one handled later stands.
             EXPECT_FALSE(o.tunedG_first);
             EXPECT_FALSE(o.tunedG_snp_effects);
             // The word memorize selects mode 1, which the echo reports as keeping Z in memory.
             EXPECT_EQ(o.snp_svd_mode, 1);
             // The GimA22i weight comes from the lambda keyword: lambda 3 gives 3.0, echoed as
             // weight lambda.
             EXPECT_EQ(o.wGimA22i, 3.0);
             // sameWeights 0 gives false, echoed as F.
             EXPECT_FALSE(o.sameWeights);
             EXPECT_EQ(o.alpha, static_cast<double>(0.9F));
             EXPECT_EQ(o.beta, static_cast<double>(0.1F));
             // Blending stays on because AlphaBeta is not 1 and 0. Compare the next case.
             EXPECT_TRUE(o.blend_g);
             // omega is the second TauOmega value, held as 0.8F.
             EXPECT_EQ(o.omega, static_cast<double>(0.8F));
         }},
        {"tuning off; AlphaBeta 1 0 leaves G unblended; eigenvalues of GmA22 make it",
         {"OPTION SNP_file g.txt", "OPTION tunedG 0", "OPTION AlphaBeta 1.0 0.0", "OPTION GmA22_eigen",
          "OPTION snp_svd Stop"},
         nullptr,
         " * Create a tuned G (default = 2): 0\n"
         " * Calculate squared singular values for the matrix Z (default .false):  T\n"
         "   By default; the program will stop just after the svd computation.\n"
         " * Calculate eigenvalues for the GmA22 matrix (default .false):  T\n"
         " * AlphaBeta defaults alpha=0.95, beta=0.05) :  1.00  0.00\n"
         " The program stops just after SVD of Z is calculated.\n"
         " Any relationship matrix will NOT be computed.\n",
         [](const genomic_options& o) {
             // tunedG 0 turns tuning off, even though the echo still prints the value.
             EXPECT_FALSE(o.tuning_on);
             EXPECT_FALSE(o.blend_g);
             // Asking for GmA22 eigenvalues turns on making GmA22, while G and A22 remain off.
             EXPECT_TRUE(o.GmA22.make);
             // Stop selects mode 0. This makes the reader announce that no relationship matrix
             // will be computed, so neither G nor A22 is made.
             EXPECT_EQ(o.snp_svd_mode, 0);
             EXPECT_FALSE(o.G.make || o.A22.make);
         }},
        {"without direct inversion of A22: benchmark mode, components, negative diagonals, APY weights",
         {"OPTION SNP_file g.txt", "OPTION noA22directinv Bench", "OPTION a22star", "OPTION num_threads_kivra 0",
          "OPTION saveA22InverseComponents comps", "OPTION apy_negative_diag 1 2.5", "OPTION SaveApyGInverse 1",
          "OPTION apy_microTau 0.5 0.6 0.7", "OPTION new_blending", "OPTION Apy_blksize 512"},
         "ondrisk",
         " * number of threads for KIVRA:    0\n"
         " * Which method to avoid direct inversion of A22 (noA22directinv=0):           1\n"
         "   NOTE: coupled with this option, whichH=7 will be set implicitly.\n"
         "   NOTE: benchmark mode - skip G-matrix stuff.\n"
         " * Create A22star\n"
         " * Save components of A22-inverse (default=.false.)\n"
         " * A22-Inverse components file (default \"A22icomponents\"): comps\n"
         " * apy block size (default=4096):         512\n"
         "* Method of negative diagonals in APY (default=0)   1\n"
         "  Will replace negative diagonals in Gyy with    2.500    \n"
         " * TauGpp,TauGpy,TauGyy defaults all 1.0) :  0.50  0.60  0.70\n"
         " * Block-blending for APY (sub:createA22Colleau2_block_APY)\n"
         "\n"
         " *** Summary for the noA22directinv option:\n"
         "   -- benchmark ON: no SNP, G, Gi\n"
         "   -- no A22 & A22i\n"
         "   -- no A22 & A22i\n"
         "   -- no GimA22i\n",
         [](const genomic_options& o) {
             // The word Bench gives method 1 plus benchmark mode. The echo notes the implied
             // whichH=7 and skips all G-matrix work.
             EXPECT_EQ(o.noA22directinv, 1);
             EXPECT_TRUE(o.benchmark && o.A22star && o.SaveA22InverseComponents);
             EXPECT_EQ(o.a22i_components_file, "comps");
             EXPECT_EQ(o.apy_negative_diag, 1);
             // The second word of apy_negative_diag is the replacement value for negative Gyy
             // diagonals, echoed as 2.500.
             EXPECT_EQ(o.negative_diag_value, 2.5);
             EXPECT_FALSE(o.ApyGi.save);
             // The block size and the micro-tau weights go to the APY record; wtau_Gyy is the
             // third microTau value, 0.7F.
             EXPECT_EQ(genomic_apy().blksize, 512);
             EXPECT_EQ(genomic_apy().wtau_Gyy, static_cast<double>(0.7F));
             EXPECT_EQ(o.H_method, 7);
             // In benchmark mode no SNP file is read, and none of the five matrices is either made
             // or read, matching the summary.
             EXPECT_FALSE(o.read_snp);
             for (const matrix_spec* m : {&o.G, &o.Gi, &o.A22, &o.A22i, &o.GimA22i}) EXPECT_FALSE(m->make || m->read);
         }},
        {"the A22-inverse method from its word; external inbreeding; the engine",
         {"OPTION SNP_file g.txt", "OPTION NoA22directinv 2", "OPTION readExternalInbreeding f.txt",
          "OPTION ReadA22InverseComponents", "OPTION use_kivra", "OPTION apy_negative_diag"},
         "talxiod2",
         " * use KIVRA package for sparse computation (default=.false.)\n"
         " * Which method to avoid direct inversion of A22 (noA22directinv=0):           1\n"
         "   NOTE: coupled with this option, whichH=7 will be set implicitly.\n"
         " * Read components of A22-inverse (default=.false.)\n"
         " * Read external ibreeding file (default=.false.)\n"
         " * Inbreeding coefficients file: f.txt\n"
         "* Method of negative diagonals in APY (default=0)   0\n"
         "  Will stop if there is a negative diagonal in Gyy.\n"
         "\n"
         " *** Summary for the noA22directinv option:\n"
         "   -- create/read G & Gi\n"
         "   -- no A22 & A22i\n"
         "   -- create A22 (for G), no A22i\n"
         "   -- no GimA22i\n",
         [](const genomic_options& o) {
             // The method is stored as the number 2 given after the NoA22directinv spelling.
             EXPECT_EQ(o.noA22directinv, 2);
             // KIVRA use is a switch of the sparse engine, outside genomic_options. The loop
             // clears it before each case so this value cannot reach later cases.
             EXPECT_TRUE(sparseop::use_kivra());
             EXPECT_TRUE(o.ReadA22InverseComponents);
             // Reading components with no file word keeps the default name "A22icomponents".
             EXPECT_EQ(o.a22i_components_file, "A22icomponents");
             EXPECT_EQ(o.external_inbreeding_file, "f.txt");
             // Under method 2, A22 is still made for G but its inverse is not, as the summary
             // says.
             EXPECT_TRUE(o.A22.make);
         }},
        {"block APY from its keyword: the condition parsed, its blocks read, Gpp diagonal only",
         {"OPTION SNP_file g.txt", "OPTION no_quality_control", "OPTION noA22directinv",
          "OPTION apy 2 1 proven.ge.2010", "OPTION readApyGInverse blocks.bin", "OPTION apy_diag_Gpp"},
         "talxiod2",
         " * No Quality Control Checks !!!!! (default .false.):  T\n"
         " * Which method to avoid direct inversion of A22 (noA22directinv=0):           1\n"
         "   NOTE: coupled with this option, whichH=7 will be set implicitly.\n"
         " * apy method (default=0):           2\n"
         " * Read Apy G-inverse blocks (default=.false.)\n"
         " * Apy G-inverse file (default \"ApyGi\"): blocks.bin\n"
         " * Apy Gpp to be diagonalized (default=.false.)\n"
         "\n"
         " *** Summary for the Apy option:\n"
         "   -- read block Apy-Gi (skip reading a SNP file)\n"
         "   -- no quality control for SNP genotypes\n"
         "\n"
         " *** Summary for the noA22directinv option:\n"
         "   -- create/read G & Gi\n"
         "   -- no A22 & A22i\n"
         "   -- no A22 & A22i\n"
         "   -- no GimA22i\n",
         [](const genomic_options& o) {
             // In apy 2 1 proven.ge.2010, the words give the type 2, the position 1 and the parsed
             // condition.
             expect_apy_keyword_fields(2, 1, "p ", "ge", 2010);
             // Type 2 selects block APY. Reading the block inverse replaces making it and also
             // skips reading the SNP file, as the summary notes.
             EXPECT_TRUE(o.apy_on && o.apy_block && o.ApyGi.read);
             EXPECT_FALSE(o.ApyGi.make || o.read_snp || o.apy_full);
             EXPECT_EQ(o.ApyGi.name, "blocks.bin");
             // The bare noA22directinv keyword implies H method 7, here as in the benchmark case.
             EXPECT_EQ(o.H_method, 7);
         }},
        {"full APY from the other spelling; Gpp diagonal from the lower-case spelling",
         {"OPTION SNP_file g.txt", "OPTION Apy 1 3 noncore.lt.2", "OPTION apy_diag_gpp"},
         nullptr,
         " * apy method (default=0):           1\n"
         " * Apy Gpp to be diagonalized (default=.false.)\n"
         "\n"
         " *** Summary for the Apy option:\n"
         "   -- create/read full Apy-Gi\n",
         [](const genomic_options& o) {
             // Type 1 selects full APY, which makes ApyGi together with G and Gi. The capitalised
             // Apy spelling and the lower-case apy_diag_gpp act like their other spellings.
             expect_apy_keyword_fields(1, 3, "y ", "lt", 2);
             EXPECT_TRUE(o.apy_full && o.ApyGi.make && o.G.make && o.Gi.make);
             EXPECT_FALSE(o.apy_block);
         }},
        {"methods, plots, threads, message level",
         {"OPTION SNP_file g.txt", "OPTION whichA22", "OPTION whichGi 4", "OPTION graphics 30",
          "OPTION Manhattan_plot x", "OPTION Manhattan_plot_R_format jpeg", "OPTION nthreads 0",
          "OPTION num_threads_iod 3", "OPTION msg 2", "OPTION fastread 1", "OPTION transpose_markers"},
         nullptr,
         " * Which method to get G Inverse (whichGi=3):           4\n"
         " * Create graphs with GNUPLOT (default=.false.)\n"
         " * Time for graphics: 30\n"
         " * Create Manhattan plot with GNUPLOT (default=.false.)\n"
         " * Set file format for plots (default=\"pdf\")jpe\n"
         " * Set number of threads for ondrisk calculations: 0\n"
         " * Set number of threads for MatVec operations in IOD programs: 3\n"
         " * Storage Marker in transpose format  (default=.false.)\n"
         " * Message log output (default=0): 2\n",
         [](const genomic_options& o) {
             // whichA22 with no number is stored as 3.
             EXPECT_EQ(o.A22.which, 3);
             EXPECT_EQ(o.Gi.which, 4);
             EXPECT_EQ(o.graphics_time, 30);
             // The single word x is enough to switch the Manhattan plot and its GNUPLOT output on.
             EXPECT_TRUE(o.Manhattan_plot && o.manhattan_plot_gnuplot && o.manhattan_plot_set);
             // The format word is cut to three characters, so jpeg becomes "jpe", also in the
             // echo.
             EXPECT_EQ(o.Manhattan_plot_R_format, "jpe");
             // A thread count of 0 is echoed as given but stored as 1.
             EXPECT_EQ(o.num_threads_ondrisk, 1);
             EXPECT_EQ(o.num_threads_iod, 3);
             EXPECT_EQ(o.msg, 2);
         }},
        {"file formats: the later switch in lookup order wins; checks of an inverse only alone",
         {"OPTION SNP_file g.txt", "OPTION no_save_stream", "OPTION save_stream", "OPTION new_format",
          "OPTION old_format", "OPTION no_full_binary", "OPTION saveAscii", "OPTION binaries_files 2",
          "OPTION checkGInverse 1", "OPTION CheckA22Inverse"},
         nullptr,
         " * Matrix in binary format(default=.true.) : T\n"
         " * Matrix in Ascii format(default=binary)\n"
         " * New format (default=.false.)\n"
         " * Set OLD format to read and save matrices\n"
         " * Full binary format (default=.false.)\n"
         " * Full binary format stream\n"
         " * Full binary format sequential \n"
         " * CheckA22Inverse (default=.false.)\n",
         [](const genomic_options& o) {
             // The format switches are taken in the reader's lookup order, as the echo shows.
             // After the later switches win, every binary, stream and new-format flag ends false
             // and the format name is "internal".
             EXPECT_FALSE(o.binaries_files || o.full_binary || o.new_format || o.save_stream);
             EXPECT_EQ(o.matrix_format, "internal");
             EXPECT_TRUE(o.A22i.test);
             // checkGInverse given with a number leaves Gi.test off and prints no line, while bare
             // CheckA22Inverse sets A22i.test.
             EXPECT_FALSE(o.Gi.test);
         }},
    };
    for (const family_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Module state is cleared so that flags from one case cannot satisfy or contradict the
        // next one.
        reset_genomic_module_state();
        sparseop::set_use_kivra(false);
        // A null program becomes nullopt, meaning no calling program is named.
        const std::optional<std::string_view> program =
            c.program ? std::optional<std::string_view>(c.program) : std::nullopt;
        // The echo is compared in full, not as a substring, so an added, missing or reordered line
        // fails the case.
        EXPECT_EQ(read(c.lines, program), options_snp_header + c.echo);
        c.check(genomic_opts());
        // The parameter file unit is closed so that the next case's read can open it again.
        close_unit(model::parameter_file_unit);
    }
}

// Each case must stop the reader. Only the end of the printed text is compared, because everything
// before the error is the echo shown in the other tests.
TEST_F(GenomicOptionsReader, LaterFamiliesStop) {
    struct stop_case {
        std::vector<std::string> lines;
        const char* tail;  // the last lines printed
    };
    // The stops cover missing or extra words, decimals where an integer is needed, out-of-range
    // values and bad conditions. They also cover a keyword that needs another one first, and one
    // keyword given under two spellings.
    const stop_case cases[] = {
        {{"OPTION snp_svd"},
         " OPTION snp_svd needs one more argument: stop, file, or memory\n"
         " stop = stop after the svd computation; file or memory = use temporary file or memory\n"},
        {{"OPTION AlphaBeta 0.9"}, " OPTION AlphaBeta: Two paremeters are need\n"},
        {{"OPTION GammaDelta 1 2 3"}, " OPTION GammaDelta: Two paremeters are need\n"},
        {{"OPTION tunedG 2.5"}, "ERROR: OPTION tunedG: \"2.5\" is not a valid number\n"},
        {{"OPTION wGi one"}, "ERROR: OPTION wGi: \"one\" is not a valid number\n"},
        {{"OPTION a22star"}, " * Create A22star\n This option should be combined with \"OPTION noA22directinv\".\n"},
        {{"OPTION apy_microtau 1 2"}, " OPTION apy_microTau: Three paremeters are need (Tau for Gpp,Gpy,Gyy)\n"},
        {{"OPTION Apy_negative_diag 2"},
         "* Method of negative diagonals in APY (default=0)   2\n unknown apy_negative_diag method\n"},
        {{"OPTION readApyGInverse blocks"},
         " * Read Apy G-inverse blocks (default=.false.)\n"
         " ERROR: Trying to read Apy G-inverse blocks from a file blocks\n"
         "        but the fundamental option \"OPTION apy 2 ...\" is missing.\n"
         "        It is still needed to read the block ApyGInverse.\n"},
        {{"OPTION apy 2 3"}, " ERROR: OPTION Apy has 3 arguments: type, pos, and \"condition\".\n"},
        {{"OPTION Apy 2 0 young.eq.0"}, " ERROR: Invalid apy position           0\n"},
        {{"OPTION apy 2.0 3 young.eq.0"}, "ERROR: OPTION apy: \"2.0\" is not a valid number\n"},
        {{"OPTION apy 2 3 old.eq.1"},
         "ERROR: invalid condition specified\n"
         " condition: (core|noncore|proven|young)(.ge.|.gt.|.eq.|.ne.|.lt.|.le.)number\n"
         " example 1: core.eq.1   = core animal has the number equals to 1.\n"
         " example 2: young.ge.20 = noncore animal has the number greater than or equal to 20.\n"
         " example 3: proven.ne.0 = core animal has the any number except 0.\n"},
        {{"OPTION Apy 2 3 young.eq.0", "OPTION apy 1 3 young.eq.0"}, " Both options were set Apy and apy\n"},
        {{"OPTION snpapy"},
         " * Calculate SNP effects and IP based on snp-apy\n"
         " ERROR: OPTION snpapy requires the fundamental option \"OPTION apy 2 ...\"\n"},
        {{"OPTION noA22directinv", "OPTION NoA22directinv 2"}, " Both options were set NoA22directinv and noA22directinv\n"},
        {{"OPTION noA22directinv two"}, "ERROR: OPTION noA22directinv: \"two\" is not a valid number\n"},
        {{"OPTION fastread"}, "  This system does not support \"fastread\".\n"},
        {{"OPTION nthreads 4.0"}, "ERROR: OPTION nthreads: \"4.0\" is not a valid number\n"},
        {{"OPTION binaries_files yes"}, "ERROR: OPTION binaries_files: \"yes\" is not a valid number\n"},
        {{"OPTION CheckGInverse", "OPTION checkGInverse"}, " Both options were set CheckGInverse and checkGInverse\n"},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.tail);
        reset_genomic_module_state();
        // Every case follows a SNP_file line, so a failure comes from the case's own lines rather
        // than from a missing genotype file.
        std::vector<std::string> lines = {"OPTION SNP_file g.txt"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const std::string out = read_until_stop(lines);
        // On failure the whole output is printed, which shows where the reader actually stopped.
        EXPECT_TRUE(out.ends_with(c.tail)) << out;
        close_unit(model::parameter_file_unit);
    }
}

// SNP effects from APY: saved or read blocks; a mistyped word stops rather
// than rebuild what was to be read.
TEST_F(GenomicOptionsReader, SnpApyWords) {
    // Every snpapy form prints this line before its own tail. The stop cases end with it followed
    // by the error.
    const char* echo = " * Calculate SNP effects and IP based on snp-apy\n";
    struct snpapy_case {
        const char* line;
        bool stops, save, read;
        const char* tail;
    };
    // Save and read are accepted but READ is not, so word matching is not a plain case-insensitive
    // compare. A third word stops the reader.
    const snpapy_case cases[] = {
        {"OPTION snpapy", false, false, false, ""},
        {"OPTION snpapy Save", false, true, false, " * Save Gpp and Gppi for snp-apy\n"},
        {"OPTION snpapy read", false, false, true, " * Read Gpp and Gppi for snp-apy\n"},
        {"OPTION snpapy READ", true, false, false, "ERROR: invalid argument for OPTION snpapy\n"},
        {"OPTION snpapy save now", true, false, false, " ERROR: too many arguments for OPTION snpapy\n"},
    };
    for (const snpapy_case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_genomic_module_state();
        // snpapy needs block APY (apy 2) to be set first. The other two lines satisfy what block
        // APY itself requires of the reader.
        const std::vector<std::string> lines = {"OPTION SNP_file g.txt", "OPTION no_quality_control",
                                                "OPTION noA22directinv", "OPTION apy 2 3 young.eq.0", c.line};
        if (c.stops) {
            // The stop tail includes the echo line, so the error has to come after snpapy was
            // recognised.
            EXPECT_TRUE(read_until_stop(lines).ends_with(std::string(echo) + c.tail));
        } else {
            // talxiod2 is named as the calling program, as in the block APY case above.
            const std::string out = read(lines, "talxiod2");
            // Here a substring search is enough, because the APY and noA22directinv summaries
            // follow the snpapy lines.
            EXPECT_NE(out.find(std::string(echo) + c.tail), std::string::npos) << out;
            const genomic_options& o = genomic_opts();
            EXPECT_TRUE(o.snpapy);
            EXPECT_EQ(o.snpapy_save, c.save);
            EXPECT_EQ(o.snpapy_read, c.read);
            // The read word switches ApyGi from being made to being read. Every other form keeps
            // making it.
            EXPECT_EQ(o.ApyGi.read, c.read);
            EXPECT_EQ(o.ApyGi.make, !c.read);
        }
        close_unit(model::parameter_file_unit);
    }
}

}  // namespace
}  // namespace tallix::genomic
