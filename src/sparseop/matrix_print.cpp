// The print of a matrix (matrix_print.h).
#include "sparseop/matrix_print.h"

#include <algorithm>
#include <bit>

namespace tallix::sparseop {
namespace {

// splitmix64's finaliser.
std::uint64_t mix(std::uint64_t z) {
    // Each position or value is spread over all 64 bits, so that summing mixes of entries rarely
    // collides.
    z += 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

}  // namespace

template <class Ptr>
matrix_print print_of(const sparsem::basic_ija<Ptr>& A) {
    matrix_print p;
    p.n = A.n;
    if (!A.allocated() || A.n < 0 || A.ia.size() < static_cast<std::size_t>(A.n) + 1) return p;
    // The entry count is what the last row start announces, for example ia[n] = 8 gives 7 entries.
    p.entries = static_cast<std::int64_t>(A.ia[A.n]) - 1;
    const auto stored = static_cast<Ptr>(A.ja.size());
    const auto valued = static_cast<Ptr>(A.a.size());
    for (std::int32_t i = 1; i <= A.n; ++i)
        for (Ptr k = std::max<Ptr>(A.ia[i - 1], 1); k < A.ia[i] && k <= stored; ++k) {
            // Row in the high 32 bits, column in the low, so (1,2) and (2,1) differ.
            const std::uint64_t position =
                mix(std::uint64_t{static_cast<std::uint32_t>(i)} << 32 | static_cast<std::uint32_t>(A.ja[k - 1]));
            p.pattern += position;
            // 0.0 and -0.0 are one value.
            const double value = k <= valued ? A.a[k - 1] + 0.0 : 0.0;
            p.values += mix(position ^ std::bit_cast<std::uint64_t>(value));
        }
    return p;
}
template matrix_print print_of(const sparsem::basic_ija<std::int32_t>& A);
template matrix_print print_of(const sparsem::basic_ija<std::int64_t>& A);

}  // namespace tallix::sparseop
