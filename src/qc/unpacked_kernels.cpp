// The unpacked genotype kernels: predicates, vector counters and the
// whole-matrix kernels on "int8" and "real64" storages. Each family is one
// template over the element type with thin named members.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "qc/detail.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc {

namespace {

// The same code 5 marks a missing genotype in both storages; any other value, including NaN and
// values outside 0..2, counts as called.
template <class T>
constexpr T missing_code = T(5);

template <class T>
constexpr bool called(T g) {
    return !(g == missing_code<T>);
}

template <class T>
constexpr bool opposing(T a, T b) {
    // True only for the pairs (0, 2) and (2, 0), with both genotypes called.
    return called(a) && called(b) && ((a == T(0) && b == T(2)) || (a == T(2) && b == T(0)));
}

// A real genotype truncated toward zero as a table index; -1 (no conflict)
// for a NaN or a value outside 0..5.
constexpr std::int32_t trio_index_of(double x) { return x > -1.0 && x < 6.0 ? static_cast<std::int32_t>(x) : -1; }

// Only the low bit is tested, so -1 and any odd value select, while 0 and even values do not.
constexpr bool flag_set(std::int32_t flag) { return (flag & 1) != 0; }

// The axes of G under an orientation letter.
struct matrix_axes {
    std::int64_t animals = 0;
    std::int64_t markers = 0;
    bool animals_by_row = false;  // 'N': animals x markers
};
template <class T>
std::optional<matrix_axes> axes_of(dense::matrix_ref<T> g, char orientation) {
    // 'N' means rows are animals and columns are markers; 'T' swaps them. Any other letter yields
    // no axes, which start_kernel turns into status -1.
    if (orientation == 'N' || orientation == 'n') return matrix_axes{g.rows(), g.cols(), true};
    if (orientation == 'T' || orientation == 't') return matrix_axes{g.cols(), g.rows(), false};
    return std::nullopt;
}

// Genotype (animal a, marker m) of G, 0-based.
template <class T>
T& at(dense::matrix_ref<T> g, const matrix_axes& x, std::int64_t a, std::int64_t m) {
    // This maps a logical (animal, marker) pair onto the storage position for either orientation.
    return x.animals_by_row ? g(a, m) : g(m, a);
}

template <class T>
bool long_enough(std::span<T> v, std::int64_t n) {
    return static_cast<std::int64_t>(v.size()) >= n;
}

// Checks the letter and the vector lengths; the axes when the kernel may run.
template <class T>
std::optional<matrix_axes> start_kernel(dense::matrix_ref<T> g, char orientation, std::int32_t& status,
                                        std::initializer_list<bool> lengths_fit) {
    const auto x = axes_of(g, orientation);
    if (!x) {
        status = -1;
        return std::nullopt;
    }
    // The letter is checked first, so a bad letter reports -1 even when lengths are short. Any
    // length that is too short gives -3 and the kernel writes nothing.
    if (std::find(lengths_fit.begin(), lengths_fit.end(), false) != lengths_fit.end()) {
        status = -3;
        return std::nullopt;
    }
    status = 0;
    return x;
}

// The running allele sum: int32 for codes; for reals the integer part of
// sum + x at each step, a NaN adding nothing, kept within the int32 range.
std::int32_t add_allele(std::int32_t sum, std::int8_t g) { return sum + g; }
std::int32_t add_allele(std::int32_t sum, double x) {
    if (std::isnan(x)) return sum;
    const double next = std::trunc(static_cast<double>(sum) + x);
    constexpr double top = std::numeric_limits<std::int32_t>::max(), bottom = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::clamp(next, bottom, top));
}

// Per-marker counts of an int8 markers x animals matrix: one output per
// value function, values(g) the contribution of genotype g (an int8), over
// the selected animals and markers (an empty selection takes all). The
// columns are taken eight at a time into 16-bit sums, which blocks of at
// most 248 animals keep exact for any int8 value.
constexpr std::size_t group_columns = 8;
// Each column adds at most one int8 per output, so 248 × 127 = 31496 and 248 × -128 = -31744 both
// stay inside the int16 range.
constexpr std::size_t block_animals = 248;

template <class... Values>
TALLIX_QC_KERNEL void per_marker_counts_int8(dense::matrix_ref<const std::int8_t> g,
                                             std::span<const std::int32_t> animal_selection,
                                             std::span<const std::int32_t> marker_selection,
                                             std::array<std::int32_t*, sizeof...(Values)> outputs, Values... values) {
    constexpr std::size_t K = sizeof...(Values);
    const std::int64_t markers = g.rows(), animals = g.cols();
    // Markers beyond the selection, and every marker when it is empty, keep -1 (all bits set). The
    // & then passes their sums unchanged, while 0 discards a deselected marker's contribution.
    std::vector<std::int8_t> use(static_cast<std::size_t>(markers), -1);
    for (std::size_t m = 0; m < marker_selection.size() && static_cast<std::int64_t>(m) < markers; ++m)
        use[m] = flag_set(marker_selection[m]) ? -1 : 0;
    std::vector<const std::int8_t*> columns;
    for (std::int64_t a = 0; a < animals; ++a) {
        // A non-empty animal selection is indexed for every column, so it must hold at least as
        // many entries as there are columns.
        if (animal_selection.empty() || flag_set(animal_selection[static_cast<std::size_t>(a)]))
            columns.push_back(g.data() + a * g.ld());
    }
    std::vector<std::int16_t> sums(K * static_cast<std::size_t>(markers));
    // Adds the values of each column of a group (or of one column) into the
    // sums of every output, reading each genotype once.
    const auto add_group = [&]<std::size_t... k>(std::index_sequence<k...>, const std::int8_t* const* group,
                                                 std::size_t width) {
        const std::tuple<Values...> v(values...);
        // Each output k owns one markers-long slice of sums.
        std::int16_t* __restrict out[K] = {(sums.data() + k * static_cast<std::size_t>(markers))...};
        const std::int8_t* __restrict use_of = use.data();
        if (width == group_columns) {
            const std::int8_t *__restrict c0 = group[0], *__restrict c1 = group[1], *__restrict c2 = group[2],
                                          *__restrict c3 = group[3], *__restrict c4 = group[4], *__restrict c5 = group[5],
                                          *__restrict c6 = group[6], *__restrict c7 = group[7];
            for (std::int64_t m = 0; m < markers; ++m) {
                const std::int8_t x0 = c0[m], x1 = c1[m], x2 = c2[m], x3 = c3[m], x4 = c4[m], x5 = c5[m], x6 = c6[m],
                                  x7 = c7[m];
                ((out[k][m] = static_cast<std::int16_t>(
                      out[k][m] + (static_cast<std::int16_t>(std::get<k>(v)(x0) + std::get<k>(v)(x1) + std::get<k>(v)(x2) +
                                                             std::get<k>(v)(x3) + std::get<k>(v)(x4) + std::get<k>(v)(x5) +
                                                             std::get<k>(v)(x6) + std::get<k>(v)(x7)) &
                                   use_of[m]))),
                 ...);
            }
            return;
        }
        // Columns that do not fill a whole group of eight are added one at a time.
        const std::int8_t* __restrict c0 = group[0];
        for (std::int64_t m = 0; m < markers; ++m)
            ((out[k][m] = static_cast<std::int16_t>(out[k][m] + (std::get<k>(v)(c0[m]) & use_of[m]))), ...);
    };
    // Each block is summed in int16 and then added into the int32 outputs, so the outputs must
    // already be zeroed; the callers fill them with 0.
    for (std::size_t first = 0; first < columns.size(); first += block_animals) {
        const std::size_t last = std::min(columns.size(), first + block_animals);
        std::fill(sums.begin(), sums.end(), std::int16_t{0});
        for (std::size_t c = first; c < last;) {
            // A full group is taken only if it ends inside the block. A 13-column block is added
            // as one group of eight, then five single columns.
            const std::size_t width = c + group_columns <= last ? group_columns : 1;
            add_group(std::index_sequence_for<Values...>{}, columns.data() + c, width);
            c += width;
        }
        for (std::size_t k = 0; k < K; ++k) {
            const std::int16_t* out = sums.data() + k * static_cast<std::size_t>(markers);
            for (std::int64_t m = 0; m < markers; ++m) outputs[k][m] += out[m];
        }
    }
}

// ALLELE_COUNTS and ALLELE_COUNTS2 on either element type.
template <class T>
void allele_counts(dense::matrix_ref<const T> g, char orientation, std::span<const std::int32_t> marker_selection,
                   std::span<const std::int32_t> animal_selection, bool selecting, std::span<std::int32_t> counts,
                   std::span<std::int32_t> sums, std::int32_t& status) {
    const auto axes = axes_of(g, orientation);
    // With a bad letter the lengths are checked against 0, and start_kernel then reports -1.
    const std::int64_t markers = axes ? axes->markers : 0, animals = axes ? axes->animals : 0;
    const auto x = start_kernel(g, orientation, status,
                                {long_enough(counts, markers), long_enough(sums, markers),
                                 !selecting || long_enough(marker_selection, markers),
                                 !selecting || long_enough(animal_selection, animals)});
    if (!x) return;
    const auto marker_used = [&](std::int64_t m) { return !selecting || flag_set(marker_selection[m]); };
    const auto animal_used = [&](std::int64_t a) { return !selecting || flag_set(animal_selection[a]); };
    // With 'N', markers that are not selected keep whatever counts and sums they held. The other
    // path zeroes every entry first, so there they end as 0.
    if (x->animals_by_row) {
        for (std::int64_t m = 0; m < markers; ++m) {
            if (!marker_used(m)) continue;
            std::int32_t c = 0, s = 0;
            for (std::int64_t a = 0; a < animals; ++a) {
                const T v = g(a, m);
                if (animal_used(a) && called(v)) {
                    ++c;
                    s = add_allele(s, v);
                }
            }
            counts[m] = c;
            sums[m] = s;
        }
        return;
    }
    std::fill(counts.begin(), counts.begin() + markers, 0);
    std::fill(sums.begin(), sums.begin() + markers, 0);
    // The int8 path uses two value functions, a called indicator and the genotype or 0, computed
    // in one pass. Empty spans stand for "all" when there is no selection.
    if constexpr (std::is_same_v<T, std::int8_t>) {
        per_marker_counts_int8(g, selecting ? animal_selection : std::span<const std::int32_t>(),
                                  selecting ? marker_selection : std::span<const std::int32_t>(),
                                  {counts.data(), sums.data()},
                                  [](std::int8_t v) { return static_cast<std::int8_t>(v != 5); },
                                  [](std::int8_t v) { return static_cast<std::int8_t>(v != 5 ? v : 0); });
    } else {
        // The loop runs animal by animal so each column is walked contiguously.
        for (std::int64_t a = 0; a < animals; ++a) {
            if (!animal_used(a)) continue;
            for (std::int64_t m = 0; m < markers; ++m) {
                const T v = g(m, a);
                if (marker_used(m) && called(v)) {
                    ++counts[m];
                    sums[m] = add_allele(sums[m], v);
                }
            }
        }
    }
}

template <class T>
void heterozygosity_counts(dense::matrix_ref<const T> g, char orientation, std::span<std::int32_t> heterozygotes,
                           std::int32_t& status) {
    const auto axes = axes_of(g, orientation);
    const auto x = start_kernel(g, orientation, status, {long_enough(heterozygotes, axes ? axes->markers : 0)});
    if (!x) return;
    if (x->animals_by_row) {
        for (std::int64_t m = 0; m < x->markers; ++m)
            heterozygotes[m] = static_cast<std::int32_t>(std::count(&g(0, m), &g(0, m) + x->animals, T(1)));
        return;
    }
    std::fill(heterozygotes.begin(), heterozygotes.begin() + x->markers, 0);
    if constexpr (std::is_same_v<T, std::int8_t>) {
        // Here the int8 kernel takes every animal and marker, with a single indicator of
        // heterozygosity.
        per_marker_counts_int8(g, {}, {}, {heterozygotes.data()},
                               [](std::int8_t v) { return static_cast<std::int8_t>(v == 1); });
    } else {
        for (std::int64_t a = 0; a < x->animals; ++a) {
            for (std::int64_t m = 0; m < x->markers; ++m) heterozygotes[m] += g(m, a) == T(1) ? 1 : 0;
        }
    }
}

template <class T>
void mask_genotypes(dense::matrix_ref<T> g, char orientation, std::span<const std::int32_t> mask,
                    std::int32_t& status) {
    const auto axes = axes_of(g, orientation);
    const auto x = start_kernel(g, orientation, status, {long_enough(mask, axes ? axes->markers : 0)});
    if (!x) return;
    for (std::int64_t j = 0; j < g.cols(); ++j) {
        for (std::int64_t i = 0; i < g.rows(); ++i) {
            // The mask is indexed by marker: column j under 'N', row i under 'T'. A set flag turns
            // every genotype of that marker into the missing code.
            if (flag_set(mask[x->animals_by_row ? j : i])) g(i, j) = missing_code<T>;
        }
    }
}

template <class T>
TALLIX_QC_KERNEL void count_called_genotypes(dense::matrix_ref<const T> g, char orientation,
                                             std::span<std::int32_t> counts, std::int32_t& status) {
    const auto axes = axes_of(g, orientation);
    const auto x = start_kernel(g, orientation, status, {long_enough(counts, axes ? axes->animals : 0)});
    if (!x) return;
    std::fill(counts.begin(), counts.begin() + x->animals, 0);
    for (std::int64_t j = 0; j < g.cols(); ++j) {
        const T* column = g.data() + j * g.ld();
        // Under 'N' each column adds one call to each animal row; under 'T' each column is one
        // animal and is counted whole.
        if (x->animals_by_row) {
            for (std::int64_t a = 0; a < g.rows(); ++a) counts[a] += called(column[a]) ? 1 : 0;
        } else {
            std::int32_t c = 0;
            for (std::int64_t m = 0; m < g.rows(); ++m) c += called(column[m]) ? 1 : 0;
            counts[j] = c;
        }
    }
}

template <class T>
void weighted_call_sums(dense::matrix_ref<const T> g, char orientation, std::span<const double> w,
                        std::span<double> sums, std::int32_t& status) {
    const auto axes = axes_of(g, orientation);
    const auto x = start_kernel(g, orientation, status,
                                {long_enough(w, axes ? axes->markers : 0), long_enough(sums, axes ? axes->animals : 0)});
    if (!x) return;
    std::fill(sums.begin(), sums.begin() + x->animals, 0.0);
    for (std::int64_t j = 0; j < g.cols(); ++j) {
        for (std::int64_t i = 0; i < g.rows(); ++i) {
            const std::int64_t a = x->animals_by_row ? i : j, m = x->animals_by_row ? j : i;
            // Each animal gets the sum of w over its called markers; missing markers add nothing.
            if (called(g(i, j))) sums[a] += w[m];
        }
    }
}

// single(x - 2p) s, 0 for a missing genotype.
template <class T>
double centred_scaled(T x, double p, double s) {
    // The difference is rounded to single precision before scaling. For example, x = 1 and p = 0.3
    // give the float nearest 0.4, times s.
    return called(x) ? static_cast<double>(static_cast<float>(static_cast<double>(x) - 2.0 * p)) * s : 0.0;
}

}  // namespace

// ---- Predicates --------------------------------------------------------------

std::int32_t both_called_int8(std::int8_t a, std::int8_t b) { return called(a) && called(b) ? 1 : 0; }
std::int32_t both_called_real64(double a, double b) { return called(a) && called(b) ? 1 : 0; }
std::int32_t equal_called_int8(std::int8_t a, std::int8_t b) { return called(a) && called(b) && a == b ? 1 : 0; }
std::int32_t equal_called_real64(double a, double b) { return called(a) && called(b) && a == b ? 1 : 0; }
std::int32_t opposing_homozygotes_int8(std::int8_t a, std::int8_t b) { return opposing(a, b) ? 1 : 0; }
std::int32_t opposing_homozygotes_real64(double a, double b) { return opposing(a, b) ? 1 : 0; }
std::int32_t trio_conflict_int8(std::int8_t sire, std::int8_t dam, std::int8_t offspring) {
    return trio_conflict_rule(sire, dam, offspring);
}
std::int32_t trio_conflict_real64(double sire, double dam, double offspring) {
    // Each real value is truncated to a table index, so 2.7 becomes 2, and NaN or values outside
    // the range become -1.
    return trio_conflict_rule(trio_index_of(sire), trio_index_of(dam), trio_index_of(offspring));
}

// ---- Counters over vectors -----------------------------------------------------

namespace {

template <class T, class Count>
TALLIX_QC_KERNEL std::int32_t count_over(genotype_vector<T> x, genotype_vector<T> y, Count count) {
    std::int32_t n = 0;
    // The contiguous path avoids the stride multiply. Only x's size bounds the loop, so y must be
    // at least as long.
    if (x.stride() == 1 && y.stride() == 1) {
        const T* a = x.data();
        const T* b = y.data();
        for (std::int64_t i = 0; i < x.size(); ++i) n += count(a[i], b[i]);
    } else {
        for (std::int64_t i = 0; i < x.size(); ++i) n += count(x[i], y[i]);
    }
    return n;
}

template <class T>
void compared_equal(genotype_vector<T> x, genotype_vector<T> y, std::int32_t& n_equal, std::int32_t& n_compared) {
    n_compared = count_over(x, y, [](T a, T b) { return static_cast<std::int32_t>(called(a) & called(b)); });
    // Bitwise & evaluates both sides without branching. A called a that equals b implies b is
    // called too, so this counts pairs that are both called and equal.
    n_equal = count_over(x, y, [](T a, T b) { return static_cast<std::int32_t>(called(a) & (a == b)); });
}

}  // namespace

void count_compared_equal_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y,
                               std::int32_t& n_equal, std::int32_t& n_compared) {
    compared_equal(x, y, n_equal, n_compared);
}
void count_compared_equal_real64(genotype_vector<double> x, genotype_vector<double> y, std::int32_t& n_equal,
                                 std::int32_t& n_compared) {
    compared_equal(x, y, n_equal, n_compared);
}
std::int32_t count_both_called_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y) {
    return count_over(x, y, both_called_int8);
}
std::int32_t count_equal_called_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y) {
    return count_over(x, y, equal_called_int8);
}
std::int32_t count_opposing_homozygotes_int8(genotype_vector<std::int8_t> x, genotype_vector<std::int8_t> y) {
    return count_over(x, y, opposing_homozygotes_int8);
}
std::int32_t count_trio_conflicts_int8(genotype_vector<std::int8_t> sire, genotype_vector<std::int8_t> dam,
                                       genotype_vector<std::int8_t> offspring) {
    std::int32_t n = 0;
    // sire's size bounds the loop, so dam and offspring must be at least as long; each position
    // adds whatever trio_conflict_rule returns.
    for (std::int64_t i = 0; i < sire.size(); ++i) n += trio_conflict_rule(sire[i], dam[i], offspring[i]);
    return n;
}

// ---- Whole-matrix kernels -----------------------------------------------------------

void ALLELE_COUNTS_INT8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<std::int32_t> called,
                        std::span<std::int32_t> sums, std::int32_t& status) {
    // No selection: the empty spans are never indexed because selecting is false.
    allele_counts(G, orientation, {}, {}, false, called, sums, status);
}
void ALLELE_COUNTS_REAL64(dense::matrix_ref<const double> G, char orientation, std::span<std::int32_t> called,
                          std::span<std::int32_t> sums, std::int32_t& status) {
    allele_counts(G, orientation, {}, {}, false, called, sums, status);
}
void ALLELE_COUNTS2_INT8(dense::matrix_ref<const std::int8_t> G, char orientation,
                         std::span<const std::int32_t> marker_selection, std::span<const std::int32_t> animal_selection,
                         std::span<std::int32_t> called, std::span<std::int32_t> sums, std::int32_t& status) {
    allele_counts(G, orientation, marker_selection, animal_selection, true, called, sums, status);
}
void ALLELE_COUNTS2_REAL64(dense::matrix_ref<const double> G, char orientation,
                           std::span<const std::int32_t> marker_selection,
                           std::span<const std::int32_t> animal_selection, std::span<std::int32_t> called,
                           std::span<std::int32_t> sums, std::int32_t& status) {
    allele_counts(G, orientation, marker_selection, animal_selection, true, called, sums, status);
}
void HETEROZYGOSITY_COUNTS_INT8(dense::matrix_ref<const std::int8_t> G, char orientation,
                                std::span<std::int32_t> heterozygotes, std::int32_t& status) {
    heterozygosity_counts(G, orientation, heterozygotes, status);
}
void HETEROZYGOSITY_COUNTS_REAL64(dense::matrix_ref<const double> G, char orientation,
                                  std::span<std::int32_t> heterozygotes, std::int32_t& status) {
    heterozygosity_counts(G, orientation, heterozygotes, status);
}
void mask_genotypes_int8(dense::matrix_ref<std::int8_t> G, char orientation, std::span<const std::int32_t> mask,
                         std::int32_t& status) {
    mask_genotypes(G, orientation, mask, status);
}
void mask_genotypes_real64(dense::matrix_ref<double> G, char orientation, std::span<const std::int32_t> mask,
                           std::int32_t& status) {
    mask_genotypes(G, orientation, mask, status);
}
void count_called_genotypes_int8(dense::matrix_ref<const std::int8_t> G, char orientation,
                                 std::span<std::int32_t> called, std::int32_t& status) {
    count_called_genotypes(G, orientation, called, status);
}
void count_called_genotypes_real64(dense::matrix_ref<const double> G, char orientation,
                                   std::span<std::int32_t> called, std::int32_t& status) {
    count_called_genotypes(G, orientation, called, status);
}
void weighted_call_sums_int8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<const double> w,
                             std::span<double> sums, std::int32_t& status) {
    weighted_call_sums(G, orientation, w, sums, status);
}
void weighted_call_sums_real64(dense::matrix_ref<const double> G, char orientation, std::span<const double> w,
                               std::span<double> sums, std::int32_t& status) {
    weighted_call_sums(G, orientation, w, sums, status);
}

void centre_scale_genotypes_int8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<const double> p,
                                 std::span<const double> s, dense::matrix_ref<double> Z, std::int32_t& status) {
    const auto axes = axes_of(G, orientation);
    const auto x = start_kernel(G, orientation, status,
                                {long_enough(p, axes ? axes->markers : 0), long_enough(s, axes ? axes->animals : 0),
                                 Z.rows() >= G.rows() && Z.cols() >= G.cols()});
    // Z must cover G's shape, and each result lands at the same (i, j) as its genotype.
    if (!x) return;
    for (std::int64_t j = 0; j < G.cols(); ++j) {
        for (std::int64_t i = 0; i < G.rows(); ++i) {
            const std::int64_t a = x->animals_by_row ? i : j, m = x->animals_by_row ? j : i;
            Z(i, j) = centred_scaled(G(i, j), p[m], s[a]);
        }
    }
}

void centre_scale_genotypes_real64(dense::matrix_ref<double> G, char orientation, std::span<const double> p,
                                   std::span<const double> s, std::int32_t& status) {
    const auto axes = axes_of(G, orientation);
    const auto x = start_kernel(G, orientation, status,
                                {long_enough(p, axes ? axes->markers : 0), long_enough(s, axes ? axes->animals : 0)});
    if (!x) return;
    for (std::int64_t j = 0; j < G.cols(); ++j) {
        for (std::int64_t i = 0; i < G.rows(); ++i) {
            const std::int64_t a = x->animals_by_row ? i : j, m = x->animals_by_row ? j : i;
            // Each element is read once and then overwritten, so the update can be done in place.
            G(i, j) = centred_scaled(G(i, j), p[m], s[a]);
        }
    }
}

// R(i, j) = s_i s_j Σ_k w_k (g_ik − 2p_k)(g_jk − 2p_k), summed over markers called in both
// animals. With one marker, p = 0.5 and w = 1, g_i = 2 and g_j = 0 give (1)(−1), so R = −s_i s_j.
// Unlike centred_scaled, there is no float rounding here.
void COMPUTE_RAW_GMATRIX_INT8(dense::matrix_ref<const std::int8_t> G, char orientation, std::span<const double> p,
                              std::span<const double> w, std::span<const double> s, dense::matrix_ref<double> R,
                              std::int32_t& status) {
    const auto axes = axes_of(G, orientation);
    const std::int64_t animals = axes ? axes->animals : 0, markers = axes ? axes->markers : 0;
    const auto x = start_kernel(G, orientation, status,
                                {long_enough(p, markers), long_enough(w, markers), long_enough(s, animals),
                                 R.rows() >= animals && R.cols() >= animals});
    if (!x) return;
    for (std::int64_t i = 0; i < animals; ++i) {
        for (std::int64_t j = i; j < animals; ++j) {
            double sum = 0.0;
            for (std::int64_t k = 0; k < markers; ++k) {
                const std::int8_t gi = at(G, *x, i, k), gj = at(G, *x, j, k);
                // A marker missing in either animal drops out of that pair's sum only.
                if (called(gi) && called(gj)) sum += w[k] * (gi - 2.0 * p[k]) * (gj - 2.0 * p[k]);
            }
            // Only j ≥ i is computed; writing both cells leaves the animals × animals block of R
            // symmetric, diagonal included.
            R(i, j) = R(j, i) = s[i] * s[j] * sum;
        }
    }
}

}  // namespace tallix::qc
