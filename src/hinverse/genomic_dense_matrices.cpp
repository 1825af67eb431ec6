// Dense matrices in and out of the genomic library: the dense full-storage
// binary file, the file of (i, j, value) triples, and the product by DGEMM.
#include <algorithm>
#include <array>
#include <string>

#include "dense/blas_wrappers.h"
#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "hinverse/detail.h"
#include "hinverse/genomic_a22i.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

// Trailing blanks are stripped from the file name before it is used to inquire, open or print.
std::string trimmed(std::string_view file) { return std::string(trim_right(file)); }

// This check gives the same message as a failed open, so a file that is not there and a file that
// cannot be opened stop alike.
void stop_unless_exists(std::string_view file) {
    if (!inquire_file(trimmed(file)).exists) stop("Error in open " + quoted(file) + " file not exist");
}

// The shared matrix unit is closed before stopping with the given lines.
void stop_closing(std::initializer_list<std::string_view> lines) {
    close_unit(matrix_file_unit);
    stop(lines);
}

// One triple from the unit: 0, iostat_end, or another failure.
int read_triple(bool binary, std::int32_t& i, std::int32_t& j, double& value) {
    // In binary form one framed record carries i, j and value in that order. In text form the
    // three items are read list-directed. The iostat is returned unchanged.
    if (binary) return read_record(matrix_file_unit, {as_writable_bytes_of(i), as_writable_bytes_of(j), as_writable_bytes_of(value)});
    return read_list(matrix_file_unit, {&i, &j, &value});
}

}  // namespace

// M is emptied first. The header record is read and checked before anything is sized from it, so a
// wrong tag, size or negative row count never allocates the matrix.
void read_dense_full_binary(dense::matrix<double>& M, std::string_view file, std::int32_t expected_size,
                            std::string_view expected_header) {
    M = {};
    utilities::stopwatch_start("start");
    stop_unless_exists(file);
    if (open_unit(matrix_file_unit, {trimmed(file), file_form::unformatted, file_access::sequential, file_status::old,
                                file_action::read}) != 0)
        stop("Error in open " + quoted(file) + " file not exist");
    std::string header(10, ' ');
    std::int32_t rows = 0, size = 0;
    std::array<double, 5> reals{};
    std::array<std::int32_t, 5> integers{};
    if (read_record(matrix_file_unit, {std::as_writable_bytes(std::span(header.data(), header.size())), as_writable_bytes_of(rows),
                                  as_writable_bytes_of(size), as_writable_bytes_of(reals),
                                  as_writable_bytes_of(integers)}) != 0)
        stop_closing({"Wrong file format"});
    // The header is printed exactly as read, before it is checked, so a rejected file still shows
    // what it held.
    if (genomic_opts().msg >= 1) {
        print_formatted("(A)", {" Information from dense full storage binary matrix"});
        print_formatted("(A,A)", {"   Header: ", header});
        print_formatted("(A,I0)", {"   Size: ", size});
        print_formatted("(A,5(F6.3,1X))", {"   Extra_r_info: ", reals[0], reals[1], reals[2], reals[3], reals[4]});
        print_formatted("(A,5(I0,1X))",
                        {"   Extra_i_info: ", integers[0], integers[1], integers[2], integers[3], integers[4]});
    }
    // The expected tag is fitted to the 10 characters of the stored tag before the comparison.
    if (header != fit(expected_header, 10) || size != expected_size || rows < 0) stop_closing({"Wrong file or format"});
    // The values must fit the file before the matrix is sized from the header.
    if (static_cast<double>(rows) * std::max(size, 0) * 8.0 > static_cast<double>(inquire_file(trimmed(file)).size))
        stop_closing({"Wrong file format"});
    // The matrix has rows by size entries. A second record of that many doubles, stored by
    // columns, fills it in one read.
    M = dense::matrix<double>(rows, size);
    if (read_record(matrix_file_unit, {as_writable_bytes_of(M.values())}) != 0) stop_closing({"Wrong file format"});
    close_unit(matrix_file_unit);
    a22i_detail::print_elapsed();
}

// Two passes are made over the file. The first pass finds the largest row index: triples (3,1,x)
// and (1,2,y) give 3 rows. The second pass places the values.
void read_ijv_matrix(dense::matrix<double>& M, std::string_view file, bool binary) {
    M = {};
    stop_unless_exists(file);
    if (open_unit(matrix_file_unit, {trimmed(file), binary ? file_form::unformatted : file_form::formatted,
                                file_access::sequential, file_status::old, file_action::read}) != 0)
        stop("Error in open " + quoted(file) + " file not exist");
    std::int32_t i = 0, j = 0, rows = 0;
    double value = 0.0;
    while (read_triple(binary, i, j, value) == 0) rows = std::max(rows, i);
    // After rewinding, the second pass rereads from the first triple.
    rewind_unit(matrix_file_unit);
    const std::int32_t cols = genomic_geno().nGen;
    M = dense::matrix<double>(rows, cols, 0.0);
    std::int32_t count = 0;
    for (;;) {
        const int r = read_triple(binary, i, j, value);
        if (r == iostat_end) break;
        // A bad line that ended the first pass early is caught here as a failure. An index outside
        // rows by nGen is also rejected before it is written.
        if (r != 0 || i < 1 || i > rows || j < 1 || j > cols) stop_closing({"Wrong file format"});
        // A later triple for the same element overwrites the earlier one.
        M(i - 1, j - 1) = value;
        ++count;
    }
    print(count, "elements read from: ", trimmed(file));
    // An empty file reaches this point with zero rows and zero count.
    if (count == 0)
        stop_closing({" No elements read from matrix !!!!",
                      binary ? " Check file to be in BINARY format with columns: i j val"
                             : " Check file to be in ASCII format delimited with blank with columns: i j val"});
    close_unit(matrix_file_unit);
}

dense::matrix<double> dense_matmul(dense::matrix_ref<const double> A, dense::matrix_ref<const double> B) {
    if (A.cols() != B.rows()) stop("ERROR: dense_matmul: inner dimensions differ");
    // A view whose columns lie back to back goes to DGEMM as it is.
    dense::matrix<double> copy_a, copy_b;
    // A view is passed as it is when its leading dimension equals its row count (at least 1).
    // Otherwise it is copied into copy_a or copy_b. For example, a 3x2 view of a 5-row matrix has
    // ld 5, so it is copied. The copies live outside the lambda, so the returned span stays valid
    // through the DGEMM call.
    const auto values = [](dense::matrix_ref<const double> X, dense::matrix<double>& copy) {
        if (X.ld() == std::max<std::int64_t>(1, X.rows()))
            return std::span<const double>(X.data(), static_cast<std::size_t>(X.rows() * X.cols()));
        copy = dense::copy_of(X);
        return std::span<const double>(copy.values());
    };
    // C has A.rows() rows and B.cols() columns. The inner dimension passed to DGEMM is A.cols().
    dense::matrix<double> C(A.rows(), B.cols());
    dense::mult_ab_dgemm(static_cast<std::int32_t>(A.rows()), static_cast<std::int32_t>(B.cols()),
                         static_cast<std::int32_t>(A.cols()), values(A, copy_a), values(B, copy_b), C.values());
    return C;
}

}  // namespace tallix::genomic
