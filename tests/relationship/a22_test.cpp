// Dense A22: every whichA22 method against the tabular oracle, the parallel
// builders of a listed set (groups with F(g) != 0, metafounders) at several
// thread counts, and the builder with self-fertilisation.
#include <gtest/gtest.h>

#include <random>

#include "genomic_state/genomic.h"
#include "pedigree/colleau.h"
#include "pedigree/colleau_oracle.h"
#include "pedigree/pedigree_fixtures.h"
#include "platform/units.h"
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

class A22ByMethod : public fixtures::RelationshipTest {};

// Every third animal genotyped, in a shuffled order.
std::vector<std::int32_t> genotyped_of(std::int32_t n, std::uint64_t seed) {
    // Animals 3, 6, 9 and so on up to n, in an order fixed by the seed: 15 animals for n = 45.
    std::vector<std::int32_t> g;
    for (std::int32_t a = 3; a <= n; a += 3) g.push_back(a);
    std::shuffle(g.begin(), g.end(), std::mt19937_64(seed));
    return g;
}

TEST_F(A22ByMethod, EveryMethodGivesTheTabularA22) {
    struct method_case {
        const char* name;
        std::int32_t which;
        bool external_inbreeding = false;
    };
    const method_case cases[] = {
        {"recursive", 1}, {"Colleau on the module pedigree", 2}, {"reduced pedigree in pedigree order", 3},
        {"reduced pedigree parents first", 4}, {"inbreeding read from a file", 3, true},
    };
    const std::int32_t n = 45;
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .seed = 31});
    const std::vector<std::int32_t> genotyped = genotyped_of(n, 2);
    const dense::matrix<double> A = pedigreesub::fixtures::oracle_relationships(ped);
    testing::scoped_work_dir dir;
    std::string file;
    for (std::int32_t a = 1; a <= n; ++a) file += std::to_string(a) + " " + std::to_string(A(a, a) - 1.0) + "\n";
    testing::write_text_file("inbreeding.txt", file);
    for (const method_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The module state is reset for each case, so one method cannot reuse what an earlier
        // method left behind.
        genomic::reset_genomic_module_state();
        load_module_pedigree(ped, genotyped);
        genomic::genomic_opts().ReadExternalInbreeding = c.external_inbreeding;
        genomic::genomic_opts().external_inbreeding_file = "inbreeding.txt";
        sparsem::densem A22;
        const std::string out = capture_stdout([&] { create_a22_by_method(A22, c.which); });
        fixtures::expect_matrix_near(fixtures::as_matrix(A22), fixtures::a22_of(A, genotyped),
                                     c.external_inbreeding ? 1e-6 : 1e-12);
        // Every method must leave the module inbreeding at n + 1 zeros after it has finished.
        EXPECT_EQ(genomic::genomic_ped().F, std::vector<double>(n + 1, 0.0));
        // Only methods 3 and 4 print the Colleau timing and thread lines.
        if (c.which >= 3) {
            EXPECT_NE(out.find("    Calculating A22 Matrix by Colleau OpenMP...elapsed time: "), std::string::npos);
            EXPECT_NE(out.find("\n    Numbers of threads=1 "), std::string::npos) << out;
        }
        // The read line must appear exactly when the inbreeding comes from the file.
        EXPECT_EQ(out.find("    Read external inbreeding coefficients\n") != std::string::npos, c.external_inbreeding);
    }
}

TEST_F(A22ByMethod, UnknownMethodsTouchNothing) {
    load_module_pedigree(make_pedigree({{0, 0}, {1, 0}}), {2});
    genomic::genomic_ped().F = {0.0, 0.5, 0.25};
    for (const std::int32_t which : {0, 5}) {
        // A22 starts as a 1 x 1 matrix holding 7.0, so any write by the builder would show.
        sparsem::densem A22{1, {7.0}};
        EXPECT_EQ(capture_stdout([&] { create_a22_by_method(A22, which); }), "");
        EXPECT_EQ(A22.a, std::vector<double>{7.0});
        // The module inbreeding set above must also be left unchanged.
        EXPECT_EQ(genomic::genomic_ped().F, (std::vector<double>{0.0, 0.5, 0.25}));
    }
}

TEST_F(A22ByMethod, SmallCases) {
    // 1, 2 founders; 3 = (1, 2) and 4 = (1, 2) full sibs; 5 = (1, 0).
    load_module_pedigree(make_pedigree({{0, 0}, {0, 0}, {1, 2}, {1, 2}, {1, 0}}), {3, 0, 4, 5, 1});
    sparsem::densem A22;
    capture_stdout([&] { create_a22_by_method(A22, 1); });
    // Rows follow the list 3, 0, 4, 5, 1; for example, A(3, 5) = 0.5 * (A(3, 1) + 0) = 0.25
    // because 5 = (1, 0), and full sibs 3 and 4 have 0.5.
    const dense::matrix<double> want = dense::matrix<double>::from_rows({{1.0, 0.0, 0.5, 0.25, 0.5},
                                                                          {0.0, 0.0, 0.0, 0.0, 0.0},
                                                                          {0.5, 0.0, 1.0, 0.25, 0.5},
                                                                          {0.25, 0.0, 0.25, 1.0, 0.5},
                                                                          {0.5, 0.0, 0.5, 0.5, 1.0}});
    EXPECT_EQ(fixtures::as_matrix(A22), want);  // the animal without pedigree code: a zero row and column
    // Method 2 refuses the same list and names position 2 with its code 0.
    EXPECT_NE(expect_stop([&] { create_a22_by_method(A22, 2); })
                  .find("ERROR: CREATEA22COLLEAU: genotyped animal without pedigree code: 2 (code 0)\n"),
              std::string::npos);
}

TEST_F(A22ByMethod, ColleauOnTheModulePedigreeLinesAndRefusals) {
    const std::int32_t n = 60;
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .seed = 7});
    std::vector<std::int32_t> genotyped;
    for (std::int32_t a = 2; a <= 50; a += 2) genotyped.push_back(a);
    load_module_pedigree(ped, genotyped);
    sparsem::densem A22;
    const std::string out = capture_stdout([&] { create_a22_by_method(A22, 2); });
    // The msg line, the count of 25 genotyped animals (2, 4, ..., 50), and then progress lines for
    // 25 animals.
    EXPECT_NE(out.find(" ** Setting MSG - old msg:           0 new msg:           0\n          25\n" +
                       fixtures::progress_lines(" at", 25)),
              std::string::npos)
        << out;
    // Clearing entry 3 gives a stop that names genotyped animal 4.
    genomic::genomic_geno().genId[3] = 0;
    EXPECT_EQ(expect_stop([&] { CREATEA22COLLEAU(A22); }),
              "ERROR: CREATEA22COLLEAU: genotyped animal without pedigree code: 4 (code 0)\n");
    // Parents after their progeny: only the parents-first extraction works.
    load_module_pedigree(make_pedigree({{3, 2}, {0, 0}, {0, 0}}), {1, 3});
    EXPECT_NE(expect_stop([&] { create_a22_by_method(A22, 3); }).find("error parent not renumber\n"),
              std::string::npos);
    capture_stdout([&] { create_a22_by_method(A22, 4); });
    EXPECT_EQ(fixtures::as_matrix(A22), dense::matrix<double>::from_rows({{1.0, 0.5}, {0.5, 1.0}}));
}

// The parallel builders of a listed set, against the oracle.
class DenseA22 : public ::testing::Test {};

TEST_F(DenseA22, StandardWithGroupsOfNonZeroInbreeding) {
    const std::int32_t n = 150;
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .extra_codes = 3, .seed = 17});
    // Every code except 0 gets base 0.2, so the groups have nonzero inbreeding.
    std::vector<double> base(n + 4, 0.2);
    base[0] = 0.0;
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a_from_inbreeding(ped, base);
    const std::vector<double> F = pedigreesub::fixtures::inbreeding_by_code(A, base, n);
    const std::vector<std::int32_t> list = genotyped_of(n, 5);
    const auto m = static_cast<std::int32_t>(list.size());
    // one is bigger than m x m and filled with 9.0, to check what the builder does outside ngen x
    // ngen.
    dense::matrix<double> one(m + 2, m + 3, 9.0), four(m, m);
    COMPUTE_DENSE_A22_STANDARD(m, list, ped, F, one, 1);
    COMPUTE_DENSE_A22_STANDARD(m, list, ped, F, four, 4);
    fixtures::expect_matrix_near(four, fixtures::a22_of(A, list), 1e-12);
    EXPECT_EQ(dense::copy_of(one.ref().block(0, 0, m, m)), four);  // each column is one product: thread count free
    // Sizes n + 4 cover every code, the three groups included.
    std::vector<double> x(n + 4, 0.0), y(n + 4), w(n + 4);
    for (std::int32_t j = 0; j < m; ++j) {  // bit for bit the product with the unit vector
        // The unit vector for listed animal j; it is set back to 0 after the product, so the next
        // column starts from zeros.
        x[list[j]] = 1.0;
        pedigreesub::nrm_times_vector(n, ped, F, y, x, w);
        x[list[j]] = 0.0;
        for (std::int32_t i = 0; i < m; ++i) ASSERT_EQ(four(i, j), y[list[i]]) << i << " " << j;
    }
    for (std::int64_t j = 0; j < m + 3; ++j)
        for (std::int64_t i = 0; i < m + 2; ++i) {
            if (i >= m || j >= m) {
                ASSERT_EQ(one(i, j), 0.0);  // beyond ngen x ngen: cleared only
            }
        }
    // With no listed animals, four is left as an m x m matrix of zeros.
    COMPUTE_DENSE_A22_STANDARD(0, list, ped, F, four, 2);
    EXPECT_EQ(four, dense::matrix<double>(m, m));
}

TEST_F(DenseA22, MetafoundersAndListedMetafounders) {
    const std::int32_t n = 120, nmf = 3;
    const std::vector<parents> ped = pedigreesub::fixtures::random_pedigree({.n = n, .extra_codes = nmf, .seed = 23});
    const dense::matrix<double> Gamma = pedigreesub::fixtures::random_gamma(nmf, 4);
    std::vector<double> base(n + nmf + 1, 0.0);
    for (std::int32_t k = 1; k <= nmf; ++k) base[n + k] = Gamma(k - 1, k - 1) - 1.0;
    const dense::matrix<double> A = pedigreesub::fixtures::tabular_a_from_inbreeding(ped, base, Gamma);
    const std::vector<double> F = pedigreesub::fixtures::inbreeding_by_code(A, base, n);
    std::vector<std::int32_t> list = genotyped_of(n, 9);
    // A metafounder code is listed too, so its row and column of A22 are checked.
    list.push_back(n + 2);
    const auto m = static_cast<std::int32_t>(list.size());
    dense::matrix<double> A22(m, m), again(m, m);
    COMPUTE_DENSE_A22_MF(m, list, ped, F, Gamma, A22, 3);
    COMPUTE_DENSE_A22_MF(m, list, ped, F, Gamma, again, 1);
    fixtures::expect_matrix_near(A22, fixtures::a22_of(A, list), 1e-12);
    // A run on 3 threads and a run on 1 thread must agree exactly.
    EXPECT_EQ(A22, again);
    std::vector<double> x(n + nmf + 1, 0.0), y(n + nmf + 1), w(n + nmf + 1);
    for (std::int32_t j = 0; j < m; ++j) {
        x[list[j]] = 1.0;
        pedigreesub::nrm_times_vector_mf(n, ped, F, y, x, w, Gamma);
        x[list[j]] = 0.0;
        for (std::int32_t i = 0; i < m; ++i) ASSERT_EQ(A22(i, j), y[list[i]]) << i << " " << j;
    }
    // F one element short, and below a Gamma that is not square, both stop with the same message.
    std::vector<double> short_F(F.begin(), F.end() - 1);
    EXPECT_EQ(expect_stop([&] { COMPUTE_DENSE_A22_MF(m, list, ped, short_F, Gamma, A22); }), "vectors size mismatch\n");
    const dense::matrix<double> wide(nmf, nmf + 1);
    EXPECT_EQ(expect_stop([&] { COMPUTE_DENSE_A22_MF(m, list, ped, F, wide, A22); }), "vectors size mismatch\n");
}

TEST_F(DenseA22, SmallCases) {
    // Listed founders give the identity; a listed founder sire of a listed
    // animal whose dam is unknown gives 0.5.
    const std::vector<parents> ped = make_pedigree({{0, 0}, {0, 0}, {1, 0}});
    const std::vector<double> F(4, 0.0);
    dense::matrix<double> A22(3, 3);
    const std::vector<std::int32_t> list = {1, 2, 3};
    // The thread argument is left out here.
    COMPUTE_DENSE_A22_STANDARD(3, list, ped, F, A22);
    // 3 = (1, 0), so A(1, 3) = 0.5 * (1 + 0) = 0.5; founders 1 and 2 are unrelated.
    EXPECT_EQ(A22, dense::matrix<double>::from_rows({{1.0, 0.0, 0.5}, {0.0, 1.0, 0.0}, {0.5, 0.0, 1.0}}));
}

// Self-fertilisation: variances from the coefficient codes of the pedigree
// file (column 4: 1000 times the inverse variance).
class A22Selfing : public fixtures::RelationshipTest {
protected:
    // 1, 2 founders; 3 = (1, 1); 4 = (3, 3); 5 = (4, 2); 6 not related.
    const std::vector<parents> ped = make_pedigree({{0, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 2}, {0, 0}});
    // Opens the coefficient file on unit 51, which the readers below are given.
    void open_pedigree_file(const std::string& text) {
        testing::write_text_file("renadd.ped", text);
        ASSERT_EQ(open_unit(51, {.file = "renadd.ped", .status = file_status::old}), 0);
    }
    testing::scoped_work_dir dir;
};

TEST_F(A22Selfing, VariancesFromTheCoefficientCodes) {
    load_module_pedigree(ped, {5, 3});
    // The first record carries a trailing field and is still read.
    open_pedigree_file("1 0 0 1000 x\n2 0 0 1000\n3 1 1 2000\n4 3 3 4000\n5 4 2 2000\n6 0 0 1000\n");
    sparsem::densem A22;
    const std::string out = capture_stdout([&] { CREATEA22COLLEAU2_SELF(A22, 51); });
    const dense::matrix<double> A =
        pedigreesub::fixtures::tabular_a(ped, std::vector<double>{0.0, 1.0, 1.0, 0.5, 0.25, 0.5, 1.0});
    fixtures::expect_matrix_near(fixtures::as_matrix(A22), fixtures::a22_of(A, {5, 3}), 1e-15);
    // Genotyped 5 and 3 and their ancestors make 5 of the 6 animals; animal 6 is not related.
    EXPECT_EQ(out.substr(0, 52), "    Extracting subset of: 5 pedigrees from: 6 ...ela");
    EXPECT_NE(out.find("\n    D_Self coefficients read for       5 individuals\n"
                       "    Calculating A22 Matrix by Colleau OpenMP...elapsed time: "),
              std::string::npos)
        << out;
    close_unit(51);
}

TEST_F(A22Selfing, CoefficientRecords) {
    load_module_pedigree(ped, {5});
    redped rp;
    // The reduced pedigree of genotyped 5 holds animals 1 to 5, and the coefficients are read into
    // it.
    capture_stdout([&] { extract_redped(rp); });
    struct record_case {
        const char* name;
        const char* text;
        std::string output;  // the stop's lines, or the count line
        std::vector<double> D_Self;
    };
    // In the first case animal 1 appears twice, first 2000 and then 1000, and keeps 1.0; records
    // for 6 and 99 are not members and are skipped, giving 6 counted records for 5 members.
    const record_case cases[] = {
        {"codes 1000, 2000, 4000; a repeated code keeps the later and counts twice; foreign codes skipped",
         "1 0 0 2000\n2 0 0 1000\n3 1 1 4000\n4 3 3 4000\n6 0 0 500\n99 0 0 1\n5 4 2 1000\n1 0 0 1000\n",
         "    D_Self coefficients read for       6 individuals\n", {0.0, 1.0, 1.0, 0.25, 0.25, 1.0}},
        {"a member without a record",
         "1 0 0 1000\n2 0 0 1000\n3 1 1 2000\n5 4 2 2000\n",
         "    D_Self coefficients read for       4 individuals\n"
         " ERROR: D_Self coefficients missing for           1 members\n",
         {}},
        {"a code of 0", "1 0 0 1000\n2 0 0 0\n", " ERROR: invalid D_Self code           0 for animal           2\n", {}},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_pedigree_file(c.text);
        // An empty expected D_Self marks a case that must stop.
        if (c.D_Self.empty()) {
            EXPECT_EQ(expect_stop([&] { read_d_self_coefficients(rp, 51); }), c.output);
        } else {
            EXPECT_EQ(capture_stdout([&] { read_d_self_coefficients(rp, 51); }), c.output);
            // Entry 0 stays 0.0, and entries 1 to 5 follow the members.
            EXPECT_EQ(rp.D_Self, c.D_Self);
        }
        close_unit(51);
    }
}

}  // namespace
}  // namespace tallix::a22matrix
