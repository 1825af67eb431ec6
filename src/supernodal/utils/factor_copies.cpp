// Copies of the supernodal factor to compressed rows and its row counts.
#include "supernodal/utils/factor_copies.h"

#include <algorithm>
#include <limits>

#include "supernodal/sx2_columns.h"

namespace tallix::kivrapak {
namespace {

// One copy for both row-start widths; an empty iszero means no zero rule.
template <class IaInt>
bool copy_columns(const sx2_factor& L, std::span<const logical4> iszero, bool drop_zeros, std::span<IaInt> ia,
                  std::span<std::int32_t> ja, std::span<double> a) {
    // The full count of stored elements of L is what ja and a must hold, even when drop_zeros
    // later writes fewer.
    const std::int64_t entries = sx2_entry_count(L);
    // ia needs neq + 1 places; the strict test against the largest IaInt keeps the last row start,
    // entries + 1, representable.
    const bool fits = static_cast<std::int64_t>(ia.size()) > std::max<std::int64_t>(L.neq, 0) &&
                      static_cast<std::int64_t>(ja.size()) >= entries &&
                      static_cast<std::int64_t>(a.size()) >= entries &&
                      entries < std::numeric_limits<IaInt>::max() &&
                      (iszero.empty() || static_cast<std::int64_t>(iszero.size()) >= L.neq);
    if (!fits) return false;
    ia[0] = 1;
    // t counts the entries written so far, so t + 1 is the 1-based start of the next row, which
    // the column callback stores in ia after each column; dropped zeros never advance t, so row
    // starts stay consistent.
    std::int64_t t = 0;
    for_each_sx2_entry(
        L,
        [&](std::int32_t, std::int64_t i, std::int64_t, std::int64_t pos) {
            const double value = L.ELNZ[pos - 1];
            // The zero test reads the stored value before iszero, so a marked non-zero value is
            // kept as 0.0: values 2.0, 0.0, 3.0 with drop_zeros and the row of 3.0 marked give 2.0
            // and 0.0, t advancing by 2.
            if (drop_zeros && value == 0.0) return;
            ja[t] = static_cast<std::int32_t>(i);
            a[t] = !iszero.empty() && is_set(iszero[i - 1]) ? 0.0 : value;
            ++t;
        },
        [&](std::int64_t j) { ia[j] = static_cast<IaInt>(t + 1); });
    return true;
}

}  // namespace

bool copy_sx2_to_csr(const sx2_factor& L, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                     std::span<double> a, bool drop_zeros) {
    // The plain forms pass an empty iszero, so no value is replaced.
    return copy_columns<std::int32_t>(L, {}, drop_zeros, ia, ja, a);
}

bool copy_sx2_to_csr8(const sx2_factor& L, std::span<std::int64_t> ia, std::span<std::int32_t> ja,
                      std::span<double> a, bool drop_zeros) {
    return copy_columns<std::int64_t>(L, {}, drop_zeros, ia, ja, a);
}

bool copy_sx2_to_csr_zero_dep(const sx2_factor& L, std::span<const logical4> iszero, std::span<std::int32_t> ia,
                              std::span<std::int32_t> ja, std::span<double> a, bool drop_zeros) {
    return copy_columns<std::int32_t>(L, iszero, drop_zeros, ia, ja, a);
}

bool copy_sx2_to_csr8_zero_dep(const sx2_factor& L, std::span<const logical4> iszero, std::span<std::int64_t> ia,
                               std::span<std::int32_t> ja, std::span<double> a, bool drop_zeros) {
    return copy_columns<std::int64_t>(L, iszero, drop_zeros, ia, ja, a);
}

void count_sx2_row_entries(const sx2_factor& L, std::span<std::int32_t> cnt) {
    // cnt is zeroed for rows 1..neq (nothing when neq <= 0); each entry then adds one to its row i
    // of L, and the column callback does nothing.
    std::fill_n(cnt.begin(), std::max<std::int64_t>(L.neq, 0), 0);
    for_each_sx2_entry(
        L, [&](std::int32_t, std::int64_t i, std::int64_t, std::int64_t) { ++cnt[i - 1]; }, [](std::int64_t) {});
}

}  // namespace tallix::kivrapak
