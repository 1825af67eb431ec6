/*
 * Tests the step that fits, for each marker, an animal model at two fixed heritabilities of gene
 * content and flags markers whose likelihood ratio rejects the higher one. Each test writes a
 * simulated pedigree and genotype file, then gene_content_run drives the input and checking steps
 * in the program's order. The tests inspect the marker flags, the table in "h2_gc_test" and the
 * printed summary. One test recomputes a marker's fit with a dense solver and compares it with the
 * table.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qc_program/crevol_runs.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_input_steps.h"
#include "support/dense_oracle.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using testing::loaded;

// Builds an ID from "A" and three zero-padded digits, for example 7 gives "A007". IDs of 1 to 200
// always take 4 characters, which fits the buffer.
std::string animal_id(int a) {
    char id[8];
    std::snprintf(id, sizeof id, "A%03d", a);
    return id;
}

// 200 animals, 20 founders and 180 progeny of earlier animals (sires odd,
// dams even). Markers 1..5
// are dropped through the pedigree (each parent passes one of its two
// alleles); marker 6 is drawn for every animal alone, so its gene content
// is not heritable at all.
void write_gene_drop_files() {
    // The fixed seed makes the files, and so the expected flags and table rows, the same on every
    // run.
    std::mt19937 random(20261214);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    constexpr int animals = 200;
    constexpr int founders = 20;
    constexpr std::size_t dropped = 5;
    // Both tables are indexed by animal number from 1 to 200, and slot 0 is unused, so a parent of
    // 0 means the parent is unknown.
    std::vector<std::array<int, 2>> parents(animals + 1, {0, 0});
    std::vector<std::array<std::array<int, 2>, dropped>> alleles(animals + 1);
    std::string pedigree;
    std::string genotypes;
    for (int a = 1; a <= animals; ++a) {
        // Sires odd, dams even among the earlier animals.
        if (a > founders) parents[static_cast<std::size_t>(a)] = {1 + 2 * below(a / 2), 2 + 2 * below((a - 1) / 2)};
        const auto [sire, dam] = parents[static_cast<std::size_t>(a)];
        pedigree += animal_id(a) + " " + (sire ? animal_id(sire) : "0") + " " + (dam ? animal_id(dam) : "0") + "\n";
        genotypes += animal_id(a) + " ";
        for (std::size_t m = 0; m < dropped; ++m) {
            std::array<int, 2>& own = alleles[static_cast<std::size_t>(a)][m];
            if (a <= founders)
                own = {below(2), below(2)};
            else
                own = {alleles[static_cast<std::size_t>(sire)][m][static_cast<std::size_t>(below(2))],
                       alleles[static_cast<std::size_t>(dam)][m][static_cast<std::size_t>(below(2))]};
            // Each genotype is the allele sum, 0, 1 or 2, written as one digit with no separator.
            // A line therefore reads "A021 " followed by six digits.
            genotypes += std::to_string(own[0] + own[1]);
        }
        // The sixth digit ignores the parents entirely, so relatives resemble each other no more
        // than strangers on this marker.
        genotypes += std::to_string(below(2) + below(2)) + "\n";
    }
    write_text_file("ped.txt", pedigree);
    write_text_file("geno.txt", genotypes);
}

// loaded parses the options and runs the quick checks, the genomic checks and the read. The
// remaining steps then run in this order, and only their output is captured in out.
qc_state gene_content_run(std::vector<std::string> args, std::string& out) {
    write_gene_drop_files();
    args.insert(args.end(), {"--snpfile", "geno.txt", "--pedfile", "ped.txt", "--qc", "h2gc"});
    qc_state s = loaded(args);
    out = capture_stdout([&] {
        qc_pedigree_step(s);
        qc_marker_pedigree_consistency(s);
        qc_additional_file_checks(s);
        qc_marker_step(s);
        qc_gene_content_h2_step(s);
    });
    return s;
}

// The words of line `line` (0 the header) of a text.
std::vector<std::string> words_of_line(const std::string& text, std::size_t line) {
    // Skips line newlines to reach the start of the requested line.
    std::size_t start = 0;
    for (std::size_t k = 0; k < line; ++k) start = text.find('\n', start) + 1;
    std::vector<std::string> words;
    std::size_t at = start;
    const std::size_t end = text.find('\n', start);
    // Splits on runs of spaces, and caps each word at the end of the line so that no word crosses
    // into the next line.
    while (at < end) {
        while (at < end && text[at] == ' ') ++at;
        const std::size_t word_end = std::min(text.find(' ', at), end);
        if (at < word_end) words.push_back(text.substr(at, word_end - at));
        at = word_end;
    }
    return words;
}

TEST(GeneContentStep, ANonHeritableMarkerIsFlaggedAndDroppedMarkersAreNot) {
    tallix::testing::scoped_work_dir dir;
    // Excluding marker 1 should give it flag 4 and an "na" row with no fit. Marker 6, drawn
    // without regard to the pedigree, should get flag 10 from this step.
    write_text_file("exclude.txt", "1\n");
    std::string out;
    // Bounds far enough apart for 200 animals to tell the models apart.
    const qc_state s = gene_content_run({"--exclude-marker-list", "exclude.txt", "--bound-h2gc", "0.5,0.99"}, out);
    // Markers 2 to 5 follow the pedigree and keep flag 0.
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{4, 0, 0, 0, 0, 10})) << out;
    const std::string file = read_text_file("h2_gc_test");
    EXPECT_EQ(words_of_line(file, 0),
              (std::vector<std::string>{"snp", "0.5mu_0.50", "0.5mu_0.99", "h2_0.50", "h2_0.99", "-2logL_h2_0.50",
                                        "-2logL_h2_0.99", "LR", "pval", "status"}));
    // The excluded marker: no fit, LR 0, p-value 1.
    EXPECT_EQ(words_of_line(file, 1),
              (std::vector<std::string>{"1", "0.00000", "0.00000", "0.000", "0.000", "0.0000E+00", "0.0000E+00",
                                        "0.000000", "1.00000", "na"}));
    for (std::size_t m = 2; m <= 5; ++m) EXPECT_EQ(words_of_line(file, m).back(), "ok") << m;
    EXPECT_EQ(words_of_line(file, 6).back(), "***") << file;
    // The fitted heritabilities are the fixed ones.
    EXPECT_EQ(words_of_line(file, 3)[3], "0.500");
    EXPECT_EQ(words_of_line(file, 3)[4], "0.990");
    EXPECT_TRUE(s.marker_flag_checked[10]);
    // One unqualified marker out of six gives 16.7 %. The upper bound, 0.99, is the null
    // hypothesis and the lower bound, 0.5, is the alternative.
    for (const char* line : {"   Null hypothesis with h2 = 0.990", "   Alternative hypothesis with h2 = 0.500",
                             "Number of genotyped animals =            200",
                             "   Number of effective markers = 4", "     QC based on h2 of gene content: p < 0.01",
                             "        unqualified            = 1 (16.7 % of markers)"})
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;
}

// The animal model y = 1 mu + a + e of one marker over the 200 animals (all
// genotyped, all in the pedigree, none without a call), solved densely: A
// by the tabular method, its inverse and the mixed-model equations by
// Gaussian elimination; mu / 2 and -2 log L at the variance ratio of h2.
struct mixed_model_fit {
    // Half the fitted mean, matching the file's "0.5mu" columns.
    double half_mu;
    double minus_2_log_l;
};

mixed_model_fit fit_densely(const std::vector<std::array<int, 2>>& parents, const std::vector<double>& y, double h2) {
    const std::size_t n = y.size();
    tallix::testing::dense_rows a(n, std::vector<double>(n, 0.0));
    // Tabular method: a[i][j] = 0.5 * (a[j][sire] + a[j][dam]) for j < i, and the diagonal is 1 +
    // 0.5 * a[sire][dam]. This needs every parent to come before its progeny, as the generated
    // pedigree guarantees. Parent numbers are 1-based, so subtracting 1 gives the row, and -1
    // means unknown.
    for (std::size_t i = 0; i < n; ++i) {
        const int s = parents[i][0] - 1;
        const int d = parents[i][1] - 1;
        for (std::size_t j = 0; j < i; ++j) {
            const double r = 0.5 * ((s >= 0 ? a[j][static_cast<std::size_t>(s)] : 0.0) +
                                    (d >= 0 ? a[j][static_cast<std::size_t>(d)] : 0.0));
            a[i][j] = a[j][i] = r;
        }
        a[i][i] = 1.0 + (s >= 0 && d >= 0 ? 0.5 * a[static_cast<std::size_t>(s)][static_cast<std::size_t>(d)] : 0.0);
    }
    const tallix::testing::dense_rows a_inverse = tallix::testing::dense_inverse(a);
    // The variance ratio, for example h2 0.5 gives 1, and h2 0.99 gives about 0.0101.
    const double lambda = (1.0 - h2) / h2;
    // The equations have order n+1: row 0 is the mean and rows 1 to n are animals, with an
    // identity incidence because each animal has one record.
    tallix::testing::dense_rows lhs(n + 1, std::vector<double>(n + 1, 0.0));
    std::vector<double> rhs(n + 1, 0.0);
    lhs[0][0] = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        lhs[0][i + 1] = lhs[i + 1][0] = 1.0;
        for (std::size_t j = 0; j < n; ++j) lhs[i + 1][j + 1] = lambda * a_inverse[i][j] + (i == j ? 1.0 : 0.0);
        rhs[0] += y[i];
        rhs[i + 1] = y[i];
    }
    double log_det = 0.0;
    // Along with the solutions, dense_solve returns the log determinant of the coefficient matrix,
    // which the likelihood needs.
    const std::vector<double> x = tallix::testing::dense_solve(lhs, rhs, &log_det);
    double sum = 0.0;
    // The residual variance is y'(y - mu - a) / (n - 1), with one degree of freedom taken by the
    // mean. The additive variance follows from the ratio lambda.
    for (std::size_t i = 0; i < n; ++i) sum += y[i] * (y[i] - x[0] - x[i + 1]);
    const double residual = sum / static_cast<double>(n - 1);
    const double additive = residual / lambda;
    const double q = static_cast<double>(n);
    // With q = n random effects, the coefficient (n - q - 1) on the log residual variance is -1.
    const double log_l = -0.5 * (static_cast<double>(n - 1) + log_det + (static_cast<double>(n) - q - 1.0) * std::log(residual) +
                                 q * std::log(additive));
    return {0.5 * x[0], -2.0 * log_l};
}

TEST(GeneContentStep, EstimatesAgreeWithADenseMixedModelSolve) {
    tallix::testing::scoped_work_dir dir;
    std::string out;
    gene_content_run({"--bound-h2gc", "0.5,0.99"}, out);
    // The pedigree and marker 2 as the files hold them.
    std::vector<std::array<int, 2>> parents;
    std::vector<double> y;
    const std::string pedigree = read_text_file("ped.txt");
    const std::string genotypes = read_text_file("geno.txt");
    for (std::size_t line = 0; line < 200; ++line) {
        const std::vector<std::string> ped = words_of_line(pedigree, line);
        const auto number = [](const std::string& id) { return id == "0" ? 0 : std::stoi(id.substr(1)); };
        parents.push_back({number(ped[1]), number(ped[2])});
        // Word 1 of each genotype line holds the six digits, and its second character is marker 2.
        y.push_back(words_of_line(genotypes, line)[1][1] - '0');
    }
    const mixed_model_fit alternative = fit_densely(parents, y, sp(0.5));
    const mixed_model_fit null = fit_densely(parents, y, sp(0.99));
    const std::vector<std::string> line = words_of_line(read_text_file("h2_gc_test"), 2);
    // F10.5 means; ES12.4 likelihoods (five significant digits).
    EXPECT_NEAR(std::stod(line[1]), alternative.half_mu, 5.1e-6);
    EXPECT_NEAR(std::stod(line[2]), null.half_mu, 5.1e-6);
    EXPECT_NEAR(std::stod(line[5]), alternative.minus_2_log_l, 5.1e-5 * std::abs(alternative.minus_2_log_l));
    EXPECT_NEAR(std::stod(line[6]), null.minus_2_log_l, 5.1e-5 * std::abs(null.minus_2_log_l));
    // The ratio is compared with the likelihood difference clamped at zero. The tolerance 1e-5
    // allows for the six decimals printed.
    EXPECT_NEAR(std::stod(line[7]), std::max(null.minus_2_log_l - alternative.minus_2_log_l, 0.0), 1e-5);
}

// With equal bounds both models are the same, so every marker gets a ratio of 0 and a p-value of
// 1, and none is flagged.
TEST(GeneContentStep, EqualBoundsFlagNothing) {
    tallix::testing::scoped_work_dir dir;
    std::string out;
    const qc_state s = gene_content_run({"--bound-h2gc", "0.99,0.99"}, out);
    EXPECT_EQ(*s.marker_flags, std::vector<std::int32_t>(6, 0));
    const std::string file = read_text_file("h2_gc_test");
    for (std::size_t m = 1; m <= 6; ++m) {
        const std::vector<std::string> words = words_of_line(file, m);
        EXPECT_EQ(words[7], "0.000000") << m;
        EXPECT_EQ(words[8], "1.00000") << m;
    }
    EXPECT_NE(out.find("        unqualified            = 0 (0.0 % of markers)\n"), std::string::npos);
}

// With a single bound there is only one model: the file has four columns, no QC summary is printed
// and no flag is set, yet flag 10 is still marked as checked.
TEST(GeneContentStep, OneBoundWritesTheOneModelFileAndFlagsNothing) {
    tallix::testing::scoped_work_dir dir;
    std::string out;
    const qc_state s = gene_content_run({"--bound-h2gc", "0.99"}, out);
    EXPECT_EQ(*s.marker_flags, std::vector<std::int32_t>(6, 0));
    EXPECT_TRUE(s.marker_flag_checked[10]);
    const std::string file = read_text_file("h2_gc_test");
    EXPECT_EQ(words_of_line(file, 0), (std::vector<std::string>{"snp", "0.5mu_0.99", "h2_0.99", "logL_h2_0.99"}));
    EXPECT_EQ(words_of_line(file, 2)[2], "0.990");
    EXPECT_NE(out.find("   Estimate variance components and likelihood with h2 = 0.990\n"), std::string::npos);
    EXPECT_EQ(out.find("QC based on h2"), std::string::npos);
}

}  // namespace
}  // namespace tallix::qc_args
