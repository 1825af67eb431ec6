// Allele and heterozygosity counts per marker over a packed genotype matrix.
//
// The routines count all (selected) animals with the bit-sliced counter of
// bit_column_counter.h, sixteen animals at a time; the per-row kernels add
// one row pair by pair. Both give the same integers.
#include <omp.h>

#include <algorithm>
#include <cstring>

#include "markers/bit_column_counter.h"
#include "markers/bitwise_markers_core.h"
#include "markers/packed_detail.h"

namespace tallix::markers {

namespace {

using detail::bit_column_counter;
using detail::packed_row_lanes;

enum class count_kind { alleles, heterozygotes };

// Output counts: called and allele_sum, or heterozygotes alone (second
// empty).
struct count_targets {
    // Holds called counts or heterozygote counts; its length is the marker count n in every
    // routine.
    std::span<std::int32_t> first;
    // Holds allele sums, at least as long as first; it is empty for heterozygote counts.
    std::span<std::int32_t> second;
};

// Lane q of a row's bytes, ANDed with the mask's lane unless there is none.
[[gnu::always_inline]] inline std::uint64_t masked_lane(const unsigned char* bytes, const std::uint64_t* mask,
                                                        std::int64_t q) {
    std::uint64_t x;
    // memcpy reads the eight bytes of lane q without needing alignment; a null mask means no
    // marker selection.
    std::memcpy(&x, bytes + 8 * q, 8);
    return mask != nullptr ? x & mask[q] : x;
}

// Stream words of n lanes: alleles in two streams, the first with the
// presence of every pair in its even bit and the pair's low bit (genotype 1
// or 2) in its odd bit, the second with genotype 2 in the even bits, so that
// called = presence and allele sum = low bits + twos; heterozygotes in one
// stream, pair 11 in the even bits.
[[gnu::always_inline]] inline void allele_streams(const unsigned char* bytes, const std::uint64_t* mask, std::int64_t n,
                                                  std::uint64_t* out, std::int64_t ld) {
    constexpr std::uint64_t e = even_bits<std::uint64_t>;
    for (std::int64_t q = 0; q < n; ++q) {
        const std::uint64_t x = masked_lane(bytes, mask, q);
        // Trace of one pair through the allele streams. Pair 01: the first stream's even bit is 1
        // and its odd bit is 1, and the second stream's even bit is 1, giving called 1 and sum 2.
        // Pair 11: 1, 1, 0, giving sum 1. Pair 10: 1, 0, 0, giving sum 0. Pair 00 sets no bit, so
        // it is neither called nor summed.
        const std::uint64_t lo = x & e, hi = (x >> 1) & e;
        out[q] = lo | hi | (lo << 1);
        out[ld + q] = lo & ~hi;
    }
}
[[gnu::always_inline]] inline void heterozygote_streams(const unsigned char* bytes, const std::uint64_t* mask,
                                                        std::int64_t n, std::uint64_t* out, std::int64_t) {
    for (std::int64_t q = 0; q < n; ++q) out[q] = both11(masked_lane(bytes, mask, q));
}

// Gives the number of stream words per lane that the bit_column_counter must hold.
int streams_of(count_kind kind) { return kind == count_kind::alleles ? 2 : 1; }

// Adds the counts of the rows into the targets (n = their length).
TALLIX_MARKERS_KERNEL void count_packed_rows(count_kind kind, std::span<const packed_row_lanes> rows,
                                             std::span<const std::uint64_t> mask, bit_column_counter& counter,
                                             count_targets to) {
    const std::int64_t n = static_cast<std::int64_t>(to.first.size());
    // The last lane can hold pairs past marker n, and their counts are dropped here.
    const auto add = [n](std::span<std::int32_t> v, std::int64_t marker, std::int32_t count) {
        if (marker < n) v[static_cast<std::size_t>(marker)] += count;
    };
    if (kind == count_kind::alleles) {
        detail::count_rows_by_bits(
            rows, mask, counter,
            [](const unsigned char* x, const std::uint64_t* mask, std::int64_t m, std::uint64_t* out, std::int64_t ld) {
                allele_streams(x, mask, m, out, ld);
            },
            [&](int s, std::int64_t p, int bit, std::int32_t c) {
                // A 64-bit lane holds 32 pairs, so bit b of lane p is marker 32p + b/2; for
                // example, lane 1 bit 5 is marker 34. Even bits of stream 0 go to called. Odd bits
                // of stream 0 and even bits of stream 1 go to allele_sum; odd bits of stream 1 are
                // never set.
                add(s == 0 && bit % 2 == 0 ? to.first : to.second, 32 * p + bit / 2, c);
            });
    } else {
        detail::count_rows_by_bits(
            rows, mask, counter,
            [](const unsigned char* x, const std::uint64_t* mask, std::int64_t m, std::uint64_t* out, std::int64_t ld) {
                heterozygote_streams(x, mask, m, out, ld);
            },
            [&](int, std::int64_t p, int bit, std::int32_t c) { add(to.first, 32 * p + bit / 2, c); });
    }
}

// How refused animals add up in the parallel path.
enum class refusal_sum { count_animals, add_statuses };

struct count_request {
    count_kind kind;
    char orientation;
    bool selected;
    std::span<const std::int32_t> marker_selection;
    std::span<const std::int32_t> animal_selection;
    count_targets to;
    std::int32_t threads;
    refusal_sum refusals;
};

template <packed_word W>
void run_counts(packed_matrix_view<W> genotypes, const count_request& rq, std::int32_t& status) {
    const std::int64_t n = static_cast<std::int64_t>(rq.to.first.size());
    const std::int64_t n_animals = std::max<std::int64_t>(genotypes.cols(), 0);
    // The matrix height must be the word count for n markers, the allele sums must be at least n
    // long, and a selection needs exactly n marker flags and a flag for every animal. On failure
    // the status is -3 and the targets are left untouched.
    const bool sizes_fit = genotypes.rows() == words_for<W>(static_cast<std::int32_t>(n)) &&
                           (rq.kind == count_kind::heterozygotes || rq.to.second.size() >= rq.to.first.size()) &&
                           (!rq.selected || (static_cast<std::int64_t>(rq.marker_selection.size()) == n &&
                                             static_cast<std::int64_t>(rq.animal_selection.size()) >= n_animals));
    if (!sizes_fit) {
        status = -3;
        return;
    }
    // Targets are zeroed only after the size check, because the kernels add into them.
    std::fill(rq.to.first.begin(), rq.to.first.end(), 0);
    std::fill(rq.to.second.begin(), rq.to.second.end(), 0);
    status = 0;

    // Each selected animal is one column of the matrix, viewed as a row of 64-bit lanes.
    std::vector<packed_row_lanes> rows;
    for (std::int64_t i = 0; i < n_animals; ++i)
        if (!rq.selected || detail::flag_set(rq.animal_selection[static_cast<std::size_t>(i)]))
            rows.emplace_back(detail::packed_column(genotypes, i));
    // With no animals the status stays 0 and every count stays zero.
    if (rows.empty()) return;
    const bool parallel = rq.threads >= 2;

    // Every row runs the same letter check, so either all rows count or all
    // are refused: serially the first refusal's status, in parallel the
    // refusals counted or their statuses summed.
    if (const std::int32_t refused = detail::packed_orientation_status(rq.orientation); refused != 0) {
        const auto n_refused = static_cast<std::int32_t>(rows.size());
        // Worked example with 10 animals and an orientation status r: the serial path gives r,
        // count_animals gives 10, and add_statuses gives 10r.
        status = !parallel ? refused : rq.refusals == refusal_sum::count_animals ? n_refused : refused * n_refused;
        return;
    }

    // All rows come from one matrix, so they share the first row's lane count.
    const std::int64_t lanes = rows.front().lane_count();
    std::vector<std::uint64_t> mask_lanes;
    // The marker flags are packed into words of type W like a genotype row, then reloaded as
    // 64-bit lanes so masked_lane can AND them lane by lane.
    if (rq.selected) {
        std::vector<W> mask(static_cast<std::size_t>(genotypes.rows()));
        detail::pack_flag_mask<W>(static_cast<std::int32_t>(n), rq.marker_selection, true, mask);
        const packed_row_lanes m{std::span<const W>(mask)};
        for (std::int64_t p = 0; p < lanes; ++p) mask_lanes.push_back(m.load(p));
    }

    if (!parallel) {
        bit_column_counter counter(streams_of(rq.kind), lanes);
        count_packed_rows(rq.kind, rows, mask_lanes, counter, rq.to);
        return;
    }
    // Per-thread counters and counts, made before the region.
    const int team = detail::team_for(static_cast<double>(rows.size()) * lanes);
    // Each thread gets its own copy of the prototype counter, so no counter state is shared
    // between threads.
    std::vector<bit_column_counter> counters(static_cast<std::size_t>(team),
                                             bit_column_counter(streams_of(rq.kind), lanes));
    // Each thread owns 2n slots: the first n for first, the last n for second.
    std::vector<std::int32_t> partial(static_cast<std::size_t>(team * 2 * n), 0);
#pragma omp parallel num_threads(team)
    {
        const int t = omp_get_thread_num();
        std::int64_t first = 0, last = 0;
        // static_block gives thread t the contiguous row range [first, last).
        detail::static_block(static_cast<std::int64_t>(rows.size()), omp_get_num_threads(), t, first, last);
        const std::span<std::int32_t> mine = std::span(partial).subspan(static_cast<std::size_t>(t * 2 * n), 2 * n);
        // For heterozygotes the second target is empty, so only first is written.
        const count_targets own{mine.first(n),
                                rq.kind == count_kind::alleles ? mine.last(n) : std::span<std::int32_t>{}};
        count_packed_rows(rq.kind, std::span(rows).subspan(first, last - first), mask_lanes,
                          counters[static_cast<std::size_t>(t)], own);
#pragma omp barrier
#pragma omp critical(tallix_markers_allele_counts)
        {
            // The critical section serialises the adds into the shared targets. Integer sums give
            // the same totals in any thread order.
            for (std::int64_t k = 0; k < n; ++k) rq.to.first[k] += own.first[k];
            for (std::size_t k = 0; k < own.second.size(); ++k) rq.to.second[k] += own.second[k];
        }
    }
}

// The per-row kernels: pair by pair over the first n pairs of the row.
template <packed_word W, class AddPair>
void count_row_kernel(std::span<const W> row, char orientation, std::int64_t n, std::int32_t& status,
                      AddPair add_pair) {
    // The orientation check runs first; if it fails, nothing is added.
    status = detail::packed_orientation_status(orientation);
    if (status != 0) return;
    constexpr std::int32_t per = genotypes_per_word<W>;
    // Only markers that exist both below n and in the row are read. Worked example with 32-bit
    // words (16 pairs each): marker 20 is word 1, shift 8, bits 8 and 9.
    const std::int64_t markers = std::min<std::int64_t>(n, per * static_cast<std::int64_t>(row.size()));
    for (std::int64_t k = 0; k < markers; ++k)
        add_pair(k, (row[static_cast<std::size_t>(k / per)] >> (2 * (k % per))) & 3U);
}

template <packed_word W>
void allele_kernel(std::span<const W> row, char orientation, std::span<std::int32_t> called,
                   std::span<std::int32_t> allele_sum, std::int32_t& status) {
    // Unlike run_counts, a kernel does not zero its targets: it adds one row into counts the
    // caller has zeroed.
    if (allele_sum.size() < called.size()) {
        status = -3;
        return;
    }
    count_row_kernel(row, orientation, static_cast<std::int64_t>(called.size()), status,
                     [&](std::int64_t k, unsigned code) {
                         // Code 0 is a missing genotype and is neither called nor summed.
                         if (code == 0) return;
                         called[static_cast<std::size_t>(k)] += 1;
                         allele_sum[static_cast<std::size_t>(k)] += genotype_decode_table[code];
                     });
}

template <packed_word W>
void heterozygosity_kernel(std::span<const W> row, char orientation, std::span<std::int32_t> heterozygotes,
                           std::int32_t& status) {
    count_row_kernel(
        row, orientation, static_cast<std::int64_t>(heterozygotes.size()), status,
        [&](std::int64_t k, unsigned code) { heterozygotes[static_cast<std::size_t>(k)] += code == 3 ? 1 : 0; });
}

}  // namespace

void ALLELE_COUNTS_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, std::span<std::int32_t> called,
                      std::span<std::int32_t> allele_sum, std::int32_t& status, std::int32_t threads) {
    run_counts(
        genotypes,
        {count_kind::alleles, orientation, false, {}, {}, {called, allele_sum}, threads, refusal_sum::count_animals},
        status);
}
void ALLELE_COUNTS_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, std::span<std::int32_t> called,
                      std::span<std::int32_t> allele_sum, std::int32_t& status, std::int32_t threads) {
    run_counts(
        genotypes,
        {count_kind::alleles, orientation, false, {}, {}, {called, allele_sum}, threads, refusal_sum::count_animals},
        status);
}
void ALLELE_COUNTS2_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                       std::span<const std::int32_t> marker_selection, std::span<const std::int32_t> animal_selection,
                       std::span<std::int32_t> called, std::span<std::int32_t> allele_sum, std::int32_t& status,
                       std::int32_t threads) {
    // With a selection and threads of 2 or more, refused rows add their statuses here; the 64-bit
    // variant below counts the refused animals instead.
    run_counts(genotypes,
               {count_kind::alleles,
                orientation,
                true,
                marker_selection,
                animal_selection,
                {called, allele_sum},
                threads,
                refusal_sum::add_statuses},
               status);
}
void ALLELE_COUNTS2_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                       std::span<const std::int32_t> marker_selection, std::span<const std::int32_t> animal_selection,
                       std::span<std::int32_t> called, std::span<std::int32_t> allele_sum, std::int32_t& status,
                       std::int32_t threads) {
    run_counts(genotypes,
               {count_kind::alleles,
                orientation,
                true,
                marker_selection,
                animal_selection,
                {called, allele_sum},
                threads,
                refusal_sum::count_animals},
               status);
}
// Heterozygote counts pass an empty second target, so only one stream is counted.
void HETEROZYGOSITY_COUNTS_32(packed_matrix_view<std::uint32_t> genotypes, char orientation,
                              std::span<std::int32_t> heterozygotes, std::int32_t& status, std::int32_t threads) {
    run_counts(genotypes,
               {count_kind::heterozygotes,
                orientation,
                false,
                {},
                {},
                {heterozygotes, {}},
                threads,
                refusal_sum::count_animals},
               status);
}
void HETEROZYGOSITY_COUNTS_64(packed_matrix_view<std::uint64_t> genotypes, char orientation,
                              std::span<std::int32_t> heterozygotes, std::int32_t& status, std::int32_t threads) {
    run_counts(genotypes,
               {count_kind::heterozygotes,
                orientation,
                false,
                {},
                {},
                {heterozygotes, {}},
                threads,
                refusal_sum::count_animals},
               status);
}

// The per-row entry points handle one row at a time, adding into counts the caller keeps across
// rows.
void allele_counts_kernel_32(std::span<const std::uint32_t> row, char orientation, std::span<std::int32_t> called,
                             std::span<std::int32_t> allele_sum, std::int32_t& status) {
    allele_kernel(row, orientation, called, allele_sum, status);
}
void allele_counts_kernel_64(std::span<const std::uint64_t> row, char orientation, std::span<std::int32_t> called,
                             std::span<std::int32_t> allele_sum, std::int32_t& status) {
    allele_kernel(row, orientation, called, allele_sum, status);
}
void heterozygosity_counts_kernel_32(std::span<const std::uint32_t> row, char orientation,
                                     std::span<std::int32_t> heterozygotes, std::int32_t& status) {
    heterozygosity_kernel(row, orientation, heterozygotes, status);
}
void heterozygosity_counts_kernel_64(std::span<const std::uint64_t> row, char orientation,
                                     std::span<std::int32_t> heterozygotes, std::int32_t& status) {
    heterozygosity_kernel(row, orientation, heterozygotes, status);
}

}  // namespace tallix::markers
