// The interface's state: one record per interface width for the life of the
// process, the engine flag and thread count, the pattern fingerprint, and
// the reset for tests.
#include <algorithm>

#include "sparseop/interface_detail.h"

namespace tallix::sparseop {
namespace interface_detail {
namespace {

morvel90_state g_state4;
tracker g_state8;

// A 64-bit mix of one position (splitmix64's finaliser).
std::uint64_t mix_position(std::uint64_t row, std::uint64_t col) {
    std::uint64_t z = (row << 32 | col) + 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

}  // namespace

morvel90_state& state4() { return g_state4; }
tracker& state8() { return g_state8; }

template <class Ptr>
pattern_print pattern_of(const basic_ija<Ptr>& A) {
    pattern_print p;
    p.n = A.n;
    if (!A.allocated() || A.n < 0 || A.ia.size() < static_cast<std::size_t>(A.n) + 1) return p;
    p.entries = static_cast<std::int64_t>(A.ia[A.n]) - 1;
    const auto stored = static_cast<Ptr>(A.ja.size());
    for (std::int32_t i = 1; i <= A.n; ++i)
        for (Ptr k = std::max<Ptr>(A.ia[i - 1], 1); k < A.ia[i] && k <= stored; ++k)
            p.hash += mix_position(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(A.ja[k - 1]));
    return p;
}
template pattern_print pattern_of(const basic_ija<std::int32_t>& A);
template pattern_print pattern_of(const basic_ija<std::int64_t>& A);

}  // namespace interface_detail

bool kivra_available() { return kivra::connected(); }

void kivra_set_threads(std::int32_t n) { interface_detail::state4().kivra_threads = std::max(1, n); }

void set_use_kivra(bool on) { interface_detail::state4().use_kivra = on; }

bool use_kivra() { return interface_detail::state4().use_kivra; }

void reset_morvel90_state() {
    interface_detail::state4() = interface_detail::morvel90_state{};
    interface_detail::state8() = interface_detail::tracker{};
    reset_morvel_package_state();
}

}  // namespace tallix::sparseop
