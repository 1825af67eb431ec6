/*
 * Checks calculate_pca, which decomposes the genomic matrix of the genotyped animals, prints the
 * leading eigenvalues with their percentage of the trace, and writes the first two component
 * scores to pc1vspc2 with a plot script. With extra information enabled, a category column is read
 * from a text file, and the kept and excluded animals go to separate score files, each with its
 * own script. Each test runs in a scoped working directory and resets the module state through
 * set_pca_animals, because results go to files and options live in shared state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "genomic/grm/diagnostics.h"
#include "support/testing.h"
#include "genomic/grm/without_gnuplot.h"

namespace tallix::genomic {
namespace {

// Identity of order n stored as n² zeros with ones at i * n + i.
sparsem::densem pca_identity(std::int32_t n) {
    sparsem::densem G;
    G.n = n;
    G.a.assign(static_cast<std::size_t>(n * n), 0.0);
    for (std::int32_t i = 0; i < n; ++i) G.a[static_cast<std::size_t>(i * n + i)] = 1.0;
    return G;
}

// All exclusion flags 0, so every animal is kept.
void set_pca_animals(std::int32_t n) {
    reset_genomic_module_state();
    genomic_geno().nGen = n;
    genomic_geno().animal_exclusion.assign(static_cast<std::size_t>(n), 0);
}

TEST(PrincipalComponents, IdentityOfOrderTenExplainsTenPercentEach) {
    testing::scoped_work_dir dir;
    set_pca_animals(10);
    // All ten eigenvalues are 1 and the trace is 10, so each explains 1/10 = 10%, yet only six
    // rows are printed.
    const std::string out = testing::capture_stdout([] { calculate_pca(pca_identity(10), false); });
    EXPECT_NE(out.find(" First 6 PC\n          Eigenvalue  % Explained\n"), std::string::npos) << out;
    for (int k = 1; k <= 6; ++k)
        EXPECT_NE(out.find("   PC:     " + std::to_string(k) + "  1.000      10.00    \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("   PC:     7"), std::string::npos);
    // At the default message level the eigenvalue sum is not printed; the next test sets msg to 1
    // and finds it.
    EXPECT_EQ(out.find("Sum Eigenvalues"), std::string::npos);
    EXPECT_EQ(testing::read_text_file("f2"),
              "set title '  PC1 vs PC2'\n"
              " set nokey\n"
              "         plot 'pc1vspc2' using 1:2 w points pt 6 ps .5 t '\n"
              "pause 600\n"
              " exit\n");
}

// G = [[2, 1, 0], [1, 2, 0], [0, 0, 0.5]]: eigenvalues 3, 1, 0.5 (trace 4.5);
// PC1 = (1, 1, 0)/sqrt(2), PC2 = (1, -1, 0)/sqrt(2), each up to sign.
TEST(PrincipalComponents, ThreeAnimalsGiveThreeRowsAndTheLeadingVectors) {
    testing::scoped_work_dir dir;
    set_pca_animals(3);
    genomic_opts().msg = 1;
    sparsem::densem G;
    G.n = 3;
    // Symmetric, so the column-major order matches the rows in the comment; the shares are 3 / 4.5
    // = 66.67%, 1 / 4.5 = 22.22% and 0.5 / 4.5 = 11.11%.
    G.a = {2, 1, 0, 1, 2, 0, 0, 0, 0.5};
    const std::string out = testing::capture_stdout([&] { calculate_pca(G, false); });
    EXPECT_NE(out.find(" Sum Eigenvalues      4.50\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   PC:     1  3.000      66.67    \n"
                       "   PC:     2  1.000      22.22    \n"
                       "   PC:     3 0.5000      11.11    \n   PCA elapsed"),
              std::string::npos)
        << out;
    const std::string rows = testing::read_text_file("pc1vspc2");
    std::vector<double> pc1, pc2;
    // Each pass reads the two scores at the start of a line, then moves just past that line's
    // newline.
    for (std::size_t at = 0; at < rows.size(); at = rows.find('\n', at) + 1) {
        double a = 0.0, b = 0.0;
        ASSERT_EQ(std::sscanf(rows.c_str() + at, "%lf %lf", &a, &b), 2);
        pc1.push_back(a);
        pc2.push_back(b);
    }
    ASSERT_EQ(pc1.size(), 3u);
    const double h = 1.0 / std::sqrt(2.0);
    // Eigenvectors are determined only up to sign, so the test compares magnitudes and relative
    // signs.
    EXPECT_NEAR(std::abs(pc1[0]), h, 1e-12);
    EXPECT_NEAR(pc1[0], pc1[1], 1e-12);
    EXPECT_NEAR(pc1[2], 0.0, 1e-12);
    EXPECT_NEAR(std::abs(pc2[0]), h, 1e-12);
    EXPECT_NEAR(pc2[0], -pc2[1], 1e-12);
}

TEST(PrincipalComponents, CategoriesQuotedInTheScriptsAndRemovedAnimalsApart) {
    testing::scoped_work_dir dir;
    set_pca_animals(3);
    genomic_options& opts = genomic_opts();
    opts.extra_info_pca = true;
    opts.plotpca_all = true;
    opts.extra_info_pca_file = "groups.txt";
    opts.extra_info_pca_column = 2;
    // The flag 2 removes the second animal; it appears only in the file that includes removed
    // individuals.
    genomic_geno().animal_exclusion = {0, 2, 0};
    testing::write_text_file("groups.txt", "a1 HOL x\na2 it's\na3 HOL   \n");
    std::string out;
    {
        // While this guard is in scope gnuplot cannot start, so both scripts are left on disk with
        // a warning naming each.
        grm_testing::without_gnuplot no_gnuplot;
        out = testing::capture_stdout([] { calculate_pca(pca_identity(3), true); });
    }
    EXPECT_NE(out.find(" WARNING: gnuplot cannot be started; the plot script is left in \"f3\"\n"), std::string::npos);
    EXPECT_NE(out.find(" WARNING: gnuplot cannot be started; the plot script is left in \"f4\"\n"), std::string::npos);
    const std::string kept = testing::read_text_file("pc1vspc2t");
    const std::string all = testing::read_text_file("pc1vspc2t_all");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 2) << kept;
    // Each score row ends with the exclusion flag and the category file's line, trailing blanks
    // trimmed, as a3 shows.
    EXPECT_NE(kept.find(" 0 a1 HOL x\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find(" 0 a3 HOL\n"), std::string::npos) << kept;
    EXPECT_NE(all.find(" 2 a2 it's\n"), std::string::npos) << all;
    const std::string f3 = testing::read_text_file("f3");
    EXPECT_EQ(f3.substr(0, f3.find('\n')), "set title '  PC1 vs PC2'");
    EXPECT_NE(f3.find("\n                   plot  'pc1vspc2t' u 1:(($3=="), std::string::npos) << f3;
    // The apostrophe in the category is doubled inside the single-quoted plot title, as gnuplot
    // quoting requires.
    EXPECT_NE(f3.find(" ) ? $2 : 1/0) w points pt 6 ps 1 t 'it''s'"), std::string::npos) << f3;
    EXPECT_NE(f3.find(" ) ? $2 : 1/0) w points pt 6 ps 1 t 'HOL'"), std::string::npos) << f3;
    EXPECT_NE(f3.find("' \npause 600\n exit\n"), std::string::npos) << f3;
    const std::string f4 = testing::read_text_file("f4");
    EXPECT_EQ(f4.substr(0, f4.find('\n')), "set title '  PC1 vs PC2 (included removed individuals)'");
    EXPECT_NE(f4.find("'pc1vspc2t_all' u 1:(($3=="), std::string::npos) << f4;
}

TEST(PrincipalComponents, CategoryFileErrorsStop) {
    struct category_case {
        std::int32_t column;
        std::string message;
    };
    // Column 21 fails the 1 to 20 range; column 1 passes but the missing file yields no rows
    // against two animals.
    const category_case cases[] = {
        {21, "Error: extra_info_pca key column must be 1 to 20"},
        {1, " Error number of rows from extra information file for PCA does not match number of Genotyped Animals"},
    };
    for (const category_case& c : cases) {
        testing::scoped_work_dir dir;
        set_pca_animals(2);
        genomic_opts().extra_info_pca = true;
        genomic_opts().extra_info_pca_file = "missing.txt";
        genomic_opts().extra_info_pca_column = c.column;
        const std::string out = testing::expect_stop([] { calculate_pca(pca_identity(2), false); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // Neither failure may create the category file.
        EXPECT_FALSE(std::filesystem::exists("missing.txt"));
    }
}

}  // namespace
}  // namespace tallix::genomic
