// Slot searches of the open-addressing tables: prime-multiplier and Murmur3
// searches over word keys, lookup3 searches over (row, column) and
// real-vector keys.
#include <algorithm>
#include <array>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/hashing.h"
#include "utilities/lookup3_steps.h"

namespace tallix::utilities {

namespace {

// Outcome of comparing one slot with the key.
enum class probe_result { empty, match, other };

// Reports the first failing condition in the same order that `check_size` tests them.
[[noreturn]] void bad_table(std::int64_t size, std::int64_t rows, std::int64_t key_rows, std::string_view routine) {
    if (size < 1) stop(std::string(routine) + ": table size must be at least 1, got " + i0(size));
    if (rows < key_rows) stop(std::string(routine) + ": table has fewer rows than the key");
    stop(std::string(routine) + ": table holds fewer slots than its size");
}

// A table needs size at least 1, at least as many rows as key values, and at least size slots.
inline void check_size(std::int64_t size, std::int64_t rows, std::int64_t key_rows, std::int64_t slots,
                       std::string_view routine) {
    if (size < 1 || rows < key_rows || slots < size) [[unlikely]]
        bad_table(size, rows, key_rows, routine);
}

// Word keys: empty when every key row is zero (checked first), a match when
// every key row equals the key.
probe_result probe_words(const std::int32_t* column, std::span<const std::int32_t> key) {
    // Stops at the first row where the slot is neither all zero nor equal to the key.
    bool zero = true, equal = true;
    for (std::size_t i = 0; i < key.size(); ++i) {
        zero = zero && column[i] == 0;
        equal = equal && column[i] == key[i];
        if (!zero && !equal) return probe_result::other;
    }
    return zero ? probe_result::empty : probe_result::match;
}

// What a search answers on reaching an empty slot s.
template <class I, class T, class K>
I settle_empty(T* column, std::span<const K> key, I mode, I s, I& filled) {
    // Insert writes the key into the slot's first rows and counts it in `filled`. Find answers 0.
    // Any other mode answers the empty slot without writing it.
    if (mode == search_insert) {
        std::copy(key.begin(), key.end(), column);
        ++filled;
        return s;
    }
    return mode == search_find ? I{0} : s;
}

// Truncation toward zero to a 64-bit integer; NaN and values out of range
// give the most negative integer (as the hardware conversion does).
std::int64_t trunc_i64(double x) {
    // The test is written negated so NaN fails it as well as out-of-range values.
    if (!(x >= -0x1p63 && x < 0x1p63)) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

// One multiplier per key word, which limits prime searches to 10 words.
constexpr std::array<std::int32_t, 10> prime_multipliers = {5813, 1039, 6679, 16603, 9803,
                                                              2063, 887,  389,  277,   97};

// Gives a 1-based slot from the low bits of h, always within 1..size. Every slot is reachable only
// when size is a power of two. Example: size 8, h 13 gives 13 & 7 = 5, slot 6.
std::uint64_t mask_slot(std::uint64_t h, std::int64_t size) {
    return (h & static_cast<std::uint64_t>(size - 1)) + 1;
}

// Probe sequence of the lookup3 real-key searches: the state after the
// mixing of the key, then one mix8 per further probe; slot from c.
struct lookup3_probe {
    // Hash state carried from one probe to the next.
    std::uint64_t a, b, c;
};

// Keys are first truncated to integers. Absent second and third values start b and c at fixed
// constants. After the first three values are mixed, each further full triple replaces a, b, c and
// mixes again. A leftover one or two values replace a (and b) and go through `final`. Example: n =
// 5 mixes values 0-2, then sets a and b to values 3 and 4 and calls `final`. n below 3 gets only
// the first mix.
lookup3_probe real_key_state(std::span<const double> key) {
    const std::size_t n = key.size();
    auto k = [&](std::size_t i) { return static_cast<std::uint64_t>(trunc_i64(key[i])); };
    lookup3_probe p{k(0), n >= 2 ? k(1) : static_cast<std::uint64_t>(std::int64_t{-1640531527}),
                    n >= 3 ? k(2) : std::uint64_t{305419896}};
    detail::mix(p.a, p.b, p.c);
    const std::size_t q = n / 3;
    if (q >= 1) {
        for (std::size_t t = 1; t < q; ++t) {
            p.a = k(3 * t);
            p.b = k(3 * t + 1);
            p.c = k(3 * t + 2);
            detail::mix(p.a, p.b, p.c);
        }
        if (n % 3 != 0) {
            p.a = k(3 * q);
            if (n % 3 == 2) p.b = k(3 * q + 1);
            detail::final(p.a, p.b, p.c);
        }
    }
    return p;
}

// The first probe uses the key state as it is, and every later probe mixes it once more. The empty
// test comes before equality. Values match by truncation, so 1.2 and 1.9 are equal keys. After
// `jenkins_probe_limit` probes it answers -1 without a message.
template <class I>
I search_rvec(std::span<const double> key, slot_table<double> table, I size, I mode, I& filled,
              std::string_view routine) {
    const std::size_t n = key.size();
    if (n < 1) stop(std::string(routine) + ": empty key");
    check_size(size, table.rows, static_cast<std::int64_t>(n), table.slot_count(), routine);
    lookup3_probe p = real_key_state(key);
    for (int probe = 1; probe <= jenkins_probe_limit; ++probe) {
        if (probe > 1) detail::mix(p.a, p.b, p.c);
        const auto s = static_cast<I>(mask_slot(p.c, size));
        double* column = table.slot(s);
        bool empty = true, equal = true;
        for (std::size_t i = 0; i < n; ++i) {
            empty = empty && column[i] == 0.0;
            equal = equal && trunc_i64(column[i]) == trunc_i64(key[i]);
        }
        if (empty) return settle_empty<I>(column, key, mode, s, filled);
        if (equal) return s;
    }
    return -1;
}

}  // namespace

// The hash is the word sum weighted by the multipliers, modulo 2^32. Its signed remainder by size
// is made positive and shifted to 1..size. Example: hash -7 with size 5 gives remainder -2, so
// slot 3. The probe bound is at least 10000, or the largest of n, limit and size, and running out
// prints a line and stops.
std::int32_t hash_search_prime(std::span<const std::int32_t> key, slot_table<std::int32_t> table,
                               std::int32_t size, std::int32_t limit, std::int32_t mode, std::int32_t& filled) {
    const auto n = static_cast<std::int64_t>(key.size());
    if (n > static_cast<std::int64_t>(prime_multipliers.size()))
        stop("hash_search_prime: key of " + i0(n) + " words; at most 10 are supported");
    check_size(size, table.rows, n, table.slot_count(), "hash_search_prime");

    std::uint32_t h = 0;
    for (std::int64_t k = 0; k < n; ++k)
        h += static_cast<std::uint32_t>(prime_multipliers[k]) * static_cast<std::uint32_t>(key[k]);
    const std::int32_t hs = static_cast<std::int32_t>(h);
    std::int64_t s = (hs % size < 0 ? -(hs % size) : hs % size) + 1;

    // A size that is a multiple of 17 would let the 17-slot step visit only
    // size/17 slots; such tables step one slot at a time. The next slot is
    // ((s + 16) mod size) + 1, or (s mod size) + 1.
    const std::int64_t step = size % 17 == 0 ? 1 : 17;
    const std::int64_t bound = std::max<std::int64_t>({10000, n, limit, size});
    for (std::int64_t probe = 0; probe < bound; ++probe) {
        std::int32_t* column = table.slot(s);
        switch (probe_words(column, key)) {
            case probe_result::empty:
                return settle_empty<std::int32_t>(column, key, mode, static_cast<std::int32_t>(s), filled);
            case probe_result::match: return static_cast<std::int32_t>(s);
            case probe_result::other: break;
        }
        s += step;
        while (s > size) s -= size;
    }
    print("hash table search too slow");
    stop();
}

// The first hash is seeded with the key length, and each further probe rehashes the key seeded
// with the previous hash. Running out prints a line and answers -1.
std::int32_t hash_search_jenkins(std::span<const std::int32_t> key, slot_table<std::int32_t> table,
                                 std::int32_t size, std::int32_t mode, std::int32_t& filled) {
    const auto n = static_cast<std::int32_t>(key.size());
    check_size(size, table.rows, n, table.slot_count(), "hash_search_jenkins");
    const word_view words(key.data());
    std::uint32_t h = hash_murmur3_words(words, n, static_cast<std::uint32_t>(n));
    for (int probe = 1; probe <= jenkins_probe_limit; ++probe) {
        // |h| of the signed hash; |-2^31| keeps its pattern, whose masked bits are zero.
        const std::uint32_t magnitude = static_cast<std::int32_t>(h) < 0 ? 0u - h : h;
        const auto s = static_cast<std::int32_t>(mask_slot(magnitude, size));
        std::int32_t* column = table.slot(s);
        switch (probe_words(column, key)) {
            case probe_result::empty: return settle_empty<std::int32_t>(column, key, mode, s, filled);
            case probe_result::match: return s;
            case probe_result::other: break;
        }
        h = hash_murmur3_words(words, n, h);
    }
    print("Pb 5000 collisions");
    return -1;
}

// Row and column are truncated, and a fresh mix runs before every probe, including the first. A
// slot is empty when both stored values truncate to 0, so stored values between -1 and 1 count as
// empty.
std::int64_t hash_search_jenkins_ij(std::span<const double, 2> key, slot_table<double> table,
                                    std::int64_t size, std::int64_t mode, std::int64_t& filled) {
    check_size(size, table.rows, 2, table.slot_count(), "hash_search_jenkins_ij");
    const std::int64_t row = trunc_i64(key[0]), col = trunc_i64(key[1]);
    std::uint64_t a = static_cast<std::uint64_t>(row), b = static_cast<std::uint64_t>(col), c = 0x12345678u;
    for (int probe = 1; probe <= jenkins_probe_limit; ++probe) {
        detail::mix(a, b, c);
        const auto s = static_cast<std::int64_t>(mask_slot(c, size));
        double* column = table.slot(s);
        const std::int64_t stored_row = trunc_i64(column[0]), stored_col = trunc_i64(column[1]);
        if (stored_row == 0 && stored_col == 0)
            return settle_empty<std::int64_t>(column, std::span<const double>(key), mode, s, filled);
        if (stored_row == row && stored_col == col) return s;
    }
    print("Pb 5000 collisions");
    return -1;
}

// Same search, with 32-bit sizes, modes and counts.
std::int32_t hash_search_jenkins_rvec(std::span<const double> key, slot_table<double> table,
                                      std::int32_t size, std::int32_t mode, std::int32_t& filled) {
    return search_rvec<std::int32_t>(key, table, size, mode, filled, "hash_search_jenkins_rvec");
}

// Same search, with 64-bit sizes, modes and counts.
std::int64_t hash_search_jenkins_rvec8(std::span<const double> key, slot_table<double> table,
                                       std::int64_t size, std::int64_t mode, std::int64_t& filled) {
    return search_rvec<std::int64_t>(key, table, size, mode, filled, "hash_search_jenkins_rvec8");
}

}  // namespace tallix::utilities
