// The check of a matrix in compressed rows: the first fault of each kind,
// for both row-start widths, and the line that names its row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "supernodal/input_check.h"

namespace tallix::kivrapak {
namespace {

// One case for the matrix check: an empty a leaves values unchecked, and an empty message means
// the check must find no fault.
struct fault_case {
    const char* name;
    std::int32_t n;
    std::vector<std::int32_t> ia, ja;
    std::vector<double> a;  // empty: values not tested
    std::string message;    // empty: no fault
};

// Every case runs with 32-bit and 64-bit row starts, and both must produce the same message; where
// several faults exist, the first in row order is the one reported.
TEST(InputCheck, FirstFaultAndItsLineForBothRowStartWidths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<fault_case> cases = {
        {"sound", 3, {1, 3, 4, 5}, {1, 3, 2, 3}, {4, 1, 4, 4}, ""},
        {"columns in any order", 3, {1, 3, 4, 5}, {3, 1, 2, 3}, {1, 4, 4, 4}, ""},
        {"a column in two rows", 3, {1, 3, 5, 6}, {1, 3, 2, 3, 3}, {}, ""},
        {"empty order", 0, {1}, {}, {}, ""},
        {"negative order", -1, {1}, {}, {}, "INPUT ERROR: the order -1 is negative"},
        {"ia too short", 3, {1, 2, 3}, {1, 2}, {}, "INPUT ERROR: ia holds 3 row starts, 4 needed"},
        {"first start", 2, {0, 1, 2}, {1, 2}, {}, "INPUT ERROR: row 1: ia(1) = 0, not 1"},
        {"start below 1", 2, {1, 2, 0}, {1}, {}, "INPUT ERROR: row 2: ia(3) = 0 below 1"},
        {"decreasing starts", 3, {1, 4, 3, 7}, {1, 2, 3, 2, 3, 3}, {}, "INPUT ERROR: row 2: ia(3) = 3 outside 4..7"},
        {"start beyond the end", 3, {1, 5, 4, 4}, {1, 2, 3}, {}, "INPUT ERROR: row 1: ia(2) = 5 outside 1..4"},
        {"ja too short", 2, {1, 2, 4}, {1, 2}, {}, "INPUT ERROR: ja holds 2 columns, 3 needed"},
        {"a too short", 2, {1, 2, 3}, {1, 2}, {4}, "INPUT ERROR: a holds 1 values, 2 needed"},
        {"column 0", 2, {1, 2, 3}, {1, 0}, {}, "INPUT ERROR: row 2: column 0 outside 1..2"},
        {"column above n", 2, {1, 3, 4}, {1, 3, 2}, {}, "INPUT ERROR: row 1: column 3 outside 1..2"},
        {"column twice", 3, {1, 2, 5, 6}, {1, 2, 3, 2, 3}, {}, "INPUT ERROR: row 2: column 2 stored twice"},
        {"NaN", 2, {1, 3, 4}, {1, 2, 2}, {4, nan, 4}, "INPUT ERROR: row 1: the value in column 2 is not finite"},
        {"infinity", 2, {1, 3, 4}, {1, 2, 2}, {4, 1, -inf}, "INPUT ERROR: row 2: the value in column 2 is not finite"},
        {"the earlier fault counts", 3, {1, 3, 5, 6}, {1, 1, 2, 4, 3}, {}, "INPUT ERROR: row 1: column 1 stored twice"},
    };
    for (const fault_case& c : cases) {
        const std::vector<std::int64_t> ia8(c.ia.begin(), c.ia.end());
        // Marks are sized max(n, 0) so the negative-order case gets an empty array; each width
        // gets its own copy.
        std::vector<std::int32_t> marks4(static_cast<std::size_t>(std::max(c.n, 0))), marks8 = marks4;
        // Passing marks turns on the repeated-column check; the value check is on only when the
        // case supplies values.
        const csr_fault f4 = find_csr_fault(c.n, c.ia, c.ja, c.a, {.marks = marks4, .values = !c.a.empty()});
        const csr_fault f8 = find_csr_fault8(c.n, ia8, c.ja, c.a, {.marks = marks8, .values = !c.a.empty()});
        EXPECT_EQ(csr_fault_message(f4), c.message) << c.name;
        EXPECT_EQ(csr_fault_message(f8), c.message) << c.name;
        // A fault converts to true exactly when it has a message.
        EXPECT_EQ(static_cast<bool>(f4), !c.message.empty()) << c.name;
    }
}

// Without marks the repeat test is left out, without values the values.
TEST(InputCheck, RepeatsAndValuesOnlyWhenAsked) {
    // Row 1 stores column 2 twice, and its second value is NaN.
    const std::vector<std::int32_t> ia = {1, 3, 4}, ja = {2, 2, 2};
    const std::vector<double> a = {1, std::nan(""), 4};
    // With neither marks nor values, only structure is checked, so the repeat and the NaN both go
    // unnoticed.
    EXPECT_FALSE(find_csr_fault(2, ia, ja));
    std::vector<std::int32_t> marks(2);
    // With marks the repeat is found; the NaN is not, since values were not requested.
    EXPECT_EQ(find_csr_fault(2, ia, ja, a, {.marks = marks}).kind, csr_fault_kind::column_twice);
    const std::vector<std::int32_t> once = {1, 2, 2};
    // Here row 1 holds columns 1 and 2, so no repeat exists and the NaN in its second value is the
    // fault found.
    EXPECT_EQ(find_csr_fault(2, ia, once, a, {.values = true}).kind, csr_fault_kind::value_not_finite);
}

}  // namespace
}  // namespace tallix::kivrapak
