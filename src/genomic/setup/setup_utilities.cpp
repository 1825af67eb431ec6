// Small routines of the genomic set-up module: thread counts, the default
// states and the 32-bit step of the xorshift generators (Marsaglia 2003),
// and a few operations on dense matrices and integer tables.
#include <algorithm>

#include "genomic_state/genomic.h"
#include "genomic/setup/options.h"
#include "platform/format.h"

namespace tallix::genomic {

// A request of zero or below is clamped to one, so the on-disk thread count never drops under a
// single thread.
void set_genomic_threads(std::int32_t n) { genomic_opts().num_threads_ondrisk = std::max(1, n); }

// The same clamp to at least one thread, here for the I/O thread count.
void set_iod_threads(std::int32_t n) { genomic_opts().num_threads_iod = std::max(1, n); }

std::array<std::int32_t, 4> xorshift_default_seeds() { return xorshift128_default_seeds; }

// The unsigned default state is reinterpreted as a signed 32-bit value of the same bit pattern.
std::int32_t xorshift32_default_seed() { return static_cast<std::int32_t>(std::uint32_t{2463534242U}); }

// The shifts 13, 17 and 5 act on the unsigned bit pattern, so the left shifts never overflow a
// signed value. The new state is stored back in y and also returned. A zero state stays zero at
// every step.
std::int32_t xorshift32_next(std::int32_t& y) {
    auto u = static_cast<std::uint32_t>(y);
    u ^= u << 13;
    u ^= u >> 17;
    u ^= u << 5;
    y = static_cast<std::int32_t>(u);
    return y;
}

void write_densem_diagonal(int unit, const sparsem::densem& a) {
    for (std::int32_t i = 1; i <= a.n; ++i)
        write_formatted_or_stop(unit, "(f10.6)", {sparsem::get_densem(i, i, a)});
}

// Each of the first n rows gives column 3 of table. A zero there is replaced by a fresh number
// counting up from offset + 1; for example, offset 100 with zeros in two rows gives 101 and then
// 102.
void fill_missing_ids(dense::matrix_ref<const std::int32_t> table, std::int32_t n, std::int32_t offset,
                      std::span<std::int32_t> v) {
    std::int32_t next = offset;
    for (std::int32_t k = 0; k < n; ++k) {
        v[static_cast<std::size_t>(k)] = table(k, 3);
        if (v[static_cast<std::size_t>(k)] == 0) v[static_cast<std::size_t>(k)] = ++next;
    }
}

// The reset drops any earlier contents before a is rebuilt as n by n. Indices are 1-based, so v[0]
// lands at (1,1).
void diagonal_from_vector(std::int32_t n, sparsem::densem& a, std::span<const double> v) {
    sparsem::reset_densem(a);
    sparsem::init_densem(a, n);
    for (std::int32_t i = 1; i <= n; ++i) sparsem::set_densem(v[static_cast<std::size_t>(i - 1)], i, i, a);
}

// Only the first n codes are searched, so codes must hold at least n entries.
bool has_self_fertilisation(std::int32_t n, std::span<const std::int32_t> codes) {
    constexpr std::int32_t add_an_self = 17;
    return std::find(codes.begin(), codes.begin() + n, add_an_self) != codes.begin() + n;
}

}  // namespace tallix::genomic
