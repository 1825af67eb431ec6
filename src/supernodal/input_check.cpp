// The check of a matrix in compressed rows (input_check.h) and the line
// that names its fault.
#include "supernodal/input_check.h"

#include <cmath>

#include "platform/text.h"

namespace tallix::kivrapak {
namespace {

// Shared by the 32-bit and 64-bit row-start variants. The spans are 0-based, so ia[p - 1] holds
// ia(p) and ja[k - 1] holds the column at 1-based position k.
template <class IaInt>
csr_fault find_fault(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                     std::span<const double> a, const csr_check_options& options) {
    using kind = csr_fault_kind;
    if (n < 0) return {.kind = kind::negative_order, .found = n};
    // Computed in 64 bits so that n + 1 cannot overflow for the largest int32 n. For example, n =
    // 3 needs 4 row starts.
    const std::int64_t points = static_cast<std::int64_t>(n) + 1;
    if (static_cast<std::int64_t>(ia.size()) < points)
        return {.kind = kind::short_ia, .found = static_cast<std::int64_t>(ia.size()), .low = points};
    // With n = 0, ia needs just one start equal to 1; the later loops then do nothing and 0
    // entries are expected.
    if (ia[0] != 1) return {.kind = kind::first_start, .row = 1, .position = 1, .found = ia[0], .low = 1, .high = 1};
    const std::int64_t end = ia[n];
    // Reports row p - 1 and the value ia(p), with the range low..ia(n+1) it should lie in.
    const auto start_fault = [&](std::int64_t p, std::int64_t low) {
        return csr_fault{.kind = kind::row_start, .row = p - 1, .position = p, .found = ia[p - 1], .low = low,
                         .high = end};
    };
    // Starts below 1 first, so that they keep their position whatever
    // precedes them; then a row that would end before it starts or beyond
    // the last entry.
    for (std::int64_t p = 2; p <= points; ++p)
        if (ia[p - 1] < 1) return start_fault(p, 1);
    // The first loop already guarantees every start is at least 1, so a fault here means the row
    // is going backwards or runs past the end. For example, ia = 1,3,2,4 fails at p = 3: row 2,
    // ia(3) = 2, range 3..4.
    for (std::int64_t p = 2; p <= points; ++p)
        if (ia[p - 1] < ia[p - 2] || ia[p - 1] > end) return start_fault(p, ia[p - 2]);
    // Every start lies in 1..end at this point, so entries is never negative. For example, ia =
    // 1,3,4 gives end 4 and 3 entries.
    const std::int64_t entries = end - 1;
    if (static_cast<std::int64_t>(ja.size()) < entries)
        return {.kind = kind::short_ja, .found = static_cast<std::int64_t>(ja.size()), .low = entries};
    if (options.values && static_cast<std::int64_t>(a.size()) < entries)
        return {.kind = kind::short_a, .found = static_cast<std::int64_t>(a.size()), .low = entries};

    // marks[j-1] keeps the number of the last row that used column j. Rows count up from 1 and
    // marks start at zero, so a mark equal to i can only come from the same row. That is why no
    // reset between rows is needed.
    const bool repeats = !options.marks.empty();
    for (std::int64_t i = 1; i <= n; ++i) {
        for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int32_t j = ja[k - 1];
            const auto here = [&](kind what) {
                return csr_fault{.kind = what, .row = i, .position = k, .found = j, .low = 1, .high = n};
            };
            // The range is tested before marks is indexed, which keeps marks[j - 1] inside its n
            // entries.
            if (j < 1 || j > n) return here(kind::column_range);
            if (repeats) {
                std::int32_t& mark = options.marks[j - 1];
                // For example, if row 3 holds columns 2, 5, 2, the third entry finds mark 3 and
                // returns column_twice at its ja position.
                if (mark == i) return here(kind::column_twice);
                mark = static_cast<std::int32_t>(i);
            }
            // std::isfinite rejects NaN as well as both infinities.
            if (options.values && !std::isfinite(a[k - 1])) return here(kind::value_not_finite);
        }
    }
    // A default csr_fault has kind none, so it tests false.
    return {};
}

}  // namespace

csr_fault find_csr_fault(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a, const csr_check_options& options) {
    return find_fault(n, ia, ja, a, options);
}

csr_fault find_csr_fault8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                          std::span<const double> a, const csr_check_options& options) {
    return find_fault(n, ia, ja, a, options);
}

std::string csr_fault_message(const csr_fault& f) {
    // The row prefix is built for every kind but is used only by the entry and row-start faults.
    const std::string row = "INPUT ERROR: row " + i0(f.row) + ": ";
    switch (f.kind) {
        case csr_fault_kind::none: return {};
        case csr_fault_kind::negative_order: return "INPUT ERROR: the order " + i0(f.found) + " is negative";
        case csr_fault_kind::short_ia:
            return "INPUT ERROR: ia holds " + i0(f.found) + " row starts, " + i0(f.low) + " needed";
        case csr_fault_kind::short_ja:
            return "INPUT ERROR: ja holds " + i0(f.found) + " columns, " + i0(f.low) + " needed";
        case csr_fault_kind::short_a:
            return "INPUT ERROR: a holds " + i0(f.found) + " values, " + i0(f.low) + " needed";
        case csr_fault_kind::first_start: return "INPUT ERROR: row 1: ia(1) = " + i0(f.found) + ", not 1";
        case csr_fault_kind::row_start:
            // The first row-start loop reports values below 1, so found < 1 picks the "below 1"
            // wording. Otherwise the line gives the range low..high, that is ia(p-1)..ia(n+1).
            return row + "ia(" + i0(f.position) + ") = " + i0(f.found) +
                   (f.found < 1 ? " below 1" : " outside " + i0(f.low) + ".." + i0(f.high));
        case csr_fault_kind::column_range:
            return row + "column " + i0(f.found) + " outside 1.." + i0(f.high);
        case csr_fault_kind::column_twice: return row + "column " + i0(f.found) + " stored twice";
        case csr_fault_kind::value_not_finite:
            return row + "the value in column " + i0(f.found) + " is not finite";
    }
    // Reached only for a kind value outside the enumerators, which then gives an empty line, as
    // none does.
    return {};
}

}  // namespace tallix::kivrapak
