// Inbreeding for the relationship builders: Meuwissen and Luo on the module
// and the reduced pedigree, the whole pedigree in any order, the recursive
// CFFA with its memo, and coefficients read from a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "genomic_state/genomic.h"
#include "pedigree/pedigree_fixtures.h"
#include "relationship/a22matrix.h"
#include "relationship_fixtures.h"
#include "support/testing.h"

namespace tallix::a22matrix {
namespace {

using fixtures::load_module_pedigree;
using pedigreesub::parents;
using pedigreesub::fixtures::make_pedigree;
using testing::capture_stdout;
using testing::expect_stop;

// Four routes to inbreeding are checked against the same coefficients: the M&L routine on the
// module pedigree, the reduced-pedigree routine, the whole-pedigree routine that fills a caller's
// vector, and the recursive CFFA with its memo in the module F. Random pedigrees are then checked
// against the tabular oracle. Every builder reads and rewrites the shared state behind
// genomic_ped(), so each test loads a fresh pedigree through load_module_pedigree before calling
// one. The external-file cases use a subclass whose SetUp extracts a four-member reduced pedigree.
class Inbreeding : public fixtures::RelationshipTest {};

// 1, 2 founders; 3 = (1, 2); 4 = (3, 3); 5 = (3, 1).
std::vector<parents> small_pedigree() { return make_pedigree({{0, 0}, {0, 0}, {1, 2}, {3, 3}, {3, 1}}); }
// Slot 0 is the unknown parent and stays 0. Animal 4 = (3, 3) selfs a non-inbred parent, giving (1
// + 0) / 2 = 0.5. Animal 5 = (3, 1) mates a parent with its offspring, whose relationship is 0.5,
// giving 0.25.
const std::vector<double> small_F = {0.0, 0.0, 0.0, 0.0, 0.5, 0.25};

TEST_F(Inbreeding, EveryRouteGivesTheSmallPedigreesCoefficients) {
    load_module_pedigree(small_pedigree(), {1, 2, 3, 4, 5});
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    // The sire and dam columns are passed as views into the module pedigree, so M&L reorders them
    // in place. The checks show row 3, loaded as (1, 2), coming back as (2, 1), while row 5 = (3,
    // 1) stays as it was.
    genomic_inbreeding_ml(g.ped_column(2), g.ped_column(3));
    EXPECT_EQ(g.F, small_F);
    EXPECT_EQ(g.ped(3, 2), 2);  // larger parent code first
    EXPECT_EQ(g.ped(3, 3), 1);
    EXPECT_EQ(g.ped(5, 2), 3);

    // The pedigree is reloaded because the M&L call has just rewritten the parent columns and F of
    // the module state.
    load_module_pedigree(small_pedigree(), {1, 2, 3, 4, 5});
    redped rp;
    // All five animals are genotyped, so the reduced pedigree holds every animal in the same order
    // and must reach the same F. The extraction prints progress, so its output is captured.
    capture_stdout([&] { extract_genotyped_ancestors(rp); });
    compute_redped_inbreeding(rp);
    EXPECT_EQ(rp.F, small_F);
    EXPECT_EQ(rp.ped(3, 2), 2);

    // The -9 fill shows that every entry is written, slot 0 included.
    std::vector<double> F(6, -9.0);
    compute_ped_inbreeding(F);
    EXPECT_EQ(F, small_F);
    // The whole-pedigree route writes only the vector it is given; the module F keeps the zeros
    // from the reload.
    EXPECT_EQ(g.F, std::vector<double>(6, 0.0));

    // CFFA stores its results in the module F, which is the vector checked next.
    capture_stdout([] { compute_inbreeding_cffa(); });
    EXPECT_EQ(g.F, small_F);
}

TEST_F(Inbreeding, FoundersOnlyKeepTheirUnknownParents) {
    load_module_pedigree(make_pedigree({{0, 0}, {0, 0}, {0, 0}}), {});
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    genomic_inbreeding_ml(g.ped_column(2), g.ped_column(3));
    EXPECT_EQ(g.F, std::vector<double>(4, 0.0));
    // The flat storage runs column by column over rows 0..3: the first column holds the own codes
    // 0..3, and the sire, dam and fourth columns stay zero.
    EXPECT_EQ(g.ped_cols, std::vector<std::int32_t>({0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Parents kept as group codes above the animals count as unknown when the
// whole pedigree is renumbered.
TEST_F(Inbreeding, GroupCodesOfTheWholePedigreeAreUnknownParents) {
    // Codes 6 and 7 lie above the five animals, so the result must match small_F exactly.
    load_module_pedigree(make_pedigree({{6, 0}, {0, 7}, {1, 2}, {3, 3}, {3, 1}}), {});
    std::vector<double> F(6);
    compute_ped_inbreeding(F);
    EXPECT_EQ(F, small_F);
}

// Random pedigrees against the tabular oracle: the whole pedigree scrambled
// (renumbered parents first inside), and the recursion with its memo.
TEST_F(Inbreeding, AgreeWithTheTabularOracle) {
    // The vector is sized 301 so that F[i] lines up with animal i, with slot 0 for the unknown
    // parent.
    const std::vector<parents> scrambled = pedigreesub::fixtures::random_pedigree({.n = 300, .scramble = true, .seed = 3});
    load_module_pedigree(scrambled, {});
    std::vector<double> F(301);
    compute_ped_inbreeding(F);
    const std::vector<double> want = pedigreesub::fixtures::oracle_inbreeding(scrambled);
    for (std::int32_t i = 1; i <= 300; ++i) ASSERT_NEAR(F[i], want[i], 1e-12) << i;

    // CFFA is given a pedigree that is already ordered, because its check needs the oracle's
    // matrix of the same numbering.
    const std::vector<parents> ordered = pedigreesub::fixtures::random_pedigree({.n = 50, .seed = 4});
    load_module_pedigree(ordered, {});
    capture_stdout([] { compute_inbreeding_cffa(); });
    const dense::matrix<double> A = pedigreesub::fixtures::oracle_relationships(ordered);
    // The diagonal of A is 1 + F, so F is A(i, i) - 1.
    for (std::int32_t i = 1; i <= 50; ++i) ASSERT_NEAR(genomic::genomic_ped().F[i], A(i, i) - 1.0, 1e-12) << i;
    // Steps of 7 and 5 sample a grid of pairs, both off and on the diagonal.
    for (std::int32_t a = 1; a <= 50; a += 7)
        for (std::int32_t b = 1; b <= 50; b += 5) ASSERT_NEAR(CFFA(a, b), A(a, b), 1e-12) << a << " " << b;
}

TEST_F(Inbreeding, RecursionMemoAndDepth) {
    load_module_pedigree(small_pedigree(), {});
    // Clearing F makes CFFA stop before any recursion. expect_stop returns the text printed up to
    // the stop.
    EXPECT_EQ(expect_stop([] { genomic::genomic_ped().F.clear(); CFFA(1, 2); }), "CFFA: not allocated f\n");
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    // A value of -1 marks an F that is not yet known. Slot 0 is set to 0 so the unknown parent
    // contributes nothing.
    g.F.assign(6, -1.0);
    g.F[0] = 0.0;
    // For a founder, CFFA(1, 1) = 1 + F(1) = 1. Computing it also stores F[1] = 0 in the memo.
    EXPECT_EQ(CFFA(1, 1), 1.0);
    EXPECT_EQ(g.F[1], 0.0);
    // The single-animal value uses its parents' relationship but, as the checks show, stores
    // neither F[5] nor F[4].
    EXPECT_EQ(inbreeding_cffa_one(5), 0.25);
    EXPECT_EQ(g.F[5], -1.0);  // the one-animal value is not stored
    EXPECT_EQ(g.F[4], -1.0);
    // CFFA(4, 4) = 1 + 0.5, and this call does fill the memo for animal 4.
    EXPECT_EQ(CFFA(4, 4), 1.5);
    EXPECT_EQ(g.F[4], 0.5);

    // Selfing for 200,000 generations: every F waits on its parent's.
    const std::int32_t n = 200000;
    // Entries 0 and 1 stay default, so animal 1 is the only founder.
    std::vector<parents> chain(n + 1);
    for (std::int32_t i = 2; i <= n; ++i) chain[i] = {i - 1, i - 1};
    load_module_pedigree(chain, {});
    g.F.assign(n + 1, -1.0);
    g.F[0] = 0.0;
    // Here F_i = (1 + F_{i-1}) / 2 starting from F_1 = 0, so F_n differs from 1 by 2^-199999. The
    // diagonal is therefore 2 within 1e-12.
    EXPECT_NEAR(CFFA(n, n), 2.0, 1e-12);
    // One parent a generation: the relationship halves 199,999 times.
    for (std::int32_t i = 2; i <= n; ++i) chain[i] = {i - 1, 0};
    load_module_pedigree(chain, {});
    g.F.assign(n + 1, -1.0);
    g.F[0] = 0.0;
    // The relationship of animal i to animal 1 is 0.5^(i-1). For i = 3 that is 0.25, and for n it
    // is 2^-199999, far below the smallest double, so it comes out exactly 0.0.
    EXPECT_EQ(CFFA(n, 1), 0.0);
    EXPECT_EQ(CFFA(3, 1), 0.25);
}

TEST_F(Inbreeding, ProgressAndTimingLines) {
    // Twenty-six default rows give 25 founders, enough for the progress lines that progress_lines
    // builds for 25 animals.
    std::vector<parents> ped(26);
    load_module_pedigree(ped, {});
    // At message level 1, M&L prints progress lines and an elapsed-time line.
    genomic::genomic_opts().msg = 1;
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    const std::string out = capture_stdout([&] { genomic_inbreeding_ml(g.ped_column(2), g.ped_column(3)); });
    const std::string expected = fixtures::progress_lines(" at", 25) + "    Calculating Inbreeding by M&L, elapsed time";
    EXPECT_EQ(out.substr(0, expected.size()), expected);

    // At message level 0, CFFA still prints its heading, its progress and the mean inbreeding.
    genomic::genomic_opts().msg = 0;
    const std::string cffa = capture_stdout([] { compute_inbreeding_cffa(); });
    const std::string head = "Calculating Inbreeding by recursive function\n" + fixtures::progress_lines(" about", 25);
    EXPECT_EQ(cffa.substr(0, head.size()), head);
    EXPECT_NE(cffa.find("    Mean inbreeding: "), std::string::npos);
}

TEST_F(Inbreeding, RefusedPedigrees) {
    // Animal 1 names parent 2, which comes later, so M&L refuses the parents-first check.
    load_module_pedigree(make_pedigree({{2, 0}, {0, 0}}), {1});
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    EXPECT_EQ(expect_stop([&] { genomic_inbreeding_ml(g.ped_column(2), g.ped_column(3)); }),
              "ERROR: genomic_inbreeding_ml: pedigree not in parents-first order: parent 2 of animal 1\n");
    redped rp;
    capture_stdout([&] { extract_genotyped_ancestors(rp); });
    // The F vector is one shorter than the reduced pedigree, so the size check stops the run.
    rp.F.pop_back();
    EXPECT_EQ(expect_stop([&] { compute_redped_inbreeding(rp); }), "vectors for pedigree and inbreeding not match\n");
}

// Members 1..4 are module animals 2, 4, 6, 8 (3, 5, 7 not genotyped and
// no ancestors).
class ExternalInbreeding : public Inbreeding {
protected:
    // The base SetUp runs first. The reduced pedigree then gets members 1..4, so rp.F has five
    // slots counting slot 0.
    void SetUp() override {
        Inbreeding::SetUp();
        load_module_pedigree(make_pedigree({{0, 0}, {0, 0}, {0, 0}, {2, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}),
                             {2, 4, 6, 8});
        capture_stdout([&] { extract_redped(rp); });
    }
    redped rp;
};

TEST_F(ExternalInbreeding, FileForms) {
    struct file_case {
        const char* name;
        const char* file;
        const char* text;
        std::vector<double> F;
        std::int32_t count;
    };
    // In the last case, code 6 (member 3) is read as 0.25 and then overwritten by 0.125, and
    // counted both times. Code 8 (member 4) gives 0.0625. Codes 0, 3 and 99 match no member. That
    // makes three reads.
    const file_case cases[] = {
        {"renumbering program's file", "kestr.inb", "X17 0.0625 4\n", {0, 0, 0.0625, 0, 0}, 1},
        {"its three columns also in another folder", "sub/kestr.inb", "X17 0.0625 4\n", {0, 0, 0.0625, 0, 0}, 1},
        {"another name reads code and value: the line ends the reading", "inb.txt", "X17 0.0625 4\n8 0.5\n",
         {0, 0, 0, 0, 0}, 0},
        {"codes that are no member are skipped, a repeated code counts twice", "inb.txt",
         "6 0.25\n0 0.5\n3 0.5\n99 0.5\n6 0.125, extra\n8 0.0625\n", {0, 0, 0, 0.125, 0.0625}, 3},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::scoped_work_dir dir;
        std::filesystem::create_directory("sub");
        testing::write_text_file(c.file, c.text);
        // Filling with 0.9 shows that the reader zeroes every slot before reading, since unread
        // members come back as 0.
        rp.F.assign(5, 0.9);
        // The trailing blanks in the file name must be trimmed by the reader.
        const std::string out = capture_stdout([&] { read_redped_inbreeding(rp, std::string(c.file) + "   "); });
        EXPECT_EQ(rp.F, c.F);
        char line[64];
        std::snprintf(line, sizeof line, "    inbreeding coefficients read for%8d animals\n", c.count);
        EXPECT_EQ(out.substr(0, std::strlen(line)), line);
        // The warning appears exactly when the count read is zero.
        EXPECT_EQ(out.find("WARNING: no inbreeding coefficients read from") != std::string::npos, c.count == 0);
    }
}

TEST_F(ExternalInbreeding, MessagesAndMissingFile) {
    testing::scoped_work_dir dir;
    // In the three-column form, the last field is a module code: module animal 2 is member 1.
    testing::write_text_file("kestr.inb", "A 0.5 2\n");
    genomic::genomic_opts().msg = 1;
    EXPECT_EQ(capture_stdout([&] { read_redped_inbreeding(rp, "kestr.inb"); }),
              "    Read inbreeding from kestr.inb\n    inbreeding coefficients read for       1 animals\n");
    // A missing file stops the run instead of leaving F unchanged.
    EXPECT_EQ(expect_stop([&] { read_redped_inbreeding(rp, "missing.inb"); }), "ERROR: inbreeding file not found.\n");
}

}  // namespace
}  // namespace tallix::a22matrix
