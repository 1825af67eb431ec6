// Values moved between a matrix and the factor storage at the matrix's
// pattern: positions in both layouts, mirrors, entries without a place,
// marked equations, the "spinv" dump files and the check.
#include <gtest/gtest.h>

#include "driver_fixtures.h"
#include "support/testing.h"
#include "supernodal/utils/factor_pattern.h"

namespace tallix::kivrapak {
namespace {

using testing::framed;
using testing::framed_value;
using testing::worked_storage;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// A matrix of n equations given entry by entry, one entry a row-list item.
struct entries {
    // Order of the matrix, the number of equations.
    std::int64_t n;
    // One-based row starts, n + 1 of them: row i owns ja and a from ia[i-1] to ia[i]-2, so ia[0]
    // is 1 and ia[n] is one past the last entry.
    vec8 ia;
    // One-based column of each entry, in the order the entries were listed within their row.
    vec8 ja;
    std::vector<double> a;
};
// Builds the row arrays by scanning the whole list once per row and keeping the list order inside
// a row; items whose row lies outside 1..n are dropped. For example, n = 9 with two items in row 4
// and two in row 5 gives ia = {1,1,1,1,3,5,5,5,5,5}.
entries by_rows(std::int64_t n, const std::vector<std::tuple<std::int64_t, std::int64_t, double>>& list) {
    entries m{n, {1}, {}, {}};
    for (std::int64_t i = 1; i <= n; ++i) {
        for (const auto& [r, c, v] : list)
            if (r == i) {
                m.ja.push_back(c);
                m.a.push_back(v);
            }
        m.ia.push_back(static_cast<std::int64_t>(m.ja.size()) + 1);
    }
    return m;
}
// Copies the 64-bit index arrays into 32-bit ones element by element, for the 32-bit entry points.
vec narrow(const vec8& v) { return {v.begin(), v.end()}; }
// The identity permutation 1..n, one-based, so every equation keeps its number.
vec8 natural(std::int64_t n) {
    vec8 p(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) p[k] = k + 1;
    return p;
}

TEST(FactorPattern, SetAndGetInAnOrdinarySupernode) {
    worked_storage s(256);  // supernode {4,5,6} with rows 7 and 9 from ELNZ(10)
    const entries A = by_rows(9, {{4, 5, 1.5}, {4, 7, 3.5}, {5, 6, 2.5}, {5, 9, 4.5}});
    const vec8 iperm = natural(9);
    std::int32_t info = -1;
    // Starts at -1 so that any position the call leaves unwritten would show.
    vec8 pos(4, -1);
    set_sx2_from_csr_i8(9, A.ia, A.ja, A.a, iperm, s.factor, 3, info, pos);
    EXPECT_EQ(info, 0);
    // Supernode {4,5,6} starts at position 10 and each upper entry lands on its mirror in L. (4,5)
    // is L(5,4) = 10 + 1, (4,7) is L(7,4) = 10 + 9 after the 3x3 diagonal block, (5,6) is L(6,5) =
    // 10 + 5, and (5,9) is L(9,5) = 10 + 12.
    EXPECT_EQ(pos, (vec8{11, 19, 15, 22}));
    // Every value outside the four positions is 0.0, so nothing else in the storage is written.
    EXPECT_EQ(std::count(s.ELNZ.begin(), s.ELNZ.end(), 0.0), static_cast<std::ptrdiff_t>(s.ELNZ.size()) - 4);
    EXPECT_EQ(s.ELNZ[21], 4.5);

    // The 32-bit forms give the same, the getter reads it back.
    std::vector<double> back(4, -1.0);
    vec8 pos_back(4);
    // The getter fills `back`, set to -1 beforehand, and reports the same positions the 64-bit
    // setter gave.
    get_sx2_at_csr(9, narrow(A.ia), narrow(A.ja), back, narrow(iperm), s.factor, info, pos_back);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(back, A.a);
    EXPECT_EQ(pos_back, pos);
    std::vector<logical4> marks(9, false4);
    // This form takes equation marks and no position array; with no equation marked it stores the
    // same value at position 22.
    set_sx2_from_csr(9, narrow(A.ia), narrow(A.ja), A.a, narrow(iperm), s.factor, 3, marks, info);
    EXPECT_EQ(s.ELNZ[21], 4.5);

    // (8, 5) is not in the supernode's list: the set stops there, the get
    // writes 0.0 there and leaves the entries after it.
    const entries B = by_rows(9, {{4, 5, 1.5}, {5, 8, 9.0}, {6, 9, 7.5}});
    // Row 8 is not among the supernode's rows below, which are 7 and 9, so the second entry has no
    // place and info is 1.
    set_sx2_from_csr_i8(9, B.ia, B.ja, B.a, iperm, s.factor, 3, info, pos);
    EXPECT_EQ(info, 1);
    // The entry before the one without a place is still stored, at position 11.
    EXPECT_EQ(s.ELNZ[10], 1.5);
    EXPECT_EQ(s.ELNZ[23], 0.0) << "the entry after the fault is not stored";
    std::vector<double> got = {-1, -1, -1};
    vec8 got_pos(3, -1);
    get_sx2_at_csr_i8(9, B.ia, B.ja, got, iperm, s.factor, info, got_pos);
    EXPECT_EQ(info, 1);
    // The getter writes 0.0 for the entry without a place and leaves the value after it at -1.
    EXPECT_EQ(got, (std::vector<double>{1.5, 0.0, -1}));
    // Positions are 0 both for the entry without a place and for the entry after it.
    EXPECT_EQ(got_pos, (vec8{11, 0, 0}));
}

TEST(FactorPattern, MirrorsAndPermutation) {
    worked_storage s(256);
    // iperm swaps 5 and 9: the caller's (5, 9) and (9, 5) both address L(9, 5).
    vec8 iperm = natural(9);
    // Zero-based slots 4 and 8 hold equations 5 and 9, so iperm now maps 5 to 9 and 9 to 5.
    std::swap(iperm[4], iperm[8]);
    const entries A = by_rows(9, {{5, 9, 1.0}, {9, 5, 2.0}, {9, 9, 3.0}});
    std::int32_t info = -1;
    vec8 pos(3);
    set_sx2_from_csr_i8(9, A.ia, A.ja, A.a, iperm, s.factor, 3, info, pos);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(pos[0], pos[1]);
    // Row 9 is visited after row 5, so its 2.0 overwrites the 1.0 that went to the same place.
    EXPECT_EQ(s.ELNZ[pos[0] - 1], 2.0) << "the entry visited last wins";
    EXPECT_EQ(pos[2], s.EXTLNZ[1] + 4) << "the caller's (9, 9) is L(5, 5)";
}

TEST(FactorPattern, PanelPackedSupernode) {
    // One supernode of all five columns, every column in supernode 1.
    const vec snode = {1, 6}, sol2snode(5, 1);
    // Both offsets are 1, so the supernode has no rows below.
    const vec8 XBSUB = {1, 1};
    const entries A = by_rows(5, {{1, 2, 3.0}, {3, 5, 1.0}, {4, 4, 4.0}, {5, 5, 2.0}});
    // With d = 2 the width 5 exceeds the panel size and the block is panel-packed: columns 1 to 2
    // take positions 1 to 12, with six rows each, and columns 3 to 4 take 13 to 20, rows 3 to 6.
    // That places L(2,1) at 2, L(5,3) at 15, L(4,4) at 18 and L(5,5) at 21. With d = 8 the block
    // is an ordinary 5x5 column-major square, where L(i,j) = (j-1)*5 + i gives 2, 15, 19 and 25.
    for (const auto& [d, expected] : {std::pair{2, vec8{2, 15, 18, 21}}, std::pair{8, vec8{2, 15, 19, 25}}}) {
        const vec8 EXTLNZ = {1, 1 + sx2::block_length(5, 0, d)};
        // The storage starts at 9.0 throughout, so it is not zero before the load.
        std::vector<double> values(static_cast<std::size_t>(EXTLNZ[1] - 1), 9.0);
        const sx2_factor L{5, d, snode, sol2snode, EXTLNZ, XBSUB, {}, values};
        std::int32_t info = -1;
        vec8 pos(4);
        set_sx2_from_csr_i8(5, A.ia, A.ja, A.a, natural(5), L, 1, info, pos);
        EXPECT_EQ(info, 0) << d;
        EXPECT_EQ(pos, expected) << d;
    }
    // A row below the panel-packed block has no place: answered, not stopped.
    const vec8 EXTLNZ = {1, 25, 26};
    // Column 6 forms a second supernode, so L(6,1) lies below the panel-packed block of supernode
    // 1.
    const vec snode2 = {1, 6, 7}, sol2snode2 = {1, 1, 1, 1, 1, 2};
    const vec8 XBSUB2 = {1, 1, 1};
    std::vector<double> values(25, 9.0);
    const sx2_factor L{6, 2, snode2, sol2snode2, EXTLNZ, XBSUB2, {}, values};
    const entries below = by_rows(6, {{1, 1, 1.0}, {1, 6, 2.0}});
    std::int32_t info = -1;
    // No position array is passed here; the status is still reported through info.
    set_sx2_from_csr_i8(6, below.ia, below.ja, below.a, natural(6), L, 2, info);
    EXPECT_EQ(info, 1);
    std::vector<double> got = {0, 0};
    get_sx2_at_csr_i8(6, below.ia, below.ja, got, natural(6), L, info);
    EXPECT_EQ(info, 1);
    // The diagonal entry is read back; the entry below the packed block reads as 0.0.
    EXPECT_EQ(got, (std::vector<double>{1.0, 0.0}));
}

TEST(FactorPattern, MarkedEquationsLoadAsUnitRows) {
    worked_storage s(256);
    std::vector<logical4> iszero(9, false4);
    iszero[4] = true4;  // equation 5
    const entries A = by_rows(9, {{4, 4, 7.0}, {4, 5, 1.5}, {5, 6, 2.5}, {6, 9, 8.0}});
    std::int32_t info = -1;
    vec8 pos(4);
    set_sx2_from_csr8(9, A.ia, narrow(A.ja), A.a, narrow(natural(9)), s.factor, 3, iszero, info, pos);
    // Marking an equation does not count as a failure.
    EXPECT_EQ(info, 0);
    EXPECT_EQ(s.ELNZ[pos[0] - 1], 7.0);
    // L(5,4) and L(6,5) touch equation 5, so they are loaded as 0.0 rather than 1.5 and 2.5.
    EXPECT_EQ(s.ELNZ[pos[1] - 1], 0.0);
    EXPECT_EQ(s.ELNZ[pos[2] - 1], 0.0);
    // L(9,6) does not touch equation 5 and keeps its value.
    EXPECT_EQ(s.ELNZ[pos[3] - 1], 8.0);
    EXPECT_EQ(s.ELNZ[s.EXTLNZ[1] + 4 - 1], 0.0) << "no entry maps to (5, 5): it stays 0.0";

    const entries with_diagonal = by_rows(9, {{5, 5, 3.0}, {5, 9, 2.0}});
    set_sx2_from_csr8(9, with_diagonal.ia, narrow(with_diagonal.ja), with_diagonal.a, narrow(natural(9)), s.factor,
                      3, iszero, info, pos);
    // The marked equation's diagonal becomes 1.0 in place of the given 3.0, because the matrix has
    // an entry there.
    EXPECT_EQ(s.ELNZ[pos[0] - 1], 1.0);
    // L(9,5), in the marked row, is again 0.0.
    EXPECT_EQ(s.ELNZ[pos[1] - 1], 0.0);

    // A zero vector of the storage's size, to compare against after the empty load.
    std::vector<double> before = s.ELNZ;
    std::fill(before.begin(), before.end(), 0.0);
    s.ELNZ.assign(s.ELNZ.size(), 5.0);
    const vec8 start = {1};
    // An empty matrix of order 0: ia holds only the start {1}, and ja, a and iperm are empty.
    set_sx2_from_csr_i8(0, start, {}, {}, {}, s.factor, 3, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(s.ELNZ, before) << "no entries: the storage is only cleared";
}

class SpinvDump : public ::testing::Test {
protected:
    // The spinv files below are read back from the working directory this member provides.
    tallix::testing::scoped_work_dir dir;
    // A of order 2: (1,1) = 4.0 and (2,1) = 1.0; one supernode of width 2.
    vec snode = {1, 3}, sol2snode = {1, 1};
    // Four values: a 2x2 column-major block with L(1,1) at 1, L(2,1) at 2, the upper slot at 3 and
    // L(2,2) at 4.
    vec8 XBSUB = {1, 1}, EXTLNZ = {1, 5};
    std::vector<double> values = {4.0, 1.0, 0.0, 0.0};
    // d = 256 is wider than the supernode, so the block is not panel-packed.
    sx2_factor L{2, 256, snode, sol2snode, EXTLNZ, XBSUB, {}, values};
    entries A = by_rows(2, {{1, 1, 4.0}, {2, 1, 1.0}});
};

TEST_F(SpinvDump, FilesOfTheWorkedExample) {
    std::vector<double> a(2, -1.0);
    std::int32_t info = -1;
    vec8 pos(2);
    // Like the getter, it returns the factor's values at the matrix pattern into `a` and their
    // positions into `pos`, and it also writes the spinv files.
    dump_sx2_at_csr_i8(2, A.ia, A.ja, a, natural(2), L, info, pos);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a, (std::vector<double>{4.0, 1.0}));
    // One record of spinv.out3 and spinv.out4: three 64-bit numbers and then the double, 32 bytes
    // in total, passed through `framed`.
    const auto entry = [](std::int64_t p, std::int64_t pc, std::int64_t pr, double v) {
        const vec8 numbers = {p, pc, pr};
        std::string bytes(reinterpret_cast<const char*>(numbers.data()), 24);
        bytes.append(reinterpret_cast<const char*>(&v), 8);
        return framed(bytes.data(), bytes.size());
    };
    // The first record has position 1 for (1,1) = 4.0 and the second has position 2 for (2,1) =
    // 1.0.
    const std::string three = entry(1, 1, 1, 4.0) + entry(2, 1, 2, 1.0);
    EXPECT_EQ(tallix::testing::read_text_file("spinv.out3"), three);
    EXPECT_EQ(tallix::testing::read_text_file("spinv.out4"), three);
    // spinv.out5 holds a header of three 64-bit numbers followed by one record per value.
    const std::string five = framed(vec8{2, 2, -1}) + framed_value(4.0) + framed_value(1.0);
    // The payloads are 24 + 8 + 8 = 40 bytes, so the 64 bytes mean 8 bytes of framing around each
    // of the three records.
    EXPECT_EQ(five.size(), 64u);
    EXPECT_EQ(tallix::testing::read_text_file("spinv.out5"), five);
    EXPECT_EQ(tallix::testing::read_text_file("spinv.out6"), five);
    // The text form carries one line per entry: the indices, the positions and the value.
    EXPECT_EQ(tallix::testing::read_text_file("spinv.pos"),
              "       1       1       1       1         1         1  4.0000E+00\n"
              "       1       2       2       1         2         2  1.0000E+00\n");
}

TEST_F(SpinvDump, TheCheckAgainstTheMatrix) {
    std::int32_t info = -1;
    // When every entry matches, the check only prints this line and leaves info at 0.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { check_sx2_against_csr_i8(2, A.ia, A.ja, A.a, natural(2), L, info); }),
              "check: done.\n");
    EXPECT_EQ(info, 0);

    const entries differs = by_rows(2, {{1, 1, 4.0}, {2, 1, 1.5}});
    // A value mismatch stops the run with a two-line message: the value in L, then the value in A,
    // then the entry number k and both index pairs.
    EXPECT_EQ(tallix::testing::expect_stop([&] {
                  check_sx2_against_csr_i8(2, differs.ia, differs.ja, differs.a, natural(2), L, info);
              }),
              "different values between L and A:    1.00000000000000E+00    1.50000000000000E+00\n"
              "k=         2; ii,jj(IJA)=        1        2;  i,j(FACT)=        1        2\n");

    // An element not stored: with 0.0 it ends the check quietly with info 1.
    const vec single_snode = {1, 2, 3}, single_columns = {1, 2};
    const vec8 single_rows = {1, 1, 1}, single_blocks = {1, 2, 3};
    std::vector<double> diagonal = {4.0, 5.0};
    // single_blocks serves as EXTLNZ, giving one value per supernode, and single_rows serves as
    // XBSUB.
    const sx2_factor D{2, 256, single_snode, single_columns, single_blocks, single_rows, {}, diagonal};
    const entries outside = by_rows(2, {{1, 1, 4.0}, {2, 1, 0.0}});
    EXPECT_EQ(tallix::testing::capture_stdout([&] {
                  check_sx2_against_csr_i8(2, outside.ia, outside.ja, outside.a, natural(2), D, info);
              }),
              "");
    EXPECT_EQ(info, 1);
}

}  // namespace
}  // namespace tallix::kivrapak
