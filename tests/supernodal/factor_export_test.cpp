// The factor copied to compressed rows: the order of the entries in both
// layouts, both row-start widths, the zero-dependency rule, dropped zeros,
// row counts, and the export of the state's factor by its status.
#include <gtest/gtest.h>

#include "driver_fixtures.h"
#include "supernodal/driver/factor_export.h"
#include "supernodal/factor_access.h"
#include "supernodal/sx2_columns.h"
#include "supernodal/utils/factor_copies.h"

namespace tallix::kivrapak {
namespace {

using testing::worked_storage;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// Compressed rows with one-based 64-bit starts: row j's entries sit at positions ia[j-1] to
// ia[j]-1 of ja and a.
struct csr_copy {
    vec8 ia;
    vec ja;
    std::vector<double> a;
};

// The copy as the oracle makes it: row j lists L(i, j) for i = j..neq
// where the storage holds it (BSUB ascending, so in the export's order).
csr_copy oracle(const sx2_factor& L) {
    // ia starts at 1, and each row appends one past its last entry, so ia ends at the entry count
    // plus one.
    csr_copy c{{1}, {}, {}};
    for (std::int64_t j = 1; j <= L.neq; ++j) {
        for (std::int64_t i = j; i <= L.neq; ++i)
            if (const std::int64_t pos = sx2_locate(L, i, j).pos; pos > 0) {
                c.ja.push_back(static_cast<std::int32_t>(i));
                c.a.push_back(L.ELNZ[pos - 1]);
            }
        c.ia.push_back(static_cast<std::int64_t>(c.ja.size()) + 1);
    }
    return c;
}

csr_copy copy8(const sx2_factor& L, std::span<const logical4> iszero = {}, bool drop_zeros = false) {
    // Buffers are longer than needed and filled with -7, so anything the copy leaves unwritten
    // stays visible.
    csr_copy c{vec8(static_cast<std::size_t>(L.neq) + 1, -7), vec(64, -7), std::vector<double>(64, -7.0)};
    EXPECT_TRUE(copy_sx2_to_csr8_zero_dep(L, iszero, c.ia, c.ja, c.a, drop_zeros));
    return c;
}

// Row starts must match in full, but ja and a only in the leading part the oracle fills, since the
// rest keeps its fill.
void expect_prefix(const csr_copy& got, const csr_copy& want) {
    EXPECT_EQ(got.ia, want.ia);
    ASSERT_GE(got.ja.size(), want.ja.size());
    EXPECT_EQ(vec(got.ja.begin(), got.ja.begin() + static_cast<std::ptrdiff_t>(want.ja.size())), want.ja);
    EXPECT_EQ(std::vector<double>(got.a.begin(), got.a.begin() + static_cast<std::ptrdiff_t>(want.a.size())), want.a);
}

TEST(FactorCopies, OrdinarySupernodeWithRowsBelow) {
    const worked_storage s(256);
    const csr_copy c = copy8(s.factor);
    const std::int64_t e = s.EXTLNZ[1];  // supernode {4,5,6}, rows 7 and 9
    const auto row = [&](std::int32_t j) {
        std::vector<std::pair<std::int32_t, double>> r;
        for (std::int64_t k = c.ia[j - 1]; k < c.ia[j]; ++k) r.emplace_back(c.ja[k - 1], c.a[k - 1]);
        return r;
    };
    // ELNZ(k) holds k, so an entry's expected value is its one-based position in the storage.
    const auto at = [&](std::int64_t pos) { return static_cast<double>(pos); };  // ELNZ(k) = k
    // The 3x3 diagonal block fills e to e+8 column by column; e+3, e+6 and e+7 lie above the
    // diagonal and are not copied. Rows 7 and 9 follow per column: e+9 and e+10 for column 4, e+11
    // and e+12 for 5, e+13 and e+14 for 6.
    EXPECT_EQ(row(4), (std::vector<std::pair<std::int32_t, double>>{
                          {4, at(e)}, {5, at(e + 1)}, {6, at(e + 2)}, {7, at(e + 9)}, {9, at(e + 10)}}));
    EXPECT_EQ(row(5), (std::vector<std::pair<std::int32_t, double>>{
                          {5, at(e + 4)}, {6, at(e + 5)}, {7, at(e + 11)}, {9, at(e + 12)}}));
    EXPECT_EQ(row(6), (std::vector<std::pair<std::int32_t, double>>{{6, at(e + 8)}, {7, at(e + 13)}, {9, at(e + 14)}}));
    // Five entries: three from the diagonal block plus rows 7 and 9.
    EXPECT_EQ(c.ia[4] - c.ia[3], 5);
    expect_prefix(c, oracle(s.factor));
}

TEST(FactorCopies, PanelPackedSupernodeSkipsItsSurplus) {
    // One supernode of width 5 without rows below, d = 2: 24 values, 15 entries.
    const vec snode = {1, 6}, sol2snode(5, 1);
    const vec8 XBSUB = {1, 1}, EXTLNZ = {1, 25};
    std::vector<double> values(24);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k + 1);
    const sx2_factor L{5, 2, snode, sol2snode, EXTLNZ, XBSUB, {}, values};
    const csr_copy c = copy8(L);
    // Rows of 5, 4, 3, 2 and 1 entries: the lower triangle of the width-5 block.
    EXPECT_EQ(c.ia, (vec8{1, 6, 10, 13, 15, 16}));
    // Column 1 is read from values 1 to 5, column 3 from 13 on and column 5 from 21, so the copy
    // jumps over storage slots that hold no entry.
    EXPECT_EQ(std::vector<double>(c.a.begin(), c.a.begin() + 5), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<double>(c.a.begin() + 9, c.a.begin() + 12), (std::vector<double>{13, 14, 15}));
    EXPECT_EQ(c.a[14], 21.0);
    expect_prefix(c, oracle(L));
}

TEST(FactorCopies, BothWidthsAndEveryPanelSizeAgreeWithTheOracle) {
    for (const std::int32_t d : {1, 2, 3, 256}) {
        const worked_storage s(d);
        const csr_copy want = oracle(s.factor);
        const csr_copy wide = copy8(s.factor);
        vec ia(10);
        vec ja(64, -7);
        std::vector<double> a(64, -7.0);
        // The 32-bit variant gets arrays of the same lengths, so the whole of ja and a, fill
        // included, can be compared with the wide copy.
        ASSERT_TRUE(copy_sx2_to_csr(s.factor, ia, ja, a));
        expect_prefix(wide, want);
        EXPECT_EQ(vec8(ia.begin(), ia.end()), wide.ia) << "d = " << d;
        EXPECT_EQ(ja, wide.ja);
        EXPECT_EQ(a, wide.a);
        // The count of held entries must equal what the oracle collects.
        EXPECT_EQ(static_cast<std::int64_t>(want.ja.size()), sx2_entry_count(s.factor));
    }
}

TEST(FactorCopies, MarkedRowsAndDroppedZeros) {
    worked_storage s(256);
    std::vector<logical4> iszero(9, false4);
    iszero[6] = true4;  // row 7 of L: column 7 of the copy
    const csr_copy plain = copy8(s.factor);
    const csr_copy marked = copy8(s.factor, iszero);
    // The loop stops at the first -7 fill, where written entries end. Entries in column 7 of the
    // copy become 0.0 in the marked copy, and all others keep their value.
    for (std::size_t k = 0; k < plain.ja.size() && plain.ja[k] > 0; ++k)
        EXPECT_EQ(marked.a[k], plain.ja[k] == 7 ? 0.0 : plain.a[k]) << k;

    // Zeros stored on the diagonal of column 4 and at L(9, 5): left out,
    // while an entry of a marked row keeps its place as an explicit 0.0.
    const std::int64_t e = s.EXTLNZ[1];
    // In the first test's layout, ELNZ(e) is L(4,4) and ELNZ(e + 12) is L(9,5).
    s.ELNZ[e - 1] = 0.0;
    s.ELNZ[e + 12 - 1] = 0.0;
    const csr_copy dropped = copy8(s.factor, iszero, true);
    // Row 4 loses its diagonal (5 to 4 entries) and row 5 loses L(9,5) (4 to 3). The zeros forced
    // on row 7 are kept, so exactly two entries go in all.
    EXPECT_EQ(dropped.ia[4] - dropped.ia[3], 4);
    EXPECT_EQ(dropped.ja[dropped.ia[3] - 1], 5) << "the row starts with its first kept entry";
    EXPECT_EQ(dropped.ia[5] - dropped.ia[4], 3);
    EXPECT_EQ(dropped.ia.back() - 1, static_cast<std::int64_t>(oracle(s.factor).ja.size()) - 2);
}

TEST(FactorCopies, ArraysTooShortAreLeftUntouched) {
    const worked_storage s(256);
    const std::int64_t entries = sx2_entry_count(s.factor);
    // ja is one short of the entry count while a is long enough, and that alone makes the copy
    // refuse.
    vec ia(10, -7), ja(static_cast<std::size_t>(entries) - 1, -7);
    std::vector<double> a(static_cast<std::size_t>(entries), -7.0);
    EXPECT_FALSE(copy_sx2_to_csr(s.factor, ia, ja, a));
    EXPECT_EQ(ia, vec(10, -7));
    // Nine is one short of neq + 1.
    vec short_ia(9, -7);
    ja.resize(static_cast<std::size_t>(entries));
    EXPECT_FALSE(copy_sx2_to_csr(s.factor, short_ia, ja, a));
}

TEST(FactorCopies, RowCountsOfL) {
    const worked_storage s(256);
    vec cnt(9, -1);
    // cnt[i-1] counts row i of L across all supernodes. For example, row 7 has L(7,4..6) plus its
    // diagonal, giving 4.
    count_sx2_row_entries(s.factor, cnt);
    // Supernode {1,2,3}: 1, 2, 3; {4,5,6}: 1, 2, 3 and rows 7, 9 three
    // each; {7,8,9}: 1, 2, 3.
    EXPECT_EQ(cnt, (vec{1, 2, 3, 1, 2, 3, 4, 2, 6}));
}

class FactorExport : public testing::StateTest {};

TEST_F(FactorExport, TheStatesFactorByItsStatus) {
    const auto m = testing::band_matrix(8);
    std::int32_t info = -1;
    // Only the ordering runs, so the state holds no factor structure yet.
    kivra_order(m.n, m.ia, m.ja, 1, info);
    vec ia(9, -7), ja(64, -7);
    std::vector<double> a(64, -7.0);
    export_sx2_factor(ia, ja, a);
    EXPECT_EQ(ia, vec(9, -7)) << "no structure yet: untouched";

    ASSERT_EQ(testing::factorise_matrix(m), 0);
    kivra_module_state& st = solver_state();
    // Marking row 3 lets the default export be told apart from the call with false, which matches
    // the unmarked copy.
    st.iszero[2] = true4;
    const sx2_factor L = state_factor(st);
    export_sx2_factor(ia, ja, a);
    const csr_copy plain = copy8(L), marked = copy8(L, st.iszero.span());
    // Only the leading 30 values are compared.
    EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 30), std::vector<double>(marked.a.begin(), marked.a.begin() + 30));
    export_sx2_factor(ia, ja, a, false);
    EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 30), std::vector<double>(plain.a.begin(), plain.a.begin() + 30));

    vec8 ia8(9);
    vec ja8(64, -7);
    std::vector<double> a8(64, -7.0);
    export_sx2_factor8(ia8, ja8, a8, false);
    // The 64-bit export with marks off must equal the 32-bit call just made with false, with the
    // row starts widened.
    EXPECT_EQ(vec8(ia.begin(), ia.end()), ia8);
    EXPECT_EQ(ja8, ja);
    EXPECT_EQ(a8, a);

    // After a clear the status is 20: the marks do not apply, the values are zero.
    st.IPAR(ipar::status) = STAT_SYMFAC;
    std::fill(st.ELNZ.data(), st.ELNZ.data() + st.ELNZ.size(), 0.0);
    export_sx2_factor(ia, ja, a);
    EXPECT_EQ(ja, ja8);
    // ia.back() - 1 is the number of entries written, and every one of them must be 0.0.
    EXPECT_EQ(std::count(a.begin(), a.begin() + (ia.back() - 1), 0.0), ia.back() - 1);
}

}  // namespace
}  // namespace tallix::kivrapak
