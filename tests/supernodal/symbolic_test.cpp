// The symbolic factorisation step and its routines: the structure of the
// factor against a dense boolean elimination, the supernode partition and
// the storage sizes, the error answers and the talkative lines.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <set>

#include "solver_fixtures.h"
#include "support/testing.h"
#include "supernodal/factor_access.h"
#include "supernodal/symbolic/symbolic.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;

// The settings a case runs with: panel size d or its detection instead, the split threshold
// nsplit, and the ordering method passed to testing::analyse.
struct analysis_settings {
    std::int32_t d = 256;
    bool auto_panel = false;
    std::int32_t nsplit = 2147483647;
    std::int32_t method = 8;
};

void apply(const analysis_settings& s) {
    // Detection and a fixed panel size exclude each other here: only one of the two parameters is
    // set.
    if (s.auto_panel) kivra_set_ipar(ipar::auto_panel, 1, std::nullopt);
    else kivra_set_ipar(ipar::panel_size, s.d, std::nullopt);
    kivra_set_ipar(ipar::nsplit, s.nsplit, std::nullopt);
}

// The analysed state against the dense elimination of the same ordering.
void expect_structure(const csr_matrix& m, const analysis_settings& set, const std::string& where) {
    auto& st = solver_state();
    ASSERT_EQ(st.status(), STAT_SYMFAC) << where;
    // The reference: testing::eliminate on the same permutation gives parent, column counts and
    // row lists, all 1-based.
    const auto f = testing::eliminate(m, vec(st.iperm.span().begin(), st.iperm.span().end()));
    const std::int32_t n = m.n, ns = low32(st.IPAR(ipar::ns));
    const std::int64_t d = st.IPAR(ipar::panel_size);
    // ns + 1 starts running from 1 to n + 1, so supernode s holds columns snode[s-1] to snode[s] -
    // 1.
    ASSERT_EQ(st.snode.size(), ns + 1) << where;
    ASSERT_EQ(st.snode[0], 1) << where;
    ASSERT_EQ(st.snode[ns], n + 1) << where;
    std::int64_t heights = 0, nnz_l = 0, widest = 0;
    for (std::int32_t j = 1; j <= n; ++j) nnz_l += f.colcnt[j];
    for (std::int32_t s = 1; s <= ns; ++s) {
        const std::int32_t first = st.snode[s - 1], last = st.snode[s] - 1, w = last - first + 1;
        ASSERT_GE(w, 1) << where;
        widest = std::max<std::int64_t>(widest, w);
        // Supernode s's rows below its columns, at 1-based positions XBSUB[s-1] to XBSUB[s] - 1 of
        // BSUB.
        const vec rows(st.BSUB.data() + st.XBSUB[s - 1] - 1, st.BSUB.data() + st.XBSUB[s] - 1);
        for (std::int32_t c = first; c <= last; ++c) {
            EXPECT_EQ(st.sol2snode[c - 1], s) << where;
            vec expected;
            // Column c's structure must be the rest of its supernode's columns, c to last,
            // followed by the supernode's shared row list.
            for (std::int32_t r = c; r <= last; ++r) expected.push_back(r);
            expected.insert(expected.end(), rows.begin(), rows.end());
            EXPECT_EQ(f.rows(c), expected) << where << " column " << c;
        }
        // The supernode's parent is the supernode holding the tree parent of its last column, 0
        // for a root.
        const std::int32_t p = f.parent[last];
        EXPECT_EQ(st.snode_parent[s - 1], p == 0 ? 0 : st.sol2snode[p - 1]) << where << " supernode " << s;
        const auto nb = static_cast<std::int64_t>(rows.size());
        // Storage per supernode is w x (w + nb); one with no rows below and wider than d is
        // panel-packed into d x d x np(np + 1)/2 for np = ceil(w/d) panels. Example: w = 2, d = 1
        // gives np = 2 and 3 entries instead of 4.
        const std::int64_t np = (w + d - 1) / d;
        const std::int64_t length = nb == 0 && w > d ? d * d * np * (np + 1) / 2 : w * (w + nb);
        EXPECT_EQ(st.EXTLNZ[s] - st.EXTLNZ[s - 1], length) << where << " supernode " << s;
        // A supernode's height is the count of its first column, w + nb; their sum is nheight.
        heights += f.colcnt[first];
        // With splitting in force every non-root supernode is at most nsplit wide; a root may stay
        // wider.
        if (p != 0 && set.nsplit < n) {
            EXPECT_LE(w, set.nsplit) << where;
        }
        const bool last_supernode = s == ns;
        // Without splitting, two adjacent supernodes would have been one if the next column were
        // the parent of the last with a count one less, so that pair must not occur.
        if (!last_supernode && set.nsplit >= n) {
            const std::int32_t g = last + 1;  // a maximal supernode stops for a reason
            EXPECT_FALSE(f.parent[last] == g && f.colcnt[g] == f.colcnt[last] - 1) << where << " supernode " << s;
        }
    }
    const sx2_factor L = state_factor(st);
    for (std::int32_t j = 1; j <= n; ++j) {
        const std::int32_t s = st.sol2snode[j - 1];
        // EXIDIAG is each column's 1-based diagonal offset inside its supernode's block, so the
        // diagonal sits at the block start plus EXIDIAG minus 1, where sx2_locate must also find
        // it.
        EXPECT_EQ(sx2_locate(L, j, j).pos, st.EXTLNZ[s - 1] + st.EXIDIAG[j - 1] - 1) << where << " column " << j;
    }
    EXPECT_EQ(st.IPAR(ipar::nnz_l), nnz_l) << where;
    EXPECT_EQ(st.IPAR(ipar::maxcolcnt), *std::max_element(f.colcnt.begin() + 1, f.colcnt.end())) << where;
    EXPECT_EQ(st.IPAR(ipar::nheight), heights) << where;
    EXPECT_EQ(st.IPAR(ipar::nbsub), st.BSUB.size()) << where;
    // BSUB and ELNZ are sized exactly; the one-past-end entries of XBSUB and EXTLNZ are their
    // sizes plus 1.
    EXPECT_EQ(st.XBSUB[ns], st.BSUB.size() + 1) << where;
    EXPECT_EQ(st.IPAR(ipar::nlnz), st.ELNZ.size()) << where;
    EXPECT_EQ(st.EXTLNZ[ns], st.ELNZ.size() + 1) << where;
    // Allocated entries are never fewer than the nonzeros of L; the difference is the padding of
    // the blocks.
    EXPECT_GE(st.IPAR(ipar::nlnz), nnz_l) << where;
    // The symbolic step leaves every value of ELNZ 0.0 and iszero with n marks, all 0.
    EXPECT_TRUE(std::all_of(st.ELNZ.data(), st.ELNZ.data() + st.ELNZ.size(), [](double v) { return v == 0.0; }))
        << where;
    EXPECT_EQ(st.iszero.size(), n) << where;
    EXPECT_TRUE(std::all_of(st.iszero.data(), st.iszero.data() + n, [](logical4 v) { return v == 0; })) << where;
    // With detection the chosen panel size is the widest supernode.
    if (set.auto_panel) {
        EXPECT_EQ(st.IPAR(ipar::panel_size), widest) << where;
    }
}

class SymbolicStep : public testing::StateTest {};

TEST_F(SymbolicStep, StructureMatchesDenseEliminationOnRandomPatterns) {
    // Fixed panel sizes from 1 to 256, detection, and splits at 2 or 3, each with one of methods
    // 1, 2, 3 or 8.
    const analysis_settings settings[] = {
        {1, false, 2147483647, 8}, {2, false, 2147483647, 1}, {3, false, 2147483647, 8},
        {256, false, 2147483647, 1}, {256, true, 2147483647, 2}, {2, false, 2, 8},
        {3, false, 3, 1},          {1, false, 2, 3},
    };
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // n cycles through 1 to 40 as seed x 7 mod 40 plus 1: seed 1 gives 8, seed 6 gives 3.
        const std::int32_t n = 1 + static_cast<std::int32_t>(seed * 7 % 40);
        for (const bool both : {false, true}) {
            // Each pattern is drawn from the seed, once for each value of both (labelled both or
            // upper), with 0.2 as the last argument on every third seed.
            const csr_matrix m = testing::random_matrix(n, 1.0 + seed % 4, seed, both, seed % 3 == 0 ? 0.2 : 0.0);
            for (const auto& set : settings) {
                // The state is reset for each setting so nothing carries over from the previous
                // case.
                reset_solver_state();
                apply(set);
                const std::string where = "seed " + std::to_string(seed) + (both ? " both" : " upper") + " d " +
                                          std::to_string(set.d) + " nsplit " + std::to_string(set.nsplit) +
                                          " method " + std::to_string(set.method);
                // The case must analyse with info 0 before its structure is checked.
                ASSERT_EQ(testing::analyse(m, set.method), 0) << where;
                expect_structure(m, set, where);
            }
        }
    }
}

TEST_F(SymbolicStep, EightByteRowStartsGiveTheSameStorage) {
    const csr_matrix m = testing::random_matrix(30, 3.0, 5, true, 0.1);
    ASSERT_EQ(testing::analyse(m, 1), 0);
    // Kept as a value of its own before the reset, as the reference.
    const kivra_module_state four = solver_state();
    reset_solver_state();
    const std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    std::int32_t info = -1;
    // Method 1, as in analyse(m, 1) above, with the row starts as 64-bit values.
    kivra_order8(m.n, ia8, m.ja, 1, info);
    ASSERT_EQ(info, 0);
    kivra_symfac8(m.n, ia8, m.ja, info);
    ASSERT_EQ(info, 0);
    const auto& eight = solver_state();
    // Arrays compare equal only with the same size and the same elements.
    const auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() && std::equal(x.data(), x.data() + x.size(), y.data());
    };
    EXPECT_TRUE(same(four.perm, eight.perm));
    EXPECT_TRUE(same(four.snode, eight.snode));
    EXPECT_TRUE(same(four.snode_parent, eight.snode_parent));
    EXPECT_TRUE(same(four.BSUB, eight.BSUB));
    EXPECT_TRUE(same(four.EXTLNZ, eight.EXTLNZ));
    EXPECT_TRUE(same(four.EXIDIAG, eight.EXIDIAG));
    EXPECT_EQ(four.IPAR.entry[53], eight.IPAR.entry[53]);
}

// The factor of [[4,0,2],[0,5,1],[2,1,3]] in natural order: parent (3,3,0),
// column counts (2,2,1), supernodes {1} and {2,3}.

TEST_F(SymbolicStep, SmallMatrixArraysAndSizes) {
    // With d = 256 supernode {2,3} keeps its 2 x 2 block, 4 entries, diagonals at 1 and 4; with d
    // = 1 it is packed into 3, diagonals at 1 and 3. Supernode {1} has one row below, 1 x 2 = 2
    // entries, in both.
    const struct {
        std::int32_t d;
        std::vector<std::int64_t> extlnz;
        vec exidiag;
    } cases[] = {{256, {1, 3, 7}, {1, 1, 4}}, {1, {1, 3, 6}, {1, 1, 3}}};
    for (const auto& c : cases) {
        reset_solver_state();
        kivra_set_ipar(ipar::panel_size, c.d, std::nullopt);
        ASSERT_EQ(testing::analyse(testing::worked_matrix(), 8), 0);
        const auto& st = solver_state();
        // Supernode 1 is column 1 and supernode 2 columns 2 and 3; column 1's parent 3 lies in
        // supernode 2.
        EXPECT_EQ(vec(st.snode.span().begin(), st.snode.span().end()), (vec{1, 2, 4}));
        EXPECT_EQ(vec(st.snode_parent.span().begin(), st.snode_parent.span().end()), (vec{2, 0}));
        EXPECT_EQ(vec(st.sol2snode.span().begin(), st.sol2snode.span().end()), (vec{1, 2, 2}));
        // The only row below any supernode is row 3 under column 1, so XBSUB is {1,2,2}.
        EXPECT_EQ(vec(st.BSUB.span().begin(), st.BSUB.span().end()), (vec{3}));
        EXPECT_EQ(std::vector<std::int64_t>(st.XBSUB.span().begin(), st.XBSUB.span().end()),
                  (std::vector<std::int64_t>{1, 2, 2}));
        EXPECT_EQ(std::vector<std::int64_t>(st.EXTLNZ.span().begin(), st.EXTLNZ.span().end()), c.extlnz);
        EXPECT_EQ(vec(st.EXIDIAG.span().begin(), st.EXIDIAG.span().end()), c.exidiag);
        // nheight 4 = 2 + 2 (first-column counts); nnz_l 5 = 2 + 2 + 1.
        EXPECT_EQ(st.IPAR(ipar::ns), 2);
        EXPECT_EQ(st.IPAR(ipar::nheight), 4);
        EXPECT_EQ(st.IPAR(ipar::nbsub), 1);
        EXPECT_EQ(st.IPAR(ipar::maxcolcnt), 2);
        EXPECT_EQ(st.IPAR(ipar::nnz_l), 5);
    }
}

TEST_F(SymbolicStep, ParametersAreReadAsTheirLowThirtyTwoBits) {
    auto& st = initialised_state();
    // high is 2^32, whose low 32 bits are all zero.
    const std::int64_t high = std::int64_t{1} << 32;
    st.IPAR(ipar::auto_panel) = high;     // 0: no detection
    st.IPAR(ipar::panel_size) = high + 1;  // d = 1: the root {2,3} panel-packed
    // The layout must be the d = 1 case of the small-matrix test.
    ASSERT_EQ(testing::analyse(testing::worked_matrix(), 8), 0);
    EXPECT_EQ(std::vector<std::int64_t>(st.EXTLNZ.span().begin(), st.EXTLNZ.span().end()),
              (std::vector<std::int64_t>{1, 3, 6}));
    EXPECT_EQ(st.IPAR(ipar::panel_size), high + 1) << "no panel size detected";
}

TEST_F(SymbolicStep, TalkativeLines) {
    std::int32_t info = -1;
    const csr_matrix m = testing::worked_matrix();
    kivra_order(m.n, m.ia, m.ja, 8, info);
    // With -3 as the last argument the step traces each routine it runs and its sizes.
    const std::string out = tallix::testing::capture_stdout([&] { kivra_symfac(m.n, m.ia, m.ja, info, -3); });
    EXPECT_EQ(info, 0);
    // For the worked matrix: two explicit lists hold 4 rows against 5 uncompressed, column 3's
    // list being a tail of column 2's; nLNZ 6 against |L0| = |A| = 5 gives 1.2.
    const std::string expected =
        "   * find_tree\n"
        "   * find_permuted_structure2\n"
        "   * sort_matrix_indices\n"
        "   * find_row_indices_compressed         2                 4\n"
        "   > compressed row_indices elements =                   4;   0.000 GB\n"
        "   > uncompressed row_indices elements =                 5;   0.000 GB\n"
        "   * find_maximal_supernode; ns=         2\n"
        "   * check_supernodal_structure\n"
        "   * find_supernodal_etree_v1\n"
        "   ns       =                 2\n"
        "   maxcolcnt=                 2\n"
        "   increase =             1.200\n"
        "   nsplit   =        2147483647\n"
        "   nLNZ     =                 6\n"
        "   nBSUB    =                 1\n"
        "   |Sm|     =                 2\n"
        "   max|Sj|  =                 1\n"
        "   max_kids =                 1                 1\n"
        "   ntarget  =                 0\n"
        "   splns    =                 2\n"
        "   |A|      =                 5\n"
        "   |L0|     =                 5\n"
        "   |Lx|     =                 6\n"
        "   Lx blk   =               256\n"
        "   |L0|/|A| =             1.000\n"
        "   |Lx|/|A| =             1.200\n"
        "   |Lx|/|L0|=             1.200\n"
        "   Tried to allocate memory:\n"
        "   EXTLNZ(ns)     ix:    0.000 GB\n"
        "   XBSUB(ns)      ix:    0.000 GB\n"
        "   BSUB(nBSUB)    ik:    0.000 GB\n"
        "   sol2snode(neq) ik:    0.000 GB\n"
        "   EXIDIAG(neq)   ik:    0.000 GB\n"
        "   Tried to allocate memory:\n"
        "   iszero(neq)    lk:    0.000 GB\n"
        "   ELNZ(nLNZ)     r8:    0.000 GB\n";
    EXPECT_EQ(out, expected);

    kivra_init();
    kivra_set_ipar(ipar::auto_panel, 1, std::nullopt);
    kivra_order(m.n, m.ia, m.ja, 8, info);
    // With detection and 3, the trace reports the detected size 2, the widest supernode.
    const std::string detected = tallix::testing::capture_stdout([&] { kivra_symfac(m.n, m.ia, m.ja, info, 3); });
    EXPECT_NE(detected.find("   * find_supernodal_etree_v1\n"
                            "   NOTE: panel size is automatically detecied: SM=          2\n"),
              std::string::npos)
        << detected;
    kivra_init();
    kivra_order(m.n, m.ia, m.ja, 8, info);
    // With 2 the step prints nothing.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { kivra_symfac(m.n, m.ia, m.ja, info, 2); }), "");
}

TEST_F(SymbolicStep, ErrorAnswersLeaveTheStateAsItWas) {
    const csr_matrix good = testing::worked_matrix();
    // Each case follows a good ordering of the worked matrix: sizes unlike the ordering's answer
    // 4, a bad column index or row start 91.
    struct error_case {
        const char* name;
        std::int32_t n;
        vec ia, ja;
        std::int32_t info;
    } cases[] = {
        {"n differs", 2, {1, 3, 5}, {1, 2, 2, 2}, 4},
        {"nnz differs", 3, {1, 3, 5, 7}, {1, 3, 2, 3, 3, 3}, 4},
        {"column 0", 3, {1, 3, 5, 6}, {1, 0, 2, 3, 3}, 91},
        {"column above n", 3, {1, 3, 5, 6}, {1, 4, 2, 3, 3}, 91},
        {"row start below 1", 3, {1, 0, 5, 6}, {1, 3, 2, 3, 3}, 91},
        {"row start beyond the end", 3, {1, 7, 5, 6}, {1, 3, 2, 3, 3}, 91},
        {"first row start not 1", 3, {2, 3, 5, 6}, {1, 3, 2, 3, 3}, 91},
    };
    for (const auto& c : cases) {
        reset_solver_state();
        std::int32_t info = -1;
        kivra_order(good.n, good.ia, good.ja, 8, info);
        ASSERT_EQ(info, 0);
        // The failing step must allocate none of its arrays and keep status STAT_ORD.
        kivra_symfac(c.n, c.ia, c.ja, info);
        EXPECT_EQ(info, c.info) << c.name;
        const auto& st = solver_state();
        EXPECT_EQ(st.status(), STAT_ORD) << c.name;
        EXPECT_FALSE(st.snode.present() || st.EXTLNZ.present() || st.ELNZ.present() || st.iszero.present())
            << c.name;
        // A good call afterwards must succeed, so the failure left nothing in the way.
        kivra_symfac(good.n, good.ia, good.ja, info);
        EXPECT_EQ(info, 0) << c.name << ": the step runs again after a failure";
    }
}

TEST_F(SymbolicStep, NeedsAnOrdering) {
    const csr_matrix m = testing::worked_matrix();
    std::int32_t info = -1;
    // Before any ordering the step answers 3 and prints the status check.
    const std::string out = tallix::testing::capture_stdout([&] { kivra_symfac(m.n, m.ia, m.ja, info, 3); });
    EXPECT_EQ(info, 3);
    EXPECT_EQ(out, "   ERR_STEP: status<STAT_ORD         1\n");
    kivra_order(m.n, m.ia, m.ja, 8, info);
    const vec ia = {1, 3, 5, 7};
    // An ia announcing 6 entries against the ordering's 5 answers 4; the message prints n, neq,
    // the ordering's entry count and ia(n+1) - 1.
    const std::string mismatch = tallix::testing::capture_stdout([&] { kivra_symfac(3, ia, m.ja, info, 3); });
    EXPECT_EQ(info, 4);
    EXPECT_EQ(mismatch, "   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1         3         3         5         6\n");
}

TEST_F(SymbolicStep, RepeatedRunReplacesTheStorage) {
    const csr_matrix m = testing::random_matrix(25, 3.0, 9, false);
    ASSERT_EQ(testing::analyse(m, 1), 0);
    // The first run's EXTLNZ is kept; a second run on the analysed state must rebuild the same
    // lengths.
    const auto first = solver_state().EXTLNZ;
    std::int32_t info = -1;
    kivra_symfac(m.n, m.ia, m.ja, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(std::equal(first.data(), first.data() + first.size(), solver_state().EXTLNZ.data()));
}

TEST(SymbolicSizes, DiagonalPositionsBeyondThirtyTwoBitsAreFound) {
    // One root supernode of 46341 columns: w*w passes 2^31 - 1 in the
    // ordinary layout, about half of it when panel-packed.
    const std::int32_t w = 46341;
    std::vector<std::int64_t> colcnt(w);
    for (std::int32_t j = 0; j < w; ++j) colcnt[j] = w - j;
    const vec snode = {1, w + 1};
    // Arguments: column counts, ns = 1, the partition and d; with d = w the block is the ordinary
    // w x w one.
    EXPECT_GT(largest_diagonal_position(colcnt, 1, snode, w), std::numeric_limits<std::int32_t>::max());
    EXPECT_LE(largest_diagonal_position(colcnt, 1, snode, 256), std::numeric_limits<std::int32_t>::max());
    std::int64_t nLNZ = 0, nheight = 0, nBSUB = 0;
    // With d = w, nLNZ must hold the full 64-bit product w x w.
    kivra_symfac_sizes(colcnt, 1, snode, w, nLNZ, nheight, nBSUB);
    EXPECT_EQ(nLNZ, std::int64_t{w} * w);
}

// ---- Routines of the step ------------------------------------------------------

struct lists_case {
    // nexpl and nstored give the expected explicit lists and their stored rows; -1 leaves them
    // unchecked.
    const char* name;
    csr_matrix m;
    std::int32_t nexpl;
    std::int64_t nstored;
};

// Each row i gets its diagonal, then each pair (i, j) is stored in row i.
csr_matrix pattern_of(std::int32_t n, const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(n);
    for (std::int32_t i = 1; i <= n; ++i) rows[i - 1].emplace_back(i, 1.0);
    for (auto [i, j] : pairs) rows[i - 1].emplace_back(j, 1.0);
    return testing::from_rows(rows);
}

TEST(RowIndices, CompressedListsAgainstDenseElimination) {
    std::vector<std::pair<std::int32_t, std::int32_t>> tri, full, arrow;
    for (std::int32_t i = 1; i < 6; ++i) tri.emplace_back(i, i + 1);
    for (std::int32_t i = 1; i <= 6; ++i)
        for (std::int32_t j = i + 1; j <= 6; ++j) full.emplace_back(i, j);
    for (std::int32_t i = 1; i < 6; ++i) arrow.emplace_back(i, 6);
    // Tridiagonal lists {j, j+1} are all explicit but column 6's {6}: 5 lists, 10 rows; the full
    // pattern is one list 1..6 whose tails serve each column; the arrow's {j, 6} count as the
    // tridiagonal; fill is {1,2,3} with two tails; a diagonal {j} is no tail of {j-1}: 4 lists, 4
    // rows.
    std::vector<lists_case> cases = {
        {"tridiagonal", pattern_of(6, tri), 5, 10},
        {"full", pattern_of(6, full), 1, 6},
        {"arrow", pattern_of(6, arrow), 5, 10},
        {"fill", pattern_of(3, {{1, 2}, {1, 3}}), 1, 3},
        {"diagonal", pattern_of(4, {}), 4, 4},
    };
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
        cases.push_back({"random", testing::random_matrix(30, 2.5, seed, seed % 2 == 0, 0.1), -1, -1});
    for (const auto& c : cases) {
        const std::int32_t n = c.m.n;
        vec identity(n);
        std::iota(identity.begin(), identity.end(), 1);
        // pja has n slots beyond ja for the diagonal entries the permuted structure can add.
        vec parent(n), pia(n + 1), pja(c.m.ja.size() + n);
        std::int32_t info = -1;
        find_tree(n, c.m.ia, c.m.ja, identity, parent, info);
        ASSERT_EQ(info, 0);
        find_permuted_structure2(n, c.m.ia, c.m.ja, identity, pia, pja, true);
        std::vector<std::int64_t> colcnt(n), colcnt_full(n);
        std::vector<row_index_list> lists(n), full_lists(n);
        std::int32_t nexpl = 0;
        std::int64_t nstored = 0;
        // Compressed and uncompressed lists are built from the same tree and structure.
        find_row_indices_compressed(n, pia, pja, parent, colcnt, lists, nexpl, nstored);
        find_row_indices(n, pia, pja, parent, colcnt_full, full_lists);
        const auto f = testing::eliminate(c.m, identity);
        std::int32_t ns = 0;
        // Each explicit list starts a maximal supernode, so their number must equal ns.
        count_maximal_supernodes(n, parent, colcnt, ns);
        EXPECT_EQ(nexpl, ns) << c.name << ": explicit lists are the supernodes' first columns";
        if (c.nexpl >= 0) {
            EXPECT_EQ(nexpl, c.nexpl) << c.name;
            EXPECT_EQ(nstored, c.nstored) << c.name;
        }
        for (std::int32_t j = 1; j <= n; ++j) {
            EXPECT_EQ(parent[j - 1], f.parent[j]) << c.name;
            EXPECT_EQ(colcnt[j - 1], f.colcnt[j]) << c.name;
            // list_rows follows a tail's reference to the list holding its rows.
            const auto got = list_rows(lists, j);
            EXPECT_EQ(vec(got.begin(), got.end()), f.rows(j)) << c.name << " column " << j;
            // Uncompressed lists are always explicit: ref 0 and the full rows.
            EXPECT_EQ(full_lists[j - 1].idx, f.rows(j)) << c.name << " column " << j;
            EXPECT_EQ(full_lists[j - 1].ref, 0);
            EXPECT_EQ(colcnt_full[j - 1], colcnt[j - 1]);
        }
    }
}

// The row lists as the column-by-column chain merge builds them: each
// column merges its structure and its children's lists into a chain of
// rows, then stores the result as a tail of the last explicit list when it
// is one, else explicitly.
struct merged_lists {
    std::vector<row_index_list> lists;
    std::vector<std::int64_t> colcnt;
    std::int32_t nexpl = 0;
    std::int64_t nstored = 0;
};

merged_lists merge_column_by_column(std::int32_t n, const vec& pia, const vec& pja, const vec& parent) {
    merged_lists out;
    out.lists.resize(n);
    out.colcnt.resize(n);
    // next chains each column's rows, with n + 1 ending a chain; kids[p] is p's first child and
    // kids[c] the next sibling of child c.
    vec next(n + 1, n + 1), kids(n + 1, 0);
    // merge inserts an ascending sequence into the chain starting at j; p only moves forward, so
    // entries up to j and repeats are skipped.
    const auto merge = [&](std::int32_t j, const std::int32_t* seq, std::int64_t m) {
        std::int32_t p = j;
        for (std::int64_t k = 0; k < m; ++k) {
            const std::int32_t s = seq[k];
            if (s <= p) continue;  // up to j, or a repeat
            while (next[p] < s) p = next[p];
            // A row already in the chain is not linked twice.
            if (next[p] != s) {
                next[s] = next[p];
                next[p] = s;
            }
            p = s;
        }
    };
    for (std::int32_t j = 1; j <= n; ++j) {
        merge(j, pja.data() + pia[j - 1] - 1, pia[j] - pia[j - 1]);
        // The children's lists are merged, explicit or tails alike; each child's sibling link is
        // cleared once used.
        for (std::int32_t c = kids[j]; c != 0;) {
            const row_index_list& l = out.lists[c - 1];
            const row_index_list& held = l.ref == 0 ? l : out.lists[l.ref - 1];
            // A tail's rows start at position first of the list it refers to, an explicit list's
            // at its start.
            merge(j, held.idx.data() + (l.ref == 0 ? 0 : l.first - 1), l.count);
            const std::int32_t sibling = kids[c];
            kids[c] = 0;
            c = sibling;
        }
        // kids[j] is cleared so it can serve as j's sibling link in its parent's list.
        kids[j] = 0;
        // Walking the chain from j collects its rows and resets each link to n + 1, leaving the
        // chain empty for the next column.
        vec buf = {j};
        for (std::int32_t r = j; next[r] != n + 1;) {
            const std::int32_t after = next[r];
            next[r] = n + 1;
            r = after;
            buf.push_back(r);
        }
        const auto m = static_cast<std::int32_t>(buf.size());
        row_index_list& l = out.lists[j - 1];
        l.count = m;
        bool tail = false;
        if (j >= 2) {
            // k is the explicit list that column j - 1 belongs to: its reference, or j - 1 itself.
            const std::int32_t k = out.lists[j - 2].ref != 0 ? out.lists[j - 2].ref : j - 1;
            const row_index_list& run = out.lists[k - 1];
            // Column j's rows are a tail of k's list when that list holds exactly j - k entries
            // before them and matches from there. Example: {1,2,3} makes column 2's {2,3} a tail
            // (3 = 1 + 2); column 3's {3,4} is not, as 3 differs from 2 + 2.
            tail = run.count == (j - k) + m && std::equal(buf.begin(), buf.end(), run.idx.begin() + (j - k));
            if (tail) {
                l.ref = k;
                l.first = j - k + 1;
            }
        }
        if (!tail) {
            l.idx = buf;
            ++out.nexpl;
            out.nstored += m;
        }
        out.colcnt[j - 1] = m;
        // j is appended to the end of its parent's children, so children are merged in increasing
        // order.
        if (const std::int32_t p = parent[j - 1]; p != 0) {
            std::int32_t last = p;
            while (kids[last] != 0) last = kids[last];
            kids[last] = j;
        }
    }
    return out;
}

// A symmetric pattern of order n with dense blocks (wide supernodes),
// scattered pairs stored in either orientation, some twice or in both
// triangles, rows without a diagonal and rows without any entry.
csr_matrix mixed_pattern(std::int32_t n, std::uint32_t seed) {
    // The generator depends only on seed, so each pattern is the same on every run.
    std::mt19937 gen(seed);
    const auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(gen);
    };
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(n);
    const auto store = [&](std::int32_t i, std::int32_t j) {
        // how picks the storage: 0 or 1 the upper entry only, 2 both triangles, 3 or 4 the lower
        // only, 5 the lower plus (i, j) in row i, which repeats it when i > j and adds the upper
        // one when i < j.
        const std::int32_t how = pick(0, 5);
        if (how <= 2) rows[std::min(i, j) - 1].emplace_back(std::max(i, j), 1.0);
        if (how >= 2) rows[std::max(i, j) - 1].emplace_back(std::min(i, j), 1.0);
        if (how == 5) rows[i - 1].emplace_back(j, 1.0);
    };
    // Each row keeps its diagonal with odds of 3 in 4.
    for (std::int32_t i = 1; i <= n; ++i)
        if (pick(0, 3) != 0) rows[i - 1].emplace_back(i, 1.0);
    for (std::int32_t block = pick(0, 3); block > 0; --block) {
        // Up to three dense blocks of 2 to 9 consecutive indices, cut at n; a block of one index
        // adds nothing.
        const std::int32_t first = pick(1, n), last = std::min(n, first + pick(1, 8));
        for (std::int32_t i = first; i <= last; ++i)
            for (std::int32_t j = i + 1; j <= last; ++j) store(i, j);
    }
    // Up to 2n scattered pairs; a pair drawn twice is stored twice.
    for (std::int32_t k = pick(0, 2 * n); k > 0; --k) {
        const std::int32_t i = pick(1, n), j = pick(1, n);
        if (i != j) store(i, j);
    }
    // About one row in ten is emptied after the rest, losing its diagonal and whatever pairs it
    // held.
    for (std::int32_t i = 1; i <= n; ++i)
        if (pick(0, 9) == 0) rows[i - 1].clear();
    return testing::from_rows(rows);
}

TEST(RowIndices, CompressedListsEqualTheColumnByColumnMerge) {
    std::vector<std::pair<std::int32_t, std::int32_t>> tri, full, arrow_last, arrow_first;
    for (std::int32_t i = 1; i < 7; ++i) tri.emplace_back(i, i + 1);
    for (std::int32_t i = 1; i <= 7; ++i)
        for (std::int32_t j = i + 1; j <= 7; ++j) full.emplace_back(i, j);
    for (std::int32_t i = 1; i < 7; ++i) arrow_last.emplace_back(i, 7);
    for (std::int32_t j = 2; j <= 7; ++j) arrow_first.emplace_back(1, j);
    std::vector<std::pair<std::string, csr_matrix>> cases = {
        {"tridiagonal", pattern_of(7, tri)},         {"full", pattern_of(7, full)},
        {"arrow last", pattern_of(7, arrow_last)},   {"arrow first", pattern_of(7, arrow_first)},
        {"fill", pattern_of(3, {{1, 2}, {1, 3}})},   {"diagonal", pattern_of(4, {})},
        {"one equation", pattern_of(1, {})},         {"two equations", pattern_of(2, {{1, 2}})},
        {"no entries", testing::from_rows({{}, {}, {}})},
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> grid;
    // Each grid point joins the one to its right, except at the end of a grid row, and the one 12
    // further on.
    for (std::int32_t v = 1; v <= 144; ++v) {
        if (v % 12 != 0) grid.emplace_back(v, v + 1);
        if (v + 12 <= 144) grid.emplace_back(v, v + 12);
    }
    cases.emplace_back("grid 12 x 12", pattern_of(144, grid));
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        // n runs from 1 to 45 over the seeds.
        const auto n = 1 + static_cast<std::int32_t>(seed % 45);
        cases.emplace_back("mixed " + std::to_string(seed), mixed_pattern(n, seed));
    }
    for (const auto& [name, m] : cases) {
        const std::int32_t n = m.n;
        for (const bool shuffled : {false, true}) {
            vec iperm(n);
            std::iota(iperm.begin(), iperm.end(), 1);
            // The shuffle is seeded by n, so the shuffled order is the same on every run.
            if (shuffled) std::shuffle(iperm.begin(), iperm.end(), std::mt19937(static_cast<std::uint32_t>(n)));
            const std::string where = name + (shuffled ? " shuffled" : "");
            vec parent(n), pia(n + 1), pja(m.ja.size() + n);
            std::int32_t info = -1;
            find_tree(n, m.ia, m.ja, iperm, parent, info);
            ASSERT_EQ(info, 0) << where;
            find_permuted_structure2(n, m.ia, m.ja, iperm, pia, pja, true);
            const merged_lists want = merge_column_by_column(n, pia, pja, parent);
            // Outputs start as -1 and list 1 with junk rows, so the checks prove the routine sets
            // them all itself.
            std::vector<std::int64_t> colcnt(n, -1);
            std::vector<row_index_list> lists(n);
            lists[0].idx = {9, 9};  // reset at entry
            std::int32_t nexpl = -1;
            std::int64_t nstored = -1;
            find_row_indices_compressed(n, pia, pja, parent, colcnt, lists, nexpl, nstored);
            EXPECT_EQ(nexpl, want.nexpl) << where;
            EXPECT_EQ(nstored, want.nstored) << where;
            EXPECT_EQ(colcnt, want.colcnt) << where;
            const std::vector<std::int64_t> pia8(pia.begin(), pia.end());
            std::vector<std::int64_t> colcnt8(n);
            std::vector<row_index_list> lists8(n);
            // The 64-bit row-start variant must build the same counts and lists.
            find_row_indices_compressed8(n, pia8, pja, parent, colcnt8, lists8, nexpl, nstored);
            EXPECT_EQ(colcnt8, colcnt) << where;
            for (std::int32_t j = 1; j <= n; ++j) {
                const row_index_list &got = lists[j - 1], &ref = want.lists[j - 1], &got8 = lists8[j - 1];
                EXPECT_EQ(got.count, ref.count) << where << " column " << j;
                EXPECT_EQ(got.ref, ref.ref) << where << " column " << j;
                EXPECT_EQ(got.first, ref.first) << where << " column " << j;
                EXPECT_EQ(got.idx, ref.idx) << where << " column " << j;
                EXPECT_TRUE(got8.count == got.count && got8.ref == got.ref && got8.first == got.first &&
                            got8.idx == got.idx)
                    << where << " column " << j;
            }
        }
    }
}

TEST(RowIndices, StatisticsAndRelease) {
    const csr_matrix m = pattern_of(3, {{1, 2}, {1, 3}});
    const vec identity = {1, 2, 3};
    vec parent(3), pia(4), pja(m.ja.size() + 3);
    std::int32_t info = 0, nexpl = 0;
    std::int64_t nstored = 0;
    find_tree(3, m.ia, m.ja, identity, parent, info);
    find_permuted_structure2(3, m.ia, m.ja, identity, pia, pja, true);
    std::vector<std::int64_t> colcnt(3);
    std::vector<row_index_list> lists(3);
    find_row_indices_compressed(3, pia, pja, parent, colcnt, lists, nexpl, nstored);
    // Column 1 holds the only explicit list, 3 rows, printed as parent; columns 2 and 3 are its
    // tails, printed as kids with their rows; uncompressed they hold 3 + 2 + 1 = 6.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { print_row_indices_stats(lists); }),
              "   > compressed row_indices elements =                   3;   0.000 GB\n"
              "   > uncompressed row_indices elements =                 6;   0.000 GB\n"
              "row i=    1; parent idx=   1   2   3\n"
              "row i=    2; kids   idx=   2   3\n"
              "row i=    3; kids   idx=   3\n");
    // Freeing twice: the second pass over empty lists must leave them empty.
    for (int round = 0; round < 2; ++round) {
        free_row_index_lists(3, lists);
        for (const auto& l : lists) {
            EXPECT_EQ(l.count + l.ref + l.first, 0);
            EXPECT_TRUE(l.idx.empty());
        }
    }
}

TEST(RowIndices, ListStorageAndChainMerge) {
    // Lists (1,2,3), (2,3), (3,4)... column 3 is no tail of column 1's list.
    std::vector<row_index_list> lists(4);
    std::int32_t stored = -1;
    // stored is 1 when a list is kept explicitly and 0 when it becomes a tail.
    store_row_index_list(lists, 1, 3, vec{1, 2, 3}, stored);
    EXPECT_EQ(stored, 1);
    store_row_index_list(lists, 2, 2, vec{2, 3}, stored);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(lists[1].ref, 1);
    EXPECT_EQ(lists[1].first, 2);
    // Column 2 refers to list 1, which holds 3 rows, not the 2 + 2 a tail for column 3 would need.
    store_row_index_list(lists, 3, 2, vec{3, 4}, stored);
    EXPECT_EQ(stored, 1);
    // Column 4's {4} matches list 3 from its second entry (2 = 1 + 1), so it refers to list 3.
    store_row_index_list(lists, 4, 1, vec{4}, stored);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(lists[3].ref, 3);
    const auto tail = list_rows(lists, 4);
    EXPECT_EQ(vec(tail.begin(), tail.end()), vec{4});
    // The uncompressed store puts the rows into column 2's own list.
    store_row_index_list_uncompressed(lists, 2, 2, vec{2, 3}, stored);
    EXPECT_EQ(lists[1].idx, (vec{2, 3}));

    // The chain of column 2 in a structure of 6 rows (7 ends it): the
    // entries up to 2 are skipped and repeats merged once.
    vec next(6, 7);
    // The first argument is the length of the sequence; 1 and 2 are skipped, and the repeated 4
    // and 6 are linked once.
    merge_sorted_into_chain(6, vec{1, 2, 4, 4, 6, 6}, 2, next);
    // Merging 3, 4, 5 slots 3 and 5 in and finds 4 already there.
    merge_sorted_into_chain(3, vec{3, 4, 5}, 2, next);
    vec chain;
    // next is 0-based by row, so row r's successor is next[r - 1].
    for (std::int32_t r = next[1]; r != 7; r = next[r - 1]) chain.push_back(r);
    EXPECT_EQ(chain, (vec{3, 4, 5, 6}));
}

TEST(PermutedStructure, ColumnsOfTheSmallerNewIndex) {
    // Row 1 stores (1,2) and (1,3); row 2 stores nothing; row 3 its diagonal;
    // (2,1) is stored again from below.
    const vec ia = {1, 3, 3, 5}, ja = {2, 3, 3, 1};
    const vec reverse = {3, 2, 1};  // iperm(i) = 4 - i
    vec pia(4), pja(8);
    find_permuted_structure2(3, ia, ja, reverse, pia, pja);
    // (1,2) -> (3,2): column 2 row 3; (1,3) -> (3,1): column 1 row 3; empty
    // row 2 -> (2,2); (3,3) -> (1,1); (3,1) -> (1,3): column 1 row 3.
    EXPECT_EQ(pia, (vec{1, 4, 6, 6}));
    EXPECT_EQ(vec(pja.begin(), pja.begin() + 5), (vec{3, 1, 3, 3, 2}));
    // Sorting orders each column's rows and keeps the repeated row 3 of column 1.
    sort_matrix_indices(3, pia, pja);
    EXPECT_EQ(vec(pja.begin(), pja.begin() + 5), (vec{1, 3, 3, 2, 3}));
}

TEST(Supernodes, PartitionTreeAndSplit) {
    // Tridiagonal of order 5: supernodes {1},{2},{3},{4,5}.
    const vec parent = {2, 3, 4, 5, 0};
    const std::vector<std::int64_t> colcnt = {2, 2, 2, 2, 1};
    std::int32_t ns = 0;
    vec snode(5), snode_parent(4), linear(4);
    // Columns 4 and 5 join since 5 is 4's parent with a count one less; every other adjacent pair
    // has equal counts.
    find_maximal_supernode(5, parent, colcnt, ns, snode);
    ASSERT_EQ(ns, 4);
    EXPECT_EQ(vec(snode.begin(), snode.begin() + 5), (vec{1, 2, 3, 4, 6}));
    find_supernodal_etree_v1(parent, ns, snode, snode_parent);
    // Both routines must give the same supernodal tree.
    find_supernodal_etree_linear(parent, ns, snode, linear);
    EXPECT_EQ(snode_parent, (vec{2, 3, 4, 0}));
    EXPECT_EQ(linear, snode_parent);

    // A non-root supernode of width 5 with nsplit 2: pieces 2, 2, 1; a root
    // of width 5 is never split.
    const vec wide = {1, 6, 11}, wide_parent = {2, 0};
    std::int32_t ntarget = -1, splns = -1;
    // ntarget counts the supernodes to split and splns the supernodes after: 3 pieces plus the
    // root make 4.
    count_supernode_splits(2, wide, wide_parent, 2, ntarget, splns);
    EXPECT_EQ(ntarget, 1);
    EXPECT_EQ(splns, 4);
    vec newsnode(5);
    split_supernodes(2, wide, wide_parent, 2, ntarget, splns, newsnode);
    // The pieces as starts: columns 1-2, 3-4 and 5, then the root from 6.
    EXPECT_EQ(newsnode, (vec{1, 3, 5, 6, 11}));
    count_supernode_splits(2, wide, wide_parent, 5, ntarget, splns);
    EXPECT_EQ(ntarget, 0) << "width equal to nsplit is not split";

    // ns 3 with a repeated start 3, which the check rejects with ierr 2.
    const vec unsorted = {1, 3, 3, 5};
    std::int32_t ierr = 0;
    EXPECT_EQ(tallix::testing::capture_stdout([&] { check_supernodal_structure(3, unsorted, ierr); }),
              "ERROR: snode is not sorted and/or has duplicate data.\n");
    EXPECT_EQ(ierr, 2);
}

}  // namespace
}  // namespace tallix::kivrapak
