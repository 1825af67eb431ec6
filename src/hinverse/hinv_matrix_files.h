// Binary matrix files: the kind of a file by trial reads, the size of the
// triplet and header-and-matrix files, their readers and the
// header-and-matrix writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dense/matrix.h"

namespace tallix::hinverse {

// Triplet file ("dense"): framed records of int32 i, int32 j, real64 value.
// Header-and-matrix file ("newdense"): a framed header (tag character(10),
// n, five reals, five integers; written by default as "HEADER", 1.0 and 0),
// then the n x n values by columns as one record.
struct newdense_header {
    std::string tag = "HEADER";
    std::array<double, 5> reals{1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<std::int32_t, 5> integers{};
};

// The kind of a matrix file, 12 characters: "nonexistent", "unknown",
// "newdense", "dense", "blockapygi", "a22invc" or "blockapygi2", told by
// trial reads through a private read-only handle; a file open for formatted
// records is "unknown", a file open on a unit is left open, rewound.
std::string hinv_matrix_file_kind(std::string_view file);
// Rows and columns of a "newdense" (its n, and its tag and first header real
// when asked) or "dense" file (the largest i and j); 0 for other kinds.
// Status always 0.
void hinv_matrix_file_size(std::string_view file, std::int32_t& rows, std::int32_t& columns, std::int32_t& status,
                           std::string* tag = nullptr, double* first_real = nullptr);
// Triplets into M (n x n, the other elements kept), mirrored when symmetric.
// Status 0 read to the end, 1 file missing or not openable, 2 an index
// outside 1..n, 5 a damaged record (the records before it stored).
void read_triplet_file_dense(std::string_view file, bool symmetric, dense::matrix_ref<double> M, std::int32_t& status);
// Status 0, 1 missing or not openable, 2 header unreadable, 3 order other
// than M's, 4 values unreadable.
void read_newdense_file(std::string_view file, dense::matrix_ref<double> M, std::int32_t& status,
                        newdense_header* header = nullptr);
// Status 0, 1 file already open or not openable, 2 header not written, 3 M
// not square (checked before the file is opened), 4 values not written.
void write_newdense_file(std::string_view file, dense::matrix_ref<const double> M, std::int32_t& status,
                         const newdense_header& header = {});

}  // namespace tallix::hinverse
