// The lookup3 and MurmurHash3 pieces from which the slot searches are built.
#include "utilities/lookup3_steps.h"
#include "utilities/hashing.h"

#include <cstdlib>

namespace tallix::utilities {

// These wrappers only forward to the detail steps, so the hash functions below and outside callers
// share one set of rotation, mix and final code.
std::uint32_t lookup3_rot(std::uint32_t x, std::int32_t k) { return detail::rot(x, k); }
std::uint64_t lookup3_rot8(std::uint64_t x, std::int64_t k) { return detail::rot(x, k); }

void lookup3_mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) { detail::mix(a, b, c); }
void lookup3_final(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) { detail::final(a, b, c); }
void lookup3_mix8(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c) { detail::mix(a, b, c); }
void lookup3_final8(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c) { detail::final(a, b, c); }

namespace {

// hashword() from its initial state: blocks of three words while more than
// three remain, then the last one to three words and final. `Word` maps
// word i to the value added; `final_when_empty` applies final to an empty key.
template <class Word>
void hashword_core(std::int64_t n, Word word, bool final_when_empty, std::uint32_t& a, std::uint32_t& b,
                   std::uint32_t& c) {
    // Whole blocks are taken only while more than three words remain, so a key of n >= 1 words
    // always reaches the switch with 1 to 3 words left: n = 6 mixes words 0..2, then sends words
    // 3..5 to case 3; n = 7 mixes twice and sends word 6 to case 1.
    std::int64_t i = 0;
    while (n - i > 3) {
        a += word(i);
        b += word(i + 1);
        c += word(i + 2);
        detail::mix(a, b, c);
        i += 3;
    }
    switch (n - i) {
        // The cases fall through, so three remaining words add to c, b and a in turn before the
        // single final.
        case 3: c += word(i + 2); [[fallthrough]];
        case 2: b += word(i + 1); [[fallthrough]];
        case 1:
            a += word(i);
            detail::final(a, b, c);
            break;
        default:
            // Only an empty (or negative-length) key gets here; hashword leaves its initial state
            // untouched, while hashword2 still applies final.
            if (final_when_empty) detail::final(a, b, c);
            break;
    }
}

// Reverses the byte order, e.g. 0x11223344 becomes 0x44332211.
std::uint32_t byte_reversed(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
}

// Called here only with 15 and 13.
std::uint32_t rotl32(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

}  // namespace

std::int32_t lookup3_hashword(std::int32_t n, word_view key, std::uint32_t seed) {
    std::uint32_t a = 0xDEADBEEFu + 4u * static_cast<std::uint32_t>(n) + seed;
    std::uint32_t b = a, c = a;
    hashword_core(n, [&](std::int64_t i) { return key[i]; }, false, a, b, c);
    // Dropping the low bit clears bit 31, so the signed result is never negative.
    return static_cast<std::int32_t>(c >> 1);
}

std::int64_t lookup3_hashword2(std::int32_t n, word_view key, std::int64_t seed) {
    // The high half of the seed goes into all three words through a; the low half goes into c
    // alone.
    const auto s = static_cast<std::uint64_t>(seed);
    const auto pc = static_cast<std::uint32_t>(s >> 32);
    const auto pb = static_cast<std::uint32_t>(s);
    std::uint32_t a = 0xDEADBEEFu + 4u * static_cast<std::uint32_t>(n) + pc;
    std::uint32_t b = a, c = a;
    c += pb;
    hashword_core(n, [&](std::int64_t i) { return byte_reversed(key[i]); }, true, a, b, c);
    return static_cast<std::int64_t>(((static_cast<std::uint64_t>(c) << 32) | b) >> 1);
}

std::uint32_t hash_lookup3_words(std::span<const std::int32_t> key, std::int32_t n, std::uint32_t seed) {
    // The length enters the seed as its absolute value, computed in 64 bits; a negative n still
    // adds no words, because hashword_core's loop and switch skip it.
    const auto four_n = static_cast<std::uint32_t>(std::llabs(4LL * n));
    std::uint32_t a = 0xDEADBEEFu + four_n + seed;
    std::uint32_t b = a, c = a;
    hashword_core(n, [&](std::int64_t i) { return static_cast<std::uint32_t>(key[i]); }, false, a, b, c);
    return c;
}

std::uint32_t hash_fmix32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

std::uint32_t hash_murmur3_words(word_view key, std::int32_t n, std::uint32_t seed) {
    std::uint32_t h = seed;
    for (std::int64_t i = 0; i < n; ++i) {
        // Every word is one 4-byte block; the bytes are taken from the word's value as an unsigned
        // pattern.
        std::uint32_t k = key[i] * 0xCC9E2D51u;
        k = rotl32(k, 15);
        k *= 0x1B873593u;
        h ^= k;
        h = rotl32(h, 13);
        h = h * 5u + 0xE6546B64u;
    }
    // The total length in bytes, 4n, is folded in before fmix32, as MurmurHash3 does with its byte
    // count.
    h ^= 4u * static_cast<std::uint32_t>(n);
    return hash_fmix32(h);
}

}  // namespace tallix::utilities
