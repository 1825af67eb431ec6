// Sparsity pictures of a symmetric matrix in compressed rows, as the text
// forms of the X bitmap (XBM) and X pixmap (XPM) formats: a bitmap (a bit
// per cell), a density pixmap (a character per cell telling how full it
// is) and a group pixmap (a character per cell naming the group holding
// most of its entries). A picture has m = min(size, n) cells a side; each
// cell stands for a square block of l = ceil(n / m) matrix positions. An
// entry (r, c) is drawn at the cell pair of its two positions, lower
// entries folded onto the upper triangle; with a permutation, index x is
// drawn at perm(x). Entries whose column, permutation value or group lies
// outside its range are skipped. The lines go to a unit the caller has
// connected; nothing is written when size < 1 or n < 1 (or ngroup < 1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tallix::kivrapak {

// The 1-based position of cell pair (min(i, j), max(i, j)) in the upper
// triangle of an m x m grid packed row by row; 0 when i or j is negative or
// above m.
std::int64_t upper_packed_index(std::int64_t i, std::int64_t j, std::int64_t m);

void write_sparsity_xbm(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const std::int32_t> ia,
                        std::span<const std::int32_t> ja, std::span<const std::int32_t> perm = {});
void write_sparsity_xbm8(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const std::int64_t> ia,
                         std::span<const std::int32_t> ja, std::span<const std::int32_t> perm = {});

// Keys "-" (empty), "0".."9" (tenths of fill), "*" (full), blank above the
// diagonal with lower_only; colour schemes 1, 2, 3, any other value black.
void write_sparsity_density_xpm(std::int32_t unit, std::int32_t size, std::int32_t n,
                                std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                                std::span<const std::int32_t> perm = {},
                                std::optional<std::int32_t> colour_scheme = {}, bool lower_only = false);
void write_sparsity_density_xpm8(std::int32_t unit, std::int32_t size, std::int32_t n,
                                 std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                                 std::span<const std::int32_t> perm = {},
                                 std::optional<std::int32_t> colour_scheme = {}, bool lower_only = false);

// group(k) in 1..ngroup for every stored entry k; keys "1".."9" for the
// commonest group of a cell (the smallest on ties), "*" for group 10 and
// above, "-" for an empty cell; without a colour scheme (or with 4) the
// groups get their own colours.
void write_sparsity_group_xpm(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const std::int32_t> ia,
                              std::span<const std::int32_t> ja, std::int32_t ngroup,
                              std::span<const std::int32_t> group, std::span<const std::int32_t> perm = {},
                              std::optional<std::int32_t> colour_scheme = {}, bool lower_only = false);
void write_sparsity_group_xpm8(std::int32_t unit, std::int32_t size, std::int32_t n,
                               std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                               std::int32_t ngroup, std::span<const std::int32_t> group,
                               std::span<const std::int32_t> perm = {},
                               std::optional<std::int32_t> colour_scheme = {}, bool lower_only = false);

}  // namespace tallix::kivrapak
