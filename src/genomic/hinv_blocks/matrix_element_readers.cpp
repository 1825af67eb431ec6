// Readers of the genomic matrix files that hold one element a record or a
// line: "i j val" (forms E, F), "i j li lj val" (J, K, M, O), original
// identifiers (H, I, L) and the T factor (Q). The end of the file ends a
// read; a record or line that does not read stops the run with
// "Wrong file format". Positions are checked against the matrix before
// anything is stored.
#include <algorithm>
#include <string>
#include <vector>

#include "genomic/hinv_blocks/matrix_files_detail.h"
#include "genomic_state/fixed_units.h"
#include "model/options.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

using namespace matrix_files_detail;

// Longest line and most words of a text file with original identifiers.
constexpr std::size_t orig_line_length = 1024;
constexpr std::size_t orig_line_words = 64;
constexpr std::size_t orig_word_length = 128;

// The next element of an "i j val" file: a 16-byte record, or three numbers
// of text.
int next_ijv(bool binary, std::int32_t& i, std::int32_t& j, double& v) {
    if (!binary) return read_list(matrix_file_unit, {&i, &j, &v});
    std::int64_t length = 0;
    const int status = read_record(
        matrix_file_unit, {as_writable_bytes_of(i), as_writable_bytes_of(j), as_writable_bytes_of(v)}, &length);
    return status == iostat_ok && length != 16 ? iostat_bad_value : status;
}

// The next element of an "i j li lj val" file: a 24-byte record, or five
// numbers of text.
int next_ijlv(bool binary, std::int32_t& i, std::int32_t& j, std::int32_t& li, std::int32_t& lj, double& v) {
    if (!binary) return read_list(matrix_file_unit, {&i, &j, &li, &lj, &v});
    std::int64_t length = 0;
    const int status = read_record(matrix_file_unit,
                                   {as_writable_bytes_of(i), as_writable_bytes_of(j), as_writable_bytes_of(li),
                                    as_writable_bytes_of(lj), as_writable_bytes_of(v)},
                                   &length);
    return status == iostat_ok && length != 24 ? iostat_bad_value : status;
}

// True at the end of the file; any other failure stops.
bool at_end(int status) {
    if (status == iostat_end) return true;
    if (status != iostat_ok) stop("Wrong file format");
    return false;
}

// An "i j val" file holds one triangle: the first off-diagonal element
// fixes it.
class triangle_check {
public:
    void operator()(std::int32_t i, std::int32_t j) {
        if (i == j) return;
        const int side = j > i ? 1 : -1;
        if (side_ == 0) side_ = side;
        if (side != side_) stop("Mixed upper and lower diagonals or full storage in old format");
    }

private:
    int side_ = 0;
};

// The genotyped position of the animal of an original identifier (its
// first 25 characters), through the keyed table of the pedigree.
std::int32_t orig_id_position(std::string_view id) {
    const std::string key = fit(id, orig_id_length);
    utilities::db_hash& table = genomic_ped().origid_table;
    if (!utilities::find_el_char(table, key)) stop(free_line_of("ERROR Orig_id", key, "not found"));
    std::int32_t code = 0;
    utilities::get_el_int(table, "ren", code);
    const std::int32_t position = position_of_code(code);
    if (position == 0) stop(free_line_of("ERROR Orig_id", key, "not genotyped"));
    return position;
}

// The elements of an "i j li lj val" file, each checked against the
// genotype list, handed to add(i, j, v); returns their count.
template <class Add>
std::int64_t read_ijlv_elements(std::string_view routine, std::string_view file, bool binary,
                                bool other_format_line, Add&& add) {
    const std::int32_t n = genomic_geno().nGen;
    require_genotyped(routine, n);
    std::int64_t count = 0;
    std::int32_t i = 0, j = 0, li = 0, lj = 0;
    double v = 0.0;
    while (!at_end(next_ijlv(binary, i, j, li, lj, v))) {
        require_in_range(routine, i, j, n);
        if (gen_code(i) != li || gen_code(j) != lj) {
            write_line(stdout_unit, fmt("(a,a,4(i0,' '))", " READGmA22_DENSEM: vector genId not match data file: ",
                                        trim_right(file), i, gen_code(i), j, gen_code(j)));
            if (other_format_line) stop("or other format");
            stop();
        }
        add(i, j, v);
        ++count;
    }
    return count;
}

struct elements_read {
    std::int64_t count = 0;
    int close_status = 0;
};

// One element file: it must exist; read_elements() reads it on unit 456 and
// returns the count, which is printed after the file is closed.
template <class Read>
elements_read read_element_file(std::string_view routine, std::string_view file, bool binary,
                                Read&& read_elements) {
    a22matrix::check_file_exist(file);
    matrix_file in(routine, file, binary ? file_kind::records : file_kind::text, false);
    elements_read r;
    r.count = read_elements();
    r.close_status = in.close();
    print_count_line(r.count, file);
    return r;
}

// The elements of an "i j val" file (one triangle) into a symmetric
// matrix, or, with identifiers, the elements of form I.
std::int64_t read_ijv_elements(std::string_view routine, sparsem::densem& result, bool binary, bool orig_ids) {
    const std::int32_t n = genomic_geno().nGen;
    triangle_check triangle;
    std::int64_t count = 0;
    for (;;) {
        std::int32_t i = 0, j = 0;
        double v = 0.0;
        if (orig_ids) {
            std::string a(orig_id_length, ' '), b(orig_id_length, ' ');
            std::int64_t length = 0;
            int status = read_record(matrix_file_unit,
                                     {std::as_writable_bytes(std::span<char>(a)),
                                      std::as_writable_bytes(std::span<char>(b)), as_writable_bytes_of(v)},
                                     &length);
            if (status == iostat_ok && length != 58) status = iostat_bad_value;
            if (at_end(status)) break;
            i = orig_id_position(a);
            j = orig_id_position(b);
        } else {
            if (at_end(next_ijv(binary, i, j, v))) break;
            triangle(i, j);
        }
        require_in_range(routine, i, j, n);
        sparsem::add_densem(v, i, j, result);
        if (i != j) sparsem::add_densem(v, j, i, result);
        ++count;
    }
    return count;
}

}  // namespace

void read_grm_ijv(sparsem::densem& result, std::string_view file, bool binary) {
    sparsem::init_densem(result, genomic_geno().nGen);
    const elements_read r = read_element_file("read_grm_ijv", file, binary,
                                              [&] { return read_ijv_elements("read_grm_ijv", result, binary, false); });
    if (r.count == 0) stop_no_elements(binary ? check_ijv_binary : check_ijv_text);
}

void read_grm_ijlv(sparsem::densem& result, std::string_view file, bool binary) {
    sparsem::init_densem(result, genomic_geno().nGen);
    const elements_read r = read_element_file("read_grm_ijlv", file, binary, [&] {
        return read_ijlv_elements("read_grm_ijlv", file, binary, true,
                                  [&](std::int32_t i, std::int32_t j, double v) { sparsem::add_densem(v, i, j, result); });
    });
    if (r.count == 0) stop_no_elements(binary ? check_ijlv_binary : check_ijlv_text);
}

int READGmA22_DENSEM(sparsem::dense_symm& result, std::string_view file, bool binary) {
    sparsem::init_dense_symm(result, genomic_geno().nGen);
    return read_element_file("READGmA22_DENSEM", file, binary, [&] {
               return read_ijlv_elements("READGmA22_DENSEM", file, binary, false,
                                         [&](std::int32_t i, std::int32_t j, double v) {
                                             if (j >= i) sparsem::add_dense_symm(v, i, j, result);
                                         });
           }).close_status;
}

void READGmA22_HASHM(sparsem::sparse_hashm& result, std::string_view file, bool binary) {
    sparsem::init_hashm(result, genomic_geno().nGen);
    read_element_file("READGmA22_HASHM", file, binary, [&] {
        return read_ijlv_elements("READGmA22_HASHM", file, binary, false,
                                  [&](std::int32_t i, std::int32_t j, double v) {
                                      sparsem::add_hashm(v, gen_code(i), gen_code(j), result);
                                  });
    });
}

void read_grm_orig_bin(sparsem::densem& result, std::string_view file, bool binary, bool orig_ids) {
    sparsem::init_densem(result, genomic_geno().nGen);
    const elements_read r = read_element_file("read_grm_orig_bin", file, binary, [&] {
        return read_ijv_elements("read_grm_orig_bin", result, binary, binary && orig_ids);
    });
    if (r.count == 0) stop_no_elements(binary ? check_ijv_binary : check_ijv_text);
}

void read_grm_orig_txt(sparsem::densem& result, std::string_view file) {
    sparsem::init_densem(result, genomic_geno().nGen);
    const elements_read r = read_element_file("read_grm_orig_txt", file, false, [&] {
        std::vector<std::string> words(orig_line_words, std::string(orig_word_length, ' '));
        std::int64_t count = 0;
        std::string line;
        while (!at_end(read_line(matrix_file_unit, line))) {
            if (line.size() > orig_line_length) line.resize(orig_line_length);
            std::int32_t n_words = 0;
            model::nums2(line, n_words, {}, words);
            double v = 0.0;
            if (read_list_text(trim_right(words[2]), {&v}) != iostat_ok) stop("Wrong file format");
            const std::int32_t i = orig_id_position(std::string_view(words[0]).substr(0, orig_id_length));
            const std::int32_t j = orig_id_position(std::string_view(words[1]).substr(0, orig_id_length));
            require_in_range("read_grm_orig_txt", i, j, result.n);
            sparsem::add_densem(v, i, j, result);
            ++count;
        }
        return count;
    });
    if (r.count == 0) stop_no_elements(genomic_opts().binaries_files ? check_ijv_binary : check_ijv_text);
}

int readT_densem(dense::matrix<double>& T, std::string_view file, bool binary, bool orig_ids) {
    T = dense::matrix<double>();
    const elements_read r = read_element_file("readT_densem", file, binary, [&] {
        // The rows are the largest row index of a first pass, which must not
        // exceed the elements the file holds: a written T file has every
        // element of its rows, or without zeros its non-zero ones, so a
        // larger index is damage, and T is never sized past what the file
        // can fill.
        std::int32_t i = 0, j = 0;
        double v = 0.0;
        std::int32_t rows = 0;
        std::int64_t elements = 0;
        int status = iostat_ok;
        while ((status = next_ijv(binary, i, j, v)) == iostat_ok) {
            rows = std::max(rows, i);
            ++elements;
        }
        const std::int32_t cols = genomic_geno().nGen;
        std::int64_t count = 0;
        if (binary && orig_ids) {
            write_line(stdout_unit, "Orig ID in T matrix not implemented yet");
        } else {
            if (rows > elements)
                stop(free_line_of("readT_densem: row", rows, "exceeds the elements in the file",
                                  static_cast<std::int32_t>(elements)));
            rewind_unit(matrix_file_unit);
            T = dense::matrix<double>(rows, cols);
            while ((status = next_ijv(binary, i, j, v)) == iostat_ok) {
                require_in_range("readT_densem", i, j, rows, cols);
                T(i - 1, j - 1) = v;
                ++count;
            }
        }
        at_end(status);
        return count;
    });
    if (r.count == 0) stop_no_elements(binary ? check_ijv_binary : check_ijv_text);
    return r.close_status;
}

}  // namespace tallix::genomic
