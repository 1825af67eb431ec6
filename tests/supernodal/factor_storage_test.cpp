// The supernodal factor storage: positions in both layouts at small panel
// sizes, single-element access, the diagonal positions and the printer.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "solver_fixtures.h"
#include "support/testing.h"
#include "supernodal/factor_access.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// A hand-made storage of nine columns: supernodes {1,2,3} (no rows below),
// {4,5,6} with off-diagonal rows 7 and 9, {7,8,9}.
struct nine_columns {
    // Supernode s covers columns snode[s-1] to snode[s]-1, one-based, so there are three
    // supernodes of width 3.
    vec snode = {1, 4, 7, 10};
    vec sol2snode = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    // Supernode s lists its rows below in BSUB from XBSUB[s-1] to XBSUB[s]-1: only supernode 2 has
    // any, which are BSUB entries 1 and 2.
    vec8 XBSUB = {1, 1, 3, 3};
    vec BSUB = {7, 9};
    // Set by the constructor from the blocks' lengths.
    vec8 EXTLNZ;
    std::vector<double> ELNZ;

    // Each block has width 3, so EXTLNZ[s] = EXTLNZ[s-1] + block_length(3, nb, d). With d = 256
    // this gives blocks of 9, 15 and 9 values, so EXTLNZ = {1, 10, 25, 34} and ELNZ holds 33
    // zeros.
    explicit nine_columns(std::int32_t d) {
        EXTLNZ = {1};
        for (std::int32_t s = 1; s <= 3; ++s)
            EXTLNZ.push_back(EXTLNZ.back() + sx2::block_length(3, XBSUB[s] - XBSUB[s - 1], d));
        ELNZ.assign(static_cast<std::size_t>(EXTLNZ.back() - 1), 0.0);
        // The storage arrays are handed to `factor` once all the members above have their values.
        factor.neq = 9;
        factor.d = d;
        factor.snode = snode;
        factor.sol2snode = sol2snode;
        factor.EXTLNZ = EXTLNZ;
        factor.XBSUB = XBSUB;
        factor.BSUB = BSUB;
        factor.ELNZ = ELNZ;
    }
    sx2_factor factor;
};

TEST(FactorStorage, OrdinarySupernodeWithRowsBelow) {
    nine_columns s(256);
    const std::int64_t e = s.EXTLNZ[1];
    ASSERT_EQ(s.EXTLNZ[2] - e, 15);
    // Column-major 3x3 diagonal block: (4,4) at e, (5,5) at e + 4, with the upper slot e + 3
    // skipped, and (6,6) at e + 8. The rows below come next, two per column: (7,4) at e + 9 and
    // (9,4) at e + 10. Position 0 marks a row missing from BSUB, an upper entry, and rows or
    // columns beyond 9.
    const std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> expected = {
        {{4, 4}, e},      {{5, 4}, e + 1},  {{6, 4}, e + 2},  {{5, 5}, e + 4},  {{6, 5}, e + 5},  {{6, 6}, e + 8},
        {{7, 4}, e + 9},  {{9, 4}, e + 10}, {{7, 5}, e + 11}, {{9, 5}, e + 12}, {{7, 6}, e + 13}, {{9, 6}, e + 14},
        {{8, 4}, 0},      {{4, 5}, 0},      {{10, 4}, 0},     {{4, 10}, 0}};
    for (const auto& [ij, pos] : expected) {
        std::int64_t at = -1;
        // Each value is stored as 100 + its position, so the read below shows which slot was
        // written; where the position is 0, nothing is stored.
        set_sx2_factor_element(s.factor, ij.first, ij.second, at, 100.0 + pos);
        EXPECT_EQ(at, pos) << ij.first << "," << ij.second;
        const double value = get_sx2_factor_element(s.factor, ij.first, ij.second, at);
        EXPECT_EQ(at, pos);
        EXPECT_EQ(value, pos > 0 ? 100.0 + pos : 0.0);
    }
    vec exidiag(9, 0);
    // Positions of the diagonal counted within each supernode's own block. For supernode 2 these
    // are 1, 5 and 9, the diagonal of a 3x3 column-major square.
    set_diagonal_indices(s.XBSUB, 256, 3, s.snode, exidiag);
    EXPECT_EQ(vec(exidiag.begin() + 3, exidiag.begin() + 6), (vec{1, 5, 9}));
}

TEST(FactorStorage, PanelPackedSupernodeOfWidthFiveAndPanelTwo) {
    // One root supernode of five columns, d = 2: np = 3, 24 values.
    const vec snode = {1, 6}, sol2snode = {1, 1, 1, 1, 1};
    const vec8 XBSUB = {1, 1}, EXTLNZ = {1, 25};
    std::vector<double> values(24);
    // The value at each position equals the position, so a read returns its own location.
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k + 1);
    const sx2_factor L{5, 2, snode, sol2snode, EXTLNZ, XBSUB, {}, values};
    const std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> expected = {
        {{1, 1}, 1}, {{2, 1}, 2}, {{3, 1}, 3}, {{2, 2}, 8}, {{4, 3}, 14}, {{5, 3}, 15}, {{4, 4}, 18}, {{5, 4}, 19},
        {{5, 5}, 21}, {{1, 2}, 0}, {{6, 1}, 0}};
    for (const auto& [ij, pos] : expected) {
        std::int64_t at = -1;
        EXPECT_EQ(get_sx2_factor_element(L, ij.first, ij.second, at), static_cast<double>(pos));
        EXPECT_EQ(at, pos) << ij.first << "," << ij.second;
    }
    vec exidiag(5);
    set_diagonal_indices(XBSUB, 2, 1, snode, exidiag);
    EXPECT_EQ(exidiag, (vec{1, 8, 13, 18, 21}));
    vec panel(5);
    // The same diagonals computed from the width 5, the panel count 3 and d = 2 alone, without the
    // supernode arrays.
    set_panel_diagonal_indices(5, 3, 2, panel);
    EXPECT_EQ(panel, exidiag);

    // A row below a panel-packed supernode has no storage: the read gives
    // 0 and the write stops.
    const vec snode2 = {1, 6, 7}, sol2snode2 = {1, 1, 1, 1, 1, 2};
    const vec8 XBSUB2 = {1, 1, 1}, EXTLNZ2 = {1, 25, 26};
    std::vector<double> values2(25, 1.0);
    const sx2_factor L2{6, 2, snode2, sol2snode2, EXTLNZ2, XBSUB2, {}, values2};
    std::int64_t at = -1;
    EXPECT_EQ(get_sx2_factor_element(L2, 6, 1, at), 0.0);
    EXPECT_EQ(at, 0);
    // The write does not return position 0 here; it stops the run with this message.
    EXPECT_EQ(tallix::testing::expect_stop([&] { set_sx2_factor_element(L2, 6, 1, at, 2.0); }),
              "ERROR: set_sx2_factor_element() Element not allocated\n");

    // Title and format are trimmed. Each cell shows the value at L(i,j)'s position, which is also
    // that position, and 0.0 above the diagonal.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { print_sx2_factor(5, L, "  Panels  ", " F5.1 "); }),
              "  Panels\n"
              "  1.0  0.0  0.0  0.0  0.0\n"
              "  2.0  8.0  0.0  0.0  0.0\n"
              "  3.0  9.0 13.0  0.0  0.0\n"
              "  4.0 10.0 14.0 18.0  0.0\n"
              "  5.0 11.0 15.0 19.0 21.0\n");
}

// The positions of a panel-packed block as its description lays it out:
// panel after panel, each column of a panel from row v*d to np*d - 1.
std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> panel_layout(std::int64_t w, std::int64_t d) {
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> pos;
    // np is w / d rounded up.
    const std::int64_t np = (w + d - 1) / d;
    std::int64_t next = 1;
    for (std::int64_t v = 0; v < np; ++v)
        for (std::int64_t c = v * d; c < v * d + d; ++c)
            for (std::int64_t r = v * d; r < np * d; ++r) pos[{r + 1, c + 1}] = next++;
    return pos;
}

// Dense matrices of order 1..7 form one root supernode: with d = 1, 2, 3
// it is panel-packed whenever it is wider than d.
TEST(FactorStorage, PanelCornersThroughTheSymbolicStep) {
    for (const std::int32_t d : {1, 2, 3}) {
        for (std::int32_t n = 1; n <= 7; ++n) {
            std::vector<std::vector<std::pair<std::int32_t, double>>> rows(n);
            for (std::int32_t i = 1; i <= n; ++i)
                for (std::int32_t j = i; j <= n; ++j) rows[i - 1].emplace_back(j, 1.0);
            reset_solver_state();
            kivra_set_ipar(ipar::panel_size, d, std::nullopt);
            ASSERT_EQ(testing::analyse(testing::from_rows(rows), 8), 0);
            auto& st = solver_state();
            const sx2_factor L = state_factor(st);
            const bool packed = n > d;
            const auto layout = panel_layout(n, d);
            // A packed block holds the padded panel layout, for example n = 3 and d = 2 give 8 + 4
            // = 12 values. A block that is not packed holds the full n*n square.
            EXPECT_EQ(st.ELNZ.size(), packed ? static_cast<std::int64_t>(layout.size()) : n * n) << n << " " << d;
            std::set<std::int64_t> used;
            for (std::int64_t j = 1; j <= n; ++j) {
                for (std::int64_t i = j; i <= n; ++i) {
                    const std::int64_t pos = sx2_locate(L, i, j).pos;
                    // Outside panel packing the block is column-major with n rows per column.
                    const std::int64_t want = packed ? layout.at({i, j}) : (j - 1) * n + i;
                    EXPECT_EQ(pos, want) << "n " << n << " d " << d << " (" << i << "," << j << ")";
                    used.insert(pos);
                }
                // EXIDIAG agrees with the located diagonal position for every column.
                EXPECT_EQ(st.EXIDIAG[j - 1], sx2_locate(L, j, j).pos) << "n " << n << " d " << d;
            }
            // All n(n+1)/2 lower entries get distinct positions, so no two share a slot.
            EXPECT_EQ(used.size(), static_cast<std::size_t>(n * (n + 1) / 2));
        }
    }
}

TEST(FactorStorage, TridiagonalLastSupernodeByPanelSize) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(5);
    for (std::int32_t i = 1; i <= 5; ++i) {
        rows[i - 1].emplace_back(i, 2.0);
        // A symmetric tridiagonal matrix given by its diagonal and the entry to its right.
        if (i < 5) rows[i - 1].emplace_back(i + 1, -1.0);
    }
    const struct {
        std::int32_t d;
        std::int64_t last_block;
        vec last_diagonals;
    } cases[] = {{1, 3, {1, 3}}, {2, 4, {1, 4}}, {3, 4, {1, 4}}};
    for (const auto& c : cases) {
        reset_solver_state();
        kivra_set_ipar(ipar::panel_size, c.d, std::nullopt);
        ASSERT_EQ(testing::analyse(testing::from_rows(rows), 8), 0);
        const auto& st = solver_state();
        // The first three equations form one-column supernodes and the last two share one, so
        // there are four.
        ASSERT_EQ(st.IPAR(ipar::ns), 4);
        // Each one-column supernode holds its diagonal and one row below.
        for (std::int32_t s = 1; s <= 3; ++s) EXPECT_EQ(st.EXTLNZ[s] - st.EXTLNZ[s - 1], 2);
        EXPECT_EQ(st.EXTLNZ[4] - st.EXTLNZ[3], c.last_block) << c.d;
        // EXIDIAG for columns 4 and 5 counts from the start of the last block.
        EXPECT_EQ(vec(st.EXIDIAG.data() + 3, st.EXIDIAG.data() + 5), c.last_diagonals) << c.d;
    }
}

// ---- The factor of the solver state ----------------------------------------------

class FactorAccess : public testing::StateTest {};


TEST_F(FactorAccess, ElementsOnlyOnceAFactorIsHeld) {
    const csr_matrix m = testing::worked_matrix();
    ASSERT_EQ(testing::analyse(m, 8), 0);
    std::int32_t pos = -1;
    // After the symbolic step alone, the setter gives position 0 and stores nothing.
    kivra_set_factor_element(3, 1, 7.0, &pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(kivra_get_factor_element(1, 1, &pos), 0.0);
    EXPECT_EQ(pos, 0);
    solver_state().IPAR(ipar::status) = STAT_NUMFAC;
    kivra_set_factor_element(3, 1, 7.0, &pos);
    // At STAT_NUMFAC, (3,1) lies at position 2, right after L(1,1) in supernode {1}.
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(kivra_get_factor_element(3, 1, &pos), 7.0);
    EXPECT_EQ(kivra_get_factor_element(2, 1, &pos), 0.0) << "not in the structure";
    EXPECT_EQ(pos, 0);
}

TEST_F(FactorAccess, LoadPlacesTheMatrixAndMarkedEquations) {
    const csr_matrix m = testing::worked_matrix();
    std::int32_t info = -1;
    load_sx2_matrix(m.n, m.ia, m.ja, m.a, info);
    // Loading needs a structure: before the symbolic step, info is 3.
    EXPECT_EQ(info, 3) << "no structure yet";
    ASSERT_EQ(testing::analyse(m, 8), 0);
    auto& st = solver_state();
    load_sx2_matrix(m.n, m.ia, m.ja, m.a, info);
    ASSERT_EQ(info, 0);
    // Blocks: {1} = (4, 2); {2,3} = 5, 1, (upper), 3.
    EXPECT_EQ(std::vector<double>(st.ELNZ.data(), st.ELNZ.data() + 6), (std::vector<double>{4, 2, 5, 1, 0, 3}));
    // The mark is set in the state's own array and takes effect on the next load.
    st.iszero[2] = true4;  // equation 3
    load_sx2_matrix(m.n, m.ia, m.ja, m.a, info);
    // Row 3 goes to zero in L(3,1) and L(3,2), and its diagonal becomes 1.0.
    EXPECT_EQ(std::vector<double>(st.ELNZ.data(), st.ELNZ.data() + 6), (std::vector<double>{4, 0, 5, 0, 0, 1}));
    // Loading the values does not advance the status.
    EXPECT_EQ(st.status(), STAT_SYMFAC);
}

TEST_F(FactorAccess, LoadAnswers) {
    const csr_matrix m = testing::worked_matrix();
    ASSERT_EQ(testing::analyse(m, 8), 0);
    auto& st = solver_state();
    // Marks the first value, so it shows whether a load has changed the storage.
    st.ELNZ[0] = 9.0;
    const struct {
        const char* name;
        csr_matrix matrix;
        std::int32_t info;
        double first_value;  // ELNZ(1) afterwards
    } cases[] = {
        {"one entry too many",
         testing::from_rows({{{1, 4.0}, {3, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{3, 3.0}, {3, 1.0}}}), 4, 9.0},
        {"n differs", testing::from_rows({{{1, 4.0}}, {{2, 5.0}}}), 4, 9.0},
        {"column 0", testing::from_rows({{{1, 4.0}, {0, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{3, 3.0}}}), 91, 9.0},
        {"entry outside the structure",
         testing::from_rows({{{1, 4.0}, {2, 2.0}}, {{2, 5.0}, {3, 1.0}}, {{3, 3.0}}}), 5, 4.0},
        {"both triangles, the last met wins",
         testing::from_rows({{{1, 4.0}, {3, 2.0}}, {{2, 5.0}}, {{1, 6.0}, {3, 3.0}}}), 0, 4.0},
    };
    for (const auto& c : cases) {
        // Re-marked before each case, so every case starts from 9.0.
        st.ELNZ[0] = 9.0;
        std::int32_t info = -1;
        load_sx2_matrix(c.matrix.n, c.matrix.ia, c.matrix.ja, c.matrix.a, info);
        EXPECT_EQ(info, c.info) << c.name;
        // With 9.0 kept, that case is answered before the storage is touched. The entry outside
        // the structure comes after (1,1), so 4.0 is already in place when the load answers 5.
        EXPECT_EQ(st.ELNZ[0], c.first_value) << c.name;
    }
    // The last case puts (1,3) = 2.0 and (3,1) = 6.0 on the same slot; row 3 is met later, so 6.0
    // stays.
    EXPECT_EQ(st.ELNZ[1], 6.0) << "(3,1) from the lower triangle, met last";
}

TEST_F(FactorAccess, LoadBelowAPanelPackedSupernodeAnswersFive) {
    // Supernodes {1,2} (a root, panel-packed with d = 1) and {3}: an entry
    // (3,1) would lie below the panel-packed block.
    const csr_matrix m = testing::from_rows({{{1, 1.0}, {2, 1.0}}, {{2, 1.0}}, {{3, 1.0}}});
    kivra_set_ipar(ipar::panel_size, 1, std::nullopt);
    ASSERT_EQ(testing::analyse(m, 8), 0);
    const csr_matrix outside = testing::from_rows({{{1, 1.0}, {3, 1.0}}, {{2, 1.0}}, {{3, 1.0}}});
    std::int32_t info = -1;
    load_sx2_matrix(outside.n, outside.ia, outside.ja, outside.a, info);
    // The same answer 5 as for an entry outside the structure.
    EXPECT_EQ(info, 5);
}

TEST_F(FactorAccess, LogDeterminant) {
    const csr_matrix diag = testing::from_rows({{{1, 2.0}}, {{2, 3.0}}});
    double L = -1.0;
    std::int32_t info = -1;
    kivra_logdet(L, info);
    // Before the symbolic step, info is 3 and L is left unchanged.
    EXPECT_EQ(info, 3);
    EXPECT_EQ(L, -1.0);
    ASSERT_EQ(testing::analyse(diag, 8), 0);
    auto& st = solver_state();
    st.ELNZ[0] = 2.0;
    st.ELNZ[1] = 3.0;
    st.IPAR(ipar::status) = STAT_NUMFAC;
    kivra_logdet(L, info);
    EXPECT_EQ(info, 0);
    // With the default factor type, the result is the sum of the logs of the diagonal: log 2 + log
    // 3.
    EXPECT_DOUBLE_EQ(L, std::log(6.0));
    st.IPAR(ipar::factor_type) = type_LL;
    st.ELNZ[0] = std::sqrt(2.0);
    st.ELNZ[1] = std::sqrt(3.0);
    kivra_logdet(L, info);
    // For type_LL each diagonal counts twice: 2(log sqrt2 + log sqrt3) = log 6.
    EXPECT_DOUBLE_EQ(L, std::log(6.0));
    st.ELNZ[1] = -1.0;
    kivra_logdet(L, info);
    // The -1.0 diagonal is skipped, leaving 2 log sqrt2 = log 2.
    EXPECT_DOUBLE_EQ(L, std::log(2.0)) << "non-positive pivots add nothing";
    st.IPAR(ipar::status) = STAT_SPINV;
    L = -1.0;
    // At STAT_SPINV the call again answers 3 and leaves L unchanged.
    kivra_logdet(L, info);
    EXPECT_EQ(info, 3);
    EXPECT_EQ(L, -1.0);
}

TEST_F(FactorAccess, LogDeterminantReadsPanelPackedDiagonals) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(5);
    for (std::int32_t i = 1; i <= 5; ++i)
        for (std::int32_t j = i; j <= 5; ++j) rows[i - 1].emplace_back(j, 1.0);
    const csr_matrix dense = testing::from_rows(rows);
    std::vector<double> results;
    for (const std::int32_t d : {2, 256}) {
        reset_solver_state();
        kivra_set_ipar(ipar::panel_size, d, std::nullopt);
        ASSERT_EQ(testing::analyse(dense, 8), 0);
        solver_state().IPAR(ipar::status) = STAT_NUMFAC;
        // Each diagonal is set through the element setter, so it lands wherever the layout puts
        // it.
        for (std::int32_t j = 1; j <= 5; ++j) kivra_set_factor_element(j, j, j + 0.5);
        double L = 0.0;
        std::int32_t info = -1;
        kivra_logdet(L, info);
        results.push_back(L);
    }
    // Panel-packed (d = 2) and square (d = 256) storage give the same result, so the diagonals are
    // found in both layouts.
    EXPECT_DOUBLE_EQ(results[0], results[1]);
    EXPECT_DOUBLE_EQ(results[0], std::log(1.5 * 2.5 * 3.5 * 4.5 * 5.5));
}

TEST_F(FactorAccess, Constraints) {
    const csr_matrix m = testing::worked_matrix();
    const std::vector<logical4> marks = {true4, false4, false4};
    std::int32_t info = -1;
    kivra_set_constraints(3, marks, info);
    EXPECT_EQ(info, 3) << "status 1";
    // The rejected call leaves the constraint count at 0.
    EXPECT_EQ(solver_state().IPAR(ipar::constraints), 0);
    ASSERT_EQ(testing::analyse(m, 9, {3, 1, 2}), 0);  // iperm = (2, 3, 1)
    auto& st = solver_state();
    // Filled with 5 so that a rejected read shows as unchanged.
    std::vector<logical4> out(3, 5);
    kivra_get_constraints(3, out, info);
    EXPECT_EQ(info, 3) << "status 20";
    kivra_set_constraints(3, marks, info);
    EXPECT_EQ(info, 0);
    // The caller's equation 1 is stored at iperm(1) = 2, so the marks are kept in the permuted
    // order, with true4 as -1.
    EXPECT_EQ(std::vector<logical4>(st.iszero.data(), st.iszero.data() + 3), (std::vector<logical4>{0, -1, 0}));
    EXPECT_EQ(st.IPAR(ipar::constraints), 1);
    kivra_set_constraints(4, std::vector<logical4>(4, 0), info);
    // Four marks for three equations are answered with 5.
    EXPECT_EQ(info, 5) << "more marks than equations";
    const std::vector<logical4> words = {1, 2, -1};
    kivra_set_constraints(3, words, info);
    st.IPAR(ipar::status) = STAT_NUMFAC;
    kivra_get_constraints(3, out, info);
    EXPECT_EQ(info, 0);
    // Reading at STAT_NUMFAC maps the marks back to the caller's order, and the words 1, 2 and -1
    // return unchanged.
    EXPECT_EQ(out, words) << "marks come back as stored";
}

TEST_F(FactorAccess, ApplyConstraintsToAMatrix) {
    // Upper triangle of a 3x3 with every entry; equation 2 constrained.
    csr_matrix m = testing::from_rows({{{1, 1.0}, {2, 2.0}, {3, 3.0}}, {{2, 4.0}, {3, 5.0}}, {{3, 6.0}}});
    const std::vector<logical4> marks = {0, 1, 0};
    std::vector<double> b = {1.0, 2.0, 3.0};
    std::int32_t info = -1;
    kivra_apply_constraints(3, m.ia, m.ja, m.a, marks, 0.0, info, b);
    EXPECT_EQ(info, 0);
    // Every entry in row or column 2 is zeroed: (1,2) = 2 and (2,3) = 5 become 0, and the diagonal
    // (2,2) takes the given 0.0.
    EXPECT_EQ(m.a, (std::vector<double>{1.0, 0.0, 3.0, 0.0, 0.0, 6.0}));
    // The right-hand side of the marked equation becomes 0.0.
    EXPECT_EQ(b, (std::vector<double>{1.0, 0.0, 3.0}));
    EXPECT_FALSE(solver_state().iszero.present()) << "no state to mark";
    const std::vector<std::int64_t> ia8(m.ia.begin(), m.ia.end());
    kivra_apply_constraints8(3, ia8, m.ja, m.a, marks, 9.0, info);
    // With 9.0 as the given value, the marked diagonal, entry 4 of the row list, becomes 9.0.
    EXPECT_EQ(m.a[3], 9.0);
}

TEST(AuxiliaryStorage, DensePanelDescription) {
    logical4 packed = 0;
    std::int32_t na = 0, nb = 0, n = 0;
    vec diagpos(5, 7), marks(5, 7);
    std::vector<double> A(4, 1.0), B(2, 1.0);
    init_dense_panel_storage(2, 5, 3, 2, 4, packed, na, nb, n, diagpos, marks, A, B);
    EXPECT_EQ(packed, true4);
    // The diagonal positions are those of a width-5 panel-packed block with d = 2.
    EXPECT_EQ(diagpos, (vec{1, 8, 13, 18, 21}));
    // Marks and the A values are cleared.
    EXPECT_EQ(marks, vec(5, 0));
    EXPECT_EQ(A, std::vector<double>(4, 0.0));
    EXPECT_EQ(na + nb + n, 11);
    init_dense_panel_storage(0, 5, 0, 2, 0, packed, na, nb, n, diagpos, marks, A, B);
    // With a first argument of 0 the storage is not packed and the diagonal positions are zeroed.
    EXPECT_EQ(packed, false4);
    EXPECT_EQ(diagpos, vec(5, 0));
}

}  // namespace
}  // namespace tallix::kivrapak
