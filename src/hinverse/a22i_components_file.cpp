// The A22icomponents file of the genomic library on unit 456: "A22ISP",
// omega, the groups "Ai11f ", "Ai21  ", "Ai22  " (tag, header n ncols nnz,
// ia, ja, a), "iperm " and "A22iD " (tag, count, values), in this order.
// Binary: one framed record per item. Text: one item a line, LF line ends,
// tags A6, reals F20.12, integers I10, headers 3I10, an empty array one
// empty line; read back as free-format input. The reader also takes the
// older layout "Sparse" (no omega) and trusts nothing it reads: counts are
// bounded by the file's size before anything is allocated, records must
// have exactly their counts' lengths, and row starts, column indices and
// the ordering are checked before the components are used.
#include <algorithm>
#include <functional>

#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/items.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22i_file_writer.h"
#include "hinverse/genomic_a22i.h"

namespace tallix::genomic {

namespace {

constexpr std::string_view invalid_components_file = "ERROR: invalid A22icomponents file.";

class components_reader {
public:
    components_reader(std::string_view file, bool binary) : binary_(binary) {
        const std::string name(trim_right(file));
        const file_info info = inquire_file(name);
        file_bytes_ = info.size;
        const open_spec spec{.file = name,
                             .form = binary ? file_form::unformatted : file_form::formatted,
                             .status = file_status::old,
                             .action = file_action::read};
        if (!info.exists || open_unit(a22ic_unit, spec) != 0)
            stop(free_line_of("ERROR: No A22icomponents file... ", name));
    }
    ~components_reader() { close_unit(a22ic_unit); }
    components_reader(const components_reader&) = delete;
    components_reader& operator=(const components_reader&) = delete;

    std::string tag() {
        std::string t(6, ' ');
        check(binary_ ? read_exact({std::as_writable_bytes(std::span(t.data(), 6))})
                      : read_list(a22ic_unit, {text_ref{&t, 6}}) == 0);
        return t;
    }
    double real() {
        double x = 0.0;
        check(binary_ ? read_exact({as_writable_bytes_of(x)}) : read_list(a22ic_unit, {&x}) == 0);
        return x;
    }
    // A count: not below 0, and not more values of T than the file holds.
    template <class T>
    std::int32_t count() {
        std::int32_t m = 0;
        check(binary_ ? read_exact({as_writable_bytes_of(m)}) : read_list(a22ic_unit, {&m}) == 0);
        check_count<T>(m);
        return m;
    }
    void header(sparse_ija& M) {
        check(binary_ ? read_exact({as_writable_bytes_of(M.n), as_writable_bytes_of(M.ncols),
                                    as_writable_bytes_of(M.nnz)})
                      : read_list(a22ic_unit, {&M.n, &M.ncols, &M.nnz}) == 0);
        check(M.n >= 0 && M.ncols >= 0);
        check_count<std::int32_t>(std::int64_t{M.n} + 1);
        check_count<double>(M.nnz);
    }
    // count values into v (count checked by the caller's count() or header()).
    template <class T, class Alloc>
    void values(std::vector<T, Alloc>& v, std::int64_t count) {
        v.assign(static_cast<std::size_t>(count), T{});
        values_into(std::span<T>(v));
    }
    // The row starts of a matrix without rows: none (an emptied matrix), or
    // the single row start.
    void no_row_starts() {
        if (!binary_) return check(read_list(a22ic_unit, {}) == 0);
        std::int64_t length = -1;
        check(read_record(a22ic_unit, {}, &length) == 0 && (length == 0 || length == 4));
    }
    template <class T>
    void values_into(std::span<T> v) {
        if (binary_) check(read_exact({std::as_writable_bytes(v)}));
        else check(read_list(a22ic_unit, {v}) == 0);
    }

private:
    template <class T>
    void check_count(std::int64_t m) {
        // A text value takes a digit and a line end at least.
        const std::int64_t bytes_each = binary_ ? static_cast<std::int64_t>(sizeof(T)) : 2;
        check(m >= 0 && m <= file_bytes_ / bytes_each);
    }
    // One record of exactly the parts' length.
    bool read_exact(std::initializer_list<mut_bytes> parts) {
        std::int64_t want = 0, length = 0;
        for (const mut_bytes& p : parts) want += static_cast<std::int64_t>(p.size());
        return read_record(a22ic_unit, parts, &length) == 0 && length == want;
    }
    static void check(bool ok) {
        if (!ok) stop(free_line_of(invalid_components_file));
    }

    bool binary_;
    std::int64_t file_bytes_ = 0;
};

// Row starts from 1 to nnz + 1 without a step back, columns inside the
// matrix (ncols, or n for a square one); no element without rows.
bool valid_rows(const sparse_ija& M) {
    if (M.n == 0) return M.nnz == 0;
    if (M.ia.front() != 1 || M.ia.back() != std::int64_t{M.nnz} + 1) return false;
    if (std::adjacent_find(M.ia.begin(), M.ia.end(), std::greater<>()) != M.ia.end()) return false;
    const std::int32_t columns = M.ncols > 0 ? M.ncols : M.n;
    return std::all_of(M.ja.begin(), M.ja.end(), [&](std::int32_t j) { return j >= 1 && j <= columns; });
}

// A permutation of 1..m.
bool is_permutation_of_positions(std::span<const std::int32_t> iperm) {
    std::vector<bool> seen(iperm.size() + 1, false);
    for (const std::int32_t r : iperm) {
        if (r < 1 || r > std::ssize(iperm) || seen[static_cast<std::size_t>(r)]) return false;
        seen[static_cast<std::size_t>(r)] = true;
    }
    return true;
}

void read_matrix_group(components_reader& in, sparse_ija& M) {
    sparsem::reset_ija(M);
    (void)in.tag();  // the group's own tag is not compared
    in.header(M);
    if (M.n == 0) in.no_row_starts();
    else in.values(M.ia, std::int64_t{M.n} + 1);
    in.values(M.ja, M.nnz);
    in.values(M.a, M.nnz);
    if (!valid_rows(M)) stop(free_line_of(invalid_components_file));
}

void print_omega_notes(double saved, double current, bool binary) {
    if (saved == 1.0) return;
    const std::string_view layout = binary ? "(a,f8.3,a)" : "(a,f8.4,a)";
    write_line(stdout_unit, "");
    print_formatted(layout, {" * NOTE: Omega was already applied to the A22-inverse on saving this file: (omega=",
                             saved, ")"});
    if (current == 1.0) return;
    print_formatted(layout, {" *       but omega is also specified in the current parameter file: (omega=", current,
                             ")"});
    print_formatted(layout, {" *       so the final omega should be ", saved * current, "."});
}

[[noreturn]] void stop_size_mismatch(std::int32_t saved_ngen, std::int32_t saved_nongen) {
    const genomic_genotypes& g = genomic_geno();
    stop({"", free_line_of("ERROR: size mismatch between current and saved data."),
          free_line_of(" genotyped animals... current vs saved    :", g.nGen, saved_ngen),
          free_line_of(" non-genotyped animals... current vs saved:", g.nNonGen, saved_nongen)});
}

}  // namespace

void save_a22icomponents(const sparse_ija& Ai11f, const sparse_ija& Ai21, const sparse_ija& Ai22,
                         std::span<const double> A22iD, std::string_view file, bool binary, double omega) {
    a22matrix::write_a22ic_items("save_a22icomponents", "A22ISP", false, false, Ai11f, Ai21, Ai22, A22iD,
                                 genomic_a22i().iperm, file, binary, omega);
}

void read_a22icomponents(sparse_ija& Ai11f, sparse_ija& Ai21, sparse_ija& Ai22, std::span<double> A22iD,
                         std::string_view file, bool binary, double omega, std::optional<bool> check) {
    genomic_a22i_components& c = genomic_a22i();
    genomic_genotypes& g = genomic_geno();
    {
        components_reader in(file, binary);
        const std::string layout = in.tag();
        if (layout == "A22ISP") print_omega_notes(in.real(), omega, binary);
        else if (layout != "Sparse") stop(free_line_of(invalid_components_file));
        for (sparse_ija* M : {&Ai11f, &Ai21, &Ai22}) read_matrix_group(in, *M);
        c.iperm.clear();
        (void)in.tag();
        in.values(c.iperm, in.count<std::int32_t>());
        (void)in.tag();
        const std::int32_t k = in.count<double>();
        if (k > std::ssize(A22iD)) stop_size_mismatch(Ai22.n, Ai11f.n);
        in.values_into(A22iD.first(static_cast<std::size_t>(k)));
    }
    // The ordering places every row of the factor once, and Ai21's columns
    // are the factor's rows.
    const auto m = static_cast<std::int32_t>(c.iperm.size());
    if (!is_permutation_of_positions(c.iperm) || Ai11f.n != m || (Ai21.n > 0 && Ai21.ncols != m))
        stop(free_line_of(invalid_components_file));
    if (!check.value_or(true)) return;

    const std::int32_t s11 = Ai11f.n, c21 = Ai21.ncols;
    if (s11 != g.nNonGen && c21 != g.nNonGen && m != g.nNonGen && s11 == c21 && c21 == m) {
        write_line(stdout_unit, "");
        print("This file seems to be created based on reduced pedigree.");
        print("The number of non-genotyped animals=", s11);
        g.nNonGen = s11;
    }
    const bool fits = s11 == g.nNonGen && Ai22.n == g.nGen && Ai21.n == g.nGen && c21 == g.nNonGen &&
                      m == g.nNonGen && std::ssize(A22iD) == g.nGen;
    if (!fits) stop_size_mismatch(Ai22.n, s11);
}

}  // namespace tallix::genomic
