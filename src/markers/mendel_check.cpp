// Parent-progeny Mendelian conflicts on a packed genotype matrix.
//
// A duo conflicts where parent and progeny hold opposing homozygotes; a trio
// where the progeny's genotype is impossible given both parents (the trio
// conflict rule of packed_genotypes.h). Each comparison forms its conflict
// words a whole word at a time; the conflicts are counted by population
// count and tallied per marker from the set bits alone.
#include <omp.h>

#include <algorithm>
#include <bit>

#include "markers/bitwise_markers_core.h"
#include "markers/marker_files_detail.h"
#include "markers/packed_detail.h"

namespace tallix::markers {

namespace {

// The work of one thread: its conflict row (one word per word of a column),
// its comparison count and its per-marker conflict counts.
template <packed_word W>
struct mendel_tally {
    std::span<W> conflict_row;
    std::int32_t comparisons = 0;
    std::span<std::int32_t> markers;
};

// Runs one comparison: conflict_word(w) gives word w of the conflict row,
// whose pair k is 01 where marker k conflicts. The row is formed and counted
// a word at a time; the markers are tallied from its non-zero words alone.
// Returns the conflicts.
template <packed_word W, class ConflictWord>
[[gnu::always_inline]] inline std::int32_t mendel_compare(ConflictWord conflict_word, mendel_tally<W>& tally) {
    constexpr std::int32_t per = genotypes_per_word<W>;
    const auto n = static_cast<std::int64_t>(tally.markers.size());
    const auto n_words = static_cast<std::int64_t>(tally.conflict_row.size());
    W* row = tally.conflict_row.data();
    ++tally.comparisons;
    std::int32_t conflicts = 0;
    for (std::int64_t w = 0; w < n_words; ++w) {
        row[w] = conflict_word(w);
        conflicts += count_bits(row[w]);
    }
    if (conflicts == 0) return 0;
    for (std::int64_t w = 0; w < n_words; ++w) {
        for (W c = row[w]; c != 0; c = static_cast<W>(c & (c - 1))) {
            const std::int64_t marker = w * per + std::countr_zero(c) / 2;
            if (marker < n) ++tally.markers[static_cast<std::size_t>(marker)];
        }
    }
    return conflicts;
}

// Compares animals first .. last-1 (0-based columns) with their genotyped
// parents, adding into their columns of the animal counts and into the
// tally.
template <packed_word W>
TALLIX_MARKERS_KERNEL void check_animals(packed_matrix_view<W> genotypes, bool trio,
                                         dense::matrix_ref<const std::int32_t> parents, std::span<const W> mask,
                                         dense::matrix_ref<std::int32_t> animal_conflicts, std::int64_t first,
                                         std::int64_t last, mendel_tally<W>& tally) {
    const auto column = [&](std::int64_t j) { return detail::packed_column(genotypes, j); };
    for (std::int64_t i = first; i < last; ++i) {
        const std::int32_t s = parents(0, i), d = parents(1, i);
        const std::span<const W> p = column(i);
        const auto duo = [&](std::int32_t parent) {
            const std::span<const W> q = column(parent - 1);
            return mendel_compare<W>([&](std::int64_t w) { return opposing_low<W>(q[w] & mask[w], p[w] & mask[w]); },
                                     tally);
        };
        if (s >= 1 && d >= 1 && trio) {
            const std::span<const W> sire = column(s - 1), dam = column(d - 1);
            const std::int32_t c = mendel_compare<W>(
                [&](std::int64_t w) { return trio_conflict_low<W>(sire[w], dam[w], p[w] & mask[w]); }, tally);
            animal_conflicts(0, i) += c;
            animal_conflicts(1, i) += c;
            continue;
        }
        if (s >= 1) animal_conflicts(0, i) += duo(s);
        if (d >= 1) animal_conflicts(1, i) += duo(d);
    }
}

template <packed_word W>
bool mendel_sizes_fit(packed_matrix_view<W> genotypes, dense::matrix_ref<const std::int32_t> parents,
                      std::span<const W> mask, dense::matrix_ref<std::int32_t> animal_conflicts, std::int64_t n) {
    const std::int64_t n_animals = genotypes.cols();
    if (genotypes.rows() != words_for<W>(static_cast<std::int32_t>(n)) ||
        static_cast<std::int64_t>(mask.size()) < genotypes.rows())
        return false;
    if (n_animals == 0) return true;
    if (parents.rows() < 2 || parents.cols() < n_animals || animal_conflicts.rows() < 2 ||
        animal_conflicts.cols() < n_animals)
        return false;
    for (std::int64_t i = 0; i < n_animals; ++i)
        if (parents(0, i) > n_animals || parents(1, i) > n_animals) return false;
    return true;
}

template <packed_word W>
void check_mendel(packed_matrix_view<W> genotypes, char orientation, char mode,
                  dense::matrix_ref<const std::int32_t> parents, std::span<const W> mask,
                  dense::matrix_ref<std::int32_t> animal_conflicts, std::span<std::int32_t> marker_conflicts,
                  std::int32_t& comparisons, std::int32_t& status, std::int32_t threads) {
    status = 0;
    if (orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    const bool trio = mode == 'T' || mode == 't';
    if (!trio && mode != 'D' && mode != 'd') {
        status = -2;
        return;
    }
    const auto n = static_cast<std::int64_t>(marker_conflicts.size());
    if (!mendel_sizes_fit(genotypes, parents, mask, animal_conflicts, n)) {
        status = -4;
        return;
    }
    status = -3;
    std::fill(marker_conflicts.begin(), marker_conflicts.end(), 0);
    comparisons = 0;

    // The work arrays: one conflict row for the serial path, and for the
    // parallel path one conflict row and one marker count vector per thread;
    // when they cannot be had the status stays -3.
    const std::int64_t n_animals = genotypes.cols(), n_words = genotypes.rows();
    const int team = threads < 2 ? 1 : detail::team_for(static_cast<double>(n_animals) * n_words);
    const auto rows = detail::try_allocate<W>(static_cast<std::size_t>(team * n_words));
    const auto per_thread = detail::try_allocate<std::int32_t>(
        threads < 2 ? 0 : static_cast<std::size_t>(team) * static_cast<std::size_t>(n));
    if (!rows || !per_thread) return;
    const auto row_of = [&](int t) {
        return std::span<W>(rows.get() + t * n_words, static_cast<std::size_t>(n_words));
    };
    if (threads < 2) {
        mendel_tally<W> tally{row_of(0), 0, marker_conflicts};
        check_animals(genotypes, trio, parents, mask, animal_conflicts, 0, n_animals, tally);
        comparisons = tally.comparisons;
        status = 0;
        return;
    }
#pragma omp parallel num_threads(team)
    {
        const int t = omp_get_thread_num();
        std::int64_t first = 0, last = 0;
        detail::static_block(n_animals, omp_get_num_threads(), t, first, last);
        const std::span<std::int32_t> counts(per_thread.get() + t * n, static_cast<std::size_t>(n));
        std::fill(counts.begin(), counts.end(), 0);
        mendel_tally<W> tally{row_of(t), 0, counts};
        check_animals(genotypes, trio, parents, mask, animal_conflicts, first, last, tally);
#pragma omp barrier
#pragma omp critical(tallix_markers_check_mendel)
        {
            comparisons += tally.comparisons;
            for (std::int64_t k = 0; k < n; ++k) marker_conflicts[k] += tally.markers[k];
        }
    }
    status = 0;
}

}  // namespace

void CHECK_MENDEL_32(packed_matrix_view<std::uint32_t> genotypes, char orientation, char mode,
                     dense::matrix_ref<const std::int32_t> parents, std::span<const std::uint32_t> mask,
                     dense::matrix_ref<std::int32_t> animal_conflicts, std::span<std::int32_t> marker_conflicts,
                     std::int32_t& comparisons, std::int32_t& status, std::int32_t threads) {
    check_mendel(genotypes, orientation, mode, parents, mask, animal_conflicts, marker_conflicts, comparisons, status,
                 threads);
}
void CHECK_MENDEL_64(packed_matrix_view<std::uint64_t> genotypes, char orientation, char mode,
                     dense::matrix_ref<const std::int32_t> parents, std::span<const std::uint64_t> mask,
                     dense::matrix_ref<std::int32_t> animal_conflicts, std::span<std::int32_t> marker_conflicts,
                     std::int32_t& comparisons, std::int32_t& status, std::int32_t threads) {
    check_mendel(genotypes, orientation, mode, parents, mask, animal_conflicts, marker_conflicts, comparisons, status,
                 threads);
}

}  // namespace tallix::markers
