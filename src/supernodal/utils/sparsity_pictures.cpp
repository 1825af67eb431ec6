// XBM and XPM pictures of a sparsity pattern.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format.h"
#include "supernodal/utils/pictures.h"

namespace tallix::kivrapak {
namespace {

// The grid of a picture: m cells a side, l matrix positions a cell.
struct picture_grid {
    std::int64_t n = 0, m = 0, l = 1;

    picture_grid(std::int32_t size, std::int32_t order) : n(order), m(std::min(size, order)) {
        // l = ceil(n / m). Example n = 10, size = 4: m = 4, l = 2 + 1 = 3, cells of 3, 3, 3 and 1
        // positions. With n = 10, size = 6: l = 2, and cell 6 holds no positions. Callers build a
        // grid only after checking size >= 1 and n >= 1, so m is never 0 here.
        l = std::max<std::int64_t>(n / m, 1) + (n % m != 0 ? 1 : 0);
    }
    // 1-based ceil(x / l). With l = 3, x = 3 is cell 1 and x = 4 is cell 2. Because l >= n / m,
    // cell(n) never exceeds m.
    std::int64_t cell(std::int64_t x) const { return x / l + (x % l > 0 ? 1 : 0); }
    // Matrix positions in cell t.
    std::int64_t positions(std::int64_t t) const { return std::min(l, n - (t - 1) * l); }
    // Cell pairs of the upper triangle with its diagonal, e.g. 10 for m = 4; every counts array is
    // sized from this.
    std::int64_t pairs() const { return m * (m + 1) / 2; }
};

// Calls count(pos, k) for every stored entry k whose indices (and
// permutation values) lie in 1..n, pos its cell pair's packed position.
template <class IaInt, class Count>
void count_entries(const picture_grid& g, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                   std::span<const std::int32_t> perm, Count&& count) {
    // Maps an index through perm (1-based values), giving 0 for any value outside 1..n so that the
    // entry is skipped.
    const auto place = [&](std::int64_t x) -> std::int64_t {
        const std::int64_t p = perm.empty() ? x : perm[x - 1];
        return p >= 1 && p <= g.n ? p : 0;
    };
    // ia holds 1-based row starts, n + 1 of them; entry k of row r is ja[k - 1].
    for (std::int64_t r = 1; r <= g.n; ++r)
        for (IaInt k = ia[r - 1]; k < ia[r]; ++k) {
            const std::int64_t c = ja[k - 1];
            if (c < 1 || c > g.n) continue;
            const std::int64_t p = place(r), q = place(c);
            if (p == 0 || q == 0) continue;
            // Both placed indices lie in 1..n, so their cells lie in 1..m and the packed position
            // in 1..pairs(), a valid counts index. Ordering by min and max folds lower entries
            // onto the upper triangle.
            count(upper_packed_index(g.cell(std::min(p, q)), g.cell(std::max(p, q)), g.m), k);
        }
}

void write_line(std::int32_t unit, std::string_view line) { write_formatted_or_stop(unit, "(A)", {line}); }

template <class IaInt>
void write_xbm(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const IaInt> ia,
               std::span<const std::int32_t> ja, std::span<const std::int32_t> perm) {
    // Nothing at all is written for an empty grid, not even the header.
    if (size < 1 || n < 1) return;
    const picture_grid g(size, n);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(g.pairs()), 0);
    count_entries(g, ia, ja, perm, [&](std::int64_t pos, IaInt) { ++counts[pos - 1]; });

    write_formatted_or_stop(unit, "(A,I10)", {"#define sparse_width ", g.m});
    write_formatted_or_stop(unit, "(A,I10)", {"#define sparse_height", g.m});
    // "unsigned char": viewers refuse a bitmap declared "unsigned" alone.
    write_line(unit, "static unsigned char sparse_bits[] = {");
    // Each row is written as bytes of 8 columns. Bit t is column k + 1 + t, least significant
    // first as XBM expects; bits past column m stay 0.
    for (std::int64_t i = 1; i <= g.m; ++i) {
        std::string line;
        for (std::int64_t k = 0; k < g.m; k += 8) {
            unsigned byte = 0;
            for (std::int64_t t = 0; t < 8; ++t) {
                const std::int64_t c = k + 1 + t;
                // upper_packed_index orders its arguments, so cells below the diagonal mirror
                // those above and the bitmap is symmetric.
                if (c <= g.m && counts[upper_packed_index(i, c, g.m) - 1] > 0) byte |= 1u << t;
            }
            static constexpr char hex[] = "0123456789ABCDEF";
            line += {'0', 'x', hex[byte >> 4], hex[byte & 15]};
            // A comma follows every byte except the last byte of the last row.
            if (i < g.m || k + 8 < g.m) line += ',';
            // k steps by 8, so the line breaks after byte 11 (k = 80) and then after every 10
            // bytes (k = 160, 240, ...).
            if (k > 0 && k % 80 == 0) {
                write_line(unit, line);
                line.clear();
            }
        }
        // Writes what is left of the row; this is an empty line when the break fell on the row's
        // last byte, e.g. m = 88.
        write_line(unit, line);
    }
    write_line(unit, "};");
}

// Colours of the keys blank, "-", "0".."9", "*" in schemes 1, 2, 3, any
// other scheme, and the group pixmap's own scheme.
constexpr std::array<std::string_view, 13> scheme_colours[5] = {
    {"#ffffff", "#ffffff", "#777777", "#777777", "#777777", "#777777", "#777777", "#777777", "#333333", "#333333",
     "#333333", "#333333", "#000000"},
    {"#ffffff", "#ffffff", "#eeeeee", "#bbbbbb", "#999999", "#777777", "#666666", "#555555", "#444444", "#333333",
     "#222222", "#111111", "#000000"},
    {"#ffffff", "#ffffff", "#eaeff9", "#d3def1", "#a3bce2", "#88abda", "#6c9bd2", "#187fc4", "#0068b7", "#0062ac",
     "#004077", "#003567", "#000000"},
    {"#ffffff", "#ffffff", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000", "#000000",
     "#000000", "#000000", "#000000"},
    {"#ffffff", "#000000", "#999999", "#333333", "#0000ff", "#0000ff", "#0000ff", "#0000ff", "#0000ff", "#0000ff",
     "#0000ff", "#0000ff", "#ff0000"},
};
// keys[t] pairs with colours[t]: 0 blank, 1 "-", 2..11 "0".."9", 12 "*".
constexpr char keys[13] = {' ', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '*'};

// The pixmap: its declaration, the values line, the colour lines and one
// line of keys per picture row; key(i, j) gives the key of a cell.
template <class Key>
void write_xpm(std::int32_t unit, std::string_view name, const picture_grid& g,
               const std::array<std::string_view, 13>& colours, bool lower_only, Key&& key) {
    write_formatted_or_stop(unit, "(3A)", {"static char ", name, "[] = {"});
    // Width and height are both m, followed by 13 colours at 1 character per pixel.
    write_formatted_or_stop(unit, "(A,4I10,A)", {"\"", g.m, g.m, 13, 1, "\","});
    for (int t = 0; t < 13; ++t)
        write_formatted_or_stop(unit, "(5A)", {"\"", std::string_view(&keys[t], 1), " c ", colours[t], "\","});
    for (std::int64_t i = 1; i <= g.m; ++i) {
        std::string line = "\"";
        // Cells above the diagonal become the blank key, which is white in every scheme.
        for (std::int64_t j = 1; j <= g.m; ++j) line += lower_only && i < j ? ' ' : key(i, j);
        write_line(unit, line + "\",");
    }
    write_line(unit, "};");
}

// Schemes 1..3 pick rows 0..2. A group pixmap with no scheme or with 4 gets row 4. Everything
// else, including a density pixmap without a scheme, gets row 3, which draws each filled key in
// black.
int colour_column(std::optional<std::int32_t> scheme, bool group_pixmap) {
    if (scheme && *scheme >= 1 && *scheme <= 3) return *scheme - 1;
    if (group_pixmap && (!scheme || *scheme == 4)) return 4;
    return 3;
}

template <class IaInt>
void write_density(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const IaInt> ia,
                   std::span<const std::int32_t> ja, std::span<const std::int32_t> perm,
                   std::optional<std::int32_t> colour_scheme, bool lower_only) {
    if (size < 1 || n < 1) return;
    const picture_grid g(size, n);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(g.pairs()), 0);
    count_entries(g, ia, ja, perm, [&](std::int64_t pos, IaInt) { ++counts[pos - 1]; });
    write_xpm(unit, "sparse_density", g, scheme_colours[colour_column(colour_scheme, false)], lower_only,
              [&](std::int64_t i, std::int64_t j) {
                  const std::int64_t e = counts[upper_packed_index(i, j, g.m) - 1];
                  // A diagonal cell can hold only its upper triangle with the diagonal. Example
                  // with 3 positions a cell: 6 on the diagonal, 9 off it.
                  const std::int64_t d = i == j ? g.positions(i) * (g.positions(i) + 1) / 2
                                                : g.positions(i) * g.positions(j);
                  // Tested before the division, so a cell with no positions (d = 0) always shows
                  // "-".
                  if (e == 0) return '-';
                  // Also catches e above d, e.g. when both (r, c) and (c, r) are stored and fold
                  // onto one cell.
                  if (e >= d) return '*';
                  // Integer tenths of fill, 0..9 since e < d. Example: e = 4, d = 9 gives 40 / 9 =
                  // 4, key "4".
                  return static_cast<char>('0' + 10 * e / d);
              });
}

template <class IaInt>
void write_group(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const IaInt> ia,
                 std::span<const std::int32_t> ja, std::int32_t ngroup, std::span<const std::int32_t> group,
                 std::span<const std::int32_t> perm, std::optional<std::int32_t> colour_scheme, bool lower_only) {
    if (size < 1 || n < 1 || ngroup < 1) return;
    const picture_grid g(size, n);
    // Each cell pair owns ngroup consecutive counters, one per group.
    std::vector<std::int64_t> counts(static_cast<std::size_t>(g.pairs() * ngroup), 0);
    count_entries(g, ia, ja, perm, [&](std::int64_t pos, IaInt k) {
        const std::int32_t gk = group[k - 1];
        // Entries with a group outside 1..ngroup are not counted, so a cell holding only such
        // entries shows "-".
        if (gk >= 1 && gk <= ngroup) ++counts[(pos - 1) * ngroup + gk - 1];
    });
    write_xpm(unit, "sparse_group", g, scheme_colours[colour_column(colour_scheme, true)], lower_only,
              [&](std::int64_t i, std::int64_t j) {
                  const auto first = counts.begin() + (upper_packed_index(i, j, g.m) - 1) * ngroup;
                  const auto most = std::max_element(first, first + ngroup);  // the first of equal counts
                  if (*most == 0) return '-';
                  // 1-based group number. The key "0" is never drawn, although its colour line is
                  // still written.
                  const auto winner = most - first + 1;
                  return winner >= 10 ? '*' : static_cast<char>('0' + winner);
              });
}

}  // namespace

std::int64_t upper_packed_index(std::int64_t i, std::int64_t j, std::int64_t m) {
    if (i < 0 || j < 0 || i > m || j > m) return 0;
    const std::int64_t a = std::min(i, j), b = std::max(i, j);
    // Rows of the packed upper triangle have lengths m, m - 1, ..., so row a starts after (2m -
    // a)(a - 1) / 2 values. Example m = 4: (1, 4) gives 4, (2, 2) gives 2 + 6 / 2 = 5, (4, 4)
    // gives 4 + 6 = 10 = pairs().
    return b + (2 * m - a) * (a - 1) / 2;
}

void write_sparsity_xbm(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const std::int32_t> ia,
                        std::span<const std::int32_t> ja, std::span<const std::int32_t> perm) {
    // The row-start type deduced from ia picks the template instance; the 8 variant differs only
    // in that width.
    write_xbm(unit, size, n, ia, ja, perm);
}
void write_sparsity_xbm8(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const std::int64_t> ia,
                         std::span<const std::int32_t> ja, std::span<const std::int32_t> perm) {
    write_xbm(unit, size, n, ia, ja, perm);
}

void write_sparsity_density_xpm(std::int32_t unit, std::int32_t size, std::int32_t n,
                                std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                                std::span<const std::int32_t> perm, std::optional<std::int32_t> colour_scheme,
                                bool lower_only) {
    write_density(unit, size, n, ia, ja, perm, colour_scheme, lower_only);
}
void write_sparsity_density_xpm8(std::int32_t unit, std::int32_t size, std::int32_t n,
                                 std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                                 std::span<const std::int32_t> perm, std::optional<std::int32_t> colour_scheme,
                                 bool lower_only) {
    write_density(unit, size, n, ia, ja, perm, colour_scheme, lower_only);
}

void write_sparsity_group_xpm(std::int32_t unit, std::int32_t size, std::int32_t n, std::span<const std::int32_t> ia,
                              std::span<const std::int32_t> ja, std::int32_t ngroup,
                              std::span<const std::int32_t> group, std::span<const std::int32_t> perm,
                              std::optional<std::int32_t> colour_scheme, bool lower_only) {
    // Argument order is kept as is; the group pixmap alone takes ngroup and group.
    write_group(unit, size, n, ia, ja, ngroup, group, perm, colour_scheme, lower_only);
}
void write_sparsity_group_xpm8(std::int32_t unit, std::int32_t size, std::int32_t n,
                               std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                               std::int32_t ngroup, std::span<const std::int32_t> group,
                               std::span<const std::int32_t> perm, std::optional<std::int32_t> colour_scheme,
                               bool lower_only) {
    write_group(unit, size, n, ia, ja, ngroup, group, perm, colour_scheme, lower_only);
}

}  // namespace tallix::kivrapak
