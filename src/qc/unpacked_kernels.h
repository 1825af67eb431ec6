// Genotype kernels on the unpacked storages: "int8" (one signed byte a
// genotype) and "real64" (one double). The twins of the packed-word kernels
// of the markers module: predicates on single genotypes, counters over two or
// three genotype vectors, whole-matrix kernels (allele, heterozygosity and
// call counts, masks, weighted call sums, centring and scaling, raw G), the
// Mendelian trio table and the parent-progeny conflict checks.
//
// Genotypes: 0, 1, 2 copies of the counted allele, 5 missing. The int8
// kernels take exactly 5 as missing; the real64 kernels exactly 5.0, and
// count a NaN as called. Every other value counts as called with its value.
//
// Orientation letter of a genotype matrix G: 'N'/'n' animals x markers,
// 'T'/'t' markers x animals; the kernels walk G in storage order. Any other
// letter gives status -1 and writes nothing. Per-marker and per-animal
// vectors follow G's marker and animal axes; logical vectors are 32-bit
// words, true when their lowest bit is set. Status -3: an output or
// selection vector shorter than its axis of G (nothing written).
//
// Everything here is sequential, allocates nothing and prints nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dense/matrix.h"
#include "qc/strided_vector.h"

namespace tallix::qc {

// ---------------------------------------------------------------------------
// The Mendelian trio rule
// ---------------------------------------------------------------------------

// 1 when the trio (sire s, dam d, offspring o) breaks Mendelian inheritance:
// offspring 0 with a parent 2, offspring 2 with a parent 0, offspring 1 with
// both parents 0 or both 2. A parent's 1, 3, 4 or 5 never conflicts by
// itself; a value outside 0..5 gives no conflict. Written on unsigned words
// without branches (U: std::uint8_t for one-byte genotypes, so that a loop
// over markers runs on vector registers; a negative value converted to U
// lies above 5).
template <class U>
constexpr U trio_conflict_bits(U s, U d, U o) {
    const U known = static_cast<U>((s <= 5) & (d <= 5) & (o <= 5));
    const U s0 = s == 0, s2 = s == 2, d0 = d == 0, d2 = d == 2;
    const U conflict = static_cast<U>(((o == 0) & (s2 | d2)) | ((o == 2) & (s0 | d0)) | ((o == 1) & ((s0 & d0) | (s2 & d2))));
    return static_cast<U>(known & conflict);
}
constexpr std::int32_t trio_conflict_rule(std::int32_t s, std::int32_t d, std::int32_t o) {
    return static_cast<std::int32_t>(trio_conflict_bits(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(d),
                                                        static_cast<std::uint32_t>(o)));
}

// The 6 x 6 x 6 table of the rule: entry s + 6d + 36o.
inline constexpr std::array<std::int32_t, 216> mendel_trio_table = [] {
    std::array<std::int32_t, 216> t{};
    for (std::int32_t o = 0; o < 6; ++o)
        for (std::int32_t d = 0; d < 6; ++d)
            for (std::int32_t s = 0; s < 6; ++s) t[static_cast<std::size_t>(s + 6 * d + 36 * o)] = trio_conflict_rule(s, d, o);
    return t;
}();

// ---------------------------------------------------------------------------
// Predicates (0 or 1; real64 values compared exactly)
// ---------------------------------------------------------------------------

std::int32_t both_called_int8(std::int8_t a, std::int8_t b);
std::int32_t both_called_real64(double a, double b);
std::int32_t equal_called_int8(std::int8_t a, std::int8_t b);
std::int32_t equal_called_real64(double a, double b);
std::int32_t opposing_homozygotes_int8(std::int8_t a, std::int8_t b);
std::int32_t opposing_homozygotes_real64(double a, double b);
// The table entry of the trio; values outside 0..5 give 0.
std::int32_t trio_conflict_int8(std::int8_t sire, std::int8_t dam, std::int8_t offspring);
// The same after truncation toward zero; a NaN or a value whose integer part
// lies outside 0..5 gives 0.
std::int32_t trio_conflict_real64(double sire, double dam, double offspring);

// ---------------------------------------------------------------------------
// Counters over genotype vectors
// ---------------------------------------------------------------------------

// A genotype vector, contiguous or strided (one animal's row of an
// animals x markers matrix).
template <class T>
using genotype_vector = strided_vector<T>;

// Row `animal` (0-based) of an animals x markers matrix, or column `animal`
// of a markers x animals one.
template <class T>
genotype_vector<T> animal_genotypes(dense::matrix_ref<const T> g, bool animals_by_row, std::int64_t animal) {
    return animals_by_row ? genotype_vector<T>(g.data() + animal, g.cols(), g.ld())
                          : genotype_vector<T>(g.data() + animal * g.ld(), g.rows(), 1);
}

// Over the n = x.size() positions (y at least as long): n_compared =
// positions where both are called, n_equal = those where x = y.
void count_compared_equal_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y,
                               std::int32_t& n_equal, std::int32_t& n_compared);
void count_compared_equal_real64(genotype_vector<double> x, genotype_vector<double> y, std::int32_t& n_equal,
                                 std::int32_t& n_compared);
std::int32_t count_both_called_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y);
std::int32_t count_equal_called_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y);
std::int32_t count_opposing_homozygotes_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y);
std::int32_t count_trio_conflicts_int8(genotype_vector<std::int8_t> sire, genotype_vector<std::int8_t> dam,
                                       genotype_vector<std::int8_t> offspring);

// ---------------------------------------------------------------------------
// Whole-matrix kernels
// ---------------------------------------------------------------------------

// called(m): animals called at marker m; sums(m): the sum of their values
// (real64: the running int32 sum truncated toward zero at each step, a NaN
// adding nothing, kept within the int32 range). Both set to 0 first.
void ALLELE_COUNTS_INT8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<std::int32_t> called,
                        std::span<std::int32_t> sums, std::int32_t& status);
void ALLELE_COUNTS_REAL64(dense::matrix_ref<const double> G, char orientation, std::span<std::int32_t> called,
                          std::span<std::int32_t> sums, std::int32_t& status);
// The same over the selected markers and animals. With 'T' both outputs are
// cleared in full; with 'N' an unselected marker keeps the caller's values.
void ALLELE_COUNTS2_INT8(dense::matrix_ref<const std::int8_t> G, char orientation,
                         std::span<const std::int32_t> marker_selection, std::span<const std::int32_t> animal_selection,
                         std::span<std::int32_t> called, std::span<std::int32_t> sums, std::int32_t& status);
void ALLELE_COUNTS2_REAL64(dense::matrix_ref<const double> G, char orientation,
                           std::span<const std::int32_t> marker_selection,
                           std::span<const std::int32_t> animal_selection, std::span<std::int32_t> called,
                           std::span<std::int32_t> sums, std::int32_t& status);
// heterozygotes(m): animals whose genotype is exactly 1 (1.0).
void HETEROZYGOSITY_COUNTS_INT8(dense::matrix_ref<const std::int8_t> G, char orientation,
                                std::span<std::int32_t> heterozygotes, std::int32_t& status);
void HETEROZYGOSITY_COUNTS_REAL64(dense::matrix_ref<const double> G, char orientation,
                                  std::span<std::int32_t> heterozygotes, std::int32_t& status);
// Every genotype of a marker whose mask is true becomes 5 (5.0).
void mask_genotypes_int8(dense::matrix_ref<std::int8_t> G, char orientation, std::span<const std::int32_t> mask,
                         std::int32_t& status);
void mask_genotypes_real64(dense::matrix_ref<double> G, char orientation, std::span<const std::int32_t> mask,
                           std::int32_t& status);
// called(a): markers at which animal a is called.
void count_called_genotypes_int8(dense::matrix_ref<const std::int8_t> G, char orientation,
                                 std::span<std::int32_t> called, std::int32_t& status);
void count_called_genotypes_real64(dense::matrix_ref<const double> G, char orientation,
                                   std::span<std::int32_t> called, std::int32_t& status);
// sums(a): the sum of w(m) over the markers at which animal a is called.
void weighted_call_sums_int8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<const double> w,
                             std::span<double> sums, std::int32_t& status);
void weighted_call_sums_real64(dense::matrix_ref<const double> G, char orientation, std::span<const double> w,
                               std::span<double> sums, std::int32_t& status);
// Z(a,m) = single(x - 2p(m)) s(a) for a called genotype x, 0 for a missing
// one (single(): rounded to single precision); Z has G's shape. The real64
// form writes Z over G.
void centre_scale_genotypes_int8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<const double> p,
                                 std::span<const double> s, dense::matrix_ref<double> Z, std::int32_t& status);
void centre_scale_genotypes_real64(dense::matrix_ref<double> G, char orientation, std::span<const double> p,
                                   std::span<const double> s, std::int32_t& status);
// R(i,j) = R(j,i) = s(i) s(j) sum over the markers k called in both of
// w(k) (x_ik - 2p(k)) (x_jk - 2p(k)), every pair i <= j (VanRaden 2008,
// with weights); R is animals x animals.
void COMPUTE_RAW_GMATRIX_INT8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<const double> p,
                              std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> R,
                              std::int32_t& status);

// ---------------------------------------------------------------------------
// Mendelian conflicts between animals and their genotyped parents
// ---------------------------------------------------------------------------

// 1 when the mask is true, neither is missing and one is 0, the other 2.
std::int32_t masked_opposing_homozygotes_int8(std::int8_t parent, std::int8_t offspring, std::int32_t mask);
std::int32_t masked_opposing_homozygotes_real64(double parent, double offspring, std::int32_t mask);
// The trio's table entry when the mask is true, else 0.
std::int32_t masked_trio_conflict_int8(std::int8_t sire, std::int8_t dam, std::int8_t offspring, std::int32_t mask);
std::int32_t masked_trio_conflict_real64(double sire, double dam, double offspring, std::int32_t mask);

// parents: 2 x animals, the positions in G (from 1) of each animal's sire
// (row 1) and dam (row 2), unknown below 1 or above the number of animals.
// mode 'T'/'t' tests an animal with both parents as a trio, 'D'/'d' each
// parent alone by opposing homozygotes; one parent is always tested alone.
// conflicts (2 x animals): row 1 the conflicts with the sire, row 2 with the
// dam (a trio's count in both), written only for the tests made.
// marker_conflicts (per marker) and tests are set to 0, then count the
// conflicts of each marker and the tests (1 a single parent, 1 a trio, 2 a
// duo pair). Status: 0; -1 orientation; -2 mode; -4 sizes that do not fit
// (parents or conflicts with fewer columns than animals, mask or
// marker_conflicts shorter than the markers), nothing written.
void CHECK_MENDEL_INT8(dense::matrix_ref<const std::int8_t> G, char orientation, char mode,
                       dense::matrix_ref<const std::int32_t> parents, std::span<const std::int32_t> mask,
                       dense::matrix_ref<std::int32_t> conflicts, std::span<std::int32_t> marker_conflicts,
                       std::int32_t& tests, std::int32_t& status);
void CHECK_MENDEL_REAL64(dense::matrix_ref<const double> G, char orientation, char mode,
                         dense::matrix_ref<const std::int32_t> parents, std::span<const std::int32_t> mask,
                         dense::matrix_ref<std::int32_t> conflicts, std::span<std::int32_t> marker_conflicts,
                         std::int32_t& tests, std::int32_t& status);

}  // namespace tallix::qc
