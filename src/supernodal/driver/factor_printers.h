// Printers, queries and dumps of the solver's factor for inspecting small
// problems: the factor as a dense table of values, storage positions or
// supernode numbers; the permutation and the supernode partition; the
// supernodes' value blocks; every stored entry as a text line or a binary
// record.
//
// Formats: an optional edit descriptor d gives the format "(100" + d + ")"
// (d without leading and trailing blanks, the format held in 32
// characters); an optional title is written first as one line without its
// trailing blanks. The state-level routines always write a title line (an
// empty one when no title is given) and do nothing below the status they
// need. Rows written element by element stay on one line; the others take
// one write per row (more than 100 values continue on a new line).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// ---- Tables of the factor ---------------------------------------------------

// Status 30 or more: the title line, then one of three neq x neq tables:
// the storage positions when `positions` (descriptor "I5" by default), else
// the supernode numbers when `supernodes` ("I5"), else the values of L
// ("F11.5"; print_sx2_factor).
void kivra_print_factor(std::optional<std::string_view> title = {}, std::optional<std::string_view> descriptor = {},
                        bool positions = false, bool supernodes = false);
// Rows i = 1..neq element by element: the ELNZ position of L(i, j), 0 when
// not stored (format "(I4)" without a descriptor).
void print_sx2_positions(const sx2_factor& L, std::optional<std::string_view> title = {},
                         std::optional<std::string_view> descriptor = {});
// The same with sol2snode(j) for a stored element and 0 otherwise.
void print_sx2_supernodes(const sx2_factor& L, std::optional<std::string_view> title = {},
                          std::optional<std::string_view> descriptor = {});

// ---- The permutation, the supernodes, the version ------------------------------

// Status 20 or more: perm, then iperm, each by one write under `format`
// (a complete format with its parentheses) or "(30I3)". The title is not
// written.
void kivra_print_permutation(std::optional<std::string_view> title = {},
                             std::optional<std::string_view> format = {});
// Status 20 or more: the first elements of perm and iperm, as many as each
// output holds (an empty span is an absent argument).
void kivra_get_permutation(std::span<std::int32_t> perm_out = {}, std::span<std::int32_t> iperm_out = {});
// "SuperNodes:", the numbers 1..ns and the widths, in fields of 5, when
// snode is present and ns <= 20; nothing otherwise.
void kivra_print_supernodes();
// "1.1.5" blank-padded to 16 characters.
std::string kivra_version();
// out(1..neq) = sol2snode when it is present, neq >= 1 and out holds neq
// elements; otherwise every element of out is set to 0. Does not
// initialise the solver.
void kivra_get_sol2snode(std::span<std::int32_t> out);

// ---- Blocks and entry dumps -----------------------------------------------------

// A column-major m x n block a with leading dimension lda on standard
// output, one write per line: line i = a(i, 1..n), or with trans line k =
// a(1..m, k). Format "(100F10.5)" without a descriptor.
void print_dense_block(std::int32_t m, std::int32_t n, std::span<const double> a, std::int32_t lda,
                       std::optional<std::string_view> title = {}, std::optional<std::string_view> descriptor = {},
                       bool trans = false);
// Status 30 or more: print_sx2_blocks of the state's factor.
void kivra_print_factor_blocks(std::int32_t unit, std::optional<std::string_view> title = {},
                               std::optional<std::string_view> descriptor = {});
// The title line on `unit`; on standard output, for every supernode, a
// header line ("T nt,nb=", "B nt,nb=" or "D nt,nb=" with the widths, the
// supernode, its columns, block numbers and the position in ELNZ) and its
// value blocks in "(100F6.2)": the diagonal block and the off-diagonal
// block, or each panel of a panel-packed block. The descriptor is not used.
void print_sx2_blocks(std::int32_t unit, const sx2_factor& L, std::optional<std::string_view> title = {},
                      std::optional<std::string_view> descriptor = {});
// Status 30 or more: dump_sx2_entries of the state's factor with the
// descriptor "F11.5" by default.
void kivra_dump_factor(std::int32_t unit, std::optional<std::string_view> title = {},
                       std::optional<std::string_view> descriptor = {}, bool binary = false);
// Every stored entry of L in export order as one line (supernode, row,
// column, value) under "(I8,2I10," + descriptor + ")" ("ES12.4" by
// default) on `unit`, or with `binary` as one unformatted record of s, i, j
// (int32) and the value (double). The title goes to `unit`, or to standard
// output when binary.
void dump_sx2_entries(std::int32_t unit, const sx2_factor& L, std::optional<std::string_view> title = {},
                      std::optional<std::string_view> descriptor = {}, bool binary = false);
// The entries of supernode s (1 <= s <= ns) with local numbering, after a
// header (s, w, nb and 0.0; binary: s, w, nb).
void dump_sx2_supernode(std::int32_t unit, std::int32_t s, const sx2_factor& L,
                        std::optional<std::string_view> title = {}, std::optional<std::string_view> descriptor = {},
                        bool binary = false);

}  // namespace tallix::kivrapak
