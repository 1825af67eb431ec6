// Internals shared by the solver's steps: the input check that every step
// runs before it reads a structure, and progress lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/format.h"
#include "supernodal/driver/solver_state.h"
#include "supernodal/orderings.h"

namespace tallix::kivrapak::detail {

// A structure whose row starts and column numbers can be read without
// leaving the arrays: the tests of check_ia_ja (row starts from 1, none
// beyond the last, columns in 1..n) and arrays long enough for them.
template <class IaInt>
bool csr_structure_usable(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja) {
    if (n < 0 || static_cast<std::int64_t>(ia.size()) < static_cast<std::int64_t>(n) + 1) return false;
    if (static_cast<std::int64_t>(ja.size()) < static_cast<std::int64_t>(ia[n]) - 1) return false;
    std::int32_t ierr = 0;
    if constexpr (sizeof(IaInt) == 8) check_ia_ja8(n, ia, ja, ierr);
    else check_ia_ja(n, ia, ja, ierr);
    return ierr == 0;
}

// Whether the call's matrix is the ordered one: n = IPAR(41) and
// ia(n+1) - 1 = IPAR(42) (its low 32 bits for 4-byte row starts). If not,
// the line "   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1" with the four numbers
// when talkative.
template <class IaInt>
bool same_matrix_as_ordered(const kivra_module_state& st, std::int32_t n, std::span<const IaInt> ia, bool talk) {
    const std::int32_t neq = low32(st.IPAR(ipar::neq));
    const std::int64_t nnz = sizeof(IaInt) == 8 ? st.IPAR(ipar::nnz) : low32(st.IPAR(ipar::nnz));
    const bool readable = n >= 0 && static_cast<std::int64_t>(ia.size()) > n;
    const IaInt given = readable ? static_cast<IaInt>(ia[n] - 1) : IaInt{-1};
    if (n == neq && given == nnz) return true;
    if (talk) print_formatted("(A,4I10)", {"   ERR_PARAM: n/=neq.or.nnz/=ia(n+1)-1", n, neq, nnz, given});
    return false;
}

// Writes a progress line when the step is talkative.
inline void say(bool talk, std::string_view line) {
    if (talk) console_write(std::string(line) + "\n");
}

}  // namespace tallix::kivrapak::detail
