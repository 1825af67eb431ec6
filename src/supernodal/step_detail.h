// Internals shared by the solver's steps: the input check that every step
// runs before it reads a structure, the test that a matrix is the one
// ordered, and progress lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/format.h"
#include "supernodal/info_codes.h"
#include "supernodal/input_check.h"
#include "supernodal/solver_state.h"

namespace tallix::kivrapak::detail {

// The input check of a step (input_check.h) on the caller's matrix, with
// the test for repeated columns, and for finite values when `with_values`
// (a then holds the values): info_ok; info_no_memory when the marks of the
// repeat test cannot be had; info_bad_input after the line that names the
// fault, printed whatever the verbosity.
template <class IaInt>
std::int32_t check_input(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a = {}, bool with_values = false) {
    solver_array<std::int32_t> marks;
    if (!marks.allocate(std::max(n, 0))) return info_no_memory;
    const csr_check_options options{.marks = marks.span(), .values = with_values};
    csr_fault fault;
    if constexpr (sizeof(IaInt) == 8) fault = find_csr_fault8(n, ia, ja, a, options);
    else fault = find_csr_fault(n, ia, ja, a, options);
    if (!fault) return info_ok;
    console_write(csr_fault_message(fault) + "\n");
    return info_bad_input;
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
