// Whole marker text files read through the compressed-file layer into
// genotype storage: doubles, 1-byte codes, gene content, or packed words
// (optionally with a map from lines to columns).
#include <algorithm>
#include <optional>
#include <vector>

#include "markers/genotype_chars.h"
#include "markers/marker_files_detail.h"
#include "markers/marker_text_files.h"
#include "markers/packed_genotypes.h"
#include "platform/text.h"

namespace tallix::markers {

namespace {

// When in_rows is false (orientation 'T'), line k goes to column k.
struct reader_letters {
    bool in_rows = false;  // orientation 'N': line k in row k
    bool check = false;    // code 'C': every genotype or value checked
};

// The orientation and code letters; status -1 or -2 (-5 for 'N' when the
// storage is packed) when one is refused.
std::optional<reader_letters> marker_reader_letters(char orientation, char code, bool packed, std::int32_t& status) {
    reader_letters l;
    // Both letters are read in either case.
    switch (upper_char(orientation)) {
        case 'N':
            if (packed) {
                // Packed storage is filled only column by column, one column to each line.
                status = -5;
                return std::nullopt;
            }
            l.in_rows = true;
            break;
        case 'T': break;
        default: status = -1; return std::nullopt;
    }
    switch (upper_char(code)) {
        case 'N': break;
        case 'C': l.check = true; break;
        default: status = -2; return std::nullopt;
    }
    return l;
}

// True when the matrix holds `per_animal` elements of every animal in the
// orientation given.
template <class T>
bool holds_animals(dense::matrix_ref<T> a, bool in_rows, std::int64_t per_animal, std::int32_t animals) {
    // Example: 10 animals of 500 markers in rows need at least 10 rows and 500 columns; in
    // columns, at least 500 rows and 10 columns.
    return in_rows ? a.rows() >= animals && a.cols() >= per_animal : a.rows() >= per_animal && a.cols() >= animals;
}

// Reads lines 1 .. animals (after `skip` header lines): the leading
// characters, a genotype part of part_bytes bytes, store(k, part) (false
// when the line fails its check), the rest of the line. Returns 0, the
// first line that failed, -4 when the file cannot be opened, or
// close_failed when the close fails.
template <class Store>
std::int32_t read_marker_lines(std::string_view file, std::int32_t skip, std::int32_t leading, std::int32_t animals,
                               std::int64_t part_bytes, std::int32_t close_failed, Store&& store) {
    gzip_handle handle = 0;
    std::int32_t status = 0;
    gzip_open_read(handle, file, status, default_gzip_buffer_size());
    // Every open failure gives -4, whatever the open status was.
    if (status != 0) return -4;
    detail::gzip_stream_guard in(handle);
    gzip_skip_lines(handle, skip);
    std::vector<char> scratch;
    std::int32_t result = 0;
    // k is 1-based, so the line reported on failure is the data line's number after the header.
    for (std::int32_t k = 1; k <= animals; ++k) {
        std::int32_t line_status = 0;
        const auto part = detail::gzip_skip_leading(handle, leading, line_status)
                              ? detail::gzip_view_genotype_part(handle, part_bytes, scratch, line_status)
                              : std::nullopt;
        // Reading stops at the first refused line; lines stored before it stay in the storage.
        if (!part || !store(k, *part)) {
            result = k;
            break;
        }
        // Whatever follows the genotype part on a line is discarded.
        gzip_skip_line(handle);
    }
    // A failed close overrides both success and the number of a failed line.
    return in.close() != 0 ? close_failed : result;
}

// Digit genotypes into doubles or 1-byte codes. Code 'N' converts by
// `as_read`; code 'C' stores byte - '0' and refuses a line at its first
// value outside 0 to 5, the values before it stored.
template <class T, class AsRead>
void read_digit_genotypes(std::string_view file, char orientation, char code, std::int32_t leading,
                          std::int32_t markers, std::int32_t animals, dense::matrix_ref<T> a, std::int32_t& status,
                          std::int32_t skip, AsRead&& as_read) {
    const std::optional<reader_letters> letters = marker_reader_letters(orientation, code, false, status);
    if (!letters) return;
    // Storage too small for all animals in the chosen orientation gives -6 before the file is
    // opened.
    if (!holds_animals(a, letters->in_rows, markers, animals)) {
        status = -6;
        return;
    }
    // A close failure gives -1 here, the same value as a refused orientation letter.
    status = read_marker_lines(file, skip, leading, animals, markers, -1, [&](std::int32_t k, std::span<const char> p) {
        for (std::size_t j = 0; j < p.size(); ++j) {
            const auto jj = static_cast<std::int64_t>(j);
            // Element indices are 0-based; line k goes to row or column k - 1.
            T& out = letters->in_rows ? a(k - 1, jj) : a(jj, k - 1);
            if (!letters->check) {
                out = as_read(p[j]);
            } else if (const std::int32_t v = genotype_rule::of(genotype_rule::code_checked, p[j]); v >= 0) {
                out = static_cast<T>(v);
            } else {
                return false;
            }
        }
        return true;
    });
}

// Line k is stored in column k, or in column map[k - 1] (1-based) when mapped; each column holds
// the line's markers in words_for<W>(markers) words.
template <class W>
void read_packed_genotypes(std::string_view file, char orientation, char code, std::int32_t leading,
                           std::int32_t markers, std::int32_t animals, std::span<const std::int32_t> map,
                           dense::matrix_ref<W> packed, std::int32_t& status, std::int32_t skip, bool mapped) {
    const std::optional<reader_letters> letters = marker_reader_letters(orientation, code, true, status);
    if (!letters) return;
    const std::int64_t words = words_for<W>(markers);
    // Each of the first animals map entries must name a column from 1 to cols. Entries are not
    // checked for duplicates; a repeated column is overwritten by the later line.
    const bool map_fits =
        !mapped || (std::ssize(map) >= animals &&
                    std::all_of(map.begin(), map.begin() + std::max(animals, 0),
                                [&](std::int32_t column) { return column >= 1 && column <= packed.cols(); }));
    // Unmapped storage needs a column for each animal; mapped storage needs only the columns the
    // map names.
    if (packed.rows() < words || (!mapped && packed.cols() < animals) || !map_fits) {
        status = -6;
        return;
    }
    // The code buffer is needed only for code 'C', where the line is checked before it is packed.
    std::vector<std::int8_t> codes(letters->check ? static_cast<std::size_t>(std::max(markers, 0)) : 0);
    status = read_marker_lines(file, skip, leading, animals, markers, -1, [&](std::int32_t k, std::span<const char> p) {
        const std::int64_t column = (mapped ? map[static_cast<std::size_t>(k - 1)] : k) - 1;
        const std::span<W> row = packed.column(column);
        if (!letters->check) {
            // Without checking, characters other than '0', '1' and '2' are packed as code 00.
            detail::pack_genotype_chars<W>(p, row);
            return true;
        }
        for (std::size_t j = 0; j < p.size(); ++j) {
            const std::int32_t v = genotype_rule::of(genotype_rule::code_checked, p[j]);
            // The codes are staged first, so a refused line leaves its column untouched.
            if (v < 0) return false;
            codes[j] = static_cast<std::int8_t>(v);
        }
        // The packer is chosen at compile time by the word width.
        if constexpr (sizeof(W) == 4) pack_genotypes_32(markers, codes, row);
        else pack_genotypes_64(markers, codes, row);
        return true;
    });
}

}  // namespace

void gzip_read_genotypes_real64(std::string_view file, char orientation, char code, std::int32_t leading,
                                std::int32_t markers, std::int32_t animals, dense::matrix_ref<double> genotypes,
                                std::int32_t& status, std::int32_t skip) {
    read_digit_genotypes(file, orientation, code, leading, markers, animals, genotypes, status, skip,
                         [](char c) { return genotype_rule::of(genotype_rule::value_as_read, c); });
}

void gzip_read_genotypes_int8(std::string_view file, char orientation, char code, std::int32_t leading,
                              std::int32_t markers, std::int32_t animals, dense::matrix_ref<std::int8_t> genotypes,
                              std::int32_t& status, std::int32_t skip) {
    read_digit_genotypes(file, orientation, code, leading, markers, animals, genotypes, status, skip,
                         [](char c) { return genotype_rule::of(genotype_rule::code_as_read, c); });
}

void gzip_read_gene_content_real64(std::string_view file, char orientation, char code, std::int32_t leading,
                                   std::int32_t width, std::int32_t decimals, std::int32_t values,
                                   std::int32_t animals, dense::matrix_ref<double> out, std::int32_t& status,
                                   std::int32_t skip) {
    const std::optional<reader_letters> letters = marker_reader_letters(orientation, code, false, status);
    if (!letters) return;
    if (!holds_animals(out, letters->in_rows, values, animals)) {
        status = -6;
        return;
    }
    // One line's values are converted here before they are stored.
    std::vector<double> line(static_cast<std::size_t>(std::max(values, 0)));
    const detail::fixed_real_converter reals(width, decimals);
    // The genotype part is width times values bytes; example: width 4 and 3 values give 12 bytes.
    // A close failure gives -5 here.
    status = read_marker_lines(file, skip, leading, animals, std::int64_t{width} * values, -5,
                               [&](std::int32_t k, std::span<const char> p) {
        reals.convert(p, values, line);
        for (std::size_t j = 0; j < line.size(); ++j) {
            // With code 'C', a value outside 0 to 5 refuses the line; the values before it are
            // already stored.
            if (letters->check && (line[j] < 0.0 || line[j] > 5.0)) return false;
            const auto jj = static_cast<std::int64_t>(j);
            (letters->in_rows ? out(k - 1, jj) : out(jj, k - 1)) = line[j];
        }
        return true;
    });
}

void gzip_read_genotypes_pack32(std::string_view file, char orientation, char code, std::int32_t leading,
                                std::int32_t markers, std::int32_t animals, dense::matrix_ref<std::uint32_t> packed,
                                std::int32_t& status, std::int32_t skip) {
    // No map is passed, so line k goes to column k.
    read_packed_genotypes(file, orientation, code, leading, markers, animals, {}, packed, status, skip, false);
}

void gzip_read_genotypes_mapped_pack32(std::string_view file, char orientation, char code, std::int32_t leading,
                                       std::int32_t markers, std::int32_t animals, std::span<const std::int32_t> map,
                                       dense::matrix_ref<std::uint32_t> packed, std::int32_t& status,
                                       std::int32_t skip) {
    // The map picks the column of each line.
    read_packed_genotypes(file, orientation, code, leading, markers, animals, map, packed, status, skip, true);
}

void gzip_read_genotypes_pack64(std::string_view file, char orientation, char code, std::int32_t leading,
                                std::int32_t markers, std::int32_t animals, dense::matrix_ref<std::uint64_t> packed,
                                std::int32_t& status, std::int32_t skip) {
    // No map is passed, so line k goes to column k.
    read_packed_genotypes(file, orientation, code, leading, markers, animals, {}, packed, status, skip, false);
}

void gzip_read_genotypes_mapped_pack64(std::string_view file, char orientation, char code, std::int32_t leading,
                                       std::int32_t markers, std::int32_t animals, std::span<const std::int32_t> map,
                                       dense::matrix_ref<std::uint64_t> packed, std::int32_t& status,
                                       std::int32_t skip) {
    // The map picks the column of each line.
    read_packed_genotypes(file, orientation, code, leading, markers, animals, map, packed, status, skip, true);
}

}  // namespace tallix::markers
