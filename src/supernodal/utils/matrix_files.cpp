// Harwell-Boeing files and the package's text matrix file.
#include "supernodal/utils/matrix_files.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/format.h"
#include "platform/listread.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::kivrapak {
namespace {

// A unit opened on a file and closed again on every way out.
class open_file {
public:
    // unit_ 0 means nothing was opened; standard output is never closed here.
    ~open_file() {
        if (unit_ > 0 && unit_ != stdout_unit) close_unit(unit_);
    }
    // Opens the file (existing, for reading) on a free unit: false with
    // info -1 (no unit) or -2 (no such file).
    bool open_for_reading(std::string_view file, std::int32_t& info) {
        return open(file, file_status::old, file_action::read, info);
    }
    // Opens the file for writing (created or overwritten), or takes
    // standard output for a name beginning with "*" or "-".
    bool open_for_writing(std::string_view file, std::int32_t& info) {
        const std::string_view name = trim(file);
        // For standard output, info is set to -1 and a free unit must still exist although it is
        // not used; on success info stays -1 for the caller to overwrite.
        if (!name.empty() && (name[0] == '*' || name[0] == '-')) {
            info = -1;
            if (kivra_free_unit() < 0) return false;
            unit_ = stdout_unit;
            return true;
        }
        return open(file, file_status::unknown, file_action::write, info);
    }
    int unit() const { return unit_; }
    // Bytes of the file, -1 when unknown: an upper bound on the values it holds.
    std::int64_t size() const { return inquire_file(name_).size; }

private:
    bool open(std::string_view file, file_status status, file_action action, std::int32_t& info) {
        // info is set before each step, so a failure leaves its own code: -1 while no unit is
        // found, -2 once the open is tried; on success it stays -2.
        info = -1;
        const std::int32_t unit = kivra_free_unit();
        if (unit < 0) return false;
        info = -2;
        open_spec spec;
        // The trimmed name is kept so that size() can inquire about the file later.
        spec.file = name_ = std::string(trim(file));
        spec.status = status;
        spec.action = action;
        if (open_unit(unit, spec) != iostat_ok) return false;
        unit_ = unit;
        return true;
    }

    int unit_ = 0;
    std::string name_;
};

// The header of a Harwell-Boeing file.
struct hb_header {
    std::string title, key;
    std::int32_t total_lines = 0, pointer_lines = 0, index_lines = 0, value_lines = 0, rhs_lines = 0;
    std::string type;
    std::int64_t nrow = 0, ncol = 0, nnz = 0, elemental = 0;
    std::string pointer_format, index_format, value_format, rhs_format;
    std::string rhs_type;
    std::int32_t nrhs = 0, rhs_indices = 0;
};

// Reads header lines 1 to 4, and line 5 when there are lines of
// right-hand sides; 0, or the number of the line that could not be read.
int read_hb_header_lines(int unit, hb_header& h) {
    if (read_formatted(unit, "(A72,A8)", {text_ref{&h.title, 72}, text_ref{&h.key, 8}})) return 1;
    if (read_formatted(unit, "(5I14)",
                       {&h.total_lines, &h.pointer_lines, &h.index_lines, &h.value_lines, &h.rhs_lines}))
        return 2;
    if (read_formatted(unit, "(A3,11X,4I14)", {text_ref{&h.type, 3}, &h.nrow, &h.ncol, &h.nnz, &h.elemental}))
        return 3;
    if (read_formatted(unit, "(2A16,2A20)", {text_ref{&h.pointer_format, 16}, text_ref{&h.index_format, 16},
                                             text_ref{&h.value_format, 20}, text_ref{&h.rhs_format, 20}}))
        return 4;
    if (h.rhs_lines > 0 &&
        read_formatted(unit, "(A3,11X,2I14)", {text_ref{&h.rhs_type, 3}, &h.nrhs, &h.rhs_indices}))
        return 5;
    return 0;
}

// Counts of line 3 that the 32-bit readers can take.
bool counts_readable(const hb_header& h) {
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    const auto readable = [](std::int64_t count) { return count >= 0 && count <= largest; };
    return readable(h.nrow) && readable(h.ncol) && readable(h.nnz) && h.nrhs >= 0;
}

// Whether a section of count values fits in the file (each value takes at
// least one character); an unknown size bounds nothing beyond 32 bits.
bool section_fits(std::int64_t count, std::int64_t file_bytes) {
    // Example: a 1000-byte file declaring 5000 entries is refused; with an unknown size only
    // counts above 2^31 - 1 are refused.
    const std::int64_t limit = file_bytes < 0 ? std::numeric_limits<std::int32_t>::max() : file_bytes;
    return count >= 0 && count <= limit;
}

template <class IaInt>
void read_hb(std::string_view file, std::vector<IaInt>& ia, std::vector<std::int32_t>& ja, std::vector<double>& a,
             dense::matrix<double>* rhs, std::int32_t& info, std::string* title, std::string* key) {
    open_file f;
    if (!f.open_for_reading(file, info)) return;
    // Any header failure, including counts outside 32 bits, answers -3 here rather than the
    // per-line codes of read_hb_header.
    info = -3;
    hb_header h;
    if (read_hb_header_lines(f.unit(), h) != 0 || !counts_readable(h)) return;
    // A section the file cannot hold answers its own code before it is sized.
    const std::int64_t bytes = f.size();
    // Each section's code is set before its size is checked, so a refused size and a failed read
    // of that section answer the same code.
    info = 1;
    if (!section_fits(h.ncol + 1, bytes)) return;
    // ia receives the ncol + 1 column starts of the file as they stand.
    ia.assign(static_cast<std::size_t>(h.ncol + 1), IaInt{0});
    if (read_formatted(f.unit(), h.pointer_format, {std::span<IaInt>(ia)})) return;
    info = 2;
    if (!section_fits(h.nnz, bytes)) return;
    ja.assign(static_cast<std::size_t>(h.nnz), 0);
    if (read_formatted(f.unit(), h.index_format, {ja})) return;
    // Without lines of values, a is left as it was.
    if (h.value_lines > 0) {
        info = 3;
        if (!section_fits(h.nnz, bytes)) return;
        a.assign(static_cast<std::size_t>(h.nnz), 0.0);
        if (read_formatted(f.unit(), h.value_format, {a})) return;
    }
    if (rhs && h.rhs_lines > 0) {
        info = 4;
        // Only right-hand sides of a type beginning with "F" are read; any other type leaves rhs
        // untouched and still ends with info 0.
        if (starts_with_padded(h.rhs_type, "F")) {
            // nrow and nrhs are both within 32 bits here, so their product cannot overflow 64
            // bits.
            if (!section_fits(h.nrow * h.nrhs, bytes)) return;
            *rhs = dense::matrix<double>(h.nrow, h.nrhs);
            if (read_formatted(f.unit(), h.rhs_format, {rhs->values()})) return;
        }
    }
    // title and key are written only once every section has been read.
    if (title) *title = h.title;
    if (key) *key = h.key;
    info = 0;
}

// Lines taken by count values at per_line a line; one line for none.
std::int32_t lines_for(std::int64_t count, std::int64_t per_line) {
    // Integer division truncates toward zero: count 0 gives (-1)/per_line + 1 = 1, and count 33 at
    // 16 a line gives 32/16 + 1 = 3.
    return static_cast<std::int32_t>((count - 1) / per_line + 1);
}

template <class IaInt>
void write_hb(std::string_view file, std::string_view title, std::string_view key, std::span<const IaInt> ia,
              std::span<const std::int32_t> ja, std::span<const double> a, std::int32_t& info, std::int32_t nrhs,
              std::optional<std::span<const double>> rhs, std::optional<std::string_view> value_format) {
    // An empty ia gives n = -1, which is refused with info 1 below.
    const std::int64_t n = static_cast<std::int64_t>(ia.size()) - 1;
    const std::int64_t nnz = n >= 0 ? static_cast<std::int64_t>(ia[n]) - 1 : 0;
    // A 5-digit field holds at most 99999, so one value at or beyond 100000 switches its whole
    // section to 8 fields of 10 digits.
    const bool wide_pointers = !ia.empty() && *std::max_element(ia.begin(), ia.end()) >= 100000;
    const bool wide_indices = !ja.empty() && *std::max_element(ja.begin(), ja.end()) > 99999;
    const std::string pointer_format = wide_pointers ? "(8I10)" : "(16I5)";
    const std::string index_format = wide_indices ? "(8I10)" : "(16I5)";
    const std::string values_format =
        fit(value_format ? "(4" + std::string(trim(*value_format)) + ")" : std::string("(4E20.12)"), 20);
    // n + 1 pointers take n / per_line + 1 lines, the same as lines_for(n + 1); e.g. n = 16 in
    // narrow fields needs 2 lines for 17 pointers.
    const std::int32_t pointer_lines = static_cast<std::int32_t>(n / (wide_pointers ? 8 : 16) + 1);
    const std::int32_t index_lines = lines_for(nnz, wide_indices ? 8 : 16);
    const std::int32_t value_lines = lines_for(nnz, 4);
    // nrhs * n is taken in 64 bits; without rhs, no lines of right-hand sides are declared.
    const std::int32_t rhs_lines = rhs ? lines_for(std::int64_t{nrhs} * n, 4) : 0;

    // Arrays shorter than the counts they declare, and row starts that
    // declare no rows or a negative count, are refused before the file is
    // touched, with the code of their section.
    const auto short_of = [](std::size_t size, std::int64_t count) { return static_cast<std::int64_t>(size) < count; };
    info = 1;
    if (n < 0 || nnz < 0) return;
    info = 2;
    if (short_of(ja.size(), nnz)) return;
    info = 3;
    if (short_of(a.size(), nnz)) return;
    info = 4;
    if (rhs_lines > 0 && short_of(rhs->size(), std::int64_t{nrhs} * n)) return;

    // The file is opened only after every array has passed its check, so a refused call leaves any
    // file of that name untouched.
    open_file f;
    if (!f.open_for_writing(file, info)) return;
    const int u = f.unit();
    info = -3;
    if (write_formatted(u, "(A72,A8)", {fit(title, 72), fit(key, 8)}) ||
        write_formatted(u, "(5I14)",
                        {pointer_lines + index_lines + value_lines + rhs_lines, pointer_lines, index_lines,
                         value_lines, rhs_lines}) ||
        write_formatted(u, "(A3,11X,4I14)", {"RSA", n, n, nnz, 0}) ||
        write_formatted(u, "(2A16,2A20)", {fit(pointer_format, 16), fit(index_format, 16), values_format,
                                           rhs ? values_format : fit("", 20)}) ||
        (rhs_lines > 0 && write_formatted(u, "(A3,11X,2I14)", {"F  ", nrhs, 0})))
        return;
    info = 1;
    // Each section writes just the values its counts declare, even when the span is longer.
    if (write_formatted(u, pointer_format, {ia.first(static_cast<std::size_t>(n + 1))})) return;
    info = 2;
    if (write_formatted(u, index_format, {ja.first(static_cast<std::size_t>(nnz))})) return;
    info = 3;
    if (write_formatted(u, values_format, {a.first(static_cast<std::size_t>(nnz))})) return;
    if (rhs_lines > 0) {
        info = 4;
        if (write_formatted(u, values_format, {rhs->first(static_cast<std::size_t>(std::int64_t{nrhs} * n))}))
            return;
    }
    info = 0;
}

}  // namespace

std::int32_t kivra_free_unit() { return kivra_free_unit_from(); }

std::int32_t kivra_free_unit_from(std::optional<std::int32_t> from1, std::optional<std::int32_t> from2) {
    // from2 takes precedence over from1, and the search always ends at 1000.
    const std::int32_t from = from2 ? *from2 : from1 ? *from1 : 10;
    return first_free_unit(from, 1000).value_or(-1);
}

void read_hb_header(std::string_view file, std::int32_t& nrow, std::int32_t& ncol, std::int64_t& nnz,
                    std::int32_t& nrhs, std::int32_t& info) {
    // The outputs are cleared first, so every failure returns zeros.
    nrow = ncol = nrhs = 0;
    nnz = 0;
    open_file f;
    if (!f.open_for_reading(file, info)) return;
    hb_header h;
    if (const int line = read_hb_header_lines(f.unit(), h)) {
        info = -2 - line;
        return;
    }
    // Rows and columns are 32-bit counts: a larger one is an unreadable line 3.
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    // Only magnitudes are checked, so a negative count within 32 bits passes through to the
    // outputs.
    if (std::max(std::abs(h.nrow), std::abs(h.ncol)) > largest) {
        info = -5;
        return;
    }
    nrow = static_cast<std::int32_t>(h.nrow);
    ncol = static_cast<std::int32_t>(h.ncol);
    nnz = h.nnz;
    nrhs = h.rhs_lines > 0 ? h.nrhs : 0;
    info = 0;
}

void read_hb_matrix(std::string_view file, std::vector<std::int32_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, std::int32_t& info, std::string* title, std::string* key) {
    // Without an rhs matrix, the right-hand sides in the file are never read.
    read_hb(file, ia, ja, a, nullptr, info, title, key);
}
void read_hb_matrix(std::string_view file, std::vector<std::int64_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, std::int32_t& info, std::string* title, std::string* key) {
    read_hb(file, ia, ja, a, nullptr, info, title, key);
}

void read_hb_system(std::string_view file, std::vector<std::int32_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, dense::matrix<double>& rhs, std::int32_t& info, std::string* title,
                    std::string* key) {
    read_hb(file, ia, ja, a, &rhs, info, title, key);
}
void read_hb_system(std::string_view file, std::vector<std::int64_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, dense::matrix<double>& rhs, std::int32_t& info, std::string* title,
                    std::string* key) {
    read_hb(file, ia, ja, a, &rhs, info, title, key);
}

void write_hb_matrix(std::string_view file, std::string_view title, std::string_view key,
                     std::span<const std::int32_t> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                     std::int32_t& info, std::int32_t nrhs, std::optional<std::span<const double>> rhs,
                     std::optional<std::string_view> value_format) {
    write_hb(file, title, key, ia, ja, a, info, nrhs, rhs, value_format);
}
void write_hb_matrix(std::string_view file, std::string_view title, std::string_view key,
                     std::span<const std::int64_t> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                     std::int32_t& info, std::int32_t nrhs, std::optional<std::span<const double>> rhs,
                     std::optional<std::string_view> value_format) {
    write_hb(file, title, key, ia, ja, a, info, nrhs, rhs, value_format);
}

void read_text_csr_header(std::string_view file, std::int32_t& n, std::int32_t& nnz, std::int32_t& info) {
    n = nnz = 0;
    open_file f;
    if (!f.open_for_reading(file, info)) return;
    std::int32_t unused = 0;
    // A successful open leaves info at -2, so a first line that cannot be read answers -2; n and
    // nnz are cleared again so that no partial count is returned.
    if (read_list(f.unit(), {&n, &nnz, &unused}) != iostat_ok) {
        n = nnz = 0;
        return;
    }
    info = 0;
}

void read_text_csr(std::string_view file, std::vector<std::int32_t>& ia, std::vector<std::int32_t>& ja,
                   std::vector<double>& a, std::vector<double>& rhs, std::int32_t& info, std::int32_t* done) {
    if (done) *done = 0;
    open_file f;
    if (!f.open_for_reading(file, info)) return;
    info = -3;
    std::int32_t n = 0, nnz = 0, unused = 0;
    if (read_list(f.unit(), {&n, &nnz, &unused}) != iostat_ok) return;
    // Negative counts also answer -3.
    if (n < 0 || nnz < 0) return;
    // Each value takes a line of its own, so the file bounds the counts:
    // data lines it cannot hold are missing ones.
    info = -4;
    // Example: n = 3 and nnz = 5 need 4 + 5 + 3 = 12 lines, so a file of 10 bytes is refused with
    // -4.
    if (!section_fits(std::int64_t{n} + 1 + nnz + n, f.size())) return;
    // The outputs are sized before any data line is read, so a failure leaves the values read so
    // far with zeros after them.
    ia.assign(static_cast<std::size_t>(n) + 1, 0);
    ja.assign(static_cast<std::size_t>(nnz), 0);
    a.assign(static_cast<std::size_t>(nnz), 0.0);
    rhs.assign(static_cast<std::size_t>(n), 0.0);
    // One read per line; any failing read returns with info -4.
    for (auto& start : ia)
        if (read_list(f.unit(), {&start}) != iostat_ok) return;
    for (std::size_t k = 0; k < ja.size(); ++k)
        if (read_list(f.unit(), {&ja[k], &a[k]}) != iostat_ok) return;
    for (auto& value : rhs)
        if (read_list(f.unit(), {&value}) != iostat_ok) return;
    if (done) *done = 1;
    info = 0;
}

}  // namespace tallix::kivrapak
