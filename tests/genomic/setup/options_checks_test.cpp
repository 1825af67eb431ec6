// The consistency checks after the last keyword of the genomic option
// reader: for each option set the lines the checks print (ending with the
// stop message when they stop) and the settings they derive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_fixture.h"

namespace tallix::genomic {
namespace {

using go = genomic_options;

// One option set for the checks: the keyword lines added after the genotype file line, the program
// name passed to the reader, whether the run stops, and the required end of the output. An empty
// tail always matches, so such a case checks only the derived settings.
struct option_check_case {
    const char* name;
    std::vector<std::string> lines;  // after the genotype file
    const char* program;             // the calling program, or nullptr
    bool stops;
    std::string tail;                // the last lines printed
    void (*check)(const go&);        // the settings derived, when the run goes on
};

// Used by the stopping cases, whose check is never called.
void nothing(const go&) {}

// The opening shared by every case with noA22directinv.
const std::string no_direct_inverse_summary = "\n *** Summary for the noA22directinv option:\n   -- create/read G & Gi\n";

// The cases follow the order of the checks. A case stops at its own check, so each carries only
// the options needed to reach it.
const std::vector<option_check_case> option_check_cases = {
    // 1. The second diag(H) method needs GmA22 and M (2, the frequencies of
    // the method of G, in a test of their own).
    {"diag(H) 2 makes GmA22 and M", {"OPTION methodDiagH 2", "OPTION ReadM_mat"}, nullptr, false,
     " * Read M_mat (default=.false.)\n * method diag(H)  (default=1)           2\n",
     [](const go& o) {
         // With ReadM_mat, M comes from a file and is not made, while diag(H) method 2 still turns
         // on making GmA22.
         EXPECT_TRUE(o.GmA22.make);
         EXPECT_FALSE(o.M_mat.make);
     }},
    {"diag(H) 2 with the eigenvalues of GmA22", {"OPTION methodDiagH 2", "OPTION GmA22_eigen"}, nullptr, true,
     " Eigen GmA22 and CreateM diagH not available\n", nothing},
    // 3. APY.
    {"APY 1 with a G-inverse read", {"OPTION apy 1 3 young.eq.0", "OPTION ReadGInverse"}, nullptr, true,
     "\n *** Summary for the Apy option:\n   -- create/read full Apy-Gi\n"
     " ERROR: Remove \"OPTION apy\" when you read G-inverse with \"OPTION readGInverse\".\n",
     nothing},
    {"APY 1 with its inverse blocks saved", {"OPTION Apy 1 3 young.eq.0", "OPTION SaveApyGInverse"}, nullptr, true,
     "\n *** Summary for the Apy option:\n   -- create/read full Apy-Gi\n"
     " ERROR: readApyGInverse/saveApyGInverse should be combined with \"apy 2\" option.\n",
     nothing},
    {"APY 1", {"OPTION apy 1 3 young.eq.0"}, nullptr, false,
     "\n *** Summary for the Apy option:\n   -- create/read full Apy-Gi\n",
     [](const go& o) {
         // The APY stop cases show that the keyword matches regardless of case ("OPTION Apy"). APY
         // 1 refuses a G-inverse read and the saving of APY inverse blocks. APY type 1 alone gives
         // the full APY inverse, made from G.
         EXPECT_TRUE(o.apy_full);
         EXPECT_FALSE(o.apy_block);
         EXPECT_TRUE(o.G.make && o.Gi.make);
     }},
    {"APY 2 without noA22directinv", {"OPTION apy 2 3 young.eq.0", "OPTION no_quality_control"}, nullptr, true,
     "\n *** Summary for the Apy option:\n ERROR: \"OPTION apy 2\" must be combined with \"OPTION noA22directinv\".\n",
     nothing},
    {"APY 2 without no_quality_control", {"OPTION apy 2 3 young.eq.0", "OPTION noA22directinv"}, "talxiod2", true,
     " ERROR: \"OPTION apy 2\" must be combined with \"OPTION no_quality_control\",\n"
     "        i.e. snp data should be cleaned prior to this analysis.\n",
     nothing},
    {"APY 2 with neither inverse made: stop after the APY G",
     {"OPTION apy 2 3 young.eq.0", "OPTION no_quality_control", "OPTION noA22directinv", "OPTION CreateGInverse 0",
      "OPTION createA22Inverse 0", "OPTION SaveA22"},
     "talxiod2", false,
     "\n *** Summary for the Apy option:\n"
     " NOTE: This program will stop after creating Apy-G because of options\n"
     "       \"createGInverse 0\" and \"createA22Inverse 0\".\n"
     "   -- create block Apy-Gi from SNP data\n"
     "   -- no quality control for SNP genotypes\n" +
         no_direct_inverse_summary + "   -- no A22 & A22i\n   -- no A22 & A22i\n   -- no GimA22i\n",
     [](const go& o) {
         // APY 2 needs noA22directinv first, then no_quality_control. With neither inverse made,
         // the run continues but is marked to stop after the APY G. H_method becomes 7, no G, A22
         // or inverse is made or read, and the SaveA22 request is dropped.
         EXPECT_TRUE(o.stop_after_apy_g && o.apy_block);
         EXPECT_EQ(o.H_method, 7);
         for (const matrix_spec* m : {&o.G, &o.Gi, &o.A22, &o.A22i, &o.GimA22i}) EXPECT_FALSE(m->make || m->read);
         EXPECT_FALSE(o.A22.save);
         EXPECT_TRUE(o.read_snp);
         EXPECT_FALSE(o.use_a22);
     }},
    {"APY 3", {"OPTION apy 3 3 young.eq.0"}, nullptr, true,
     "\n *** Summary for the Apy option:\nERROR: invalid APY type\n", nothing},
    // 4. Without direct inversion of A22.
    {"noA22directinv with a negative omega", {"OPTION noA22directinv", "OPTION TauOmega 1 -0.5"}, "talxiod2", true,
     " ERROR: Omega should be 0 or positive value in noA22directinv\n", nothing},
    {"noA22directinv with omega 0, G made and A22 read",
     {"OPTION noA22directinv", "OPTION TauOmega 1 0", "OPTION ReadA22"}, "  talxiod2", false,
     no_direct_inverse_summary + "   -- no A22 & A22i\n   -- read A22 (for G), no A22i\n   -- no GimA22i\n",
     [](const go& o) {
         // A negative omega stops the run. Omega 0 with ReadA22 reads A22 for G and makes no
         // inverse. The program name "  talxiod2" is accepted despite its leading spaces.
         EXPECT_EQ(o.H_method, 7);
         EXPECT_FALSE(o.A22.make || o.A22i.make || o.A22i.read || o.GimA22i.make);
         EXPECT_TRUE(o.A22.read && o.use_a22);
     }},
    {"noA22directinv debug, A22i read, G made", {"OPTION noA22directinv", "OPTION debug_noA22directinv",
                                                   "OPTION ReadA22Inverse"},
     "zodiduv2", false,
     no_direct_inverse_summary + "   -- debug ON: create A22 (for G) and read A22i\n   -- no GimA22i\n",
     [](const go& o) {
         // With the debug flag, ReadA22Inverse gives a made A22 and a read A22i. ReadA22 instead
         // gives a read A22 and a made A22i.
         EXPECT_TRUE(o.A22.make && o.A22i.read);
         EXPECT_FALSE(o.A22i.make);
     }},
    {"noA22directinv debug, A22 read", {"OPTION noA22directinv", "OPTION debug_noA22directinv", "OPTION ReadA22"},
     "rerazire2", false,
     no_direct_inverse_summary + "   -- debug ON: read A22, create A22i\n   -- no GimA22i\n",
     [](const go& o) {
         EXPECT_FALSE(o.A22.make);
         EXPECT_TRUE(o.A22i.make);
     }},
    // 5-10.
    {"restart without clean files", {"OPTION restart_after_quality_control"}, nullptr, true,
     "OPTION restart_after_quality_control must be with saveCleanSNPs. Stop.\n", nothing},
    {"H method 4", {"OPTION H_method 4", "OPTION CreateG 0"}, nullptr, false, "\n",
     [](const go& o) {
         // H method 4 makes G even after CreateG 0, and makes A22 but none of the inverses.
         EXPECT_FALSE(o.A22i.make || o.Gi.make || o.GimA22i.make);
         EXPECT_TRUE(o.G.make && o.A22.make);
     }},
    {"H method 2", {"OPTION H_method 2", "OPTION CreateA22Inverse 0"}, nullptr, false, "\n",
     [](const go& o) { EXPECT_TRUE(o.GmA22.make && o.A22.make && o.A22i.make); }},
    {"QMSim with missingAIPL", {"OPTION QMSim", "OPTION missingAIPL"}, nullptr, true,
     "\n QMSim and missingAIPL can not be used at the same time \n", nothing},
    {"LD by chromosome without a map", {"OPTION LD_by_chr"}, nullptr, true,
     "\n LD calculation by CHR/Pos buy no Map information is provided\n", nothing},
    {"SNP effects tuned without tuning G first", {"OPTION no_tunedG_first"}, nullptr, false,
     " OPTION tunedG_snp_effects needs OPTION tunedG_first\n  this run will use OPTION tunedG_first !!\n"
     " * Scale G and then blend with A22\n",
     [](const go& o) { EXPECT_TRUE(o.tunedG_first); }},
    {"chrinfo", {"OPTION chrinfo c.map"}, nullptr, true,
     " *********************************************************\n"
     " ** OPTION chrinfo <file> is deprecated  !!             **\n"
     " **                                                     **\n"
     " ** Use OPTION map_file <file> instead !!               **\n"
     " **                                                     **\n"
     " ** The <file> should has a header with the             **\n"
     " **  following column names (no specific order):        **\n"
     " **     SNP_ID identification of the SNP (alphanumeric) **\n"
     " **     CHR chromosome (numeric)                        **\n"
     " **     POS position (bp )                              **\n"
     " ** Extra columns are possible                          **\n"
     " *********************************************************\n",
     nothing},
    // 11-15.
    {"GimA22i without either inverse", {"OPTION CreateGInverse 0", "OPTION CreateA22Inverse 0"}, nullptr, true,
     " gicreate F giread F a22icreate F A22iread F\n GimA22i create but not Gi or A22i are created\n", nothing},
    {"G without A22", {"OPTION CreateA22 0"}, nullptr, false,
     " Creation of G but not A22 (read nor created)\n Options for blending and tunedG will be ignored !!!\n",
     [](const go& o) { EXPECT_FALSE(o.use_a22); }},
    {"GimA22i read: the same weights", {"OPTION ReadGimA22i", "OPTION sameWeights 0"}, nullptr, false,
     "     - wA22i*A22i:  -1.0000000000000000     \n",
     [](const go& o) { EXPECT_TRUE(o.sameWeights); }},
    {"weights other than the defaults", {"OPTION wGi 2"}, nullptr, false,
     " Different weights are used but sameWeight is TRUE. wGi:   2.0000000000000000      wA22i:  "
     "-1.0000000000000000     \n  sameWeights set to false\n",
     [](const go& o) { EXPECT_FALSE(o.sameWeights); }},
    // 16-24.
    {"centring at 0.5 with the scale of Gianola", {"OPTION whichfreqScale 1", "OPTION whichScale 3"}, nullptr,
     true, "  Checks options 0.5 AF and Scale as in Gianola is not valid\n", nothing},
    {"SNP effects from dgv and gebv", {"OPTION snp_effect_dgv", "OPTION snp_effect_gebv"}, nullptr, true,
     " OPTIONs snp_effect_dgv and snp_effect_gebv not allowed\n", nothing},
    {"sex chromosome without a map", {"OPTION sex_chr 30"}, nullptr, true,
     "  Sex chromosome was set but not map information was provided !! \n", nothing},
    {"windows in markers and in megabases", {"OPTION windows_variance 5", "OPTION windows_variance_mbp 1"}, nullptr,
     true, " Error Windows Variance and Mb Windows variance\n can not be used at the same time\n", nothing},
    {"GENSEL export without a map", {"OPTION saveGENSEL"}, nullptr, true,
     " saveGENSEL - No map file was provided\n", nothing},
    {"no quality control", {"OPTION no_quality_control", "OPTION minfreq 0.1", "OPTION verify_parentage 1"},
     nullptr, false, "",
     [](const go& o) {
         // no_quality_control turns off the frequency, call-rate and monomorphic checks, and
         // resets minfreq and verify_parentage even when they were given. The empty tail leaves
         // only these settings to check.
         EXPECT_FALSE(o.monomorphic || o.check_callrate || o.check_callrateAnim);
         EXPECT_EQ(o.verify_parentage, 0);
         EXPECT_EQ(o.minfreq, 0.0);
     }},
    {"H method 7 given directly", {"OPTION H_method 7"}, nullptr, true,
     " The option noA22directinv needs an argument (1 or grater).\n", nothing},
    {"components saved and read", {"OPTION saveA22InverseComponents", "OPTION ReadA22InverseComponents"}, nullptr,
     true, " remove simultaneous use: readA22InverseComponents & saveA22InverseComponents\n", nothing},
    {"debug without noA22directinv", {"OPTION debug_noA22directinv"}, nullptr, true,
     " no noA22directinv for debug/benchmark mode\n", nothing},
    // 26-30.
    {"trio", {"OPTION trio"}, nullptr, true,
     "  Parent progeny options not available\n  \n  Please use ambrisel program to detect and clean conflicts\n",
     nothing},
    {"verify_parentage 2", {"OPTION verify_parentage 2"}, nullptr, true,
     "  Please use ambrisel program to detect and clean conflicts\n", nothing},
    {"ASCII files with full binary", {"OPTION saveAscii", "OPTION full_binary"}, nullptr, true,
     "  SaveAscii and full_binary options are incompatible\n  to use OPTION saveAscii use also OPTION no_full_binary\n",
     nothing},
    {"imputation with clean files", {"OPTION simpleImputation", "OPTION saveCleanSNPs"}, nullptr, true,
     "  Options simpleImputation and saveCleanSNPs not supported\n", nothing},
    {"SVD of Z kept in a file", {"OPTION snp_svd file"}, nullptr, false,
     "   Option=\"file\"; the program will save Z in a temporary file because it will be destroyed.\n",
     [](const go& o) { EXPECT_TRUE(o.G.make && o.A22.make); }},
};

TEST_F(GenomicOptionsReader, ConsistencyChecksInOrder) {
    // Each case reads from a fresh state, and every set starts with the genotype file line. A
    // stopping run is read with read_until_stop, and its settings are never checked because they
    // may be left part-way.
    for (const option_check_case& c : option_check_cases) {
        SCOPED_TRACE(c.name);
        reset_genomic_module_state();
        std::vector<std::string> lines = {"OPTION SNP_file g.txt"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const std::optional<std::string_view> program =
            c.program ? std::optional<std::string_view>(c.program) : std::nullopt;
        const std::string out = c.stops ? read_until_stop(lines, program) : read(lines, program);
        EXPECT_TRUE(out.ends_with(c.tail)) << out;
        if (!c.stops) c.check(genomic_opts());
        // Closing the parameter file unit lets the next case open and read it anew.
        close_unit(model::parameter_file_unit);
    }
}

// The allele frequencies and the scale follow the method of G over what
// the frequency keywords said.
TEST_F(GenomicOptionsReader, FrequenciesFollowTheMethodOfG) {
    struct method_case {
        std::int32_t which, freq, freq_scale, scale;
    };
    // whichfreq 0 and whichScale 2 are always given. whichG 1 keeps 0, 0 and 2; methods 2 to 4
    // force 2, 2 and 1; method 5 forces 1, 1 and 4.
    const method_case cases[] = {{1, 0, 0, 2}, {2, 2, 2, 1}, {3, 2, 2, 1}, {4, 2, 2, 1}, {5, 1, 1, 4}};
    for (const method_case& c : cases) {
        SCOPED_TRACE(c.which);
        reset_genomic_module_state();
        read({"OPTION SNP_file g.txt", "OPTION whichG " + std::to_string(c.which), "OPTION whichfreq 0",
              "OPTION whichScale 2"});
        const genomic_options& o = genomic_opts();
        EXPECT_EQ(o.whichfreq, c.freq);
        EXPECT_EQ(o.whichfreqScale, c.freq_scale);
        EXPECT_EQ(o.whichScale, c.scale);
        close_unit(model::parameter_file_unit);
    }
}

// PLINK genotypes with clean files stop; the programs that may avoid the
// inversion of A22, exactly as named.
TEST_F(GenomicOptionsReader, ChecksOnGenotypeFormAndProgram) {
    // PLINK genotypes with saveCleanSNPs stop, and the stop message is compared whole.
    EXPECT_EQ(read_stopping({"OPTION PLINK_file chip", "OPTION saveCleanSNPs"}),
              " Currently, clean files will not be saved with PLINK format.");
    close_unit(model::parameter_file_unit);
    const char* refused = " ERROR: The \"noA22directinv\" option is not supported in this program.\n"
                          "        Please remove the option from the parameter file.\n";
    struct program_case {
        std::optional<std::string_view> program;
        bool accepted;
    };
    // Surrounding spaces are trimmed, but the name must otherwise match one of the six exactly. An
    // empty name, no name, a different case and any other program are refused. An accepted program
    // gets H_method 7.
    const program_case cases[] = {
        {"talxiod2", true},  {"ondrisk", true}, {"pelvaro", true}, {"ctalxiod2", true}, {"zodiduv2", true},
        {"rerazire2", true}, {" ondrisk ", true}, {"", false},     {std::nullopt, false}, {"Ondrisk", false},
        {"vexmaro", false},
    };
    for (const program_case& c : cases) {
        SCOPED_TRACE(std::string(c.program.value_or("(none)")));
        reset_genomic_module_state();
        const std::vector<std::string> lines = {"OPTION SNP_file g.txt", "OPTION noA22directinv"};
        if (c.accepted) {
            read(lines, c.program);
            EXPECT_EQ(genomic_opts().H_method, 7);
        } else {
            EXPECT_TRUE(read_until_stop(lines, c.program).ends_with(refused));
        }
        close_unit(model::parameter_file_unit);
    }
}

// Every option that writes or reads a file by original identifiers needs
// them from the pedigree; the inverses read that way also key them.
TEST_F(GenomicOptionsReader, OriginalIdentifiersDerived) {
    struct orig_case {
        const char* line;
        bool inverse;
    };
    // Every Orig option, and the three diagonal Ren saves listed, turn on readOrigId. Only the
    // three inverse reads also set read_orig_inverse.
    const orig_case cases[] = {
        {"OPTION saveDiagGOrig", false},       {"OPTION saveDiagA22Orig", false},
        {"OPTION saveHinvOrig", false},        {"OPTION saveDiagHOrig", false},
        {"OPTION saveGOrig", false},           {"OPTION saveRawGOrig", false},
        {"OPTION saveA22Orig", false},         {"OPTION saveGInverseOrig", false},
        {"OPTION saveA22InverseOrig", false},  {"OPTION saveAinvOrig", false},
        {"OPTION saveGimA22iOrig", false},     {"OPTION saveDiagGimA22iRen", false},
        {"OPTION saveDiagA22iRen", false},     {"OPTION saveDiagApyGiRen", false},
        {"OPTION readOrigId", false},          {"OPTION readA22InverseOrig", true},
        {"OPTION ReadGInverseOrig", true},     {"OPTION readGimA22iOrig", true},
    };
    for (const orig_case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_genomic_module_state();
        read({"OPTION SNP_file g.txt", c.line});
        EXPECT_TRUE(genomic_opts().readOrigId);
        EXPECT_EQ(genomic_opts().read_orig_inverse, c.inverse);
        close_unit(model::parameter_file_unit);
    }
    reset_genomic_module_state();
    // The diagonal G save and the GimA22i save in renumbered form leave readOrigId off.
    read({"OPTION SNP_file g.txt", "OPTION saveDiagGRen", "OPTION saveGimA22iRen"});
    EXPECT_FALSE(genomic_opts().readOrigId);
}

}  // namespace
}  // namespace tallix::genomic
