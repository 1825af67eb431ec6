// Structures in compressed rows: validation messages (and the one-pass rule
// against the column counters it stands for), adjacency graphs, permuted
// structures and index copies.
#include <gtest/gtest.h>

#include <random>

#include "platform/stop.h"
#include "support/testing.h"
#include "supernodal/utils/csr_structures.h"

namespace tallix::kivrapak {
namespace {

using tallix::testing::expect_stop;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// Rows given as lists of columns.
struct structure {
    // The row-start array begins as {1} because starts are one-based, so a default structure has
    // no rows, no columns and a single start of 1; the first table row uses that default for n =
    // 0.
    std::int32_t n = 0;
    vec ia{1}, ja;
};
// Appends each row's columns to ja and pushes the one-based start of the next row, so ia always
// ends at ja.size() + 1; for example {{1, 2}, {2}} gives ja {1, 2, 2} and ia {1, 3, 4}.
structure rows_of(std::int32_t n, const std::vector<vec>& rows) {
    structure s;
    s.n = n;
    for (const vec& r : rows) {
        s.ja.insert(s.ja.end(), r.begin(), r.end());
        s.ia.push_back(static_cast<std::int32_t>(s.ja.size()) + 1);
    }
    return s;
}

// The message validate_csr gives, "" when the structure passes.
std::string validation(const structure& s) {
    // out stays empty unless validate_csr throws stop_error. Text printed by a call that does not
    // stop is thrown away, so a passing structure always reads as "".
    std::string out;
    const std::string printed = tallix::testing::capture_stdout([&] {
        try {
            validate_csr(s.n, s.ia, s.ja);
        } catch (const stop_error&) {
            out = "stopped";
        }
    });
    return out.empty() ? "" : printed;
}

// Each structure fails only at the check the test aims at, so the messages show the order of the
// checks. {2, {0, 2, 3}, ...} passes the row-order test (0 > 1 is false) and reaches the
// zero-start check. {2, {1, 1, 2}, ...} fails first on ia(1) = 1 > ia(2) - 1 = 0.
TEST(ValidateCsr, MessagesInTheOrderOfTheChecks) {
    struct row {
        const char* what;
        structure s;
        const char* message;
    };
    // The repeat rows follow the counter rule below. In {{1, 2}, {1, 2}}, row 2 resets only column
    // 2, so column 1 counts twice. In {{2}, {1, 2}}, column 1 is first seen in row 2 and column 2
    // was reset, so the structure passes.
    const std::vector<row> rows = {
        {"no equations", structure{}, "ERROR: neq < 1\n"},
        {"empty first row", {2, {1, 1, 2}, {2}}, "ERROR: ia(i) > ia(i+1)-1\n"},
        {"start below 1", {2, {0, 2, 3}, {1, 2, 2}}, "ERROR: zero or negative ia\n"},
        {"diagonal and one above, then the diagonal", rows_of(2, {{1, 2}, {2}}), ""},
        {"column 1 again in row 2", rows_of(2, {{1, 2}, {1, 2}}), "ERROR: j found twice or more\n"},
        {"column 1 first met in row 2", rows_of(2, {{2}, {1, 2}}), ""},
        {"a repeat inside a row", rows_of(3, {{3, 3}, {2}, {3}}), "ERROR: j found twice or more\n"},
        {"column 0", rows_of(3, {{1}, {0}, {3}}), "ERROR: zero or negative j\n"},
        {"column above n", rows_of(3, {{1}, {4}, {3}}), "ERROR: j > neq\n"},
    };
    for (const row& r : rows) EXPECT_EQ(validation(r.s), r.message) << r.what;

    // Columns 1 and 4 in row 1 and 3 and 4 in row 3 give ia {1, 3, 4, 6, 7}, which is what the
    // printed lines below trace.
    const structure ok = rows_of(4, {{1, 4}, {2}, {3, 4}, {4}});
    // validate_csr8 takes 64-bit row starts, so the 32-bit starts are widened element by element.
    const vec8 ia8(ok.ia.begin(), ok.ia.end());
    // With printing on, each row prints its first and last position in ja and then its columns.
    // Row 1 spans positions 1..2 with columns 1 and 4; row 2 spans 3..3.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { validate_csr8(ok.n, ia8, ok.ja, true); }),
              "ia=    1    2; ja=   1   4\nia=    3    3; ja=   2\nia=    4    5; ja=   3   4\nia=    6    6; ja=   4\n");
}

// The rule as written: a counter per column, those of columns i..n set to
// 0 at the start of row i, the others kept from earlier rows.
std::string counter_rule(const structure& s) {
    // The counters are indexed by one-based column, so index 0 is never used by a valid column.
    vec counter(static_cast<std::size_t>(s.n) + 1, 0);
    for (std::int32_t i = 1; i <= s.n; ++i) {
        // Only columns i..n are reset. A column below row i keeps the count from earlier rows, so
        // its first appearance below the diagonal is allowed, but a second one anywhere fails.
        for (std::int32_t j = i; j <= s.n; ++j) counter[j] = 0;
        for (std::int32_t k = s.ia[i - 1]; k < s.ia[i]; ++k)
            if (counter[s.ja[k - 1]]++ > 0) return "ERROR: j found twice or more\n";
    }
    return "";
}

TEST(ValidateCsr, OnePassAgreesWithTheColumnCounters) {
    // A fixed seed makes every round reproducible, so a failing round number can be rerun.
    std::mt19937 gen(17);
    std::int32_t refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, 6)(gen);
        // Mostly columns from the row on, now and then a repeat or a column
        // below the row, so that both answers are common.
        std::vector<vec> rows(static_cast<std::size_t>(n));
        for (std::int32_t i = 1; i <= n; ++i) {
            const int count = std::uniform_int_distribution<int>(1, 3)(gen);
            for (int k = 0; k < count; ++k) {
                // With chance 0.15 a column is drawn from 1..n, and may fall below the row.
                // Otherwise it comes from i..n. Every column lies in 1..n, so only the repeat rule
                // can refuse a structure.
                const bool below = std::bernoulli_distribution(0.15)(gen);
                rows[i - 1].push_back(std::uniform_int_distribution<std::int32_t>(below ? 1 : i, n)(gen));
            }
        }
        const structure s = rows_of(n, rows);
        const std::string expected = counter_rule(s);
        refused += !expected.empty();
        // ASSERT stops at the first disagreement, so one bad round does not flood the output.
        ASSERT_EQ(validation(s), expected) << "round " << round;
    }
    // At least 300 of the 3000 rounds must fall on each side, so the agreement covers both answers
    // and not just one.
    EXPECT_GT(refused, 300);
    EXPECT_GT(3000 - refused, 300);
}

TEST(GraphBuilders, AdjacencyGraphsAndPermutedStructures) {
    // The full upper triangle of order 3: its edges are 1-2, 1-3 and 2-3.
    const structure full = rows_of(3, {{1, 2, 3}, {2, 3}, {3}});
    const vec8 ia8(full.ia.begin(), full.ia.end());
    // The -1 fill shows any slot the builder leaves alone. The expected adj below ends in 0, 0, so
    // the unused tail past the six neighbours is written as zero.
    vec xadj(4, -1), adj(8, -1);
    std::int32_t status = -1;
    build_graph84(3, ia8, full.ja, xadj, adj, &status);
    EXPECT_EQ(status, 0);
    // The diagonal is dropped and each upper entry is mirrored. Every vertex gets two neighbours,
    // so the starts are 1, 3, 5, 7 and the lists are {2, 3}, {1, 3} and {1, 2}.
    EXPECT_EQ(xadj, (vec{1, 3, 5, 7}));
    EXPECT_EQ(adj, (vec{2, 3, 1, 3, 1, 2, 0, 0}));

    // A column above n and a column 0 inserted into row 1 leave the graph unchanged, so columns
    // outside 1..n are skipped without a status being asked for.
    for (const std::int32_t outside : {4, 0}) {
        const structure extra = rows_of(3, {{1, 2, outside, 3}, {2, 3}, {3}});
        const vec8 extra8(extra.ia.begin(), extra.ia.end());
        build_graph84(3, extra8, extra.ja, xadj, adj);
        EXPECT_EQ(xadj, (vec{1, 3, 5, 7})) << outside;
        EXPECT_EQ(adj, (vec{2, 3, 1, 3, 1, 2, 0, 0})) << outside;
    }
    // Column 2 stored twice in row 1 gives vertex 1 the neighbours {2, 2} and vertex 2 the
    // neighbours {1, 1}, so the starts run 1, 3, 5.
    const structure twice = rows_of(2, {{1, 2, 2}, {2}});
    const vec8 twice8(twice.ia.begin(), twice.ia.end());
    build_graph84(2, twice8, twice.ja, xadj, adj);
    EXPECT_EQ(vec(xadj.begin(), xadj.begin() + 3), (vec{1, 3, 5})) << "repeats stay";

    vec8 xadj8(3, -1);
    vec mapped(2, -1);
    // The map sends vertex 1 to 1, vertex 2 to 0 and vertex 3 to 2. Vertex 2 and its edges
    // disappear, and edge 1-3 becomes 1-2, giving one neighbour each.
    build_mapped_graph48(3, full.ia, full.ja, vec{1, 0, 2}, xadj8, mapped);
    EXPECT_EQ(xadj8, (vec8{1, 2, 3}));
    EXPECT_EQ(mapped, (vec{2, 1}));

    vec ia_out(4, -1), ja_out(6, -1);
    // Reversing the full triangle still gives a full upper triangle with row lengths 3, 2, 1;
    // within each row the columns come out in the order listed.
    permute_upper_structure(3, full.ia, full.ja, vec{3, 2, 1}, ia_out, ja_out);
    EXPECT_EQ(ia_out, (vec{1, 4, 6, 7}));
    EXPECT_EQ(ja_out, (vec{3, 2, 1, 3, 2, 3}));

    vec empty_ptr(1, -1);
    // With n = 0 each builder writes only the single row start 1, and touches no other array.
    build_graph84(0, vec8{1}, {}, empty_ptr, {});
    EXPECT_EQ(empty_ptr, (vec{1}));
    permute_upper_structure(0, vec{1}, {}, {}, empty_ptr, {});
    EXPECT_EQ(empty_ptr, (vec{1}));
    vec8 empty_ptr8(1, -1);
    build_mapped_graph48(0, vec{1}, {}, {}, empty_ptr8, {});
    EXPECT_EQ(empty_ptr8, (vec8{1}));
}

TEST(IndexCopies, VectorsRowsAndColumns) {
    const vec idx = {3, 1, 2};
    const std::vector<double> x = {10, 20, 30};
    std::vector<double> y(3, 0.0);
    // Gather reads y(k) = x(idx(k)) with one-based indices: idx {3, 1, 2} gives {30, 10, 20}.
    gather_by_index(3, idx, x, y);
    EXPECT_EQ(y, (std::vector<double>{30, 10, 20}));
    // Scatter writes y(idx(k)) = x(k): 10 goes to 3, 20 to 1 and 30 to 2.
    scatter_by_index(3, idx, x, y);
    EXPECT_EQ(y, (std::vector<double>{20, 30, 10}));

    const auto A = dense::matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}});
    dense::matrix<double> B(2, 3, 0.0);
    // Row mode: row 1 of A goes to row 2 of B, and row 2 to row 1.
    scatter_matrix_by_index(false, 2, 3, vec{2, 1}, A, B);
    EXPECT_EQ(B, dense::matrix<double>::from_rows({{4, 5, 6}, {1, 2, 3}}));
    dense::matrix<double> C(2, 3, 0.0);
    // Column mode copies two columns: A's column (1, 4) goes to column 3 and (2, 5) to column 1.
    // A's third column is not copied, and C's column 2 stays zero.
    scatter_matrix_by_index(true, 2, 2, vec{3, 1}, A, C);
    EXPECT_EQ(C, dense::matrix<double>::from_rows({{2, 0, 1}, {5, 0, 4}}));

    // Shared leading dimension 3: rows of two values, or whole columns.
    const std::vector<double> a = {1, 2, 3, 4, 5, 6};
    std::vector<double> b(6, 0.0);
    // Each block of three holds a row of two used values. From {1, 2, 3}, 1 goes to slot 3 and 2
    // to slot 1, giving {2, 0, 1}; {4, 5, 6} gives {5, 0, 4}.
    scatter_matrix_by_index_ld(false, 2, 3, 2, vec{3, 1}, a, b);
    EXPECT_EQ(b, (std::vector<double>{2, 0, 1, 5, 0, 4}));
    std::vector<double> c(6, 0.0);
    // Whole columns of three move: {1, 2, 3} to column 2 and {4, 5, 6} to column 1.
    scatter_matrix_by_index_ld(true, 2, 3, 0, vec{2, 1}, a, c);
    EXPECT_EQ(c, (std::vector<double>{4, 5, 6, 1, 2, 3}));
}

}  // namespace
}  // namespace tallix::kivrapak
