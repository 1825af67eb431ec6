/*
 * Simulates a pedigree with genotypes, then runs the pedigree, consistency, file and marker checks
 * and the gene-content heritability step on it. The tests check the marker flags, the per-marker
 * file "h2_gc_test" and the captured report. With two distinct bounds, the markers dropped through
 * the pedigree pass and the independently drawn sixth marker is flagged; equal bounds or a single
 * bound flag nothing. gene_content_run writes the inputs and adds the shared options, so each test
 * passes only the options it varies.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qc/program/crevol_runs.h"
#include "qc/program/qc_checking_steps.h"
#include "qc/program/qc_input_steps.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using testing::loaded;

// Gives fixed-width identifiers, e.g. 7 -> "A007", which fit the buffer for every animal number up
// to 999.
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
    // A fixed seed keeps the files, and with them the expected flags and result lines, the same on
    // every run.
    std::mt19937 random(20261214);
    // below(n) returns a value in [0, n) by taking the draw modulo n, so n must be positive.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    constexpr int animals = 200;
    constexpr int founders = 20;
    constexpr std::size_t dropped = 5;
    // Index 0 is unused so animal numbers index directly; {0, 0} stands for unknown parents and is
    // written as "0" in the pedigree.
    std::vector<std::array<int, 2>> parents(animals + 1, {0, 0});
    std::vector<std::array<std::array<int, 2>, dropped>> alleles(animals + 1);
    std::string pedigree;
    std::string genotypes;
    for (int a = 1; a <= animals; ++a) {
        // Sires odd, dams even among the earlier animals.
        if (a > founders) parents[static_cast<std::size_t>(a)] = {1 + 2 * below(a / 2), 2 + 2 * below((a - 1) / 2)};
        // Both parents are always earlier animals: for a = 21, the sire is 1 + 2 * below(10), one
        // of 1..19, and the dam is 2 + 2 * below(10), one of 2..20. Their alleles therefore exist
        // before they are read below.
        const auto [sire, dam] = parents[static_cast<std::size_t>(a)];
        pedigree += animal_id(a) + " " + (sire ? animal_id(sire) : "0") + " " + (dam ? animal_id(dam) : "0") + "\n";
        genotypes += animal_id(a) + " ";
        for (std::size_t m = 0; m < dropped; ++m) {
            std::array<int, 2>& own = alleles[static_cast<std::size_t>(a)][m];
            // Founders get two random alleles; each later animal takes one random allele from its
            // sire and one from its dam.
            if (a <= founders)
                own = {below(2), below(2)};
            else
                own = {alleles[static_cast<std::size_t>(sire)][m][static_cast<std::size_t>(below(2))],
                       alleles[static_cast<std::size_t>(dam)][m][static_cast<std::size_t>(below(2))]};
            // Each marker is a single digit 0..2, the sum of the two alleles, with no blank
            // between markers.
            genotypes += std::to_string(own[0] + own[1]);
        }
        // Two coin flips independent of the parents, so this marker is not inherited.
        genotypes += std::to_string(below(2) + below(2)) + "\n";
    }
    write_text_file("ped.txt", pedigree);
    write_text_file("geno.txt", genotypes);
}

// args is taken by value, so the options appended here stay out of the caller's vector; the
// gene-content step runs last, after the pedigree and marker checks.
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
    std::size_t start = 0;
    for (std::size_t k = 0; k < line; ++k) start = text.find('\n', start) + 1;
    std::vector<std::string> words;
    std::size_t at = start;
    const std::size_t end = text.find('\n', start);
    // Runs of blanks are skipped, so "a  b" gives {"a", "b"}; a word ends at the next blank or at
    // the line end, whichever comes first.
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
    write_text_file("exclude.txt", "1\n");
    std::string out;
    // Bounds far enough apart for 200 animals to tell the models apart.
    const qc_state s = gene_content_run({"--exclude-marker-list", "exclude.txt", "--bound-h2gc", "0.5,0.99"}, out);
    // The excluded marker 1 carries 4, and the non-heritable marker 6 carries 10, the flag the
    // test later expects to be marked as checked.
    EXPECT_EQ(*s.marker_flags, (std::vector<std::int32_t>{4, 0, 0, 0, 0, 10})) << out;
    const std::string file = read_text_file("h2_gc_test");
    EXPECT_EQ(words_of_line(file, 0),
              (std::vector<std::string>{"snp", "0.5mu_0.50", "0.5mu_0.99", "h2_0.50", "h2_0.99", "-2logL_h2_0.50",
                                        "-2logL_h2_0.99", "LR", "pval", "status"}));
    // The excluded marker: no fit, LR 0, p-value 1.
    EXPECT_EQ(words_of_line(file, 1),
              (std::vector<std::string>{"1", "0.00000", "0.00000", "0.000", "0.000", "0.0000E+00", "0.0000E+00",
                                        "0.000000", "1.00000", "na"}));
    // Row m of the file is marker m, because row 0 is the header.
    for (std::size_t m = 2; m <= 5; ++m) EXPECT_EQ(words_of_line(file, m).back(), "ok") << m;
    EXPECT_EQ(words_of_line(file, 6).back(), "***") << file;
    // The fitted heritabilities are the fixed ones.
    EXPECT_EQ(words_of_line(file, 3)[3], "0.500");
    // Columns 3 and 4 hold the two fixed heritabilities, given to three decimals.
    EXPECT_EQ(words_of_line(file, 3)[4], "0.990");
    EXPECT_TRUE(s.marker_flag_checked[10]);
    // 1 unqualified marker of 6 is 16.67 %, printed as 16.7; the null model uses the upper bound
    // and the alternative the lower one.
    for (const char* line : {"   Null hypothesis with h2 = 0.990", "   Alternative hypothesis with h2 = 0.500",
                             "Number of genotyped animals =            200",
                             "   Number of effective markers = 4", "     QC based on h2 of gene content: p < 0.01",
                             "        unqualified            = 1 (16.7 % of markers)"})
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;
}

TEST(GeneContentStep, EqualBoundsFlagNothing) {
    tallix::testing::scoped_work_dir dir;
    std::string out;
    const qc_state s = gene_content_run({"--bound-h2gc", "0.99,0.99"}, out);
    EXPECT_EQ(*s.marker_flags, std::vector<std::int32_t>(6, 0));
    const std::string file = read_text_file("h2_gc_test");
    for (std::size_t m = 1; m <= 6; ++m) {
        const std::vector<std::string> words = words_of_line(file, m);
        // With both models equal, every marker gets LR 0 and p-value 1, so none can fail the test.
        EXPECT_EQ(words[7], "0.000000") << m;
        EXPECT_EQ(words[8], "1.00000") << m;
    }
    EXPECT_NE(out.find("        unqualified            = 0 (0.0 % of markers)\n"), std::string::npos);
}

TEST(GeneContentStep, OneBoundWritesTheOneModelFileAndFlagsNothing) {
    tallix::testing::scoped_work_dir dir;
    std::string out;
    const qc_state s = gene_content_run({"--bound-h2gc", "0.99"}, out);
    EXPECT_EQ(*s.marker_flags, std::vector<std::int32_t>(6, 0));
    EXPECT_TRUE(s.marker_flag_checked[10]);
    const std::string file = read_text_file("h2_gc_test");
    // A single bound gives one model with no likelihood-ratio columns, and no QC report line is
    // printed.
    EXPECT_EQ(words_of_line(file, 0), (std::vector<std::string>{"snp", "0.5mu_0.99", "h2_0.99", "logL_h2_0.99"}));
    EXPECT_EQ(words_of_line(file, 2)[2], "0.990");
    EXPECT_NE(out.find("   Estimate variance components and likelihood with h2 = 0.990\n"), std::string::npos);
    EXPECT_EQ(out.find("QC based on h2"), std::string::npos);
}

}  // namespace
}  // namespace tallix::qc_args
