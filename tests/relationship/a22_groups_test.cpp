// A22 with metafounders: the pedigree with its group codes read into the
// sub-pedigree of the genotyped animals, and A22 from it against the tabular
// oracle with Gamma.
#include <gtest/gtest.h>

#include <algorithm>

#include "genomic_state/genomic.h"
#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"
#include "relationship_fixtures.h"
#include "support/testing.h"

namespace tallix::a22matrix {
namespace {

using pedigreesub::parents;
using testing::capture_stdout;
using testing::expect_stop;

// The unit number that the pedigree file is opened on and that the readers are given.
constexpr int pedigree_unit = 52;

class A22Groups : public fixtures::RelationshipTest {
protected:
    // Writes the text into the scoped directory and opens it as an existing file; a failed ASSERT
    // returns only from this helper, not from the calling test.
    void open_pedigree(const std::string& text) {
        testing::write_text_file("renadd.ped", text);
        ASSERT_EQ(open_unit(pedigree_unit, {.file = "renadd.ped", .status = file_status::old}), 0);
    }
    // Closes the unit before the base teardown, including when a test stopped with the file still
    // open.
    void TearDown() override {
        close_unit(pedigree_unit);
        fixtures::RelationshipTest::TearDown();
    }
    // Each test gets its own working directory, so renadd.ped from one test is not seen by
    // another.
    testing::scoped_work_dir dir;
};

// Records "animal sire dam 0 0", in the order given.
std::string records(const std::vector<parents>& ped, bool reversed) {
    // Entry 0 of ped is skipped: animals are coded from 1, so line k describes animal k.
    std::vector<std::string> lines;
    for (std::size_t a = 1; a < ped.size(); ++a)
        lines.push_back(std::to_string(a) + " " + std::to_string(ped[a].sire) + " " + std::to_string(ped[a].dam) +
                        " 0 0\n");
    // Reversing the records checks that the reader does not depend on the order of the file.
    if (reversed) std::reverse(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines) text += l;
    return text;
}

TEST_F(A22Groups, MetafounderA22AgreesWithTheTabularMatrix) {
    const std::int32_t n = 100, nmf = 3;
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .extra_codes = nmf, .seed = 61});
    metafounders::metafounders_info mf;
    mf.nmf = nmf;
    mf.nreal = n;
    mf.gamma = pedigreesub::fixtures::random_gamma(nmf, 8);
    // Indexed by code, 0 to n + nmf; each metafounder code gets its Gamma diagonal minus 1, and
    // real animals get 0.
    std::vector<double> base(n + nmf + 1, 0.0);
    for (std::int32_t k = 1; k <= nmf; ++k) base[n + k] = mf.gamma(k - 1, k - 1) - 1.0;
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a_from_inbreeding(ped, base, mf.gamma);
    mf.F = pedigreesub::fixtures::inbreeding_by_code(A, base, n);
    const std::vector<std::int32_t> genotyped = {97, 40, 12, 99, 3};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "records in reverse order" : "records in order");
        open_pedigree(records(ped, reversed));
        pedigreesub::subp sp;
        // Reads the records from the unit into sp, with the metafounder codes counted as extra
        // codes and the inbreeding taken from mf.F.
        read_ped_subp_mf(pedigree_unit, n, genotyped, mf.F, sp, mf.gamma);
        close_unit(pedigree_unit);
        EXPECT_EQ(sp.nextra, nmf);
        // Here the extracted parents are found in rped, not in ped, which stays empty.
        EXPECT_TRUE(sp.ped.empty());
        sparsem::densem A22;
        // CREATEA22MF builds the dense A22 from the sub-pedigree and Gamma, and it must match the
        // tabular A at 1e-12.
        const std::string out = capture_stdout([&] { CREATEA22MF(mf, sp, A22); });
        fixtures::expect_matrix_near(fixtures::as_matrix(A22), fixtures::a22_of(A, genotyped), 1e-12);
        const std::string head = "    Preparation for A22 computing with metafounders\n"
                                 "    Calculating A22 Matrix by Colleau with metafounders OpenMP...elapsed time: ";
        // The output must start with exactly these two lines, before any timing or thread lines.
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_NE(out.find("\n    Numbers of threads="), std::string::npos);
    }
}

TEST_F(A22Groups, SubPedigreeOfTheGenotypedOrOfAll) {
    // n = 4, metafounders 5 and 6: 1 = (5, 6); 2 = (5, 5); 3 = (1, 2); 4 = (6, 0).
    const std::vector<parents> ped = pedigreesub::fixtures::make_pedigree({{5, 6}, {5, 5}, {1, 2}, {6, 0}});
    // Gamma is 2 x 2 with every element 0.1, matching the two metafounder codes 5 and 6.
    const dense::matrix<double> Gamma(2, 2, 0.1);
    // One inbreeding value per code, 0 to 6, all zero.
    const std::vector<double> F(7, 0.0);
    const std::vector<std::int32_t> genotyped = {3};
    for (const bool keep_all : {false, true}) {
        open_pedigree(records(ped, false));
        pedigreesub::subp sp;
        read_ped_subp_a22star(pedigree_unit, 4, genotyped, F, sp, Gamma, keep_all);
        close_unit(pedigree_unit);
        // Without keep_all, only animal 3 and its ancestors 1 and 2 are kept, so 3; with keep_all,
        // all 4 are kept.
        EXPECT_EQ(sp.nsub, keep_all ? 4 : 3);
        EXPECT_EQ(sp.nextra, 2);
        // The first sub-pedigree animal is 1 = (5, 6); the metafounders are renumbered after the
        // kept animals, for example (4, 5) when nsub is 3.
        EXPECT_EQ(sp.rped[1], (parents{sp.nsub + 1, sp.nsub + 2}));
    }
}

TEST_F(A22Groups, RefusedPedigreeFiles) {
    const dense::matrix<double> Gamma(2, 2, 0.1);
    const std::vector<double> F(7, 0.0);
    const std::vector<std::int32_t> genotyped = {3};
    struct refused {
        const char* name;
        const char* text;
        bool with_gamma;
        const char* message;
    };
    // With nped 4 and a 2 x 2 Gamma, only codes 5 and 6 are valid group codes: code 7 exceeds
    // them, no group code at all is refused, and without Gamma any group code is refused.
    const refused cases[] = {
        {"no group code", "1 0 0\n2 0 0\n3 1 2\n4 0 0\n", true,
         "ERROR: Invalid pedigree file: no UPG/MF or too many UPG/MF\n"},
        {"more groups than Gamma has rows", "1 0 0\n2 7 0\n3 1 2\n4 0 0\n", true,
         "ERROR: Invalid pedigree file: no UPG/MF or too many UPG/MF\n"},
        {"no Gamma: no group allowed", "1 5 0\n2 0 0\n3 1 2\n4 0 0\n", false,
         "ERROR: Invalid pedigree file: no UPG/MF or too many UPG/MF\n"},
        {"animal code above nped", "1 5 0\n2 0 0\n3 1 2\n5 0 0\n", true, "ERROR: Invalid pedigree file\n"},
        {"animal code below 1", "1 5 0\n0 0 0\n3 1 2\n4 0 0\n", true, "ERROR: Invalid pedigree file\n"},
        {"too few records", "1 5 0\n2 0 0\n3 1 2\n", true,
         "ERROR: read_ped_subp_mf: record 4 of the pedigree file cannot be read\n"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        open_pedigree(c.text);
        pedigreesub::subp sp;
        EXPECT_EQ(expect_stop([&] {
                      // An empty gamma_ref stands for a run without Gamma.
                      read_ped_subp_mf(pedigree_unit, 4, genotyped, F, sp,
                                       c.with_gamma ? pedigreesub::gamma_ref(Gamma) : pedigreesub::gamma_ref{});
                  }),
                  c.message);
        close_unit(pedigree_unit);
    }
    // A genotyped animal listed twice has no place of its own in A22.
    open_pedigree("1 5 0\n2 0 0\n3 1 2\n4 0 0\n");
    pedigreesub::subp sp;
    const std::vector<std::int32_t> twice = {3, 3};
    // Reading accepts the repeated animal; only the A22 builder refuses it.
    read_ped_subp_mf(pedigree_unit, 4, twice, F, sp, Gamma);
    metafounders::metafounders_info mf;
    mf.gamma = Gamma;
    sparsem::densem A22;
    // The stop message names genotyped animal 1, the first entry of the list.
    EXPECT_NE(expect_stop([&] { CREATEA22MF(mf, sp, A22); })
                  .find("ERROR: CREATEA22MF: genotyped animal 1 is not in the sub-pedigree (repeated or unknown ID)\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tallix::a22matrix
