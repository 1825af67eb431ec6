// Services on the blocks of the record: block sums and averages, the
// diagonal in index order, the triplet files of the APY G (or its inverse),
// the structure printout, the scaling of the blocks and the special
// scaling.
#include <algorithm>
#include <vector>

#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace detail {

// Gpp is read only strictly below the diagonal, and its sum is doubled to stand for both
// triangles. The Gpy sum is doubled because the block appears twice in the symmetric G. Gyy adds
// only young diagonal elements.
stored_block_sums block_sums(const apy& a) {
    stored_block_sums s;
    const dense::matrix_ref<const double> Gpp = view(a.Gpp);
    const std::int64_t order = std::min(Gpp.rows(), Gpp.cols());
    double offd = 0.0;
    for (std::int64_t j = 0; j < order; ++j) {
        s.diag_pp += Gpp(j, j);
        for (std::int64_t i = j + 1; i < order; ++i) offd += Gpp(i, j);
    }
    s.offd_pp = 2.0 * offd;
    double py = 0.0;
    for (const double g : a.Gpy.data()) py += g;
    s.offd_py = 2.0 * py;
    for (const double g : a.Gyy.data()) s.diag_yy += g;
    return s;
}

}  // namespace detail

void apy_stat_averages(apy& a) {
    const double c = a.nCore, y = a.nYoung;
    a.avg_diag_pp = a.sum_diag_pp / c;
    // A core block of c animals has c*c - c off-diagonal elements (6 for c = 3). The core x young
    // pairs count twice, 2cy, and the young off-diagonals number y*y - y.
    a.avg_offd_pp = a.sum_offd_pp / (c * c - c);
    a.avg_offd_py = a.sum_offd_py / (2.0 * c * y);
    a.avg_diag_yy = a.sum_diag_yy / y;
    a.avg_offd_yy = a.sum_offd_yy / (y * y - y);
}

void apy_diag_g(apy& a) {
    a.diag.allocate({a.nGen}, 0.0);
    apy_block_diagonal(a, a.diag.data());
}

// iperm maps a 1-based block position to the animal's 1-based index, with core animals at
// positions 1..nCore and young animals after them. Example: with nCore 2, young k = 1 is position
// 3.
void apy_block_diagonal(const apy& a, std::span<double> diag) {
    for (std::int32_t k = 1; k <= a.nCore; ++k) diag[static_cast<std::size_t>(a.iperm(k) - 1)] = a.Gpp(k, k);
    for (std::int32_t k = 1; k <= a.nYoung; ++k)
        diag[static_cast<std::size_t>(a.iperm(a.nCore + k) - 1)] = a.Gyy(k);
}

void apy_scale_blocks(apy& a, double f) {
    // Gpy is scaled only when allocated; the Gpp and Gyy loops run over whatever data they hold.
    if (a.Gpy.allocated())
        for (double& x : a.Gpy.data()) x *= f;
    for (double& x : a.Gpp.data()) x *= f;
    for (double& x : a.Gyy.data()) x *= f;
}

namespace {

bool blocks_allocated(const apy& a) {
    // Arrays larger than the block sizes also pass this check.
    return a.Gpp.allocated() && a.Gpy.allocated() && a.Gyy.allocated() && a.Gpp.extent(0) >= a.nCore &&
           a.Gpp.extent(1) >= a.nCore && a.Gpy.extent(0) >= a.nCore && a.Gpy.extent(1) >= a.nYoung &&
           a.Gyy.extent(0) >= a.nYoung;
}

// The triplet file of printApyG and printApyG_unsorted: framed records of
// (int32, int32, real64), or lines in the caller's format.
class triplet_file {
public:
    triplet_file(std::string_view routine, std::string_view file, bool binary, std::string_view format)
        : routine_(routine), name_(trim_right(file)), binary_(binary), format_(trim_right(format)) {
        // The format is checked only for text output; binary records have none.
        if (!binary_ && !format_.valid())
            stop("ERROR: " + routine_ + "() invalid format " + std::string(trim_right(format)) + ": " +
                 format_.error());
        unit_ = open_new_unit({.file = name_,
                               .form = binary ? file_form::unformatted : file_form::formatted,
                               .status = file_status::replace,
                               .action = file_action::write});
        // A unit of 0 is taken as failure to open; the closer is installed only after a successful
        // open.
        if (unit_ == 0) stop("ERROR: " + routine_ + "() cannot open file " + name_);
        closer_.emplace(unit_);
    }
    void put(std::int32_t i, std::int32_t j, double value) {
        // Binary output writes one record of two int32 values and one real64; any nonzero status
        // stops the run.
        const int status = binary_ ? write_record(unit_, {as_bytes_of(i), as_bytes_of(j), as_bytes_of(value)})
                                   : write_formatted(unit_, format_, {i, j, value});
        if (status != 0) fail();
    }
    void close() {
        if (close_unit(unit_) != 0) fail();
    }

private:
    [[noreturn]] void fail() { stop("ERROR: " + routine_ + "() failed to write file " + name_); }
    std::string routine_, name_;
    bool binary_;
    tallix::format format_;
    int unit_ = 0;
    std::optional<unit_closer> closer_;  // closes the file when a stop passes through
};

}  // namespace

// Writes the upper triangle in animal index order: for column i, rows j <= i, so each stored pair
// appears once with row <= column. Young x young pairs other than the diagonal are not written.
void printApyG(const apy& a, std::string_view file, bool binary, std::string_view format,
               std::optional<std::int32_t> verbose) {
    if (!blocks_allocated(a)) stop("ERROR: printApyG() Gpp,Gpy,Gyy not allocated or size mismatch");
    triplet_file out("printApyG", file, binary, format);
    const std::int32_t nCore = a.nCore, n = a.nCore + a.nYoung;
    std::int64_t pp = 0, py = 0, yy = 0;
    // Column i, rows j = 1..i in order. A young column holds only its core
    // rows (the core animals, in index order by position, up to i) and its
    // diagonal.
    for (std::int32_t i = 1; i <= n; ++i) {
        // pi is the block position of animal i; a value above nCore means i is young.
        const std::int32_t pi = a.perm(i);
        if (pi > nCore) {
            // Walks the core positions in order and stops at the first core animal whose index is
            // not below i. This yields all earlier core animals only if core indices rise with
            // position.
            for (std::int32_t k = 1; k <= nCore && a.iperm(k) < i; ++k, ++py)
                out.put(a.iperm(k), i, a.Gpy(k, pi - nCore));
            out.put(i, i, a.Gyy(pi - nCore));
            ++yy;
            continue;
        }
        for (std::int32_t j = 1; j <= i; ++j) {
            const std::int32_t pj = a.perm(j);
            if (pj > nCore) {
                out.put(j, i, a.Gpy(pi, pj - nCore));
                ++py;
            } else {
                // Gpp is read from its lower triangle, so the larger position is used as the row.
                out.put(j, i, a.Gpp(std::max(pi, pj), std::min(pi, pj)));
                ++pp;
            }
        }
    }
    out.close();
    if (verbose.value_or(0) <= 0) return;
    print_formatted("(A,3I11)", {"   saved elements in Gpp, Gpy, and Gyy =", pp, py, yy});
    print_formatted("(A,I11)", {"   total number of elements            =", pp + py + yy});
    print_formatted("(A,I11)",
                    {"   expected number of elements         =", std::int64_t{n} * nCore + std::int64_t{a.nYoung}});
}

// Same triplets as printApyG, but written in block order: each triplet carries the larger index
// first, so every pair lies in the lower triangle by index.
void printApyG_unsorted(const apy& a, std::string_view file, bool binary, std::string_view format) {
    if (!blocks_allocated(a)) stop("ERROR: printApyG_unsorted() Gpp,Gpy,Gyy not allocated or size mismatch");
    triplet_file out("printApyG_unsorted", file, binary, format);
    const std::int32_t nCore = a.nCore;
    const auto put = [&](std::int32_t p, std::int32_t q, double value) {
        out.put(std::max(p, q), std::min(p, q), value);
    };
    for (std::int32_t h = 1; h <= nCore; ++h)
        for (std::int32_t k = h; k <= nCore; ++k) put(a.iperm(k), a.iperm(h), a.Gpp(k, h));
    for (std::int32_t i = 1; i <= a.nYoung; ++i)
        for (std::int32_t j = 1; j <= nCore; ++j) put(a.iperm(nCore + i), a.iperm(j), a.Gpy(j, i));
    for (std::int32_t i = 1; i <= a.nYoung; ++i) put(a.iperm(nCore + i), a.iperm(nCore + i), a.Gyy(i));
    out.close();
}

double apy_file_size_estimate(std::int32_t c, std::int32_t y, [[maybe_unused]] std::int32_t ignored,
                              std::optional<std::int32_t> version) {
    const double dc = c, dy = y;
    // An empty version compares unequal to 2 and takes the second formula. Example: c = 2 and y =
    // 1 give 8 * 5 + 40 = 80 for version 2, and 8 * 8 + 88 = 152 otherwise.
    if (version == 2) return 8.0 * (dy + (dc - 1.0 + dy) * dc) + 40.0;
    return 8.0 * ((dc - 1.0 + dy) * dc + dc + 2.0 * dy) + 88.0;
}

// For each of n markers, rows 0, 1 and 2 hold the genotype minus 2p, and row 3 holds 0. Example: p
// = 0.25 gives -0.5, 0.5, 1.5 and 0.
void centred_genotype_table(std::int32_t n, std::span<const double> p, dense::matrix_ref<double> T) {
    for (std::int32_t j = 0; j < n; ++j) {
        T(0, j) = -2.0 * p[j];
        T(1, j) = 1.0 - 2.0 * p[j];
        T(2, j) = 2.0 - 2.0 * p[j];
        T(3, j) = 0.0;
    }
}

void print_apy(const apy& a, std::optional<std::string_view> title) {
    if (title) write_line(stdout_unit, trim_right(*title));
    write_line(stdout_unit, "APY structure");
    print_formatted("(A,I10)", {"   number of animals         =", a.nGen});
    print_formatted("(A,I10)", {"   number of core (proven)   =", a.nCore});
    print_formatted("(A,I10)", {"   number of noncore (young) =", a.nYoung});
    constexpr std::string_view format = "(100F10.5)";
    // Matrices are printed only when there are fewer than 100 animals; Gpp is expanded from its
    // lower triangle to full form.
    if (a.Gpp.allocated() && a.nGen < 100) {
        // The symmetric matrix the lower triangle stands for.
        dense::matrix<double> Gpp(a.nCore, a.nCore);
        for (std::int32_t j = 1; j <= a.nCore; ++j)
            for (std::int32_t i = 1; i <= a.nCore; ++i) Gpp(i - 1, j - 1) = a.Gpp(std::max(i, j), std::min(i, j));
        apy_print_matrix(a.nCore, a.nCore, Gpp, "Gpp", format);
    }
    if (a.Gpy.allocated() && a.nGen < 100) apy_print_matrix(a.nCore, a.nYoung, detail::view(a.Gpy), "Gpy", format);
    if (a.Gyy.allocated() && a.nGen < 100) apy_print_vector(a.nYoung, a.Gyy.data(), "Gyy", format);
    if (!a.Gpp.allocated() || !a.Gpy.allocated() || !a.Gyy.allocated()) return;
    write_line(stdout_unit, "precise statistics of APY G");
    print(a.sum_G);
    const detail::stored_block_sums s = detail::block_sums(a);
    const double c = a.nCore, y = a.nYoung;
    // The young x young off-diagonal sum is not held in the blocks, so it is taken as what remains
    // of sum_G after the stored block sums.
    const double offd_yy = a.sum_G - s.diag_pp - s.offd_pp - s.offd_py - s.diag_yy;
    print_formatted("(A,2ES14.6)", {"   sum_diag_pp & avg_diag_pp", s.diag_pp, s.diag_pp / c});
    print_formatted("(A,2ES14.6)", {"   sum_offd_pp & avg_offd_pp", s.offd_pp, s.offd_pp / (c * c - c)});
    print_formatted("(A,2ES14.6)", {"   sum_offd_py & avg_offd_py", s.offd_py, s.offd_py / (2.0 * c * y)});
    print_formatted("(A,2ES14.6)", {"   sum_diag_yy & avg_diag_yy", s.diag_yy, s.diag_yy / y});
    print_formatted("(A,2ES14.6)", {"   sum_offd_yy & avg_offd_yy", offd_yy, offd_yy / (y * y - y)});
}

void apy_special_scaling(apy& a) {
    // Zeros every off-diagonal element of Gpp, in both triangles.
    if (a.diag_Gpp) {
        print("Special scaling: extract diagonals only");
        for (std::int32_t j = 1; j <= a.nCore; ++j)
            for (std::int32_t i = 1; i <= a.nCore; ++i)
                if (i != j) a.Gpp(i, j) = 0.0;
    }
    if (a.micro_scaling && a.Gpp.allocated() && a.Gpy.allocated() && a.Gyy.allocated()) {
        print("Special scaling: micro-scaling-factors based on inv(Gpp)");
        print("Suggested factors:");
    }
    // A factor is applied only when it is not exactly 1; the negated test also applies a NaN
    // factor.
    if (!(a.wtau_Gpp == 1.0) && a.Gpp.allocated()) {
        print("Special scaling: Gpp wtau_Gpp=", a.wtau_Gpp);
        for (double& x : a.Gpp.data()) x *= a.wtau_Gpp;
    }
    if (!(a.wtau_Gpy == 1.0) && a.Gpy.allocated()) {
        print("Special scaling: Gpy wtau_Gpy=", a.wtau_Gpy);
        for (double& x : a.Gpy.data()) x *= a.wtau_Gpy;
    }
    if (!(a.wtau_Gyy == 1.0) && a.Gyy.allocated()) {
        print("Special scaling: Gpp wtau_Gyy=", a.wtau_Gyy);
        for (double& x : a.Gyy.data()) x *= a.wtau_Gyy;
    }
}

}  // namespace tallix::apysub
