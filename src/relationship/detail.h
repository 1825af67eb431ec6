// What the relationship module's own files share: the pedigree rows a
// Colleau product reads, the checked and unchecked product, the order
// check, and the progress, message-level and timing lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/colleau_passes.h"
#include "relationship/a22matrix.h"

namespace tallix::a22matrix::detail {

// Every element of M (rows x cols, whatever its leading dimension) set to 0.
inline void set_zero(dense::matrix_ref<double> M) {
    for (std::int64_t j = 0; j < M.cols(); ++j) std::fill_n(M.column(j).data(), M.rows(), 0.0);
}

// The pedigree of a product: rows r = 1..n hold animal[r] with parents
// sire[r], dam[r] (0 unknown); F[0..n] the inbreeding by code. The spans
// hold n + 1 entries ([0] unused); F is empty when not allocated.
struct pedigree_columns {
    std::int32_t n = 0;
    std::span<const std::int32_t> animal, sire, dam;
    std::span<const double> F;
};
// The rows of colleau_passes.h over pedigree_columns: every non-zero code
// is a parent.
struct column_rows {
    const pedigree_columns* p;
    std::int32_t animal(std::int32_t r) const { return p->animal[r]; }
    std::int32_t sire(std::int32_t r) const { return p->sire[r]; }
    std::int32_t dam(std::int32_t r) const { return p->dam[r]; }
};

// The Mendelian sampling variance of row r formed from F at its parent codes:
// 0.25 (2 + unknown parents - F(s) - F(d)).
inline double variance_from_F(const pedigree_columns& p, std::int32_t r) {
    const std::int32_t s = p.sire[r], d = p.dam[r];
    return pedigreesub::colleau::sampling_variance((s == 0) + (d == 0), p.F[s], p.F[d]);
}

// The module pedigree (genomic_ped(), its F) and a reduced pedigree.
pedigree_columns module_columns();
pedigree_columns redped_columns(const redped& rp);

// The checks of NRM_times_w8: F allocated and n + 1 long, every block
// position inside x and y. Stops with the routine's messages.
void check_product(const pedigree_columns& p, const std::vector<std::int64_t>& offsets, std::int32_t width,
                   std::size_t x_size, std::size_t y_size);

// The reduced pedigree of method whichA22: parents first for 4, pedigree
// order for any other value.
void extract_by_method(redped& rp, std::int32_t whichA22);
// A22 (order: the genotyped animals of rp) column by column, one Colleau
// product on rp per genotyped animal, the columns spread over `team`
// threads; the variances from rp's F, or from its D_Self. Prints the
// OpenMP timing line.
void build_a22_columns(sparsem::densem& A22, const redped& rp, bool self_fertilisation, std::int32_t team);

// Stops naming the routine unless row r holds animal r for r = 1..n and
// every parent code lies in 0..r-1.
void require_parents_first(std::string_view routine, const pedigree_columns& p);

// The genotype list of the genomic library (genId) as a span.
std::span<const std::int32_t> genotype_list();
// Stops naming the routine when a listed code lies outside lo..hi.
void require_listed_codes(std::string_view routine, std::span<const std::int32_t> list, std::int32_t lo,
                          std::int32_t hi);

// " at" (or lead), the percentage 10 * (i / (n / 10)) in 5 positions,
// "% - ", i in 10 positions and " animals", printed when n / 10 > 0 and i
// is a multiple of n / 10.
void print_progress(std::string_view lead, std::int64_t i, std::int64_t n);
// "** Setting MSG - old msg:" old "new msg:" new (free format).
void print_msg_change(std::int32_t old_msg, std::int32_t new_msg);
// text, the wall seconds as F0.4; then "    Numbers of threads=" with each
// count in minimal width followed by one blank.
void print_openmp_time(std::string_view text, double seconds, std::span<const std::int32_t> thread_counts);

}  // namespace tallix::a22matrix::detail
