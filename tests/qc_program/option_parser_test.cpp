/*
 * Tests how crevol reads its options from the command line and from a script file. run_crevol runs
 * the whole program on a list of arguments and returns its exit status and output, and parsed
 * returns the record an accepted list leaves. set_command_line, together with qc_get_cmdarg or
 * qc_get_cmd_option_any, works on the lookups directly. Parameterised suites pin the last output
 * line for each refused value and the full output for unknown options. The fixture tests then
 * check defaults, precedence between script and command line and between aliases, number widening,
 * keyword mapping, lists, flag sets, the status file and the help answers.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <string>
#include <vector>

#include "qc_program/crevol_runs.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using testing::last_line;
using testing::parsed;
using testing::run_crevol;
using tallix::testing::write_text_file;

// ---------------------------------------------------------------------------
// Every invalid option stops with its own line and status 1.
// ---------------------------------------------------------------------------

struct refused_option {
    // Arguments given after the program name.
    std::vector<std::string> args;
    // Expected last line of the output; lines before it are not compared.
    std::string error;
};

// Runs the program once per refused_option; each instantiation below adds one group of cases.
class RefusedOption : public ::testing::TestWithParam<refused_option> {};

TEST_P(RefusedOption, StopsWithItsMessageAndStatusOne) {
    tallix::testing::scoped_work_dir dir;
    // exists.txt gives the same-file cases a name that passes the not-found check, so their
    // refusal comes from comparing the two list options.
    write_text_file("exists.txt", "1\n");
    const testing::crevol_result r = run_crevol(GetParam().args);
    // Every refusal ends the program with status 1, whatever the option.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.output), GetParam().error) << r.output;
}

// A missing value and a missing file have different messages, and each message names the option as
// the user spelt it, including aliases such as --marker, --chrinfo, --freqfile, --ped and
// --qcfile. In both same-file cases the skip list is the one blamed, whichever of the two options
// comes first.
INSTANTIATE_TEST_SUITE_P(
    InputFiles, RefusedOption,
    ::testing::Values(
        refused_option{{"--snpfile"}, "ERROR: --snpfile : No marker file supplied."},
        refused_option{{"--snpfile", "none.txt"}, "ERROR: --snpfile none.txt : Marker file not found."},
        refused_option{{"--marker", "none.txt"}, "ERROR: --marker none.txt : Marker file not found."},
        refused_option{{"--xrefid"}, "ERROR: --xrefid : No XrefID file supplied."},
        refused_option{{"--xrefid", "none.txt"}, "ERROR: --xrefid none.txt : XrefID file not found."},
        refused_option{{"--mapfile"}, "ERROR: --mapfile : No map file supplied."},
        refused_option{{"--chrinfo", "none.txt"}, "ERROR: --chrinfo none.txt : Map file not found."},
        refused_option{{"--maffile"}, "ERROR: --maffile : No maf file supplied."},
        refused_option{{"--freqfile", "none.txt"}, "ERROR: --freqfile none.txt : MAF file not found."},
        refused_option{{"--pedfile"}, "ERROR: --pedfile : No pedigree file supplied."},
        refused_option{{"--ped", "none.txt"}, "ERROR: --ped none.txt : Pedigree file not found."},
        refused_option{{"--statfile"}, "ERROR: --statfile : No QC file supplied."},
        refused_option{{"--qcfile", "none.txt"}, "ERROR: --qcfile none.txt : QC file not found."},
        refused_option{{"--exclude-marker-list"}, "ERROR: --exclude-marker-list : No marker-list file supplied."},
        refused_option{{"--exclude-animal-list", "none.txt"},
                       "ERROR: --exclude-animal-list none.txt : Animal-list file not found."},
        refused_option{{"--skip-marker-list", "none.txt"},
                       "ERROR: --skip-marker-list none.txt : Marker-list file not found."},
        refused_option{{"--skip-animal-list"}, "ERROR: --skip-animal-list : No animal-list file supplied."},
        refused_option{{"--check-identity", "none.txt"}, "ERROR: --check-identity none.txt : Marker file not found."},
        refused_option{{"--fixed-markers-identity"}, "ERROR: --fixed-markers-identity : No file name supplied."},
        refused_option{{"--subset-file-identity", "none.txt"},
                       "ERROR: --subset-file-identity none.txt : Subset-marker file not found."},
        refused_option{{"--skip-marker-list", "exists.txt", "--exclude-marker-list", "exists.txt"},
                       "ERROR: --skip-marker-list exists.txt : Same as the \"excluded marker\" file."},
        refused_option{{"--exclude-animal-list", "exists.txt", "--skip-animal-list", "exists.txt"},
                       "ERROR: --skip-animal-list exists.txt : Same as the \"excluded animal\" file."},
        refused_option{{"--script"}, "ERROR: --script : No script file supplied."},
        refused_option{{"--script", "none.txt"}, "ERROR: --script none.txt : Script file not found."}));

// A number must be read whole: trailing text as in 0.9x, words and nan get the same range message
// as values outside the range, while a missing value has its own message.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RefusedOption,
    ::testing::Values(
        refused_option{{"--snpfile-header"}, "ERROR: --snpfile-header : No value supplied."},
        refused_option{{"--snpfile-header", "0"}, "ERROR: --snpfile-header 0 : invalid value or out of range; header<1"},
        refused_option{{"--snpfile-header", "two"},
                       "ERROR: --snpfile-header two : invalid value or out of range; header<1"},
        refused_option{{"--crm"}, "ERROR: --crm : No call rate supplied."},
        refused_option{{"--crm", "1.5"}, "ERROR: --crm 1.5 : invalid value or out of range; 0<crm<=1"},
        refused_option{{"--callrate", "0.9x"}, "ERROR: --callrate 0.9x : invalid value or out of range; 0<crm<=1"},
        refused_option{{"--cra", "0"}, "ERROR: --cra 0 : invalid value or out of range; 0<cra<=1"},
        refused_option{{"--callrateanim"}, "ERROR: --callrateanim : No call rate supplied."},
        refused_option{{"--maf", "0.6"}, "ERROR: --maf 0.6 : invalid value or out of range; 0<maf<=0.5"},
        refused_option{{"--minfreq", "nan"}, "ERROR: --minfreq nan : invalid value or out of range; 0<maf<=0.5"},
        refused_option{{"--hwe", "-1"}, "ERROR: --hwe -1 : invalid value or out of range; 0<hwe"},
        refused_option{{"--hwep", "1"}, "ERROR: --hwep 1 : invalid value or out of range; 0<hwep<1.0"},
        refused_option{{"--threshold-identity", "1.5"},
                       "ERROR: --threshold-identity 1.5 : invalid value or out of range; 0<threshold<1"},
        refused_option{{"--threshold-identity", "high"},
                       "ERROR: --threshold-identity high : invalid value or out of range; 0<threshold<1"},
        refused_option{{"--random-markers-identity", "0"},
                       "ERROR: --random-markers-identity 0 : invalid value or out of range; 0<=N"},
        refused_option{{"--num-markers-identity"}, "ERROR: --num-markers-identity : No value supplied."},
        refused_option{{"--number_parent_progeny_evaluations", "0"},
                       "ERROR: --number_parent_progeny_evaluations 0 : invalid value or out of range; "
                       "0<number_parent_progeny_evaluations"},
        refused_option{{"--exclusion-threshold", "1"},
                       "ERROR: --exclusion-threshold 1 : invalid value or out of range; 0<exclusion_threashold<1.0"},
        refused_option{{"--exclusion_threshold_snp", "0"},
                       "ERROR: --exclusion_threshold_snp 0 : invalid value or out of range; "
                       "0<exclusion_threashold_snp<1.0"}));

// 00 is refused as a thread count although 0 is accepted in a later test. --marker-storage names
// only the bad keyword. A blank suffix for --save-clean counts as empty and is shown as "".
INSTANTIATE_TEST_SUITE_P(
    IntegersAndKeywords, RefusedOption,
    ::testing::Values(
        refused_option{{"--num-threads"}, "ERROR: --num-threads : No threads supplied."},
        refused_option{{"--num-threads", "many"}, "ERROR: --num-threads many : the number of threads invalid."},
        refused_option{{"--num-threads", "-4"}, "ERROR: --num-threads -4 : the number of threads invalid."},
        refused_option{{"--num-threads", "00"}, "ERROR: --num-threads 00 : the number of threads invalid."},
        refused_option{{"--gzip-level"}, "ERROR: --gzip-level : No level supplied."},
        refused_option{{"--gzip-level", "10"}, "ERROR: --gzip-level 10 : the invalid level."},
        refused_option{{"--gzip-level", "fast"}, "ERROR: --gzip-level fast : the invalid level."},
        refused_option{{"--ped-depth"}, "ERROR: --ped-depth : No pedigree depth supplied."},
        refused_option{{"--ped-depth", "deep"}, "ERROR: --ped-depth deep : Pedigree depth invalid."},
        refused_option{{"--debug"}, "ERROR: --debug : No debug level supplied."},
        refused_option{{"--debug", "1.5"}, "ERROR: --debug 1.5 : invalid debug level."},
        refused_option{{"--marker-storage"}, "ERROR: --marker-storage : No storage type specified."},
        refused_option{{"--marker-storage", "int8"}, "ERROR: int8 : Illegal stotage type."},
        refused_option{{"--upg"}, "ERROR: --upg : No UPG definition supplied."},
        refused_option{{"--upg", "zeros"}, "ERROR: zeros : invalid keyword for UPG definition."},
        refused_option{{"--save-log"}, "ERROR: --save-log : No name of log file supplied."},
        refused_option{{"--save-status"}, "ERROR: --save-status : No name of status file supplied."},
        refused_option{{"--save-clean", " "}, "ERROR: --save-clean \"\" : empty suffix not allowed."}));

// Lists are split at commas, and a list may go on over several arguments, so 29 and 1,X both
// belong to --sex-chr. --qc, --bound-h2gc and --ped-position name only the unreadable item, while
// a range fault, a wrong count or a bad cleanup flag names the whole argument. --ped-position
// needs exactly three different positions. Cleanup codes run from 1 to 10 for markers and 1 to 4
// for animals.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedOption,
    ::testing::Values(
        refused_option{{"--qc"}, "ERROR: --qc : No QC-items supplied."},
        refused_option{{"--qc", "crm,foo"}, "ERROR: --qc foo : unknown QC item"},
        refused_option{{"--bound-h2gc"}, "ERROR: --bound-h2gc : No values supplied."},
        refused_option{{"--bound-h2gc", "0.97,x"}, "ERROR: --bound-h2gc x : invalid values for heritability"},
        refused_option{{"--bound-h2gc", "0.5,1.2"},
                       "ERROR: --bound-h2gc 0.5,1.2 : invalid value or out of range; 0<h2gc<1.0"},
        refused_option{{"--sex-chr"}, "ERROR: --sex-chr : No chromosome numbers supplied."},
        refused_option{{"--sex-chr", "29", "1,X"}, "ERROR: --sex-chr 1,X : Invalid chromosome number. Integer value only."},
        refused_option{{"--exclude-chr", "2.5"},
                       "ERROR: --exclude-chr 2.5 : Invalid chromosome number. Integer value only."},
        refused_option{{"--skip-chr"}, "ERROR: --skip-chr : No chromosome numbers supplied."},
        refused_option{{"--ped-position"}, "ERROR: --ped-position : No positions supplied."},
        refused_option{{"--ped-position", "1,x,3"}, "ERROR: --ped-position x : invalid position specification."},
        refused_option{{"--ped-position", "1,2"}, "ERROR: --ped-position : three positions must be specified."},
        refused_option{{"--ped-position", "1,1,3"}, "ERROR: --ped-position : all positions should be different."},
        refused_option{{"--cleanup-marker-flags"}, "ERROR: --cleanup-marker-flags : No flags supplied."},
        refused_option{{"--cleanup-marker-flags", "1,x"},
                       "ERROR: --cleanup-marker-flags 1,x : Invalid flag code. Integer values or \"all\" only."},
        refused_option{{"--cleanup-marker-flags", "11"},
                       "ERROR: --cleanup-marker-flags 11 : Invalid flag code. The value should be >=1 and <=10"},
        refused_option{{"--cleanup-animal-flags", "2,5"},
                       "ERROR: --cleanup-animal-flags 2,5 : Invalid flag code. The value should be >=1 and <=4"}));

// ---------------------------------------------------------------------------
// An option the program does not know stops the run before any option is
// applied, each named on its own line; so does a script line that names none.
// ---------------------------------------------------------------------------

struct unknown_options {
    // Suffix of the generated test name, taken by the lambda at the end of the instantiation.
    std::string name;
    std::vector<std::string> args;
    std::string script;  // opts.txt, when not empty
    // The whole expected output, so any extra line, such as an echo of accepted options, fails the
    // case.
    std::string output;
};

class UnknownOptions : public ::testing::TestWithParam<unknown_options> {};

TEST_P(UnknownOptions, StopBeforeAnyOptionIsApplied) {
    tallix::testing::scoped_work_dir dir;
    // opts.txt exists only for the cases that give a script.
    if (!GetParam().script.empty()) write_text_file("opts.txt", GetParam().script);
    const testing::crevol_result r = run_crevol(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, GetParam().output);
}

// In EveryOneNamed a bare word ahead of the first option is refused too, and --no-save-dot is
// unknown although --save-dot is accepted. In ScriptLines blank and # lines still count toward the
// line numbers, crm without dashes is no option, and --script is unknown inside a script. In
// BothSources the command-line errors come first and leading spaces on a script line are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownOptions,
    ::testing::Values(
        // The marker file that does not exist is never looked at.
        unknown_options{"Misspelt", {"--snpfile", "none.txt", "--hwe-threshold", "0.1"}, "",
                        "ERROR: --hwe-threshold : unknown option.\n"},
        unknown_options{"EveryOneNamed",
                        {"geno.txt", "--pedfile", "ped.txt", "--frobnicate", "--crm", "0.9", "--no-save-dot"},
                        "",
                        "ERROR: geno.txt : value before the first option.\n"
                        "ERROR: --frobnicate : unknown option.\n"
                        "ERROR: --no-save-dot : unknown option.\n"},
        unknown_options{"ScriptLines",
                        {"--script", "opts.txt", "--trio"},
                        "--crm 0.95\n\n# --maf 0.1\n--hwe-threshold 0.1\ncrm 0.9\n--script more.txt\n",
                        "ERROR: --hwe-threshold : unknown option in line 4 of the script file opts.txt.\n"
                        "ERROR: crm : unknown option in line 5 of the script file opts.txt.\n"
                        "ERROR: --script : unknown option in line 6 of the script file opts.txt.\n"},
        unknown_options{"BothSources", {"--script", "opts.txt", "--frobnicate"}, "  --frobnicate 1\n",
                        "ERROR: --frobnicate : unknown option.\n"
                        "ERROR: --frobnicate : unknown option in line 1 of the script file opts.txt.\n"}),
    [](const ::testing::TestParamInfo<unknown_options>& info) { return info.param.name; });

TEST(CommandLineLookups, TheFirstNamePresentInTheOrderGiven) {
    // The command line names --maffile before --callrate, but the lookup goes by the order of the
    // name list, so --callrate is found once --crm proves missing.
    set_command_line({"crevol", "--maffile", "f.txt", "--callrate", "0.95", "x"});
    std::vector<std::string> words(3, std::string(8, '#'));
    std::vector<float> numbers(3, 9.0F);
    std::int32_t count = 0;
    constexpr std::string_view crm[] = {"--crm", "--callrate", "--maffile"};
    // The values are all words up to the next option, here 0.95 and x, so count is 2. Words come
    // back blank-padded to eight characters and numbers hold their float reading, 0 for x, while
    // unused slots are blanked or zeroed.
    qc_get_cmd_option_any(crm, count, numbers, words);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(words, (std::vector<std::string>{"0.95    ", "x       ", "        "}));
    EXPECT_EQ(numbers, (std::vector<float>{0.95F, 0.0F, 0.0F}));
    constexpr std::string_view hwe[] = {"--hwe", "--hwep"};
    // When no listed name is present, count is -1 and every word slot is blanked.
    qc_get_cmd_option_any(hwe, count, numbers, words);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(words, std::vector<std::string>(3, std::string(8, ' ')));
}

TEST(KnownOptions, AliasesNegationsAndDocumentedOptionsPass) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("ped.txt", "1 0 0\n");
    // A script line may start with spaces, # lines and blank lines are skipped, and
    // --outparent-progeny with hyphens is taken like --outparent_progeny.
    write_text_file("opts.txt", "--duo\n   --no-remove-markers\n#--frobnicate\n\n--outparent-progeny\n");
    // --ped and --check-parentage are accepted as known names, and -1 after --ped-depth is read as
    // its value rather than as an option.
    const qc_state s = parsed({"--script", "opts.txt", "--ped", "ped.txt", "--check-parentage", "--save-dot", "loops.dot",
                               "--no-trio", "--no-remove-animals", "--ped-depth", "-1", "--hwep", "0.01", "--debug", "2"});
    EXPECT_TRUE(s.pedigree_given);
    EXPECT_FALSE(s.remove_markers);
    EXPECT_FALSE(s.remove_animals);
    EXPECT_TRUE(s.out_parent_progeny);
    EXPECT_EQ(s.pedigree_depth, -1);
    EXPECT_EQ(s.debug_level, 2);
}

// ---------------------------------------------------------------------------
// Values, precedence and the mends of held values
// ---------------------------------------------------------------------------

class OptionValues : public ::testing::Test {
protected:
    // Each test of the fixture runs inside its own scoped work directory.
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(OptionValues, CommandLineOverridesTheScriptAndBothAreEchoed) {
    // The script sets --crm twice and the echo shows only the first, 0.95; the command line's 0.97
    // then replaces it.
    write_text_file("opts.txt", "# a comment\n   --crm 0.95\n\n--crm 0.5\n#--maf 0.1\n");
    std::vector<std::string> line = {"crevol", "--script", "opts.txt", "--crm", "0.97"};
    set_command_line(line);
    qc_state s;
    const std::string out = tallix::testing::capture_stdout([&] { qc_get_cmdarg(s); });
    EXPECT_EQ(out,
              "Options from the script file: opts.txt\n"
              "    --crm 0.95\n"
              "The above options may be overwritten by the command-line options.\n"
              "\n"
              "Options from the command-line:\n"
              "    --crm 0.97\n");
    // 0.97 is read in single precision and widened, so the double is 0.9700000286102295 rather
    // than 0.97.
    EXPECT_EQ(s.crm_threshold, 0.9700000286102295);
    EXPECT_EQ(s.maf_threshold, 0.05000000074505806);  // "#--maf" is a comment
}

TEST_F(OptionValues, NoOptionsLeaveTheDefaults) {
    // With no arguments only the no-options note is printed and the defaults hold, storage pack32
    // and log unit 9.
    set_command_line({"crevol"});
    qc_state s;
    EXPECT_EQ(tallix::testing::capture_stdout([&] { qc_get_cmdarg(s); }),
              "Options from the command-line:\n    No options specified.\n\n");
    EXPECT_EQ(s.marker_storage, "pack32");
    EXPECT_EQ(s.log_unit, 9);
}

TEST_F(OptionValues, TheListOrderWinsOverTheUsersOrder) {
    // Each negation, --no-trio or --duo, wins over --trio whatever their order on the line, and
    // --no-qc clears the items --qc all set.
    EXPECT_FALSE(parsed({"--trio", "--no-trio"}).trio);
    EXPECT_FALSE(parsed({"--no-trio", "--trio"}).trio);
    EXPECT_FALSE(parsed({"--duo", "--trio"}).trio);
    const qc_state none = parsed({"--qc", "all", "--no-qc"});
    EXPECT_FALSE(none.qc_crm || none.qc_cra || none.qc_maf || none.qc_mono || none.qc_hwe || none.qc_par || none.qc_h2gc);
    // The first name of an alias list that is present is the one used.
    EXPECT_EQ(parsed({"--callrate", "0.5", "--crm", "0.8"}).crm_threshold, static_cast<double>(0.8F));
}

TEST_F(OptionValues, QcItemsResetSixChecksAndLeaveTheGeneContentTest) {
    struct item_case {
        std::vector<std::string> args;
        std::array<bool, 7> expected;  // crm, cra, maf, mono, hwe, par, h2gc
    };
    // Items may be one comma-separated argument or several arguments. ondrisk selects the first
    // four checks, all selects the first five, and par and h2gc are set only when named.
    const std::vector<item_case> cases = {
        {{"--qc", "crm,maf"}, {true, false, true, false, false, false, false}},
        {{"--qc", "crm", "maf"}, {true, false, true, false, false, false, false}},
        {{"--qc", "ondrisk"}, {true, true, true, true, false, false, false}},
        {{"--qc", "all"}, {true, true, true, true, true, false, false}},
        {{"--qc", "par,h2gc", "--pedfile", "x"}, {false, false, false, false, false, true, true}},
    };
    // x must exist because --pedfile refuses a missing file, and it is written before the loop
    // parses the par case.
    write_text_file("x", "a 0 0\n");
    for (const item_case& c : cases) {
        const qc_state s = parsed(c.args);
        EXPECT_EQ((std::array<bool, 7>{s.qc_crm, s.qc_cra, s.qc_maf, s.qc_mono, s.qc_hwe, s.qc_par, s.qc_h2gc}),
                  c.expected)
            << c.args[1];
    }
}

TEST_F(OptionValues, NumbersAreSinglePrecisionReadingsWidened) {
    // Each number is read as a float, so 1e-6 becomes 9.999999974752427e-07. Giving --maf or
    // --hwep also turns its check on. The hyphen spelling of --number_parent_progeny_evaluations
    // is accepted, and its 2.9 is held as 2.
    const qc_state s = parsed({"--maf", "0.5", "--threshold-identity", "1", "--hwep", "1e-6", "--bound-h2gc",
                               "0.97,0.995", "--snpfile-header", "2", "--number-parent-progeny-evaluations", "2.9"});
    EXPECT_EQ(s.maf_threshold, 0.5);
    EXPECT_TRUE(s.qc_maf);
    EXPECT_EQ(s.identity_threshold, 1.0);
    EXPECT_EQ(s.hwe_pvalue, 9.999999974752427e-07);
    EXPECT_TRUE(s.qc_hwe);
    EXPECT_EQ(s.h2gc_bounds[0], 0.9700000286102295);
    EXPECT_EQ(s.h2gc_bounds[1], 0.9950000047683716);
    EXPECT_EQ(s.snpfile_header_lines, 2);
    EXPECT_EQ(s.number_parent_progeny_evaluations, 2);
    // With one value --bound-h2gc sets only the lower bound and leaves the upper at 0.
    EXPECT_EQ(parsed({"--bound-h2gc", "0.97"}).h2gc_bounds[1], 0.0);
    EXPECT_EQ(parsed({"--threshold-identity", "0"}).identity_threshold, 0.0);
}

TEST_F(OptionValues, KeywordsAndIntegers) {
    // Storage keywords are stored in their long forms, int as int8 and real as real64, and the UPG
    // definition is cut to ten characters, zero+negative to zero+negat. --ped-position gives the
    // animal, sire and dam columns in that order.
    const qc_state s = parsed({"--marker-storage", "int", "--upg", "zero+negative", "--ped-depth", "-4",
                               "--ped-position", "2,1,3", "--gzip-level", "9", "--debug", "2", "--num-threads", "3"});
    EXPECT_EQ(s.marker_storage, "int8");
    EXPECT_EQ(s.upg_definition, "zero+negat");
    EXPECT_EQ(s.pedigree_depth, -4);  // "-4" is a value, not an option
    EXPECT_EQ(s.ped_position_animal, 2);
    EXPECT_EQ(s.ped_position_sire, 1);
    EXPECT_EQ(s.ped_position_dam, 3);
    EXPECT_EQ(s.gzip_level, 9);
    EXPECT_EQ(s.debug_level, 2);
    EXPECT_EQ(s.num_threads, 3);
    EXPECT_EQ(parsed({"--upg", "zero"}).upg_definition, "zero");
    EXPECT_EQ(parsed({"--marker-storage", "real"}).marker_storage, "real64");
    // all as a depth stands for the largest 32-bit int, 2147483647.
    EXPECT_EQ(parsed({"--ped-depth", "all"}).pedigree_depth, 2147483647);
}

TEST_F(OptionValues, AllOrMaxThreadsTakeTheRunTimesTeam) {
    // The team size is saved and put back at the end, so later tests see the run time's own
    // default.
    const int before = omp_get_max_threads();
    // max, 0 and allcores each take omp_get_max_threads, checked at both 4 and 1 so a fixed count
    // cannot pass.
    for (const int team : {4, 1}) {
        omp_set_num_threads(team);
        EXPECT_EQ(parsed({"--num-threads", "max"}).num_threads, team);
        EXPECT_EQ(parsed({"--num-threads", "0"}).num_threads, team);
        EXPECT_EQ(parsed({"--num-threads", "allcores"}).num_threads, team);
    }
    omp_set_num_threads(before);
}

TEST_F(OptionValues, NamesAreHeldWholeUpToTheirField) {
    const std::string dir(90, 'd');
    std::filesystem::create_directory(dir);
    // 90 characters of directory, a slash and 13 of file name make 104.
    const std::string path = dir + "/genotypes.txt";  // 104 characters
    write_text_file(path, "a 0\n");
    // A cut name would be another file: make the 32- and 64-character cuts exist.
    write_text_file(path.substr(0, 64), "");
    write_text_file(path.substr(0, 32), "");
    const qc_state s = parsed({"--snpfile", path});
    // The held name is the whole 104-character path, not one of the shorter files made above.
    EXPECT_EQ(s.marker_file, path);

    const std::string long_name(129, 'n');
    // A 129-character log name is one over the 128 limit and is refused with status 1.
    const testing::crevol_result r = run_crevol({"--save-log", long_name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.output), "ERROR: --save-log " + long_name + " : file name longer than 128 characters.");

    // A name read from a script line is kept whole in the same way.
    write_text_file("opts.txt", "--snpfile " + path + "\n");
    EXPECT_EQ(parsed({"--script", "opts.txt"}).marker_file, path);
}

TEST_F(OptionValues, ListsKeepEveryItem) {
    // The twenty codes are split over five arguments and still held in order, with their count
    // kept beside them.
    std::vector<std::string> args = {"--exclude-chr", "1,2,3,4,5,6,7,8,9,10", "11", "12,13", "14,15,16,17,18,19", "20"};
    const qc_state s = parsed(args);
    ASSERT_TRUE(s.exclude_chromosomes.has_value());
    EXPECT_EQ(s.n_exclude_chromosomes, 20);
    std::vector<std::int32_t> expected(20);
    for (std::int32_t k = 0; k < 20; ++k) expected[static_cast<std::size_t>(k)] = k + 1;
    EXPECT_EQ(*s.exclude_chromosomes, expected);
    // A later occurrence, here the command line's over the script's, replaces the list.
    write_text_file("opts.txt", "--sex-chr 30 31\n");
    const qc_state t = parsed({"--script", "opts.txt", "--sex-chr", "29"});
    EXPECT_EQ(*t.sex_chromosomes, std::vector<std::int32_t>{29});
    EXPECT_EQ(t.n_sex_chromosomes, 1);
}

TEST_F(OptionValues, CleanupFlagsSelectTheirCodesAndAllSelectsEveryCode) {
    using marker_flags = std::array<bool, 10>;
    using animal_flags = std::array<bool, 5>;
    // Codes 1, 2 and 5 set entries 0, 1 and 4, and all, alone or after other codes, sets all ten.
    EXPECT_EQ(parsed({"--cleanup-marker-flags", "1,2,5"}).cleanup_marker_flags,
              (marker_flags{true, true, false, false, true, false, false, false, false, false}));
    EXPECT_EQ(parsed({"--cleanup-marker-flags", "all"}).cleanup_marker_flags,
              (marker_flags{true, true, true, true, true, true, true, true, true, true}));
    EXPECT_EQ(parsed({"--cleanup-marker-flags", "3,all"}).cleanup_marker_flags,
              (marker_flags{true, true, true, true, true, true, true, true, true, true}));
    // For animals code 2 sets entry 1 and the fifth entry is set as well; all sets all five.
    EXPECT_EQ(parsed({"--cleanup-animal-flags", "2"}).cleanup_animal_flags,
              (animal_flags{false, true, false, false, true}));
    EXPECT_EQ(parsed({"--cleanup-animal-flags", "all"}).cleanup_animal_flags,
              (animal_flags{true, true, true, true, true}));
}

TEST_F(OptionValues, AStatusFileRunReadsTheFileItWasGiven) {
    write_text_file("given.status", "");
    // With --statfile the given file stays the status file and is read, and neither --save-status
    // nor --no-save-status changes that name.
    const qc_state s = parsed({"--statfile", "given.status", "--save-status", "other.status"});
    EXPECT_EQ(s.status_file, "given.status");
    EXPECT_TRUE(s.read_status_file);
    EXPECT_EQ(parsed({"--statfile", "given.status", "--no-save-status"}).status_file, "given.status");
    // Without a status file to read, the two options name the file written.
    EXPECT_EQ(parsed({"--save-status", "other.status"}).status_file, "other.status");
    EXPECT_EQ(parsed({"--no-save-status"}).status_file, "");
}

TEST_F(OptionValues, RunControlSwitches) {
    // --dry-run closes the log unit to -1 but keeps the log file name, while --no-save-log both
    // closes it and clears the name.
    const qc_state dry = parsed({"--save-log", "run.log", "--dry-run"});
    EXPECT_TRUE(dry.dry_run);
    EXPECT_EQ(dry.log_unit, -1);
    EXPECT_EQ(dry.log_file, "run.log");
    const qc_state quiet = parsed({"--no-save-log", "--save-clean", "_ok", "--halt-on-warning", "--no-check-format"});
    EXPECT_EQ(quiet.log_unit, -1);
    EXPECT_EQ(quiet.log_file, "");
    EXPECT_TRUE(quiet.save_clean);
    EXPECT_EQ(quiet.clean_suffix, "_ok");
    EXPECT_TRUE(quiet.halt_on_warning);
    EXPECT_FALSE(quiet.check_format);
    // --no-save-clean wins over an earlier --save-clean.
    EXPECT_FALSE(parsed({"--save-clean", "--no-save-clean"}).save_clean);
}

TEST_F(OptionValues, TheHelpAnswersEndWithStatusZero) {
    // With both help and version asked, the usage text is printed without the version's Supporting
    // line, and the run ends with status 0.
    const testing::crevol_result both = run_crevol({"--help", "--version"});
    EXPECT_EQ(both.status, 0);
    EXPECT_TRUE(both.output.starts_with(" usage: crevol [options]\n"));
    EXPECT_EQ(both.output.find("Supporting"), std::string::npos);
    // --version answers before option values are checked, so the out-of-range --crm 7 prints no
    // error and the status stays 0.
    const testing::crevol_result version = run_crevol({"--version", "--crm", "7"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.find("ERROR"), std::string::npos);
    EXPECT_NE(version.output.find(" Supporting multithreading with OpenMP.\n"), std::string::npos);
}

}  // namespace
}  // namespace tallix::qc_args
