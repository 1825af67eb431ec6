// Internals shared by the solver's steps: the input check that every step
// runs before it reads a structure, and progress lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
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

// Writes a progress line when the step is talkative.
inline void say(bool talk, std::string_view line) {
    if (talk) console_write(std::string(line) + "\n");
}

}  // namespace tallix::kivrapak::detail
