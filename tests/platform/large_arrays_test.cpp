// Storage of large arrays: fresh elements read zero without a fill, a
// resize into capacity used before keeps its values, and a shortage without
// an out-of-memory handler is a std::bad_alloc (a status under
// allocated_with_status).
#include "platform/large_arrays.h"

#include <gtest/gtest.h>

#include "platform/fallible.h"

namespace tallix {
namespace {

TEST(LargeArrays, FreshElementsReadZeroAtEverySize) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{3} << 20}) {
        large_vector<double> v(count);
        EXPECT_EQ(std::count(v.begin(), v.end(), 0.0), static_cast<std::ptrdiff_t>(count)) << count;
        large_vector<std::int64_t> w;
        w.resize(count);
        EXPECT_EQ(std::count(w.begin(), w.end(), 0), static_cast<std::ptrdiff_t>(count)) << count;
    }
    EXPECT_EQ(large_vector<int>(3, 7), (std::vector<int>{7, 7, 7}));
}

TEST(LargeArrays, ARegrowthKeepsWhatItsCapacityHeld) {
    large_vector<int> v = {1, 2, 3};
    v.resize(1);
    v.resize(3);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
    v.assign(3, 0);
    EXPECT_EQ(v, (std::vector<int>{0, 0, 0}));
}

TEST(LargeArrays, AShortageIsABadAllocWithoutAHandler) {
    const std::new_handler handler = std::set_new_handler(nullptr);
    fail_allocations_after(0);
    EXPECT_THROW(large_vector<double>(10), std::bad_alloc);
    fail_allocations_after(1);
    EXPECT_FALSE(allocated_with_status([] { large_vector<double> v(10); }));
    fail_allocations_after(-1);
    std::set_new_handler(handler);
}

}  // namespace
}  // namespace tallix
