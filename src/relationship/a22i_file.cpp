// The A22icomponents file on unit 456: the layout tag, omega, the matrix
// groups "Ai11f ", "Ai21  ", "Ai22  " (tag, header n ncols nnz, ia, ja, a),
// then "iperm " and "A22iD " (tag, size, vector). Unformatted: one framed
// record per item, each array whole. Text: one item per line, CR LF line
// ends, reals F20.12, integers I10, header 3I10, an empty array one empty
// line; read back as free-format input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/items.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22i_components.h"
#include "relationship/a22i_file_writer.h"

namespace tallix::a22matrix {

namespace {

using genomic::a22ic_unit;

constexpr std::string_view invalid_a22ic_file = "ERROR: Invalid A22icomponents file";

// The matrix groups of the file in their order.
struct a22ic_matrix_group {
    std::string_view tag;
    const sparsem::sparse_ija* matrix;
    bool rectangular;  // Ai21: empty without columns as well
};

// Refuses arrays whose lengths differ from the header, and for the text
// form values that F20.12 cannot write (they would read back as errors).
void check_before_saving(std::string_view routine, std::span<const a22ic_matrix_group> groups,
                         std::span<const double> A22iD, bool unformatted, double omega) {
    for (const a22ic_matrix_group& g : groups) {
        const sparsem::sparse_ija& M = *g.matrix;
        // n + 1 row starts; an empty matrix may also hold none.
        const bool row_starts = M.ia.size() == static_cast<std::size_t>(M.n) + 1 || (M.n == 0 && M.ia.empty());
        if (M.n < 0 || M.ncols < 0 || M.nnz < 0 || !row_starts ||
            M.ja.size() != static_cast<std::size_t>(M.nnz) || M.a.size() != static_cast<std::size_t>(M.nnz))
            stop("ERROR: " + std::string(routine) + ": the arrays of " + std::string(trim_right(g.tag)) +
                 " do not match its header (n, ncols, nnz)");
    }
    if (unformatted) return;
    auto refuse = [&](std::string_view item, double x) {
        stop("ERROR: " + std::string(routine) + ": value " + std::string(trim(free_real(x))) + " of " +
             std::string(item) + " too large for the text form of the A22icomponents file");
    };
    if (!fits_text_form(omega)) refuse("omega", omega);
    for (const a22ic_matrix_group& g : groups)
        for (const double x : g.matrix->a)
            if (!fits_text_form(x)) refuse(trim_right(g.tag), x);
    for (const double x : A22iD)
        if (!fits_text_form(x)) refuse("A22iD", x);
}

// One item after another, in either form. A failed read inside a group
// stops; a record shorter than its counts need is an invalid file, found
// before anything is allocated for it.
class a22ic_reader {
public:
    a22ic_reader(std::string_view routine, std::string_view file, bool unformatted)
        : routine_(routine), file_(trim_right(file)), unformatted_(unformatted) {
        const file_info info = inquire_file(file_);
        file_bytes_ = info.size;
        const open_spec spec{.file = file_,
                             .form = unformatted ? file_form::unformatted : file_form::formatted,
                             .status = file_status::old,
                             .action = file_action::read};
        if (!info.exists || open_unit(a22ic_unit, spec) != 0)
            stop("ERROR: " + routine_ + ": cannot open " + file_);
    }
    ~a22ic_reader() { close_unit(a22ic_unit); }
    a22ic_reader(const a22ic_reader&) = delete;
    a22ic_reader& operator=(const a22ic_reader&) = delete;

    // The next tag, blank-padded to 6; false when it cannot be read.
    bool tag(std::string& t) {
        t.assign(6, ' ');
        const int r = unformatted_ ? read_record(a22ic_unit, {std::as_writable_bytes(std::span(t.data(), 6))})
                                   : read_list(a22ic_unit, {text_ref{&t, 6}});
        return r == 0;
    }
    void real(double& x) { scalars({as_writable_bytes_of(x)}, {&x}); }
    void size(std::int32_t& s) { scalars({as_writable_bytes_of(s)}, {&s}); }
    void header(sparsem::sparse_ija& M) {
        scalars({as_writable_bytes_of(M.n), as_writable_bytes_of(M.ncols), as_writable_bytes_of(M.nnz)},
                {&M.n, &M.ncols, &M.nnz});
    }
    // count values (none when below 1) into v, which is resized and then
    // written whole.
    template <class T, class Alloc>
    void values(std::vector<T, Alloc>& v, std::int64_t count) {
        const auto n = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
        if (unformatted_) {
            std::vector<std::byte> bytes;
            if (read_record(a22ic_unit, bytes) != 0) fail();
            if (bytes.size() < n * sizeof(T)) stop(invalid_a22ic_file);
            v.resize(n);
            if (n > 0) std::memcpy(v.data(), bytes.data(), n * sizeof(T));
            return;
        }
        // Every value takes a digit and a line end at least.
        if (static_cast<std::int64_t>(n) > file_bytes_ / 2) stop(invalid_a22ic_file);
        v.resize(n);
        if (read_list(a22ic_unit, {std::span<T>(v)}) != 0) fail();
    }
    // The values in place, as many as v holds; a record shorter than that
    // is an invalid file.
    template <class T>
    void values_into(std::span<T> v) {
        const int r = unformatted_ ? read_record(a22ic_unit, {std::as_writable_bytes(v)})
                                   : read_list(a22ic_unit, {v});
        if (unformatted_ && r == iostat_short_record) stop(invalid_a22ic_file);
        if (r != 0) fail();
    }

private:
    void scalars(std::initializer_list<mut_bytes> bytes, in_list items) {
        const int r = unformatted_ ? read_record(a22ic_unit, bytes) : read_list(a22ic_unit, items);
        if (r != 0) fail();
    }
    [[noreturn]] void fail() { stop("ERROR: " + routine_ + ": cannot read " + file_); }

    std::string routine_, file_;
    bool unformatted_;
    std::int64_t file_bytes_ = 0;
};

// The layout tag and omega; the reader then stands before the first group.
void read_a22ic_layout(a22ic_reader& in, double& omega, bool note) {
    std::string tag;
    if (!in.tag(tag)) stop(invalid_a22ic_file);
    if (tag == "Sparse") return;
    if (tag != "A22ISP" && tag != "A22IS2") stop(invalid_a22ic_file);
    in.real(omega);
    if (note && !(omega == 1.0)) {
        write_line(stdout_unit, "");
        print_formatted("(a,f8.3,a)",
                        {" * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=", omega,
                         ")"});
    }
}

void read_a22ic_matrix(a22ic_reader& in, sparsem::sparse_ija& M) {
    M.ia.clear();
    M.ja.clear();
    M.a.clear();
    in.header(M);
    in.values(M.ia, M.n >= 1 ? std::int64_t{M.n} + 1 : 0);
    in.values(M.ja, M.nnz);
    in.values(M.a, M.nnz);
}

// The vector group of load_a22ic: filled in place at its current length.
template <class T>
void read_a22ic_vector_in_place(a22ic_reader& in, std::vector<T>& v, std::string_view name) {
    std::int32_t s = 0;
    in.size(s);
    if (s != std::ssize(v))
        stop("ERROR: size in " + std::string(name) + " mismatch: " + i0(s) + " " + i0(std::ssize(v)));
    in.values_into(std::span<T>(v));
}

[[noreturn]] void stop_unknown_header(const std::string& tag) { stop({"ERROR: unknown header: ", tag}); }

[[noreturn]] void stop_invalid(const std::string& fault) { stop(std::string(invalid_a22ic_file) + ": " + fault); }

// Row starts from 1 that never fall and end at nnz + 1, and every column in
// 1..columns; with `pivots` every row holds an element (the factor's pivot
// comes first in its row). An empty matrix may hold no row starts at all.
void check_matrix_indices(std::string_view name, const sparsem::sparse_ija& M, std::int32_t columns, bool pivots) {
    const std::string label(name);
    if (M.n < 0 || M.nnz < 0) stop_invalid(label + " header " + i0(M.n) + " " + i0(M.ncols) + " " + i0(M.nnz));
    if (M.n == 0 && M.ia.empty()) {
        if (M.nnz != 0) stop_invalid(label + " holds " + i0(M.nnz) + " elements in no row");
        return;
    }
    if (M.ia.front() != 1 || M.ia.back() != std::int64_t{M.nnz} + 1)
        stop_invalid(label + " row starts run from " + i0(M.ia.front()) + " to " + i0(M.ia.back()) + ", not 1 to " +
                     i0(std::int64_t{M.nnz} + 1));
    for (std::int32_t r = 1; r <= M.n; ++r) {
        const std::int32_t first = M.ia[r - 1], end = M.ia[r];
        if (end < first)
            stop_invalid(label + " row " + i0(r) + " starts at " + i0(first) + " and ends before " + i0(end));
        if (pivots && end == first) stop_invalid(label + " row " + i0(r) + " holds no pivot");
        for (std::int32_t k = first; k < end; ++k)
            if (M.ja[k - 1] < 1 || M.ja[k - 1] > columns)
                stop_invalid(label + " row " + i0(r) + " has column " + i0(M.ja[k - 1]) + " outside 1.." + i0(columns));
    }
}

// The components as the products use them, checked against their orders
// once the file is read: Ai22 over the genotyped animals; with a block 1,
// Ai11f's pivots and columns in it, Ai21 with a row per genotyped animal and
// columns in block 1, and iperm a permutation of block 1.
void check_component_indices(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                             const sparsem::sparse_ija& Ai22, std::span<const std::int32_t> iperm) {
    check_matrix_indices("Ai22", Ai22, Ai22.n, false);
    const std::int32_t block1 = Ai11f.n;
    if (block1 <= 0) return;
    check_matrix_indices("Ai11f", Ai11f, block1, true);
    if (Ai21.n != Ai22.n) stop_invalid("Ai21 has " + i0(Ai21.n) + " rows for " + i0(Ai22.n) + " genotyped animals");
    check_matrix_indices("Ai21", Ai21, block1, false);
    if (std::ssize(iperm) != block1)
        stop_invalid("iperm has " + i0(std::ssize(iperm)) + " entries for block 1 of order " + i0(block1));
    std::vector<bool> seen(static_cast<std::size_t>(block1) + 1, false);
    for (const std::int32_t p : iperm) {
        if (p < 1 || p > block1 || seen[static_cast<std::size_t>(p)])
            stop_invalid("iperm is not a permutation of 1.." + i0(block1) + " (entry " + i0(p) + ")");
        seen[static_cast<std::size_t>(p)] = true;
    }
}

}  // namespace

bool fits_text_form(double x) {
    // F20.12 holds every value below 10^6 in magnitude; larger ones are tried.
    return std::fabs(x) < 999999.0 || fmt("(f20.12)", x).find('*') == std::string::npos;
}

a22ic_writer::a22ic_writer(std::string_view routine, std::string_view file, bool unformatted, bool crlf)
    : routine_(routine), file_(trim_right(file)), unformatted_(unformatted), crlf_(crlf) {
    const open_spec spec{.file = file_,
                         .form = unformatted ? file_form::unformatted : file_form::formatted,
                         .status = file_status::replace,
                         .action = file_action::write};
    if (open_unit(a22ic_unit, spec) != 0) fail("open");
}

void a22ic_writer::tag(std::string_view t) {
    const std::string text = fit(t, 6);
    unformatted_ ? record({std::as_bytes(std::span(text.data(), 6))}) : line(text);
}

void a22ic_writer::real(double x) { unformatted_ ? record({as_bytes_of(x)}) : line(fmt("(f20.12)", x)); }

void a22ic_writer::size(std::int32_t s) { unformatted_ ? record({as_bytes_of(s)}) : line(fmt("(i10)", s)); }

void a22ic_writer::header(const sparsem::sparse_ija& M) {
    if (unformatted_) record({as_bytes_of(M.n), as_bytes_of(M.ncols), as_bytes_of(M.nnz)});
    else line(fmt("(3i10)", M.n, M.ncols, M.nnz));
}

void a22ic_writer::values(std::span<const std::int32_t> v) { value_lines(v); }

void a22ic_writer::values(std::span<const double> v) { value_lines(v); }

template <class T>
void a22ic_writer::value_lines(std::span<const T> v) {
    if (unformatted_) return record({as_bytes_of(v)});
    if (v.empty()) return line("");
    // Lines in blocks: one write of many records, the last line end the
    // write's own.
    static const format one_value(std::is_same_v<T, double> ? "(f20.12)" : "(i10)");
    constexpr std::size_t block = 65536;
    std::string lines;
    for (std::size_t first = 0; first < v.size(); first += block) {
        lines.clear();
        for (const T x : v.subspan(first, std::min(block, v.size() - first))) {
            one_value.write_text({x}, lines);
            lines += crlf_ ? "\r\n" : "\n";
        }
        lines.pop_back();
        if (write_line(a22ic_unit, lines) != 0) fail("write");
    }
}

void a22ic_writer::close() {
    if (close_unit(a22ic_unit) != 0) fail("write");
}

void a22ic_writer::record(std::initializer_list<const_bytes> parts) {
    if (write_record(a22ic_unit, parts) != 0) fail("write");
}

void a22ic_writer::line(const std::string& text) {
    if (write_line(a22ic_unit, crlf_ ? text + "\r" : text) != 0) fail("write");
}

void a22ic_writer::fail(std::string_view what) {
    close_unit(a22ic_unit);
    stop("ERROR: " + routine_ + ": cannot " + std::string(what) + " " + file_);
}

void write_a22ic_items(std::string_view routine, std::string_view layout, bool skip_empty, bool crlf,
                       const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                       const sparsem::sparse_ija& Ai22, std::span<const double> A22iD,
                       std::span<const std::int32_t> iperm, std::string_view file, bool unformatted, double omega) {
    const a22ic_matrix_group groups[] = {{"Ai11f ", &Ai11f, false}, {"Ai21  ", &Ai21, true}, {"Ai22  ", &Ai22, false}};
    check_before_saving(routine, groups, A22iD, unformatted, omega);
    a22ic_writer out(routine, file, unformatted, crlf);
    out.tag(layout);
    out.real(omega);
    for (const a22ic_matrix_group& g : groups) {
        const sparsem::sparse_ija& M = *g.matrix;
        if (skip_empty && (M.n <= 0 || (g.rectangular && M.ncols <= 0))) continue;
        out.tag(g.tag);
        out.header(M);
        out.values(std::span<const std::int32_t>(M.ia));
        out.values(std::span<const std::int32_t>(M.ja));
        out.values(std::span<const double>(M.a));
    }
    out.tag("iperm ");
    out.size(static_cast<std::int32_t>(iperm.size()));
    out.values(iperm);
    out.tag("A22iD ");
    out.size(static_cast<std::int32_t>(A22iD.size()));
    out.values(A22iD);
    out.close();
}

void save_a22ic(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                std::span<const double> A22iD, std::span<const std::int32_t> iperm, std::string_view file,
                bool unformatted, double omega) {
    write_a22ic_items("save_a22ic", "A22ISP", false, true, Ai11f, Ai21, Ai22, A22iD, iperm, file, unformatted, omega);
}

void save_a22ic2(const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                 std::span<const double> A22iD, std::span<const std::int32_t> iperm, std::string_view file,
                 bool unformatted, double omega) {
    write_a22ic_items("save_a22ic2", "A22IS2", true, true, Ai11f, Ai21, Ai22, A22iD, iperm, file, unformatted, omega);
}

void save_a22ic2_record(const a22ic& ic, std::string_view file, bool unformatted) {
    if (ic.Ai22.n <= 0) stop("ERROR: a22ic is not allocated");
    save_a22ic2(ic.Ai11f, ic.Ai21, ic.Ai22, ic.A22iD, ic.iperm, file, unformatted, ic.omega);
}

void load_a22ic(sparsem::sparse_ija& Ai11f, sparsem::sparse_ija& Ai21, sparsem::sparse_ija& Ai22,
                std::vector<double>& A22iD, std::vector<std::int32_t>& iperm, std::string_view file,
                bool unformatted, double& omega) {
    a22ic_reader in("load_a22ic", file, unformatted);
    read_a22ic_layout(in, omega, true);
    for (std::string tag; in.tag(tag);) {
        if (tag == "Ai11f ") read_a22ic_matrix(in, Ai11f);
        else if (tag == "Ai21  ") read_a22ic_matrix(in, Ai21);
        else if (tag == "Ai22  ") read_a22ic_matrix(in, Ai22);
        else if (tag == "iperm ") read_a22ic_vector_in_place(in, iperm, "iperm");
        else if (tag == "A22iD ") read_a22ic_vector_in_place(in, A22iD, "A22iD");
        else stop_unknown_header(tag);
    }
    check_component_indices(Ai11f, Ai21, Ai22, iperm);
}

void load_a22ic2(a22ic& ic, std::string_view file, bool unformatted, std::int32_t verbosity) {
    a22ic_reader in("load_a22ic2", file, unformatted);
    read_a22ic_layout(in, ic.omega, verbosity > 0);
    for (std::string tag; in.tag(tag);) {
        if (tag == "Ai11f ") {
            read_a22ic_matrix(in, ic.Ai11f);
            ic.nnongen = ic.Ai11f.n;
        } else if (tag == "Ai21  ") {
            read_a22ic_matrix(in, ic.Ai21);
        } else if (tag == "Ai22  ") {
            read_a22ic_matrix(in, ic.Ai22);
            ic.ngen = ic.Ai22.n;
        } else if (tag == "iperm ") {
            std::int32_t s = 0;
            in.size(s);
            in.values(ic.iperm, s);
        } else if (tag == "A22iD ") {
            std::int32_t s = 0;
            in.size(s);
            in.values(ic.A22iD, s);
        } else {
            stop_unknown_header(tag);
        }
    }
    check_component_indices(ic.Ai11f, ic.Ai21, ic.Ai22, ic.iperm);
}

}  // namespace tallix::a22matrix
