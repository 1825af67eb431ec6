// Hash functions and slot searches of the open-addressing tables.
//
// A slot table is a column-major array: slot s (1-based) is column s, its
// first rows hold the key and the rows after them belong to the table's
// owner. A slot is empty while its key rows are zero. Every search takes a
// mode: 1 inserts (stores an absent key in the first empty slot reached and
// adds one to `filled`), 0 finds (answers 0 for an absent key), any other
// value locates (answers the empty slot an insertion would take, storing
// nothing). A search answers the slot, 0 (find mode, absent) or -1 when a
// Jenkins search gives up after 5000 probes.
//
// The hashes are Bob Jenkins' lookup3 (hashword, hashword2, mix, final; 2006)
// and Austin Appleby's MurmurHash3_x86_32, with the departures noted on each.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>

namespace tallix::utilities {

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------

// A column-major slot table over caller-owned storage: `rows` values per
// slot, slot s (1-based) at data[(s - 1) * rows].
template <class T>
struct slot_table {
    std::span<T> data;
    std::int64_t rows = 1;

    T* slot(std::int64_t s) const { return data.data() + (s - 1) * rows; }
    std::int64_t slot_count() const { return rows > 0 ? static_cast<std::int64_t>(data.size()) / rows : 0; }
};

// The words of a key, contiguous or a fixed stride apart (a row of a
// column-major table). Words are read as 32-bit patterns.
class word_view {
public:
    word_view(const std::int32_t* first, std::ptrdiff_t stride = 1) : first_(first), stride_(stride) {}
    template <class R>
        requires std::ranges::contiguous_range<R> &&
                 std::same_as<std::remove_cv_t<std::ranges::range_value_t<R>>, std::int32_t>
    word_view(const R& words) : first_(std::ranges::data(words)) {}

    std::uint32_t operator[](std::int64_t i) const { return static_cast<std::uint32_t>(first_[i * stride_]); }

private:
    const std::int32_t* first_;
    std::ptrdiff_t stride_ = 1;
};

// ---------------------------------------------------------------------------
// Hash functions (no effects)
// ---------------------------------------------------------------------------

// shift(x, k) OR shift(x, k - 32), logical shifts that give 0 at or beyond
// the word width: the left rotation by k for 0 <= k <= 32 in 32 bits. The
// 64-bit form is not a rotation: its right shift is by 32 - k and the bits
// above bit 31 stay.
std::uint32_t lookup3_rot(std::uint32_t x, std::int32_t k);
std::uint64_t lookup3_rot8(std::uint64_t x, std::int64_t k);

// The mix() and final() steps of lookup3; the 8 forms do the same sequence
// on 64-bit words with wrap-around, rotating with lookup3_rot8.
void lookup3_mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c);
void lookup3_final(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c);
void lookup3_mix8(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c);
void lookup3_final8(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c);

// lookup3 hashword() of n words; the result shifted right by one bit, so it
// is never negative.
std::int32_t lookup3_hashword(std::int32_t n, word_view key, std::uint32_t seed);

// lookup3 hashword2() with the two seeds taken from one 64-bit seed (high
// half first, low half second), each key word added with its bytes reversed
// and final applied also to an empty key. Returns (c * 2^32 + b) shifted right
// by one bit; passing it back as the seed continues the chain.
std::int64_t lookup3_hashword2(std::int32_t n, word_view key, std::int64_t seed);

// lookup3 hashword() of n contiguous words started at 0xDEADBEEF + |4n| + seed;
// the result is c itself.
std::uint32_t hash_lookup3_words(std::span<const std::int32_t> key, std::int32_t n, std::uint32_t seed);

// MurmurHash3_x86_32 of the 4n bytes of n words (every word one block, no tail).
std::uint32_t hash_murmur3_words(word_view key, std::int32_t n, std::uint32_t seed);
// MurmurHash3's fmix32 finaliser.
std::uint32_t hash_fmix32(std::uint32_t h);

// ---------------------------------------------------------------------------
// Slot searches
// ---------------------------------------------------------------------------

inline constexpr int search_find = 0;
inline constexpr int search_insert = 1;
inline constexpr int search_locate = 2;  // any value other than 0 and 1
inline constexpr int jenkins_probe_limit = 5000;

// Prime-multiplier search over word keys of 1 to 10 words (key.size() = n).
// First slot |h rem size| + 1 with h = sum of prime(k) * key(k) (32-bit wrap),
// then every 17th slot cyclically, or every slot when size is a multiple of
// 17 (where the 17-step would reach only size/17 slots). After
// max(10000, n, limit, size) probes it prints "hash table search too slow"
// and stops.
std::int32_t hash_search_prime(std::span<const std::int32_t> key, slot_table<std::int32_t> table,
                               std::int32_t size, std::int32_t limit, std::int32_t mode, std::int32_t& filled);

// Murmur3 search over word keys: the first hash is seeded by the key length,
// each next one by the previous hash; slot (|h| & (size - 1)) + 1, so size
// must be a power of two for every slot to be reachable. Gives up after
// 5000 probes with the line "Pb 5000 collisions" and -1.
std::int32_t hash_search_jenkins(std::span<const std::int32_t> key, slot_table<std::int32_t> table,
                                 std::int32_t size, std::int32_t mode, std::int32_t& filled);

// (row, column) keys held as whole-number reals in a real table of at least
// two rows (row in row 1, column in row 2); stored values compare after
// truncation toward zero. Probes follow lookup3_mix8 from (row, column,
// 0x12345678); size a power of two. Gives up after 5000 probes with
// "Pb 5000 collisions" and -1. Read-only in find mode (safe from threads).
std::int64_t hash_search_jenkins_ij(std::span<const double, 2> key, slot_table<double> table,
                                    std::int64_t size, std::int64_t mode, std::int64_t& filled);

// Real-vector keys (whole numbers, n = key.size()) in a real table of at
// least n rows; a slot is empty when its n values are exactly 0.0. For two
// elements the probes are those of hash_search_jenkins_ij. Gives up silently
// with -1 after 5000 probes.
std::int32_t hash_search_jenkins_rvec(std::span<const double> key, slot_table<double> table,
                                      std::int32_t size, std::int32_t mode, std::int32_t& filled);
std::int64_t hash_search_jenkins_rvec8(std::span<const double> key, slot_table<double> table,
                                       std::int64_t size, std::int64_t mode, std::int64_t& filled);

}  // namespace tallix::utilities
