// The supernodal factor storage ("sx2"): the layout of the value blocks,
// the positions of the factor's elements, and the routines that read and
// write single elements, fill the storage from a matrix in compressed rows,
// compute the diagonal positions and print the factor. Every reader and
// writer of the factor goes through these formulas; docs/supernodal.md
// draws the layout.
//
// Numbering: rows and columns are those of the permuted matrix (column j
// of L is the caller's equation perm(j)); only the lower triangle i >= j
// is stored. Supernode s holds columns snode(s) .. snode(s+1) - 1 (width
// w) and nb = XBSUB(s+1) - XBSUB(s) off-diagonal rows BSUB(XBSUB(s)) ..;
// its value block starts at ELNZ(EXTLNZ(s)). All these values are 1-based;
// the spans hold them from index 0 (snode(s) is snode[s - 1]).
//
// A block is panel-packed when nb <= 0 and w > d (d the panel size): the
// lower triangle is cut into np = ceil(w / d) panels of d columns, panel v
// (0-based) holding rows v*d .. np*d - 1 column-major, the panels one after
// the other; length d*d*np*(np+1)/2, surplus rows and columns included.
// Otherwise it is ordinary: the w x w diagonal block column-major, then the
// nb x w block of the off-diagonal rows column-major; length w*(w+nb).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "supernodal/solver_array.h"

namespace tallix::kivrapak {

// Layout formulas. Local rows r and columns c count from 0 inside the
// supernode; an offset counts from 0 at the block's first value, so the
// element is ELNZ(EXTLNZ(s) + offset). All arithmetic is 64-bit.
namespace sx2 {

constexpr bool is_panel_packed(std::int64_t w, std::int64_t nb, std::int64_t d) { return nb <= 0 && w > d; }

// np = ceil(w / d) for w, d >= 1.
constexpr std::int64_t panel_count(std::int64_t w, std::int64_t d) { return (w + d - 1) / d; }

// Values stored before panel v of a panel-packed block: d*d*T(v) with
// T(v) = v*(2*np - v + 1)/2 (the product is always even).
constexpr std::int64_t panel_start(std::int64_t np, std::int64_t d, std::int64_t v) {
    return d * d * (v * (2 * np - v + 1) / 2);
}

constexpr std::int64_t block_length(std::int64_t w, std::int64_t nb, std::int64_t d) {
    if (!is_panel_packed(w, nb, d)) return w * (w + nb);
    const std::int64_t np = panel_count(w, d);
    return d * d * (np * (np + 1) / 2);
}

// Offset of local element (r, c), r >= c, of a panel-packed block of np
// panels (r < np*d, surplus rows included).
constexpr std::int64_t panel_offset(std::int64_t r, std::int64_t c, std::int64_t np, std::int64_t d) {
    const std::int64_t v = c / d;
    return panel_start(np, d, v) + (c % d) * d * (np - v) + (r - v * d);
}

// Offset of local element (r, c), r >= c, r inside the supernode (r < w;
// in a panel-packed block also a surplus row r < np*d).
constexpr std::int64_t offset(std::int64_t r, std::int64_t c, std::int64_t w, std::int64_t nb, std::int64_t d) {
    if (!is_panel_packed(w, nb, d)) return c * w + r;
    return panel_offset(r, c, panel_count(w, d), d);
}

// Offset of the t-th off-diagonal row (t from 0) in local column c of an
// ordinary block.
constexpr std::int64_t row_offset(std::int64_t t, std::int64_t c, std::int64_t w, std::int64_t nb) {
    return w * w + c * nb + t;
}

// Offset of the diagonal of local column c; EXIDIAG holds it plus 1.
constexpr std::int64_t diagonal_offset(std::int64_t c, std::int64_t w, std::int64_t nb, std::int64_t d) {
    return offset(c, c, w, nb, d);
}

static_assert(block_length(3, 2, 256) == 15 && row_offset(1, 2, 3, 2) == 14);
static_assert(block_length(5, 0, 2) == 24 && offset(4, 2, 5, 0, 2) == 14 && diagonal_offset(4, 5, 0, 2) == 20);

}  // namespace sx2

// A view of the factor storage: the structure arrays and the values.
struct sx2_factor {
    std::int64_t neq = 0;
    std::int32_t d = 256;  // panel size the storage was built with
    std::span<const std::int32_t> snode;
    std::span<const std::int32_t> sol2snode;
    std::span<const std::int64_t> EXTLNZ;
    std::span<const std::int64_t> XBSUB;
    std::span<const std::int32_t> BSUB;
    std::span<double> ELNZ;
};

// Where element (i, j) of L lives: its position in ELNZ (1-based), 0 when
// the storage has none (i < j, i or j outside 1..neq, a row not in the
// supernode's list). beyond_panel marks the one case in which a writer
// stops: a row below a panel-packed supernode, which has no row list.
struct sx2_place {
    std::int64_t pos = 0;
    bool beyond_panel = false;
};
sx2_place sx2_locate(const sx2_factor& L, std::int64_t i, std::int64_t j);

// The stored value of L(i, j), 0.0 when not stored; pos as sx2_locate.
double get_sx2_factor_element(const sx2_factor& L, std::int64_t i, std::int64_t j, std::int64_t& pos);
// Stores value at L(i, j) when the storage has it (pos its position, else
// 0); a row below a panel-packed supernode stops the run with
// "ERROR: set_sx2_factor_element() Element not allocated".
void set_sx2_factor_element(const sx2_factor& L, std::int64_t i, std::int64_t j, std::int64_t& pos, double value);

// Loads a symmetric matrix given by one or both triangles in compressed
// rows (caller's numbering, checked beforehand) into a zeroed ELNZ: entry
// (i, ja(k)) goes to L(max(p, q), min(p, q)) with p = iperm(i),
// q = iperm(ja(k)), by assignment in row order; an equation marked in
// iszero loads as an identity row and column (its diagonal 1.0 even when
// not among the entries). Stops at the first entry the
// storage does not hold and says why; the values before it stay.
enum class sx2_load { done, not_stored, beyond_panel };
template <class IaInt>
sx2_load load_csr_into_sx2(const sx2_factor& L, std::int32_t n, std::span<const IaInt> ia,
                           std::span<const std::int32_t> ja, std::span<const double> a,
                           std::span<const std::int32_t> iperm, std::span<const logical4> iszero);

// EXIDIAG(j) = 1 + the diagonal offset of column j in its supernode's
// block, for the columns of supernodes 1..ns with the panel size d. Writes
// nothing when ns <= 0 or snode or XBSUB is shorter than ns + 1, and no
// entry beyond EXIDIAG's length.
void set_diagonal_indices(std::span<const std::int64_t> XBSUB, std::int32_t d, std::int32_t ns,
                          std::span<const std::int32_t> snode, std::span<std::int32_t> EXIDIAG);
// pos(c) for c = 1..w: the diagonal positions (from 1) of one panel-packed
// block of width w with np panels of size d; nothing when w or np <= 0.
void set_panel_diagonal_indices(std::int32_t w, std::int32_t np, std::int32_t d, std::span<std::int32_t> pos);

// Prints the title (trailing blanks removed) as one line when given, then
// rows 1..n of L as dense rows, one formatted write of n values per row
// under "(100" + descriptor (leading and trailing blanks removed) + ")",
// "(100F10.5)" by default; 0.0 above the diagonal and where nothing is stored.
void print_sx2_factor(std::int64_t n, const sx2_factor& L, std::optional<std::string_view> title = {},
                      std::optional<std::string_view> descriptor = {});

}  // namespace tallix::kivrapak
