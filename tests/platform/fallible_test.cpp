// The fallible allocation facility: a shortage is a status even with the
// out-of-memory handler installed, and the countdown makes the allocations
// after it fail, one by one, in every form the facility offers.
#include "platform/fallible.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "platform/process.h"

namespace tallix {
namespace {

TEST(FallibleAllocation, TheCountdownFailsTheAllocationsAfterIt) {
    const auto attempt = [] {
        void* p = fallible_calloc(4, 8);
        std::free(p);
        return p != nullptr;
    };
    fail_allocations_after(2);
    EXPECT_TRUE(attempt());
    EXPECT_TRUE(attempt());
    EXPECT_FALSE(attempt());
    EXPECT_FALSE(attempt());  // every allocation after the countdown fails
    fail_allocations_after(-1);
    EXPECT_TRUE(attempt());

    fail_allocations_after(0);
    EXPECT_FALSE(allocated_with_status([] { std::vector<int> v(10); }));
    EXPECT_THROW(fallible_vector<int>{}.resize(10), std::bad_alloc);
    fail_allocations_after(-1);
    EXPECT_TRUE(allocated_with_status([] { std::vector<int> v(10); }));
    EXPECT_EQ(fallible_vector<int>(3), (fallible_vector<int>{0, 0, 0}));
}

TEST(FallibleAllocation, AShortageIsAStatusUnderTheOutOfMemoryHandler) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports a failed allocation itself";
#else
    install_out_of_memory_handler();
    const std::size_t too_much = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 2;
    EXPECT_EQ(fallible_calloc(too_much, 1), nullptr);
    EXPECT_FALSE(allocated_with_status([&] { std::vector<char> v(too_much); }));
    EXPECT_THROW(fallible_vector<char>{}.resize(too_much), std::bad_alloc);
    std::set_new_handler(nullptr);
#endif
}

}  // namespace
}  // namespace tallix
