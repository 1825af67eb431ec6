// Matrix files of the solver package: a symmetric sparse matrix with
// optional right-hand sides in the Harwell-Boeing format (type "RSA": the
// lower triangle by columns, which is the package's upper triangle by rows,
// the same arrays), and the package's own text matrix file. Every routine
// finds a free unit among 10..1000, opens the file (names without leading
// and trailing blanks), transfers it in one pass, closes it and answers an
// info code; nothing is printed.
//
// Info codes: 0 done; -1 no free unit; -2 the file cannot be opened (or,
// read_text_csr_header, its first line not read); -3 .. -7 header lines
// (read_hb_header: lines 1 to 5 in turn; the other Harwell-Boeing routines
// -3 for any header line, also for counts the file cannot hold;
// read_text_csr: -3 its first line, -4 any data line); 1 pointers,
// 2 indices, 3 values, 4 right-hand sides.
//
// The readers size their output vectors from the counts of the file and
// never write beyond them; on a failure the outputs keep what was read.
// Several right-hand sides are one sequence of nrhs*n values in the file,
// right-hand side after right-hand side, continuing across lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"

namespace tallix::kivrapak {

// The first unit from 10 to 1000 that is not connected, -1 when none.
std::int32_t kivra_free_unit();
// The same from `from` (from2 when given, else from1, else 10) up to 1000.
std::int32_t kivra_free_unit_from(std::optional<std::int32_t> from1 = {}, std::optional<std::int32_t> from2 = {});

// The counts of a Harwell-Boeing header: rows, columns and stored entries
// from line 3 (0 after any failure), right-hand sides from line 5 (0 when
// the file declares no lines of right-hand sides).
void read_hb_header(std::string_view file, std::int32_t& nrow, std::int32_t& ncol, std::int64_t& nnz,
                    std::int32_t& nrhs, std::int32_t& info);

// The matrix of a Harwell-Boeing file: ia (ncol + 1), ja and a (the stored
// entries; a only when the file has lines of values). title and key, when
// given, receive the 72 and 8 characters of line 1 on success.
void read_hb_matrix(std::string_view file, std::vector<std::int32_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, std::int32_t& info, std::string* title = nullptr,
                    std::string* key = nullptr);
void read_hb_matrix(std::string_view file, std::vector<std::int64_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, std::int32_t& info, std::string* title = nullptr,
                    std::string* key = nullptr);
// The same, and the right-hand sides into rhs (nrow x nrhs, column by
// column) when the right-hand-side type begins with "F" (other types are
// skipped and rhs is left as it is).
void read_hb_system(std::string_view file, std::vector<std::int32_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, dense::matrix<double>& rhs, std::int32_t& info,
                    std::string* title = nullptr, std::string* key = nullptr);
void read_hb_system(std::string_view file, std::vector<std::int64_t>& ia, std::vector<std::int32_t>& ja,
                    std::vector<double>& a, dense::matrix<double>& rhs, std::int32_t& info,
                    std::string* title = nullptr, std::string* key = nullptr);

// Writes the matrix (n = ia.size() - 1 equations, ia(n+1) - 1 entries) and,
// when rhs is given, its nrhs right-hand sides (nrhs*n values) as a
// Harwell-Boeing file of type "RSA"; a file name beginning with "*" or "-"
// writes to standard output. Pointers and indices in "(16I5)", or "(8I10)"
// once a value reaches 100000; values and right-hand sides in "(4E20.12)",
// or "(4" + value_format + ")" (for instance E25.16).
void write_hb_matrix(std::string_view file, std::string_view title, std::string_view key,
                     std::span<const std::int32_t> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                     std::int32_t& info, std::int32_t nrhs, std::optional<std::span<const double>> rhs = {},
                     std::optional<std::string_view> value_format = {});
void write_hb_matrix(std::string_view file, std::string_view title, std::string_view key,
                     std::span<const std::int64_t> ia, std::span<const std::int32_t> ja, std::span<const double> a,
                     std::int32_t& info, std::int32_t nrhs, std::optional<std::span<const double>> rhs = {},
                     std::optional<std::string_view> value_format = {});

// The package's text matrix file, values separated by blanks or commas:
// line 1 "n nnz <unused>", then n + 1 lines of one row start, nnz lines of
// a column number and a value, n lines of one right-hand-side value (each
// group read from the start of a line, the rest of the line ignored).
void read_text_csr_header(std::string_view file, std::int32_t& n, std::int32_t& nnz, std::int32_t& info);
// Reads the whole file into ia (n + 1), ja, a (nnz) and rhs (n); done is
// set to 1 on success (0 otherwise) when given.
void read_text_csr(std::string_view file, std::vector<std::int32_t>& ia, std::vector<std::int32_t>& ja,
                   std::vector<double>& a, std::vector<double>& rhs, std::int32_t& info,
                   std::int32_t* done = nullptr);

}  // namespace tallix::kivrapak
