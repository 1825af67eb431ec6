// The lookup3 rotation, mix and final steps, one template over the word
// width; shared by the exported hash functions and the slot searches.
#pragma once

#include <concepts>
#include <cstdint>

namespace tallix::utilities::detail {

// Logical shift left by s (right by -s); 0 when |s| reaches the word width.
template <std::unsigned_integral W>
constexpr W shift(W x, std::int64_t s) {
    constexpr std::int64_t bits = sizeof(W) * 8;
    if (s >= bits || s <= -bits) return 0;
    return s >= 0 ? static_cast<W>(x << s) : static_cast<W>(x >> -s);
}

// shift(x, k) | shift(x, k - 32): a rotation in 32 bits; in 64 bits the
// right shift stays 32 - k, as the 64-bit steps define it.
template <std::unsigned_integral W>
constexpr W rot(W x, std::int64_t k) {
    return shift(x, k) | shift(x, k - 32);
}

template <std::unsigned_integral W>
constexpr void mix(W& a, W& b, W& c) {
    a -= c; a ^= rot(c, 4);  c += b;
    b -= a; b ^= rot(a, 6);  a += c;
    c -= b; c ^= rot(b, 8);  b += a;
    a -= c; a ^= rot(c, 16); c += b;
    b -= a; b ^= rot(a, 19); a += c;
    c -= b; c ^= rot(b, 4);  b += a;
}

template <std::unsigned_integral W>
constexpr void final(W& a, W& b, W& c) {
    c ^= b; c -= rot(b, 14);
    a ^= c; a -= rot(c, 11);
    b ^= a; b -= rot(a, 25);
    c ^= b; c -= rot(b, 16);
    a ^= c; a -= rot(c, 4);
    b ^= a; b -= rot(a, 14);
    c ^= b; c -= rot(b, 24);
}

}  // namespace tallix::utilities::detail
