// The reduced pedigree of the genotyped animals: both extractions on the
// small pedigrees of their definition, loops with and without force mode, a
// loop-free chain deeper than any visit budget, the parents-first
// renumbering of the whole pedigree, completeness and "redped.ped".
#include <gtest/gtest.h>

#include <optional>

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

// Two extractions of the reduced pedigree of the genotyped animals are compared case by case.
// extract_redped keeps pedigree order and stops when a parent comes after its progeny.
// extract_genotyped_ancestors renumbers parents first. For each, the tests check the old codes,
// the member rows and genid. Other cases cover loops above genotyped animals, force mode, chains
// of 100,001 ancestors in both orders, bad genotype lists, RenumParenFirst on the whole pedigree,
// pedigree_completeness, and the exact text of redped.ped. member_parents also checks that column
// 1 holds the member's own code and column 4 is zero.
class Redped : public fixtures::RelationshipTest {};

// The rows (own code, sire, dam) of members 1..n.
std::vector<parents> member_parents(const redped& rp) {
    std::vector<parents> rows;
    for (std::int32_t i = 1; i <= rp.n; ++i) {
        EXPECT_EQ(rp.ped(i, 1), i);
        EXPECT_EQ(rp.ped(i, 4), 0);
        rows.push_back({rp.ped(i, 2), rp.ped(i, 3)});
    }
    return rows;
}

// oldid[0] belongs to the unknown parent and is dropped.
std::vector<std::int32_t> old_codes(const redped& rp) { return {rp.oldid.begin() + 1, rp.oldid.end()}; }

// The expected result of one extraction: old codes and rows per member, and each genotyped
// animal's member in list order.
struct extracted {
    std::vector<std::int32_t> oldid;
    std::vector<parents> rows;  // sire and dam of members 1..n
    std::vector<std::int32_t> genid;
};

TEST_F(Redped, BothExtractionsOnSmallPedigrees) {
    struct extraction_case {
        const char* name;
        std::vector<parents> ped;
        std::vector<std::int32_t> genotyped;
        std::optional<extracted> pedigree_order;  // none: the pedigree-order extraction stops
        extracted parents_first;
    };
    // In the last case animal 1 = (3, 2) precedes its parents. The parents-first extraction makes
    // old 3 and 2 members 1 and 2, so old 1 becomes member 3 with row (1, 2).
    const extraction_case cases[] = {
        {"genotyped founder", make_pedigree({{0, 0}, {0, 0}}), {2}, extracted{{2}, {{0, 0}}, {1}}, {{2}, {{0, 0}}, {1}}},
        {"genotyped ancestor of a genotyped animal",
         make_pedigree({{0, 0}, {0, 0}, {1, 2}}),
         {3, 1},
         extracted{{1, 2, 3}, {{0, 0}, {0, 0}, {1, 2}}, {3, 1}},
         {{1, 2, 3}, {{0, 0}, {0, 0}, {1, 2}}, {3, 1}}},
        {"ancestors in pedigree order",
         make_pedigree({{0, 0}, {0, 0}, {2, 1}, {3, 1}}),
         {4},
         extracted{{1, 2, 3, 4}, {{0, 0}, {0, 0}, {2, 1}, {3, 1}}, {4}},
         {{1, 2, 3, 4}, {{0, 0}, {0, 0}, {2, 1}, {3, 1}}, {4}}},
        {"parents after their progeny",
         make_pedigree({{3, 2}, {0, 0}, {0, 0}}),
         {1},
         std::nullopt,
         {{3, 2, 1}, {{0, 0}, {0, 0}, {1, 2}}, {3}}},
    };
    for (const extraction_case& c : cases) {
        SCOPED_TRACE(c.name);
        load_module_pedigree(c.ped, c.genotyped);
        redped rp;
        if (c.pedigree_order) {
            const std::string out = capture_stdout([&] { extract_redped(rp); });
            EXPECT_EQ(old_codes(rp), c.pedigree_order->oldid);
            EXPECT_EQ(member_parents(rp), c.pedigree_order->rows);
            EXPECT_EQ(rp.genid, c.pedigree_order->genid);
            EXPECT_EQ(rp.F, std::vector<double>(rp.n + 1, 0.0));
            // The first 63 characters run up to "elapsed time: ", whose value varies.
            EXPECT_EQ(out.substr(0, 63), "    Extracting subset of: " + std::to_string(rp.n) + " pedigrees from: " +
                                             std::to_string(c.ped.size() - 1) + " ...elapsed time: ");
        } else {
            EXPECT_EQ(expect_stop([&] { extract_redped(rp); }), "error parent not renumber\n");
        }
        redped pf;
        const std::string out = capture_stdout([&] { extract_genotyped_ancestors(pf); });
        EXPECT_EQ(old_codes(pf), c.parents_first.oldid);
        EXPECT_EQ(member_parents(pf), c.parents_first.rows);
        EXPECT_EQ(pf.genid, c.parents_first.genid);
        EXPECT_NE(out.find(" pedigrees from: " + std::to_string(c.ped.size() - 1) + " elapsed time: "),
                  std::string::npos);
    }
}

// 1 founder, 2 = (1, 0), 3 = (5, 1) above the loop 5 <-> 6 (5 = (6, 4)),
// 4 founder, 7 = (3, 2).
std::vector<parents> looped_pedigree() {
    // Animal 3 descends from 5, which is in the loop, so every ancestor path of 3 is endless; 2
    // and 7 lie outside it.
    return make_pedigree({{0, 0}, {1, 0}, {5, 1}, {0, 0}, {6, 4}, {5, 0}, {3, 2}});
}

const char* const failure_lines =
    "There may be loops in the pedigree.\n"
    "Check YOB between progeny and parents.\n"
    "And check *all* the sire_id and dam_id appear in the 1st column\n"
    "in the pedigree file.\n"
    "If you want to know what animals are failed, please use \"OPTION msg 200\".\n";

TEST_F(Redped, LoopAboveAGenotypedAnimalStopsBothExtractions) {
    load_module_pedigree(looped_pedigree(), {2, 3});
    // Level 200 asks for the failed animals. Only the force routine names the genotyped animal,
    // through the loop line.
    genomic::genomic_opts().msg = 200;
    for (const bool parents_first : {true, false}) {
        redped rp;
        const std::string out = expect_stop([&] {
            if (parents_first) extract_redped_force(rp);  // without force_extract_pedigree
            else extract_redped(rp);
        });
        EXPECT_NE(out.find(" Ancestors of genotyped can not be extracted: failed / all genotypes = "),
                  std::string::npos);
        // One of the two genotyped animals, 3, fails.
        EXPECT_NE(out.find("           1 /           2\n"), std::string::npos);
        EXPECT_NE(out.find(failure_lines), std::string::npos);
        EXPECT_EQ(out.find(" Loop in family of GenId(i)           2           3\n") != std::string::npos,
                  parents_first);
    }
}

TEST_F(Redped, ForceModeCutsTheParentsOfGenotypedAnimalsAboveALoop) {
    const std::vector<parents> ped = looped_pedigree();
    // The genid order follows this list: 3, 7 and 2 become members 3, 4 and 2.
    load_module_pedigree(ped, {3, 7, 2});
    genomic::genomic_opts().force_extract_pedigree = true;
    // The cut is made in the reduced pedigree only; the module rows must come back unchanged.
    const std::vector<std::int32_t> module_before = genomic::genomic_ped().ped_cols;
    redped rp;
    const std::string out = capture_stdout([&] { extract_redped_force(rp); });
    EXPECT_NE(out.find("Force-extraction mode: Remove the parents if a genotyped animal has looped pedigree.\n"
                       " Loop in family of GenId(i)           1           3 ; Its parents will be \"0\".\n"
                       "*** WARINING ***\n"
                       " Ancestors of genotyped can not be extracted: failed / all genotypes =            1 /           3\n"
                       "There are loops in the pedigree.\n"
                       "The animals in the loops will have unknown parents. It will result in incorrect A22.\n"),
              std::string::npos)
        << out;
    // 7 reaches 3 after the cut and extracts with it.
    EXPECT_EQ(old_codes(rp), (std::vector<std::int32_t>{1, 2, 3, 7}));
    EXPECT_EQ(member_parents(rp), (std::vector<parents>{{0, 0}, {1, 0}, {0, 0}, {3, 2}}));
    EXPECT_EQ(rp.genid, (std::vector<std::int32_t>{3, 4, 2}));
    EXPECT_EQ(genomic::genomic_ped().ped_cols, module_before);
}

// Far more ancestors than any budget of visits: a chain of 100,001 animals,
// in pedigree order and reversed (every parent after its progeny).
TEST_F(Redped, ChainOfAHundredThousandAncestorsExtracts) {
    const std::int32_t n = 100001;
    std::vector<parents> forward(n + 1), reversed(n + 1);
    // In the forward chain each animal's sire is the animal before it. In the reversed chain each
    // dam is the next code, so every parent follows its progeny.
    for (std::int32_t i = 2; i <= n; ++i) forward[i] = {i - 1, 0};
    for (std::int32_t i = 1; i < n; ++i) reversed[i] = {0, i + 1};
    load_module_pedigree(forward, {n});
    redped rp;
    capture_stdout([&] { extract_redped(rp); });
    EXPECT_EQ(rp.n, n);
    EXPECT_EQ(rp.genid, std::vector<std::int32_t>{n});
    load_module_pedigree(reversed, {1});
    redped pf;
    capture_stdout([&] { extract_genotyped_ancestors(pf); });
    ASSERT_EQ(pf.n, n);
    // Parents first puts the oldest ancestor, old n, at member 1 and the genotyped animal at
    // member n, whose dam is member n - 1.
    EXPECT_EQ(pf.oldid[1], n);
    EXPECT_EQ(pf.oldid[n], 1);
    EXPECT_EQ(pf.ped(n, 3), n - 1);
    EXPECT_EQ(pf.genid, std::vector<std::int32_t>{n});
}

TEST_F(Redped, GenotypedAnimalLeftOutOfTheReducedPedigreeStops) {
    struct bad_list {
        const char* name;
        std::vector<std::int32_t> genotyped;
        const char* message;
    };
    const bad_list cases[] = {
        {"duplicate in the genotype list", {2, 2},
         " error genotyped animal not in reduced pedigree:           1           2\n"},
        {"code above the pedigree", {2, 9},
         " error genotyped animal not in reduced pedigree:           2           9\n"},
        {"code 0, an animal without pedigree", {0},
         " error genotyped animal not in reduced pedigree:           1           0\n"},
    };
    for (const bad_list& c : cases) {
        SCOPED_TRACE(c.name);
        // One founder with two descendants; the bad genotype lists are what make each case fail.
        load_module_pedigree(make_pedigree({{0, 0}, {1, 0}, {1, 2}}), c.genotyped);
        redped rp;
        EXPECT_EQ(expect_stop([&] { extract_redped(rp); }), c.message);
        // Both extractions give the same message.
        EXPECT_EQ(expect_stop([&] { extract_genotyped_ancestors(rp); }), c.message);
    }
}

TEST_F(Redped, WholePedigreeRenumberedParentsFirst) {
    load_module_pedigree(make_pedigree({{3, 2}, {0, 0}, {0, 0}, {1, 3}}), {});
    std::vector<std::int32_t> perm(5);
    genomic::genomic_opts().msg = 1;
    EXPECT_EQ(capture_stdout([&] { RenumParenFirst(perm); }), "   Renumber parents first !!\n");
    // Here perm[old] = new: old 3 is a founder and parent of 1, so it moves to 1, and old 1 takes
    // 3. Codes 2 and 4 keep their places.
    EXPECT_EQ(perm, (std::vector<std::int32_t>{0, 3, 2, 1, 4}));
    std::vector<std::int32_t> short_perm(4);
    EXPECT_EQ(expect_stop([&] { RenumParenFirst(short_perm); }), "RenumParenFirst, size does not match\n");
    genomic::genomic_opts().msg = 0;
    load_module_pedigree(looped_pedigree(), {});
    std::vector<std::int32_t> looped(8);
    // The stop line echoes animal 3's row, including the 9 placed in its fourth column.
    genomic::genomic_ped().ped(3, 4) = 9;
    EXPECT_EQ(expect_stop([&] { RenumParenFirst(looped); }),
              "           3           3           5           1           9 "
              "Animal not renumber, possible loop,Check pedigree!!\n");
}

TEST(PedigreeCompleteness, FractionOfExpectedAncestorsPerGeneration) {
    // 1, 2 founders; 3 = (1, 2); 4 = (3, 3): each path counts, 3 twice.
    const std::vector<std::int32_t> sire = {0, 0, 0, 1, 3}, dam = {0, 0, 0, 2, 3};
    std::vector<double> result(5, -1.0);
    pedigree_completeness(4, sire, dam, 2, result);
    // A value is the mean over generations of the known fraction. Animal 3 gives (2/2 + 0/4) / 2 =
    // 0.5. Animal 4 gives (2/2 + 4/4) / 2 = 1. Founders give 0, and slot 0 keeps its -1.
    EXPECT_EQ(result, (std::vector<double>{-1.0, 0.0, 0.0, 0.5, 1.0}));
    // With zero generations every animal gets 0.
    pedigree_completeness(4, sire, dam, 0, result);
    EXPECT_EQ(result, (std::vector<double>{-1.0, 0.0, 0.0, 0.0, 0.0}));
}

// "redped.ped": the extraction of 1, 2 founders, 3 = (1, 2), 4 = (3, 0)
// with 4 and 2 genotyped; field 11 numbers the genotyped members first.
TEST_F(Redped, SavedFileByteForByte) {
    load_module_pedigree(make_pedigree({{0, 0}, {0, 0}, {1, 2}, {3, 0}}), {4, 2});
    redped rp;
    capture_stdout([&] { extract_genotyped_ancestors(rp); });
    // Member 4 gets a non-zero F so the last field shows its E format.
    rp.F[4] = 0.125;
    testing::scoped_work_dir dir;
    EXPECT_EQ(capture_stdout([&] { save_redped(rp); }), "    Saving the extracted pedigree; file=redped.ped\n");
    // Field 11 ranks genotyped members first (member 4 as 1, member 2 as 2, then 1 and 3), and
    // field 12 flags them as genotyped.
    EXPECT_EQ(testing::read_text_file("redped.ped"),
              "         1         0         0   3   0   0  0  0  0         1         3  0  0.00000000E+00\n"
              "         2         0         0   3   0   0  0  0  0         2         2  1  0.00000000E+00\n"
              "         3         1         2   1   0   2  0  0  0         3         4  0  0.00000000E+00\n"
              "         4         3         0   2   0   1  0  0  0         4         1  1  1.25000000E-01\n");
    // A member whose own code no longer matches its position stops the save after the heading
    // line.
    rp.ped(2, 1) = 7;
    EXPECT_EQ(expect_stop([&] { save_redped(rp); }),
              "    Saving the extracted pedigree; file=redped.ped\n ERROR: inconsitent pedigree ID\n");
}

}  // namespace
}  // namespace tallix::a22matrix
