// The genomic products with a dense matrix for iteration on data (per pair,
// by columns, with block codes, bordered) against the genomic part of the
// equations assembled densely in the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/genomic_products.h"
#include "group_fixtures.h"
#include "platform/freefmt.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using namespace group_testing;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

const dense_rows product_A = {{2.0, 0.5, 0.2}, {0.5, 1.5, 0.3}, {0.2, 0.3, 1.2}};
const dense_rows coupled_V = {{1.0, 0.5}, {0.5, 1.0}};

// Two combinations either as two traits of one member or one trait of two.
struct group_shape {
    std::int32_t ngroup, ntr;
};
const group_shape group_shapes[] = {{1, 2}, {2, 1}};

using dense_form = std::function<void(const sparsem::densem&, std::vector<double>&, const std::vector<double>&,
                                      std::int32_t, std::int32_t, double, bool)>;
struct named_form {
    const char* name;
    dense_form call;
};
const named_form dense_forms[] = {
    {"per pair",
     [](const sparsem::densem& A, std::vector<double>& y, const std::vector<double>& z, std::int32_t ngroup,
        std::int32_t ntr, double factor, bool inverse) {
         Ax_g_usr_add_densem_mt(A, y, z, group_eff, group_offsets, ngroup, ntr, factor, inverse);
     }},
    {"columns",
     [](const sparsem::densem& A, std::vector<double>& y, const std::vector<double>& z, std::int32_t ngroup,
        std::int32_t ntr, double factor, bool inverse) {
         Ax_g_usr_add_densem_mt_cols(A, y, z, group_eff, group_offsets, ngroup, ntr, factor, inverse);
     }},
    {"block code 00",
     [](const sparsem::densem& A, std::vector<double>& y, const std::vector<double>& z, std::int32_t ngroup,
        std::int32_t ntr, double factor, bool inverse) {
         Ax_g_usr_add_densem_mt_genidx(A, y, z, group_eff, group_offsets, ngroup, ntr, factor, "00", inverse);
     }},
};

void expect_near_vectors(const std::vector<double>& got, const std::vector<double>& want, double tol,
                         const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " equation " << i + 1;
}

class GenomicProducts : public ::testing::Test {
protected:
    void SetUp() override { sparsem::reset_solver_options(); }
    void TearDown() override { reset_genomic_module_state(); }
};

// Every form and every product method adds factor (V (x) A) z at the
// genotyped equations and leaves the other equations as they were.
TEST_F(GenomicProducts, EveryFormAndMethodAddsTheAssembledProduct) {
    const sparsem::densem A = densem_of_rows(product_A);
    for (const group_shape& shape : group_shapes) {
        for (const named_form& form : dense_forms) {
            for (std::int32_t method = 1; method <= 5; ++method) {
                set_group_model(shape.ntr, coupled_V);
                genomic_opts().whichMatVecMult = method;
                const std::vector<double> z = varied_vector(equation_count(shape.ntr), 1.0);
                std::vector<double> y = varied_vector(equation_count(shape.ntr), -0.3);
                const std::vector<double> want = assembled_product(product_A, genotyped_codes, genotyped_codes,
                                                                   coupled_V, shape.ntr, 0.5, z, y);
                capture_stdout([&] { form.call(A, y, z, shape.ngroup, shape.ntr, 0.5, false); });
                expect_near_vectors(y, want, 1e-12,
                                    std::string(form.name) + " method " + std::to_string(method) + " ngroup " +
                                        std::to_string(shape.ngroup));
            }
        }
    }
}

// With inverse the products are solves; a combination whose input is all
// zero prints nGen and the count of zeros and the other pairs still add.
TEST_F(GenomicProducts, InverseFormsSkipOnlyAZeroCombination) {
    const sparsem::densem A = densem_of_rows(product_A);
    const dense_rows Ainv = tallix::testing::dense_inverse(product_A);
    for (const named_form& form : dense_forms) {
        set_group_model(2, coupled_V);
        std::vector<double> z = varied_vector(equation_count(2), 1.0);
        for (const std::int32_t code : genotyped_codes) z[group_equation(1, code, 1, 2) - 1] = 0.0;
        std::vector<double> y(static_cast<std::size_t>(equation_count(2)), 0.25);
        const std::vector<double> want = assembled_product(Ainv, genotyped_codes, genotyped_codes, coupled_V, 2, 2.0, z, y);
        const std::string out = capture_stdout([&] { form.call(A, y, z, 1, 2, 2.0, true); });
        EXPECT_NE(out.find(free_line_of(3, 3)), std::string::npos) << form.name << "\n" << out;
        expect_near_vectors(y, want, 1e-9, form.name);
    }
}

// A combination with a zero diagonal is inactive in the column form: its
// own input is not read, yet its equations receive the couplings with the
// active one.
TEST_F(GenomicProducts, ColumnFormDropsTheInputOfAnInactiveCombination) {
    const dense_rows V = {{1.0, 0.5}, {0.5, 0.0}};
    set_group_model(2, V);
    const std::vector<double> z = varied_vector(equation_count(2), 1.0);
    std::vector<double> y(static_cast<std::size_t>(equation_count(2)), 0.0);
    const std::vector<double> want = assembled_product(product_A, genotyped_codes, genotyped_codes, V, 2, 1.0, z, y, true);
    capture_stdout([&] { Ax_g_usr_add_densem_mt_cols(densem_of_rows(product_A), y, z, group_eff, group_offsets, 1, 2, 1.0); });
    expect_near_vectors(y, want, 1e-12, "columns");
    EXPECT_EQ(count_group_diagonal_nonzeros(group_eff, 1, 2), 1);
}

// Each block code reads and writes its own level sets: "0" the animals'
// own levels, "A" maxcode + k, "G" maxcode + nGen + k.
TEST_F(GenomicProducts, BlockCodesPlaceTheProductAtTheirLevelSets) {
    const std::vector<std::int32_t> own = genotyped_codes, a_set = {7, 8, 9}, g_set = {10, 11, 12};
    const struct {
        const char* code;
        const std::vector<std::int32_t>& out;
        const std::vector<std::int32_t>& in;
    } cases[] = {{"00", own, own},     {"AA", a_set, a_set}, {"GG", g_set, g_set}, {"0A", own, a_set},
                 {"A0", a_set, own},   {"0G", own, g_set},   {"G0", g_set, own}};
    const dense_rows V = {{1.0}};
    for (const auto& c : cases) {
        set_group_model(1, V);
        const std::vector<double> z = varied_vector(equation_count(1), 1.0);
        std::vector<double> y(static_cast<std::size_t>(equation_count(1)), 0.0);
        const std::vector<double> want = assembled_product(product_A, c.out, c.in, V, 1, 1.0, z, y);
        capture_stdout([&] { Ax_g_usr_add_densem_mt_genidx(densem_of_rows(product_A), y, z, group_eff, group_offsets, 1, 1, 1.0, c.code); });
        expect_near_vectors(y, want, 1e-12, c.code);
    }
}

// From level 10 each pair prints its equations and values, integers in
// their shortest form and values with 5 decimals, each followed by a blank.
TEST_F(GenomicProducts, BlockCodeTraceAtLevelTen) {
    set_group_model(1, {{1.0}});
    genomic_opts().whichMatVecMult = 1;  // the plain product prints no timing lines
    std::vector<double> z(static_cast<std::size_t>(equation_count(1)), 0.0);
    z[8] = 0.5;   // level 5 of effect 2: equation 4 + 5
    z[5] = 1.25;  // level 2
    z[9] = -2.0;  // level 6
    std::vector<double> y(z.size(), 0.0);
    const sparsem::densem I = densem_of_rows({{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    const std::string out = capture_stdout(
        [&] { Ax_g_usr_add_densem_mt_genidx(I, y, z, group_eff, group_offsets, 1, 1, 1.0, "00", false, 10); });
    EXPECT_EQ(out, free_line_of("Ax_g_usr_add_densem_mt", 3) + "\n" + "00 genidx1: 9 6 10 \n" +
                       "00 genidx2: 9 6 10 \n" + "00 x: .50000 1.25000 -2.00000 \n" +
                       "00 ygenid: .50000 1.25000 -2.00000 \n");
    EXPECT_EQ(genomic_opts().msg, 10);
}

// The bordered matrix [[0, -M1], [-M1', M2]] over the genotyped animals and
// the extra levels, by BLAS (method 2) and by loops (any other method).
TEST_F(GenomicProducts, BorderedFormAddsTheBorderedMatrix) {
    const dense_rows M1 = {{0.4, -0.2}, {0.1, 0.3}, {-0.5, 0.6}};
    const dense_rows M2 = {{1.5, 0.25}, {0.25, 2.0}};
    dense::matrix<double> m1(3, 2), m2(2, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) m1(i, j) = M1[i][j];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) m2(i, j) = M2[i][j];
    // Rows: animals 5, 2, 6, then extra levels 8 and 9 (xoffset 7).
    const std::vector<std::int32_t> levels = {5, 2, 6, 8, 9};
    dense_rows bordered(5, std::vector<double>(5, 0.0));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) bordered[i][3 + j] = bordered[3 + j][i] = -M1[i][j];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) bordered[3 + i][3 + j] = M2[i][j];
    for (const std::int32_t method : {2, 6}) {
        set_group_model(2, coupled_V);
        genomic_opts().whichMatVecMult = method;
        const std::vector<double> z = varied_vector(equation_count(2), 1.0);
        std::vector<double> y = varied_vector(equation_count(2), 0.1);
        const std::vector<double> want = assembled_product(bordered, levels, levels, coupled_V, 2, 1.5, z, y);
        Ax_g_usr_add_bordered_mt(m1.ref(), m2.ref(), y, z, group_eff, group_offsets, 1, 2, 1.5, 7, 2);
        expect_near_vectors(y, want, 1e-12, "bordered method " + std::to_string(method));
    }
}

// Refusals before any addition: y is left as it was.
TEST_F(GenomicProducts, RefusalsStopBeforeAnyAddition) {
    const sparsem::densem A = densem_of_rows(product_A);
    const sparsem::densem A4 = densem_of_rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    const struct {
        const char* line;
        std::function<void(std::vector<double>&, const std::vector<double>&)> call;
    } cases[] = {
        {"Matrix- Vector multiplication option not available (1-5)",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             genomic_opts().whichMatVecMult = 6;
             Ax_g_usr_add_densem_mt(A, y, z, group_eff, group_offsets, 1, 2, 1.0);
         }},
        {"Matrix- Vector multiplication option not available (1-5)",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             genomic_opts().whichMatVecMult = 6;
             Ax_g_usr_add_densem_mt_cols(A, y, z, group_eff, group_offsets, 1, 2, 1.0);
         }},
        {"Ax_g_usr_add_densem_mt: n=0",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             Ax_g_usr_add_densem_mt(sparsem::densem{}, y, z, group_eff, group_offsets, 0, 2, 1.0);
         }},
        {"Ax_g_usr_add_densem_mt: blockcode not defined: AG",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             Ax_g_usr_add_densem_mt_genidx(A, y, z, group_eff, group_offsets, 1, 2, 1.0, "AG");
         }},
        {"Ax_g_usr_add_densem_mt_cols: order of the genomic matrix and nGen",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             Ax_g_usr_add_densem_mt_cols(A4, y, z, group_eff, group_offsets, 1, 2, 1.0);
         }},
        {"Ax_g_usr_add_densem_mt: ntr and the model's ntrait differ",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             Ax_g_usr_add_densem_mt(A, y, z, group_eff, group_offsets, 2, 1, 1.0);
         }},
        {"Ax_g_usr_add_densem_mt: equations beyond y",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             y.resize(19);  // the last genotyped equation is 20
             Ax_g_usr_add_densem_mt(A, y, z, group_eff, group_offsets, 1, 2, 1.0);
         }},
        {"Ax_g_usr_add_mt_dense_symm  NOT implemeted",
         [&](std::vector<double>& y, const std::vector<double>& z) {
             Ax_g_usr_add_mt_dense_symm(sparsem::dense_symm{}, y, z, group_eff, group_offsets, 1, 2, 1.0);
         }},
    };
    for (const auto& c : cases) {
        set_group_model(2, coupled_V);
        const std::vector<double> z = varied_vector(equation_count(2), 1.0);
        std::vector<double> y(static_cast<std::size_t>(equation_count(2)), 0.5);
        const std::string out = expect_stop([&] { c.call(y, z); });
        EXPECT_NE(out.find(c.line), std::string::npos) << c.line << "\n" << out;
        for (const double v : y) EXPECT_EQ(v, 0.5) << c.line;
    }
}

// A present msg of 3 prints the name line and stays the library's level.
TEST_F(GenomicProducts, MessageLevelIsStoredAndNamesTheProduct) {
    set_group_model(2, coupled_V);
    const std::vector<double> z = varied_vector(equation_count(2), 1.0);
    std::vector<double> y(z.size(), 0.0);
    const std::string out = capture_stdout(
        [&] { Ax_g_usr_add_densem_mt_cols(densem_of_rows(product_A), y, z, group_eff, group_offsets, 1, 2, 1.0, false, 3); });
    EXPECT_EQ(out, free_line_of("Ax_g_usr_add_densem_mt", 3) + "\n");
    EXPECT_EQ(genomic_opts().msg, 3);
}

TEST(GenomicProductServices, InbreedingMemoFillsEveryAnimal) {
    reset_genomic_module_state();
    genomic_ped().nanim = 4;
    init_inbreeding_memo();
    EXPECT_EQ(genomic_ped().F, (std::vector<double>{0.0, -1.0, -1.0, -1.0, -1.0}));
    init_inbreeding_memo(0.5);
    EXPECT_EQ(genomic_ped().F, (std::vector<double>{0.0, 0.5, 0.5, 0.5, 0.5}));
    reset_genomic_module_state();
}

}  // namespace
}  // namespace tallix::genomic
