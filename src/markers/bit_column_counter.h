// Per-marker counts over many packed rows, bit-sliced.
//
// Counting, for every marker, how many animals have some property means
// adding one bit per animal into a per-bit counter. Rows are taken sixteen at
// a time; at every position (one 64-bit lane of the rows, 32 markers) the
// sixteen stream words are
// added with the carry-save adder tree of Harley and Seal (ones, twos,
// fours, eights kept between groups), and each group's sixteens word is
// rippled into planes of higher weight. A flush turns the planes into plain
// integer counts. The state is laid out position by position within each
// plane, so that every step runs on vectors of positions; a group costs a
// few logical operations per word, with no branch per marker.
//
// Used by the allele and heterozygosity counts; internal to the module.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "markers/packed_genotypes.h"

namespace tallix::markers::detail {

// One packed row read 64 bits (32 markers, one lane) at a time, whatever
// its word width; bytes past the row read as 0 (missing).
class packed_row_lanes {
public:
    packed_row_lanes() = default;
    template <packed_word W>
    explicit packed_row_lanes(std::span<const W> row)
        : bytes_(reinterpret_cast<const unsigned char*>(row.data())),
          size_(static_cast<std::int64_t>(row.size_bytes())) {}

    std::int64_t lane_count() const { return (size_ + 7) / 8; }
    // Lanes that lie wholly inside the row.
    std::int64_t full_lanes() const { return size_ / 8; }
    const unsigned char* data() const { return bytes_; }
    std::uint64_t load(std::int64_t lane) const {
        std::uint64_t x = 0;
        const std::int64_t at = 8 * lane;
        if (bytes_ != nullptr && at < size_)
            std::memcpy(&x, bytes_ + at, static_cast<std::size_t>(std::min<std::int64_t>(8, size_ - at)));
        return x;
    }

private:
    const unsigned char* bytes_ = nullptr;
    std::int64_t size_ = 0;
};

// Bit counters of `streams` words at each of `positions` positions.
class bit_column_counter {
public:
    static constexpr int group = 16;           // rows a group adds
    static constexpr int planes = 8;           // sixteens counted up to 2^planes - 1 groups between flushes
    static constexpr int levels = 4 + planes;  // ones, twos, fours, eights, then the planes
    static constexpr int max_streams = 2;
    static constexpr std::int64_t tile = 64;  // positions a group step handles at once

    bit_column_counter(int streams, std::int64_t positions)
        : streams_(streams),
          positions_(positions),
          state_(static_cast<std::size_t>(streams * levels * positions), 0),
          work_{std::vector<std::uint64_t>(static_cast<std::size_t>(tile)),
                std::vector<std::uint64_t>(static_cast<std::size_t>(group * max_streams * tile))} {}

    // Work space of count_rows_by_bits, made with the counter so that
    // counting allocates nothing: one row's lanes of a tile padded with
    // zeros, and the stream words of a group of rows.
    struct work_space {
        std::vector<std::uint64_t> padded;
        std::vector<std::uint64_t> in;
    };
    work_space& work() { return work_; }

    int streams() const { return streams_; }
    std::int64_t positions() const { return positions_; }

    // Adds a group at positions p0 .. p0+n-1 (n <= tile): in[(a * streams +
    // s) * tile + q] is stream s of row a at position p0 + q.
    [[gnu::always_inline]] void add_group(const std::uint64_t* in, std::int64_t p0, std::int64_t n) {
        for (int s = 0; s < streams_; ++s) {
            std::uint64_t* ones = level(s, 0) + p0;
            std::uint64_t* twos = level(s, 1) + p0;
            std::uint64_t* fours = level(s, 2) + p0;
            std::uint64_t* eights = level(s, 3) + p0;
            const auto d = [&](int a) { return in + (a * streams_ + s) * tile; };
            std::uint64_t sixteens[tile];
            for (std::int64_t q = 0; q < n; ++q) {
                std::uint64_t o = ones[q], t = twos[q], f = fours[q], e = eights[q];
                std::uint64_t ta, tb, fa, fb, ea, eb;
                csa(ta, o, o, d(0)[q], d(1)[q]);
                csa(tb, o, o, d(2)[q], d(3)[q]);
                csa(fa, t, t, ta, tb);
                csa(ta, o, o, d(4)[q], d(5)[q]);
                csa(tb, o, o, d(6)[q], d(7)[q]);
                csa(fb, t, t, ta, tb);
                csa(ea, f, f, fa, fb);
                csa(ta, o, o, d(8)[q], d(9)[q]);
                csa(tb, o, o, d(10)[q], d(11)[q]);
                csa(fa, t, t, ta, tb);
                csa(ta, o, o, d(12)[q], d(13)[q]);
                csa(tb, o, o, d(14)[q], d(15)[q]);
                csa(fb, t, t, ta, tb);
                csa(eb, f, f, fa, fb);
                csa(sixteens[q], e, e, ea, eb);
                ones[q] = o;
                twos[q] = t;
                fours[q] = f;
                eights[q] = e;
            }
            for (int k = 0; k < planes; ++k) {
                std::uint64_t* plane = level(s, 4 + k) + p0;
                for (std::int64_t q = 0; q < n; ++q) {
                    const std::uint64_t carry = plane[q] & sixteens[q];
                    plane[q] ^= sixteens[q];
                    sixteens[q] = carry;
                }
            }
        }
    }
    // Counts a group added at every position; flushes when the planes are
    // full.
    template <class Sink>
    void end_group(Sink&& sink) {
        if (++groups_ == (1 << planes) - 1) flush(sink);
    }
    // sink(s, p, bit, count) for every non-zero count; then all counters are 0.
    template <class Sink>
    void flush(Sink&& sink) {
        for (int s = 0; s < streams_; ++s) {
            for (std::int64_t p = 0; p < positions_; ++p) {
                std::uint64_t any = 0;
                for (int k = 0; k < levels; ++k) any |= level(s, k)[p];
                while (any != 0) {
                    const int bit = std::countr_zero(any);
                    any &= any - 1;
                    std::int32_t count = 0;
                    for (int k = 0; k < levels; ++k)
                        count += static_cast<std::int32_t>((level(s, k)[p] >> bit) & 1U) << k;
                    sink(s, p, bit, count);
                }
                for (int k = 0; k < levels; ++k) level(s, k)[p] = 0;
            }
        }
        groups_ = 0;
    }

private:
    static void csa(std::uint64_t& h, std::uint64_t& l, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const std::uint64_t u = a ^ b;
        h = (a & b) | (u & c);
        l = u ^ c;
    }
    std::uint64_t* level(int s, int k) {
        return state_.data() + (static_cast<std::int64_t>(s) * levels + k) * positions_;
    }

    int streams_;
    std::int64_t positions_;
    std::vector<std::uint64_t> state_;
    int groups_ = 0;
    work_space work_;
};

// Runs the rows through a counter sixteen at a time. make(bytes, mask, n,
// out, ld) turns n lanes of a row (at `bytes`, ANDed with mask[q] unless the
// mask is null) into counter.streams() words each (stream s of lane q at
// out[s * ld + q]); rows past the last read
// as all missing. Inline everywhere, so that it takes the instruction set of
// the kernel that calls it.
template <class Make, class Sink>
[[gnu::always_inline]] inline void count_rows_by_bits(std::span<const packed_row_lanes> rows,
                                                      std::span<const std::uint64_t> mask, bit_column_counter& counter,
                                                      Make make, Sink&& sink) {
    constexpr std::int64_t tile = bit_column_counter::tile;
    constexpr int group = bit_column_counter::group;
    const int streams = counter.streams();
    assert(streams <= bit_column_counter::max_streams);
    const std::int64_t positions = counter.positions();
    std::vector<std::uint64_t>& padded = counter.work().padded;
    std::vector<std::uint64_t>& in = counter.work().in;
    for (std::size_t first = 0; first < rows.size(); first += group) {
        const std::size_t in_group = std::min<std::size_t>(group, rows.size() - first);
        for (std::int64_t p0 = 0; p0 < positions; p0 += tile) {
            const std::int64_t n = std::min(tile, positions - p0);
            for (std::size_t a = 0; a < group; ++a) {
                // The row's own bytes where its lanes are whole, else a copy
                // padded with zeros.
                const unsigned char* x = nullptr;
                if (a < in_group && rows[first + a].full_lanes() >= p0 + n) {
                    x = rows[first + a].data() + 8 * p0;
                } else {
                    for (std::int64_t q = 0; q < n; ++q) padded[q] = a < in_group ? rows[first + a].load(p0 + q) : 0;
                    x = reinterpret_cast<const unsigned char*>(padded.data());
                }
                make(x, mask.empty() ? nullptr : mask.data() + p0, n, in.data() + a * streams * tile, tile);
            }
            counter.add_group(in.data(), p0, n);
        }
        counter.end_group(sink);
    }
    counter.flush(sink);
}

}  // namespace tallix::markers::detail
