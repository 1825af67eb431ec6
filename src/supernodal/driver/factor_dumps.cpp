// Dumps of the factor for debugging on small problems: each supernode's
// value blocks under a header line, and every stored entry as a text line
// or a binary record.
#include <algorithm>
#include <string>
#include <vector>

#include "supernodal/driver/factor_printers.h"
#include "supernodal/factor_access.h"
#include "supernodal/output_detail.h"
#include "supernodal/sx2_columns.h"

namespace tallix::kivrapak {
namespace {

// Header of a block: label, the two sizes, supernode, first and last
// column, block numbers and the position in ELNZ.
void print_block_header(std::string_view label, std::int64_t first_size, std::int64_t second_size,
                        std::int32_t s, std::int64_t f, std::int64_t l, std::int32_t bi, std::int32_t bj,
                        std::string_view pos_label, std::int64_t pos) {
    // The sizes and block numbers take three-digit fields, the supernode and the ELNZ position
    // five digits, and the first and last column four.
    print_formatted("(A,2I3,A,I5,A,2I4,A,2I3,A,I5)", {label, first_size, second_size, ";  SN=", s, ";  jfst-jlst",
                                                      f, l, ";  BI,BJ=", bi, bj, pos_label, pos});
}

// ELNZ positions count from 1, so position 1 is element 0. The span runs to the end of ELNZ; the
// printer reads only as far as its sizes and leading dimension reach.
std::span<const double> values_from(const sx2_factor& L, std::int64_t pos) {
    return std::span<const double>(L.ELNZ).subspan(static_cast<std::size_t>(pos - 1));
}

// One entry of a dump: a line under the format, or a record of three
// int32 numbers and the value.
struct entry_writer {
    std::int32_t unit;
    // The line format, at most 32 characters. dump_sx2_supernode also writes its supernode header
    // under it.
    std::string format;
    bool binary;

    void operator()(std::int32_t s, std::int64_t row, std::int64_t col, double value) const {
        if (!binary) {
            write_formatted_or_stop(unit, format, {s, row, col, value});
            return;
        }
        // The record holds the supernode, row and column as int32 values followed by the double,
        // all in one write.
        const std::int32_t numbers[3] = {s, static_cast<std::int32_t>(row), static_cast<std::int32_t>(col)};
        detail::write_record_or_stop(unit, {std::as_bytes(std::span(numbers)), as_bytes_of(value)});
    }
};

// Builds the entry format from the trimmed descriptor: " F11.5 " gives "(I8,2I10,F11.5)". The
// title is written first, to standard output for a binary dump and to the unit otherwise.
entry_writer dump_entry_writer(std::int32_t unit, std::optional<std::string_view> title,
                               std::optional<std::string_view> descriptor, bool binary) {
    const std::string f =
        descriptor ? "(I8,2I10," + std::string(trim(*descriptor)) + ")" : std::string("(I8,2I10,ES12.4)");
    if (binary) detail::print_title(title);
    else detail::write_title(unit, title);
    // The format is cut to 32 characters, the length the printers keep formats in.
    return {unit, f.substr(0, 32), binary};
}

}  // namespace

// Without trans, line k collects a(k, 1..n) by reading down the columns at a[t*lda + k]. With
// trans, line k is column k, a[k*lda + t]. For m = 2, n = 3 and lda = 2, the first line is a[0],
// a[2], a[4]. A negative line length is taken as 0 and gives empty lines.
void print_dense_block(std::int32_t m, std::int32_t n, std::span<const double> a, std::int32_t lda,
                       std::optional<std::string_view> title, std::optional<std::string_view> descriptor,
                       bool trans) {
    const std::string f = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    std::vector<double> line(static_cast<std::size_t>(std::max(trans ? m : n, 0)));
    for (std::int64_t k = 0; k < (trans ? n : m); ++k) {
        for (std::int64_t t = 0; t < static_cast<std::int64_t>(line.size()); ++t)
            line[t] = trans ? a[k * lda + t] : a[t * lda + k];
        print_formatted(f, {std::span<const double>(line)});
    }
}

void print_sx2_blocks(std::int32_t unit, const sx2_factor& L, std::optional<std::string_view> title,
                      std::optional<std::string_view>) {
    detail::write_title(unit, title);
    for (std::int32_t s = 1; s <= sx2_supernode_count(L); ++s) {
        // f is the supernode's first column, w its width and l its last column; nb counts the rows
        // below its diagonal block, and e is the ELNZ position where its values start.
        const std::int64_t f = L.snode[s - 1], w = L.snode[s] - f, l = f + w - 1;
        const std::int64_t nb = L.XBSUB[s] - L.XBSUB[s - 1], e = L.EXTLNZ[s - 1];
        // A panel-packed supernode is printed panel by panel. Panel b holds (np - b) * d rows of d
        // columns and starts at e plus its panel offset, so with np = 3 and d = 2 the panels have
        // 6, 4 and 2 rows.
        if (sx2::is_panel_packed(w, nb, L.d)) {
            const std::int64_t np = sx2::panel_count(w, L.d);
            for (std::int64_t b = 0; b < np; ++b) {
                const std::int64_t p = e + sx2::panel_start(np, L.d, b);
                const auto rows = static_cast<std::int32_t>((np - b) * L.d);
                print_block_header("D nt,nb=", w, rows, s, f, l, 0, static_cast<std::int32_t>(b + 1), ";  posT=", p);
                print_dense_block(rows, L.d, values_from(L, p), rows, {}, "F6.2");
            }
            continue;
        }
        // Otherwise the values are a w x w diagonal block at e, followed by the nb x w block below
        // it at e + w*w. Each block is column-major with its own row count as leading dimension.
        print_block_header("T nt,nb=", w, nb, s, f, l, 0, 0, ";  posT=", e);
        print_dense_block(static_cast<std::int32_t>(w), static_cast<std::int32_t>(w), values_from(L, e),
                          static_cast<std::int32_t>(w), {}, "F6.2");
        print_block_header("B nt,nb=", w, nb, s, f, l, 0, 0, ";  posB=", e + w * w);
        print_dense_block(static_cast<std::int32_t>(nb), static_cast<std::int32_t>(w), values_from(L, e + w * w),
                          static_cast<std::int32_t>(nb), {}, "F6.2");
    }
}

void kivra_print_factor_blocks(std::int32_t unit, std::optional<std::string_view> title,
                               std::optional<std::string_view> descriptor) {
    kivra_module_state& st = initialised_state();
    // Below the numeric factorisation status nothing is printed. The F11.5 default is passed on,
    // but print_sx2_blocks ignores the descriptor.
    if (st.status() < STAT_NUMFAC) return;
    print_sx2_blocks(unit, state_factor(st), fit(title.value_or(""), 80), fit(descriptor.value_or("F11.5"), 80));
}

void dump_sx2_entries(std::int32_t unit, const sx2_factor& L, std::optional<std::string_view> title,
                      std::optional<std::string_view> descriptor, bool binary) {
    const entry_writer write = dump_entry_writer(unit, title, descriptor, binary);
    // Each visit gives the supernode, row, column and 1-based ELNZ position of one stored entry;
    // the second callback does nothing.
    for_each_sx2_entry(
        L,
        [&](std::int32_t s, std::int64_t i, std::int64_t j, std::int64_t pos) { write(s, i, j, L.ELNZ[pos - 1]); },
        [](std::int64_t) {});
}

void kivra_dump_factor(std::int32_t unit, std::optional<std::string_view> title,
                       std::optional<std::string_view> descriptor, bool binary) {
    kivra_module_state& st = initialised_state();
    if (st.status() < STAT_NUMFAC) return;
    dump_sx2_entries(unit, state_factor(st), fit(title.value_or(""), 80), fit(descriptor.value_or("F11.5"), 80),
                     binary);
}

void dump_sx2_supernode(std::int32_t unit, std::int32_t s, const sx2_factor& L,
                        std::optional<std::string_view> title, std::optional<std::string_view> descriptor,
                        bool binary) {
    const entry_writer write = dump_entry_writer(unit, title, descriptor, binary);
    const std::int64_t f = L.snode[s - 1], w = L.snode[s] - f;
    const std::int64_t row_first = L.XBSUB[s - 1], nb = L.XBSUB[s] - row_first, e = L.EXTLNZ[s - 1];
    // The header comes before the entries: a record of s, w and nb, or a line under the entry
    // format with 0.0 in the value field.
    if (binary) {
        const std::int32_t header[3] = {s, static_cast<std::int32_t>(w), static_cast<std::int32_t>(nb)};
        detail::write_record_or_stop(unit, {std::as_bytes(std::span(header))});
    } else {
        write_formatted_or_stop(unit, write.format, {s, w, nb, 0.0});
    }
    const bool packed = sx2::is_panel_packed(w, nb, L.d);
    // Only the lower triangle of the diagonal block is written, rows c..w of each column c; offset
    // gives each entry's place relative to e.
    for (std::int64_t c = 1; c <= w; ++c) {
        // Rows and columns of the diagonal block: local when panel-packed;
        // otherwise global rows, and global columns in the text form only.
        const std::int64_t shift = packed ? 0 : f - 1;
        const std::int64_t column = packed || binary ? c : f - 1 + c;
        for (std::int64_t r = c; r <= w; ++r)
            write(s, shift + r, column, L.ELNZ[e - 1 + sx2::offset(r - 1, c - 1, w, nb, L.d)]);
        // Rows below the diagonal block exist only in the unpacked layout. They are numbered w +
        // 1..w + nb against the local column c, so with w = 3 and nb = 2, rows 4 and 5 follow each
        // column.
        if (!packed)
            for (std::int64_t t = 1; t <= nb; ++t) write(s, w + t, c, L.ELNZ[e - 1 + sx2::row_offset(t - 1, c - 1, w, nb)]);
    }
}

}  // namespace tallix::kivrapak
