// The per-marker part of the heritability of gene content: for each marker
// the mean, the right-hand side, the solve with the exported factor and the
// residual variance, from any genotype storage.
//
// Markers are solved in blocks of right-hand sides that share one pass over
// the factor, each set up in the factor's order; each marker's arithmetic is
// that of a solve of its own, so the results do not depend on the blocks or
// on the number of threads.
#include <omp.h>

#include <algorithm>
#include <vector>

#include "markers/packed_genotypes.h"
#include "qc/qc_relationship.h"

namespace tallix::qc_relationship {

namespace {

// Only bit 0 of a flag excludes an animal or a marker; the other bits are ignored.
constexpr bool flagged(std::span<const std::int32_t> flags, std::int64_t i) { return (flags[static_cast<std::size_t>(i)] & 1) != 0; }

// The sub-pedigree number of list animal i (0-based), 0 outside the pedigree.
std::int32_t equation_animal(std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm, std::int64_t i) {
    const std::int32_t id = ids[static_cast<std::size_t>(i)];
    // This is the same mapping as in qc_h2gc_equations, so an animal gets an equation here exactly
    // when it got one there.
    return id > 0 && static_cast<std::size_t>(id) < iperm.size() ? iperm[static_cast<std::size_t>(id)] : 0;
}

// A stored value equal to 5.0 counts as missing in every step below.
constexpr double missing_value = 5.0;

// Step a: the mean of the unflagged animals' values, missing ones left out.
template <class Value>
double gene_mean(Value value, std::int64_t n, std::span<const std::int32_t> flags) {
    double sum = 0.0;
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double g = value(i);
        // Animals outside the pedigree still count toward the mean. For example, unflagged values
        // 0, 1, 2 and 5 give (0 + 1 + 2) / 3 = 1.
        if (flagged(flags, i) || g == missing_value) continue;
        sum += g;
        ++count;
    }
    // With no usable value the mean is 0, and that 0 then stands in for every missing value.
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Step b: y_i (the mean for a missing value) added at equation k + 1 of each
// unflagged animal in the pedigree, and their sum at equation 1;
// add(equation, y) adds into a right-hand side that starts at zero.
template <class Value, class Add>
void gene_rhs(Value value, std::int64_t n, std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
              std::span<const std::int32_t> flags, double mean, Add add) {
    double total = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t k = equation_animal(ids, iperm, i);
        if (flagged(flags, i) || k <= 0) continue;
        const double g = value(i), y = g == missing_value ? mean : g;
        // Two animals on one pedigree entry both add their records.
        add(k + 1, y);
        total += y;
    }
    // Equation 1 gets the sum over the same animals, which matches the mean equation's incidence
    // of one per record.
    add(1, total);
}

// Step e: ss = sum of y_i (y_i - mu - u_k) over the animals of step b,
// divided by m - 1 for the m unflagged animals when m >= 2.
template <class Value, class Solution>
double gene_residual(Value value, std::int64_t n, std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                     std::span<const std::int32_t> flags, double mean, Solution solution) {
    // Solution 1 is the mean effect mu, and animal k's effect is at k + 1.
    const double mu = solution(1);
    double ss = 0.0;
    std::int64_t m = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (flagged(flags, i)) continue;
        // m counts every unflagged animal, including those outside the pedigree, while ss sums
        // only over animals that have an equation.
        ++m;
        const std::int32_t k = equation_animal(ids, iperm, i);
        if (k <= 0) continue;
        const double g = value(i), y = g == missing_value ? mean : g;
        ss += y * (y - mu - solution(k + 1));
    }
    // A single unflagged animal returns ss undivided, and none returns 0.
    return m >= 2 ? ss / static_cast<double>(m - 1) : ss;
}

// Markers solved together, and the right-hand sides they may take at most.
constexpr std::int64_t most_block_markers = 32;
// 2^23 doubles (64 MiB) bound one block's right-hand sides.
constexpr std::int64_t block_values = std::int64_t{1} << 23;

// The marker loop: gather(first, count, values) puts markers first ..
// first + count - 1 (0-based) into values, marker-major (values[b n + i]).
template <class Gather>
void h2gc_markers(std::int64_t markers, std::int64_t n, double lambda, std::span<const std::int32_t> marker_flags,
                  std::span<const std::int32_t> animal_flags, std::span<const std::int32_t> ids,
                  std::span<const std::int32_t> iperm, const sparsem::sparse_ija& factor,
                  std::span<const std::int32_t> invperm, std::span<double> mean, std::span<double> residual,
                  std::span<double> genetic, std::int32_t threads, Gather gather) {
    const std::int64_t neq = factor.n;
    // width is 2^23 / neq, clamped to 1 to 32. For example, neq = 1,000,000 gives 8 markers per
    // block and neq = 100,000 gives 32. Above 2^23 equations, a single marker already exceeds the
    // bound.
    const std::int64_t width = std::clamp<std::int64_t>(block_values / std::max<std::int64_t>(neq, 1), 1, most_block_markers);
    // This is a ceiling division: 100 markers in blocks of 32 make 4 blocks, the last holding 4
    // markers.
    const std::int64_t blocks = (markers + width - 1) / width;
#pragma omp parallel if (threads >= 2)
    {
        // Each thread allocates its gather and solve buffers once, sized for a full block, and
        // reuses them. threads >= 2 only switches the team on; the team size comes from the OpenMP
        // settings.
        std::vector<double> values(static_cast<std::size_t>(width * n)), x(static_cast<std::size_t>(width * neq));
#pragma omp for schedule(static)
        for (std::int64_t block = 0; block < blocks; ++block) {
            // The last block may be short, so count, not width, sizes every use of values and x
            // below.
            const std::int64_t first = block * width, count = std::min(width, markers - first);
            gather(first, count, values.data());
            // Only the count * neq entries the solve uses are cleared, because the right-hand
            // sides are built with +=.
            std::fill(x.begin(), x.begin() + count * neq, 0.0);
            // Right-hand side b of the block in the factor's order: equation
            // eq at x[(invperm(eq) - 1) count + b]; the solve then needs no
            // permutation.
            const auto at = [&](std::int64_t eq, std::int64_t b) {
                // For example, count = 3 and invperm(eq) = 5 put marker b's entry for equation eq
                // at 12 + b. The block's right-hand sides are interleaved by factor position.
                return static_cast<std::size_t>((invperm[static_cast<std::size_t>(eq - 1)] - 1) * count + b);
            };
            // A flagged marker keeps mean 0 and an all-zero right-hand side. It is solved with its
            // block but never written out.
            std::vector<double> means(static_cast<std::size_t>(count));
            for (std::int64_t b = 0; b < count; ++b) {
                if (flagged(marker_flags, first + b)) continue;
                const auto value = [&](std::int64_t i) { return values[static_cast<std::size_t>(b * n + i)]; };
                means[static_cast<std::size_t>(b)] = gene_mean(value, n, animal_flags);
                gene_rhs(value, n, ids, iperm, animal_flags, means[static_cast<std::size_t>(b)],
                         [&](std::int64_t eq, double y) { x[at(eq, b)] += y; });
            }
            // The call solves all count right-hand sides in place. x then holds the solutions in
            // the same factor-ordered layout, which at reads back.
            sparsem::solve_fact_ija_multi(factor, static_cast<std::int32_t>(count),
                                          std::span<double>(x).first(static_cast<std::size_t>(count * neq)));
            for (std::int64_t b = 0; b < count; ++b) {
                const std::int64_t j = first + b;
                if (flagged(marker_flags, j)) continue;
                const auto value = [&](std::int64_t i) { return values[static_cast<std::size_t>(b * n + i)]; };
                const auto solution = [&](std::int64_t eq) { return x[at(eq, b)]; };
                const double s2e = gene_residual(value, n, ids, iperm, animal_flags, means[static_cast<std::size_t>(b)],
                                                 solution);
                // The reported mean is the solved mean effect mu. The raw average from gene_mean
                // only fills in missing values.
                mean[static_cast<std::size_t>(j)] = solution(1);
                residual[static_cast<std::size_t>(j)] = s2e;
                // Only unflagged markers write their three outputs; a flagged marker's entries
                // keep whatever the caller stored.
                genetic[static_cast<std::size_t>(j)] = s2e / lambda;
            }
        }
    }
}

// Unpacked storages: 'N' one row per animal, 'T' one row per marker.
template <class T>
void unpacked_h2gc(dense::matrix_ref<const T> g, char orientation, double lambda,
                   std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                   std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                   const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm, std::span<double> mean,
                   std::span<double> residual, std::span<double> genetic, std::int32_t& status, std::int32_t threads) {
    // The orientation letter is case-insensitive. Any other letter sets status -1 and writes no
    // output.
    const bool by_row = orientation == 'N' || orientation == 'n';
    if (!by_row && orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    status = 0;
    const auto n = static_cast<std::int64_t>(ids.size());
    // 'N' takes markers from the columns and 'T' from the rows. n, the number of animals, comes
    // from ids.
    h2gc_markers(by_row ? g.cols() : g.rows(), n, lambda, marker_flags, animal_flags, ids, iperm, factor, invperm, mean,
                 residual, genetic, threads, [&](std::int64_t first, std::int64_t count, double* values) {
                     if (by_row) {
                         for (std::int64_t b = 0; b < count; ++b)
                             std::copy_n(&g(0, first + b), n, values + b * n);
                         return;
                     }
                     for (std::int64_t i = 0; i < n; ++i) {
                         // For 'T', a block's markers are consecutive from g(first, i), so
                         // column[b] is marker first + b of animal i, converted to double on
                         // store.
                         const T* column = &g(first, i);
                         for (std::int64_t b = 0; b < count; ++b) values[b * n + i] = column[b];
                     }
                 });
}

template <markers::packed_word W>
void packed_h2gc(dense::matrix_ref<const W> g, char orientation, double lambda,
                 std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                 std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                 const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm, std::span<double> mean,
                 std::span<double> residual, std::span<double> genetic, std::int32_t& status, std::int32_t threads) {
    // Packed words hold markers along each animal's column, so only 'T' is accepted.
    if (orientation != 'T' && orientation != 't') {
        status = -1;
        return;
    }
    status = 0;
    const auto n = static_cast<std::int64_t>(ids.size());
    // The marker count comes from marker_flags, because one word holds several markers.
    h2gc_markers(static_cast<std::int64_t>(marker_flags.size()), n, lambda, marker_flags, animal_flags, ids, iperm,
                 factor, invperm, mean, residual, genetic, threads,
                 [&](std::int64_t first, std::int64_t count, double* values) {
                     // Each word's genotypes decoded in turn, the first in its lowest bits.
                     constexpr std::int64_t per_word = markers::genotypes_per_word<W>;
                     for (std::int64_t i = 0; i < n; ++i) {
                         const std::span<const W> column = g.column(i);
                         for (std::int64_t b = 0; b < count;) {
                             // in_word is the marker's slot within its word. With 16 genotypes per
                             // word, marker 35 is slot 3 of word 2, shifted down by 6 bits.
                             const std::int64_t j = first + b, in_word = j % per_word;
                             W word = column[static_cast<std::size_t>(j / per_word)] >> (2 * in_word);
                             // Each genotype takes two bits. The loop stops at the end of the word
                             // or of the block, and the next word then starts at slot 0, since j
                             // has reached a multiple of per_word.
                             for (std::int64_t k = in_word; k < per_word && b < count; ++k, ++b, word >>= 2)
                                 values[b * n + i] = markers::genotype_decode_table[word & 3U];
                         }
                     }
                 });
}

}  // namespace

// Double genotypes, in either orientation.
void QC_H2GC_KERNEL_REAL64(dense::matrix_ref<const double> genotypes, char orientation, double lambda,
                           std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                           std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                           const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                           std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                           std::int32_t& status, std::int32_t threads) {
    unpacked_h2gc(genotypes, orientation, lambda, marker_flags, animal_flags, ids, iperm, factor, invperm, mean,
                  residual, genetic, status, threads);
}

// int8 genotypes in either orientation, widened to double when gathered.
void QC_H2GC_KERNEL_INT8(dense::matrix_ref<const std::int8_t> genotypes, char orientation, double lambda,
                         std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                         std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                         const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                         std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                         std::int32_t& status, std::int32_t threads) {
    unpacked_h2gc(genotypes, orientation, lambda, marker_flags, animal_flags, ids, iperm, factor, invperm, mean,
                  residual, genetic, status, threads);
}

// 32-bit packed words, 'T' orientation only.
void QC_H2GC_KERNEL_32(dense::matrix_ref<const std::uint32_t> genotypes, char orientation, double lambda,
                       std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                       std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                       const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                       std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                       std::int32_t& status, std::int32_t threads) {
    packed_h2gc(genotypes, orientation, lambda, marker_flags, animal_flags, ids, iperm, factor, invperm, mean, residual,
                genetic, status, threads);
}

// 64-bit packed words, 'T' orientation only.
void QC_H2GC_KERNEL_64(dense::matrix_ref<const std::uint64_t> genotypes, char orientation, double lambda,
                       std::span<const std::int32_t> marker_flags, std::span<const std::int32_t> animal_flags,
                       std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                       const sparsem::sparse_ija& factor, std::span<const std::int32_t> invperm,
                       std::span<double> mean, std::span<double> residual, std::span<double> genetic,
                       std::int32_t& status, std::int32_t threads) {
    packed_h2gc(genotypes, orientation, lambda, marker_flags, animal_flags, ids, iperm, factor, invperm, mean, residual,
                genetic, status, threads);
}

// ---- One marker as a vector ---------------------------------------------------

namespace {

template <class T>
auto values_of(std::span<const T> g) {
    // The lambda copies the span, which is only a view, so g's data must outlive the returned
    // lambda.
    return [g](std::int64_t i) { return static_cast<double>(g[static_cast<std::size_t>(i)]); };
}

template <class T>
void rhs_of(std::span<const T> g, std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
            std::span<const std::int32_t> flags, double mean, std::span<double> r) {
    // r is zeroed first because gene_rhs only adds. r is in equation order, not factor order, and
    // needs an entry for each equation k + 1 that is reached.
    std::fill(r.begin(), r.end(), 0.0);
    gene_rhs(values_of(g), static_cast<std::int64_t>(ids.size()), ids, iperm, flags, mean,
             [&](std::int64_t eq, double y) { r[static_cast<std::size_t>(eq - 1)] += y; });
}

template <class T>
double residual_of(std::span<const T> g, std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                   std::span<const std::int32_t> flags, double mean, std::span<const double> solution) {
    // solution is read in equation order: entry 0 is mu and entry k is the effect of sub-pedigree
    // animal k.
    return gene_residual(values_of(g), static_cast<std::int64_t>(ids.size()), ids, iperm, flags, mean,
                         [&](std::int64_t eq) { return solution[static_cast<std::size_t>(eq - 1)]; });
}

}  // namespace

double qc_h2gc_mean_real64(std::span<const double> g, std::span<const std::int32_t> ids,
                           std::span<const std::int32_t> animal_flags) {
    // n comes from ids.size(), so g must hold one value per listed animal. These calls take one
    // marker through the same steps as the blocks: the mean, then the right-hand side, a solve
    // done by the caller, then the residual.
    return gene_mean(values_of(g), static_cast<std::int64_t>(ids.size()), animal_flags);
}
double qc_h2gc_mean_int8(std::span<const std::int8_t> g, std::span<const std::int32_t> ids,
                         std::span<const std::int32_t> animal_flags) {
    return gene_mean(values_of(g), static_cast<std::int64_t>(ids.size()), animal_flags);
}
void qc_h2gc_rhs_real64(std::span<const double> g, std::span<const std::int32_t> ids, std::span<const std::int32_t> iperm,
                        std::span<const std::int32_t> animal_flags, double mean, std::span<double> r) {
    // The mean passed here should be the one from qc_h2gc_mean_*, so that missing values are
    // filled in as in the block path.
    rhs_of(g, ids, iperm, animal_flags, mean, r);
}
void qc_h2gc_rhs_int8(std::span<const std::int8_t> g, std::span<const std::int32_t> ids,
                      std::span<const std::int32_t> iperm, std::span<const std::int32_t> animal_flags, double mean,
                      std::span<double> r) {
    rhs_of(g, ids, iperm, animal_flags, mean, r);
}
double qc_h2gc_residual_real64(std::span<const double> g, std::span<const std::int32_t> ids,
                               std::span<const std::int32_t> iperm, std::span<const std::int32_t> animal_flags,
                               double mean, std::span<const double> solution) {
    // The mean must be the same one used for the right-hand side, because it replaces missing
    // values in both places.
    return residual_of(g, ids, iperm, animal_flags, mean, solution);
}
double qc_h2gc_residual_int8(std::span<const std::int8_t> g, std::span<const std::int32_t> ids,
                             std::span<const std::int32_t> iperm, std::span<const std::int32_t> animal_flags,
                             double mean, std::span<const double> solution) {
    return residual_of(g, ids, iperm, animal_flags, mean, solution);
}

}  // namespace tallix::qc_relationship
