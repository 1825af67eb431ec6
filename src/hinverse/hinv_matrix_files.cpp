// Binary matrix files: the kind of a matrix file by trial reads, the size
// of the module's two formats, the triplet and header-and-matrix readers and
// the header-and-matrix writer.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/units.h"
#include "hinverse/header_and_matrix_file.h"
#include "hinverse/hinv_matrix_files.h"

namespace tallix::hinverse {

namespace {

mut_bytes text_bytes(std::string& s) { return std::as_writable_bytes(std::span(s.data(), s.size())); }

// A unit of this routine's own on the file, read-only; 0 when it cannot be
// opened.
int open_private(std::string_view file, file_access access) {
    int iostat = 0;
    const int unit = open_new_unit({std::string(file), file_form::unformatted, access, file_status::old, file_action::read},
                                   &iostat);
    return iostat == 0 ? unit : 0;
}

// The trials on the file, on units of this routine's own: framed records
// (the longest first record tried first, since a shorter one fails every
// longer trial), then the bytes of a stream file.
std::string kind_by_trials(std::string_view file) {
    std::string tag10(10, ' '), tag6(6, ' ');
    std::int32_t i = 0, j = 0;
    double x = 0.0;
    std::array<std::int32_t, 5> integers{};
    std::array<std::int32_t, 3> three{};
    const int unit = open_private(file, file_access::sequential);
    if (unit == 0) return "unknown";
    std::string kind;
    if (read_record(unit, {text_bytes(tag10), as_writable_bytes_of(i), as_writable_bytes_of(x),
                           as_writable_bytes_of(integers)}) == 0)
        kind = "newdense";
    else if (rewind_unit(unit) == 0 &&
             read_record(unit, {as_writable_bytes_of(i), as_writable_bytes_of(j), as_writable_bytes_of(x)}) == 0)
        kind = "dense";
    else if (rewind_unit(unit) == 0 && read_record(unit, {text_bytes(tag6)}) == 0) {
        if (tag6 == "APYGI " && read_record(unit, {as_writable_bytes_of(three)}) == 0) kind = "blockapygi";
        if (tag6 == "A22ISP" && read_record(unit, {as_writable_bytes_of(x)}) == 0) kind = "a22invc";
    }
    close_unit(unit);
    if (!kind.empty()) return kind;
    const int stream = open_private(file, file_access::stream);
    if (stream == 0) return "unknown";
    const bool v2 = stream_read(stream, text_bytes(tag6)) == 0 && tag6 == "APYGI2" &&
                    stream_read(stream, as_writable_bytes_of(three)) == 0;
    close_unit(stream);
    return v2 ? "blockapygi2" : "unknown";
}

// The kind by the probe's trials, unpadded. A file connected for
// unformatted transfers is let go for the trials (its writes flushed) and
// connected again on its unit, rewound: its own access would misread
// another form's records.
std::string probe(std::string_view file) {
    const file_info f = inquire_file(file);
    if (!f.exists) return "nonexistent";
    if (!f.opened) return kind_by_trials(file);
    const unit_info held = inquire_unit(f.unit);
    if (held.form == file_form::formatted) return "unknown";
    close_unit(f.unit);
    const std::string kind = kind_by_trials(file);
    open_unit(f.unit, {held.name, held.form, held.access, file_status::old, held.action});
    return kind;
}

// The file on its own unit when it is open (rewound), else on a new unit;
// `own` tells which. 0 when it is missing or cannot be opened.
int connect(std::string_view file, bool& own) {
    const file_info f = inquire_file(file);
    own = !f.opened;
    if (!f.exists) return 0;
    if (f.opened) {
        rewind_unit(f.unit);
        return f.unit;
    }
    return open_private(file, file_access::sequential);
}

}  // namespace

std::string hinv_matrix_file_kind(std::string_view file) { return fit(probe(file), 12); }

void hinv_matrix_file_size(std::string_view file, std::int32_t& rows, std::int32_t& columns, std::int32_t& status,
                           std::string* tag, double* first_real) {
    rows = columns = status = 0;
    if (tag) *tag = std::string(10, ' ');
    if (first_real) *first_real = 0.0;
    const std::string kind = probe(file);
    if (kind != "newdense" && kind != "dense") return;
    const int unit = open_private(file, file_access::sequential);
    if (unit == 0) return;
    if (kind == "newdense") {
        std::string t(10, ' ');
        std::int32_t n = 0;
        double x = 0.0;
        std::array<std::int32_t, 5> integers{};
        if (read_record(unit, {text_bytes(t), as_writable_bytes_of(n), as_writable_bytes_of(x), as_writable_bytes_of(integers)}) == 0) {
            rows = columns = n;
            if (tag) *tag = t;
            if (first_real) *first_real = x;
        }
    } else {
        std::int32_t i = 0, j = 0;
        double x = 0.0;
        while (read_record(unit, {as_writable_bytes_of(i), as_writable_bytes_of(j), as_writable_bytes_of(x)}) == 0) {
            rows = std::max(rows, i);
            columns = std::max(columns, j);
        }
    }
    close_unit(unit);
}

void read_triplet_file_dense(std::string_view file, bool symmetric, dense::matrix_ref<double> M, std::int32_t& status) {
    status = 1;
    bool own = false;
    const int unit = connect(file, own);
    if (unit == 0) return;
    status = 0;
    const std::int64_t n = M.rows();
    std::int32_t i = 0, j = 0;
    double x = 0.0;
    for (;;) {
        const int r = read_record(unit, {as_writable_bytes_of(i), as_writable_bytes_of(j), as_writable_bytes_of(x)});
        if (r == iostat_end) break;
        if (r != 0) {
            status = 5;
            break;
        }
        if (i < 1 || i > n || j < 1 || j > n) {
            status = 2;
            break;
        }
        M(i - 1, j - 1) = x;
        if (symmetric) M(j - 1, i - 1) = x;
    }
    if (own) close_unit(unit);
}

void read_newdense_file(std::string_view file, dense::matrix_ref<double> M, std::int32_t& status,
                        newdense_header* header) {
    status = 1;
    bool own = false;
    const int unit = connect(file, own);
    if (unit == 0) return;
    const auto finish = [&](std::int32_t s) {
        status = s;
        if (own) close_unit(unit);
    };
    matrix_file_header h;
    if (!read_matrix_file_header(unit, h, false)) return finish(2);
    const std::int32_t n = h.rows;
    if (n != M.rows() || n != M.cols()) return finish(3);
    // Read whole before M is touched, so a short file leaves M as it was.
    std::vector<double> values(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    if (read_matrix_file_values(unit, values, false) != 0) return finish(4);
    for (std::int64_t c = 0; c < n; ++c)
        std::copy_n(values.begin() + c * n, n, M.column(c).begin());
    if (header) *header = {h.tag, h.reals, h.integers};
    finish(0);
}

void write_newdense_file(std::string_view file, dense::matrix_ref<const double> M, std::int32_t& status,
                         const newdense_header& header) {
    status = 1;
    if (inquire_file(file).opened) return;
    // Refused before the file is opened, so an existing file stays as it was.
    status = 3;
    if (M.rows() != M.cols()) return;
    status = 1;
    int iostat = 0;
    const int unit = open_new_unit({std::string(file), file_form::unformatted, file_access::sequential,
                                    file_status::replace, file_action::write},
                                   &iostat);
    if (iostat != 0) return;
    matrix_file_header h;
    h.tag = header.tag;
    h.rows = static_cast<std::int32_t>(M.rows());
    h.reals = header.reals;
    h.integers = header.integers;
    status = 2;
    if (write_matrix_file_header(unit, h, false, false) != 0) {
        close_unit(unit);
        return;
    }
    status = 4;
    const int written = write_matrix_file_values(unit, M, false);
    if (close_unit(unit) != 0 || written != 0) return;
    status = 0;
}

}  // namespace tallix::hinverse
