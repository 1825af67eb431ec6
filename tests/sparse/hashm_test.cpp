// Hash-stored matrices: sizes, storage, element operations, slot positions,
// growth and the refusals of a matrix that is not ready.
#include <gtest/gtest.h>

#include <array>

#include "sparse/detail.h"
#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

class HashmTest : public ::testing::Test {
protected:
    // The settings are not tied to any matrix, so resetting them around each case keeps the hash
    // mode changed in one case from reaching the others.
    void SetUp() override { reset_hash_settings(); }
    void TearDown() override { reset_hash_settings(); }
};

// Slot holding (i, j), found by scanning the table.
std::int64_t slot_of(const sparse_hashm& A, std::int32_t i, std::int32_t j) {
    // Slots are numbered 1 to hash_size, and 0 means the key is absent. The linear scan does not
    // use the hash, so it shows where the search put each key.
    for (std::int64_t k = 1; k <= A.hash_size; ++k)
        if (detail::slot_row(A, k) == i && detail::slot_col(A, k) == j) return k;
    return 0;
}

TEST_F(HashmTest, InitialisationRoundsSizesToPowersOfTwo) {
    struct Case {
        std::optional<std::int64_t> requested;
        std::int64_t slots;
    };
    // With no request there are 8192 slots. Any request rounds up to a power of two, with 2 as the
    // smallest, so 1, 0 and -7 all give 2. Each slot takes three doubles.
    for (const Case c : {Case{std::nullopt, 8192}, Case{5000, 8192}, Case{4096, 4096}, Case{4097, 8192},
                         Case{2, 2}, Case{3, 4}, Case{1, 2}, Case{0, 2}, Case{-7, 2}}) {
        sparse_hashm A;
        init_hashm(A, 5, c.requested);
        EXPECT_EQ(A.hash_size, c.slots) << (c.requested ? *c.requested : -1);
        EXPECT_EQ(A.table.size(), static_cast<std::size_t>(3 * c.slots));
        EXPECT_EQ(A.status, 1);
        EXPECT_EQ(A.filled, 0);
    }
    const hash_settings& s = current_hash_settings();
    EXPECT_TRUE(s.power_of_two);
    EXPECT_EQ(s.growth_factor, 2.0f);
    // The fill limit is the float 0.8, whose exact double value is 0.800000011920929.
    EXPECT_EQ(static_cast<double>(s.fill_limit), 0.800000011920929);
}

TEST_F(HashmTest, NextPowerOfTwo) {
    // A value that is already a power of two comes back unchanged.
    for (auto [x, p] : std::array<std::pair<std::int64_t, std::int64_t>, 7>{
             {{2, 2}, {3, 4}, {4, 4}, {5, 8}, {5000, 8192}, {8192, 8192}, {8193, 16384}}})
        EXPECT_EQ(next_power_of_two(x), p) << x;
}

TEST_F(HashmTest, StorageLetterIsLowerCaseFOnly) {
    for (auto [text, letter] : std::array<std::pair<const char*, char>, 4>{
             {{"f", 'f'}, {"full", 'f'}, {"F", 'u'}, {"upper", 'u'}}}) {
        sparse_hashm A;
        // "f" and "full" select full storage; the capital "F" does not, and gives upper like
        // "upper".
        init_hashm(A, 3, std::nullopt, text);
        EXPECT_EQ(A.storage, letter) << text;
    }
}

TEST_F(HashmTest, ReinitialisationKeepsOrReplacesTheTable) {
    sparse_hashm A;
    init_hashm(A, 4, 16);
    add_hashm(1.0, 1, 2, A);
    A.status = 2;
    // The same order with no size keeps the 16 slots rather than the 8192 default, empties them
    // and sets status back to 1.
    init_hashm(A, 4);
    EXPECT_EQ(A.hash_size, 16);
    EXPECT_EQ(A.filled, 0);
    EXPECT_EQ(A.status, 1);
    EXPECT_EQ(get_hashm(1, 2, A), 0.0);
    init_hashm(A, 4, 64);  // same order, another size: the table follows the size
    EXPECT_EQ(A.hash_size, 64);
    EXPECT_EQ(A.table.size(), 3u * 64);
}

TEST_F(HashmTest, UpperStorageDropsTheLowerTriangle) {
    sparse_hashm U, F;
    init_hashm(U, 3);
    init_hashm(F, 3, std::nullopt, "f");
    for (sparse_hashm* A : {&U, &F}) {
        add_hashm(5.0, 2, 3, *A);
        add_hashm(7.0, 3, 2, *A);
    }
    // Upper storage drops the (3, 2) add without error, while full storage keeps both positions.
    EXPECT_EQ(U.filled, 1);
    EXPECT_EQ(get_hashm(3, 2, U), 0.0);
    EXPECT_EQ(get_hashm(2, 3, U), 5.0);
    EXPECT_EQ(F.filled, 2);
    EXPECT_EQ(get_hashm(3, 2, F), 7.0);
}

TEST_F(HashmTest, AddSumsSetReplacesGetLeavesAbsentElementsAlone) {
    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(1.5, 1, 1, A);
    add_hashm(2.0, 1, 1, A);
    // The adds sum to 3.5, and a get on an absent key returns 0 without storing it, so one slot
    // stays filled.
    EXPECT_EQ(get_hashm(1, 1, A), 3.5);
    set_hashm(-4.0, 1, 1, A);
    EXPECT_EQ(get_hashm(1, 1, A), -4.0);
    EXPECT_EQ(get_hashm(2, 3, A), 0.0);
    EXPECT_EQ(A.filled, 1);
}

TEST_F(HashmTest, SlotsFollowTheLookup3Search) {
    sparse_hashm A;
    init_hashm(A, 7);
    // Each key's slot is pinned to a fixed reference, so any change to the hash or the probe order
    // fails here. The second matrix pins one slot in a 64-slot table.
    const std::array<std::array<std::int32_t, 3>, 11> reference = {{{1, 1, 978},
                                                                      {1, 2, 6435},
                                                                      {1, 3, 4},
                                                                      {1, 4, 6997},
                                                                      {2, 2, 1952},
                                                                      {2, 3, 8157},
                                                                      {2, 4, 2598},
                                                                      {3, 3, 306},
                                                                      {3, 4, 6603},
                                                                      {4, 4, 2676},
                                                                      {2, 7, 5689}}};
    for (const auto& [i, j, slot] : reference) {
        add_hashm(1.0, i, j, A);
        EXPECT_EQ(slot_of(A, i, j), slot) << i << "," << j;
    }
    sparse_hashm B;
    init_hashm(B, 5, 64);
    add_hashm(1.0, 3, 5, B);
    EXPECT_EQ(slot_of(B, 3, 5), 28);
}

TEST_F(HashmTest, GrowthAtTheFillLimitKeepsEveryValue) {
    sparse_hashm A;
    init_hashm(A, 7000);
    const std::string quiet = capture_stdout([&] {
        // With 8192 slots and limit 0.8, the threshold is 6553.6: 6553 keys pass silently, and the
        // 6554th doubles the table and prints the fill.
        for (std::int32_t j = 1; j <= 6553; ++j) add_hashm(1.0, 1, j, A);
    });
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(A.hash_size, 8192);
    const std::string line = capture_stdout([&] { add_hashm(1.0, 1, 6554, A); });
    EXPECT_EQ(line, "hash matrix increased from            8192 to           16384 % filled:     0.8000\n");
    EXPECT_EQ(A.hash_size, 16384);
    EXPECT_EQ(A.filled, 6554);
    // Every key stored before the growth must still be found.
    for (std::int32_t j = 1; j <= 6554; ++j) ASSERT_EQ(get_hashm(1, j, A), 1.0) << j;
}

TEST_F(HashmTest, GrowthReinsertsInOldSlotOrder) {
    // Keys re-enter the doubled table in the order of their old slots; the
    // key whose insertion set off the growth is among them.
    sparse_hashm A;
    // Eight slots take seven keys. The seventh raises the fill to 7/8, above 0.8, and doubles the
    // table to 16 slots.
    init_hashm(A, 9, 8);
    const std::array<std::array<std::int32_t, 2>, 7> keys = {{{1, 1}, {1, 9}, {2, 5}, {3, 3}, {4, 8}, {5, 6}, {7, 7}}};
    capture_stdout([&] {
        for (const auto& [i, j] : keys) add_hashm(10.0 * i + j, i, j, A);
    });
    ASSERT_EQ(A.hash_size, 16);
    sparse_hashm small, expected;
    // set_hashm never grows, so all seven keys stay in 8 slots. They are then added to a 16-slot
    // table in slot order; slot_row is 0 for an empty slot.
    init_hashm(small, 9, 8);
    for (const auto& [i, j] : keys) set_hashm(0.0, i, j, small);
    init_hashm(expected, 9, 16);
    for (std::int64_t k = 1; k <= 8; ++k)
        if (detail::slot_row(small, k) != 0.0)
            add_hashm(0.0, static_cast<std::int32_t>(detail::slot_row(small, k)),
                      static_cast<std::int32_t>(detail::slot_col(small, k)), expected);
    for (const auto& [i, j] : keys) {
        EXPECT_EQ(slot_of(A, i, j), slot_of(expected, i, j)) << i << "," << j;
        EXPECT_EQ(get_hashm(i, j, A), 10.0 * i + j);
    }
}

TEST_F(HashmTest, ElementOperationsRefuseAMatrixThatIsNotReady) {
    sparse_hashm A;
    // A default-constructed matrix is refused by add, set and get, each with its own message, and
    // reset_hashm returns a matrix to that state.
    EXPECT_EQ(expect_stop([&] { add_hashm(1.0, 1, 1, A); }),
              " Structure sparse_hashm not ready; probably destroyed by solving\n");
    EXPECT_EQ(expect_stop([&] { set_hashm(1.0, 1, 1, A); }), " Structure sparse_hashm not ready; probably sorted\n");
    EXPECT_EQ(expect_stop([&] { (void)get_hashm(1, 1, A); }),
              " Structure sparse_hashm not ready; probably sorted\n");
    init_hashm(A, 2);
    reset_hashm(A);
    EXPECT_EQ(A.hash_size, 0);
    EXPECT_TRUE(A.table.empty());
    expect_stop([&] { add_hashm(1.0, 1, 1, A); });
}

TEST_F(HashmTest, SetRefusesAFullTableInsteadOfGrowing) {
    sparse_hashm A;
    init_hashm(A, 3, 2);
    set_hashm(1.0, 1, 1, A);
    set_hashm(1.0, 1, 2, A);
    // Two slots hold two keys, so the table is full; set_hashm stops at its collision limit
    // instead of growing.
    const std::string printed = expect_stop([&] { set_hashm(1.0, 2, 2, A); });
    EXPECT_EQ(printed, " Pb 5000 collisions\n hash matrix too small\n");
}

TEST_F(HashmTest, PrimeSearchProbesInStepsOfSeventeen) {
    std::vector<double> table(3 * 16, 0.0);
    std::int32_t filled = 0;
    const std::array<double, 2> key = {1.0, 2.0};
    // 5813 + 2 * 1039 = 7891; 7891 mod 16 = 3.
    EXPECT_EQ(hash_search_prime_ij(key, table, 16, 3, 0, filled), 0);
    EXPECT_EQ(hash_search_prime_ij(key, table, 16, 3, 2, filled), 4);
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(hash_search_prime_ij(key, table, 16, 3, 1, filled), 4);
    EXPECT_EQ(filled, 1);
    const std::array<double, 2> other = {17.0, 2.0};  // 5813 * 17 + 2078 also lands on slot 4
    // This key has remainder 3 as well, finds slot 4 taken and steps by 17: (3 + 17) mod 16 = 4,
    // which is slot 5.
    EXPECT_EQ(hash_search_prime_ij(other, table, 16, 3, 1, filled), 5);
    EXPECT_EQ(hash_search_prime_ij(key, table, 16, 3, 0, filled), 4);
}

TEST_F(HashmTest, OtherHashModeUsesThePrimeSearchAndItsGrowth) {
    reset_hash_settings({.hash_mode = 1});
    sparse_hashm A;
    init_hashm(A, 4, 3);
    // hash_mode 1 keeps the requested 3 slots without rounding.
    EXPECT_EQ(A.hash_size, 3);
    const std::string line = capture_stdout([&] {
        add_hashm(1.0, 1, 1, A);
        add_hashm(2.0, 1, 2, A);
        add_hashm(3.0, 2, 2, A);  // 3/3 > 0.9: grows by 1.5
    });
    // 3 * 1.5 = 4.5 becomes 4 slots. The fill printed is 1.0000 because the third key occupied all
    // 3 old slots.
    EXPECT_EQ(line, "hash matrix increased from               3 to               4 % filled:     1.0000\n");
    EXPECT_EQ(A.hash_size, 4);
    EXPECT_EQ(get_hashm(1, 2, A), 2.0);
    EXPECT_EQ(get_hashm(2, 2, A), 3.0);
}

}  // namespace
}  // namespace tallix::sparsem
