// The check of a symmetric matrix handed to the solvers as compressed rows
// (order n, row starts ia(1..n+1) from 1, column numbers ja, values a): one
// pass over the row starts, one over the entries, stopping at the first
// fault. Both solvers refuse a faulty matrix with their input-format code
// (the supernodal steps with info 91, the compact package with -3) after
// printing the fault's line, which names the row.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tallix::kivrapak {

enum class csr_fault_kind {
    none,
    negative_order,    // n < 0
    short_ia,          // ia holds fewer than n + 1 row starts
    first_start,       // ia(1) is not 1
    row_start,         // ia(p) below 1, below ia(p-1) or beyond ia(n+1): row p-1 cannot be read
    short_ja,          // ja holds fewer than ia(n+1) - 1 columns
    short_a,           // a holds fewer than ia(n+1) - 1 values
    column_range,      // a column outside 1..n
    column_twice,      // a column stored twice in one row
    value_not_finite,  // a NaN or an infinite value
};

// The first fault found: its kind, the row (1-based; 0 for the faults of n
// and of the arrays' lengths), the 1-based position in ia (row starts) or
// ja (entries), and the number found there (a row start, a column, a
// length), with the range it should lie in where one applies.
struct csr_fault {
    csr_fault_kind kind = csr_fault_kind::none;
    std::int64_t row = 0;
    std::int64_t position = 0;
    std::int64_t found = 0;
    std::int64_t low = 0, high = 0;
    explicit operator bool() const { return kind != csr_fault_kind::none; }
};

// What a check tests beyond the structure: repeated columns when `marks`
// holds n zeroed entries (scratch, left dirty), finite values when `values`
// is set (a then holds at least ia(n+1) - 1 values).
struct csr_check_options {
    std::span<std::int32_t> marks{};
    bool values = false;
};

// Tests, in this order: n >= 0; n + 1 row starts; ia(1) = 1; every
// ia(p) >= 1 (first failing p); every ia(p) between ia(p-1) and ia(n+1)
// (first failing p); the lengths of ja (and a); then entry by entry, rows in
// order: the column in 1..n, not met before in its row, its value finite.
csr_fault find_csr_fault(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a = {}, const csr_check_options& options = {});
csr_fault find_csr_fault8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                          std::span<const double> a = {}, const csr_check_options& options = {});

// One line naming the fault, e.g. "INPUT ERROR: row 3: column 2 stored twice".
std::string csr_fault_message(const csr_fault& fault);

}  // namespace tallix::kivrapak
