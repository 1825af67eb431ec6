// Genomic matrix files: the square matrices over the genotyped animals (G
// and its variants, the inverses, A22, GmA22, GimA22i, M) and the T factor,
// written to and read back from files on unit 456, one file at a time.
//
// The forms (n the order; positions are genotyped positions 1..n, `genId`
// the pedigree code of each, `OrigID` its original identifier):
//   A  binary records: header (tag 10 characters, n, 5 reals, 5 integers;
//      74 bytes), then all n*n values column by column in one record
//   B  the same bytes as a byte stream, no framing (74 + 8n^2 bytes)
//   C  T factor, binary records: header (tag, rows, columns, 5 reals, 5
//      integers; 78 bytes), then all values column by column
//   D  text, one line per row "(10000f12.4)"
//   E  binary records (i, j, value) of the upper triangle, column by column
//   F  the same as text lines "(2(i0,x),f0.12)"
//   G  text lines genId(r) genId(c) value where genId(r) <= genId(c)
//   H  text, all n^2: trimmed OrigIDs and the value in F0.8
//   I  binary records (OrigID, OrigID, value) of the upper triangle
//   J  binary records (i, j, genId(i), genId(j), value), all n^2
//   K  the same as text lines "(4i10,f20.12)"
//   L  text, all n^2: 25-character OrigIDs and the value in G0.10
//   M  packed symmetric, upper triangle row by row as J (binary) or K (text)
//   N  packed symmetric printed in full, "(10000(f12.4,x))", each value
//      followed by a blank
//   O  hash-stored, one J/K item per stored entry in table order (positions
//      from the pedigree codes)
//   P  hash-stored converted to a dense matrix and printed "(n(f12.4,x))"
//   Q  T factor, (i, j, T(i,j)) row by row, text F or binary E records
// Binary record files frame each record with its 4-byte length and split
// records above 2,147,483,639 bytes into subrecords (platform/units.h).
//
// The switches of the option record choose the forms: `binaries_files`
// (binary files), `new_format` (header forms and the "i j val" layouts),
// `save_stream` (byte streams), `readOrigId` and `read_orig_inverse`
// (original identifiers), `full_binary` and `matrix_format` (reported).
// Every refusal prints its line and stops the run; a writer decides before
// it opens its file, so a refused call leaves an existing file untouched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dense/matrix.h"
#include "genomic_state/genomic.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// Items of the extra information of a header: at most five of each.
inline constexpr std::size_t extra_info_size = 5;

// A matrix file open on unit 456 for one call; closed when it goes out of
// scope (or by close(), which gives the status of closing).
enum class file_kind { text, records, stream };
class matrix_file {
public:
    // Writing replaces the file; reading needs it to exist. A file that
    // cannot be opened stops the run naming the routine.
    matrix_file(std::string_view routine, std::string_view name, file_kind kind, bool writing);
    ~matrix_file();
    matrix_file(const matrix_file&) = delete;
    matrix_file& operator=(const matrix_file&) = delete;
    int close();

private:
    bool open_ = false;
};

// How a writer lays out its file; flags absent count as false.
struct matrix_file_form {
    // "int..." (elements one by one) or "full..." (the whole matrix);
    // compared on those first letters, case included. Absent: the whole
    // matrix as text.
    std::optional<std::string_view> mode = std::nullopt;
    bool binary = false;
    bool orig_ids = false;        // original identifiers of the animals
    bool renumbered_ids = false;  // their pedigree codes
    bool skip_zeros = false;      // binary elements equal to 0.0 left out
    std::optional<std::string_view> tag = std::nullopt;  // header tag, "DUMMY" when absent
    std::span<const double> extra_r = {};       // over the header's 1.0 values
    std::span<const std::int32_t> extra_i = {};  // over the header's 0 values
};

// ---- Writers -------------------------------------------------------------

// Forms A, B, D, E, F, G, H and I; prints the elapsed time.
void printGmA22_densem_newfmt(const sparsem::densem& A, std::string_view file, const matrix_file_form& form);
// Forms D, J, K and L (mode, binary, orig_ids); prints the elapsed time.
void printGmA22_densem(const sparsem::densem& A, std::string_view file, const matrix_file_form& form);
// Forms C and Q of a rows x columns factor; prints the elapsed time.
void printT_densem(dense::matrix_ref<const double> T, std::string_view file, const matrix_file_form& form);
// Forms M and N (mode, binary); the status of closing the file.
int printGmA22_dense_symm(const sparsem::dense_symm& A, std::string_view file, const matrix_file_form& form);
// Forms O and P (mode, binary); the status of closing the file.
int printGmA22_hashm(const sparsem::sparse_hashm& A, std::string_view file, const matrix_file_form& form);
// The hash-stored matrix (keyed by pedigree codes) as a dense matrix of
// genotyped positions; an entry stored in the upper triangle only is
// mirrored.
void convert_hashm_gen_densem(const sparsem::sparse_hashm& A, sparsem::densem& result);

// ---- Readers ---------------------------------------------------------------

// The file the record names (its original-identifier file when inverses are
// read by original identifiers), in the form its switches and its first
// bytes tell, into a matrix of nGen genotyped animals.
void read_grm_file(sparsem::densem& result, const matrix_spec& spec, std::int32_t nGen);
// True unless the file starts with the record length 74 of a form A header.
bool is_grm_stream(std::string_view file);
// Forms E and F (the upper or the lower triangle, mirrored); repeated
// elements add.
void read_grm_ijv(sparsem::densem& result, std::string_view file, bool binary = false);
// Forms J and K, checked against `genId`; repeated elements add.
void read_grm_ijlv(sparsem::densem& result, std::string_view file, bool binary = false);
// Form I (binary with identifiers), or "i j val" records or text.
void read_grm_orig_bin(sparsem::densem& result, std::string_view file, bool binary = false,
                       bool orig_ids = false);
// Forms H and L: every element, by original identifiers.
void read_grm_orig_txt(sparsem::densem& result, std::string_view file);
// Forms A and B of the expected order and tag.
void read_grm_dense_full_seq(sparsem::densem& result, std::string_view file, std::int32_t size, std::string_view tag);
void read_grm_dense_full_stream(sparsem::densem& result, std::string_view file, std::int32_t size,
                                std::string_view tag);
// Forms J, K and M into packed storage (upper triangle); the status of
// closing the file.
int READGmA22_DENSEM(sparsem::dense_symm& result, std::string_view file, bool binary = false);
// Forms J, K and O into hash storage keyed by pedigree codes.
void READGmA22_HASHM(sparsem::sparse_hashm& result, std::string_view file, bool binary = false);
// Form Q into T (rows: the largest row read; columns: nGen); the last value
// of a repeated element holds. The status of closing the file.
int readT_densem(dense::matrix<double>& T, std::string_view file, bool binary = false, bool orig_ids = false);

// The header of a form A or B file, as far as it reads (tag blank and size
// -1 when nothing does); report above 0 prints it.
struct dense_full_header {
    std::string tag = std::string(10, ' ');
    std::int32_t size = -1;
    std::array<double, extra_info_size> extra_r{};
    std::array<std::int32_t, extra_info_size> extra_i{};
    std::string access;  // "stream" or "sequential", 10 characters
};
dense_full_header read_dense_full_header(std::string_view file, std::int32_t report = 0);

// The thread count of later parallel regions becomes `requested` when it is
// positive; returns the maximum thread count before the call.
std::int32_t set_threads_keep_count(std::int32_t requested);

}  // namespace tallix::genomic
