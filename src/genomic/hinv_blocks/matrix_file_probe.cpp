// Readers of the dense full-storage forms A and B, their header, and the
// reader that tells the form of a matrix file and hands it on.
#include <omp.h>

#include <string>

#include "genomic/hinv_blocks/matrix_files_detail.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

using namespace matrix_files_detail;

// Bytes of the header record of form A, with its two length words.
constexpr std::int64_t framed_header_bytes = hinverse::matrix_file_header_bytes + 8;

// The first int32 of the file (0 when it has fewer than four bytes) and the
// int32 at the 1-based byte position `at` (0 when there is none).
std::int32_t word_at(std::string_view file, std::int64_t at) {
    // The unit is opened for unformatted stream reading and closed again here, so this may be
    // called only while no other read holds matrix_file_unit. A file that does not open gives 0
    // instead of stopping the run.
    std::int32_t word = 0;
    if (open_unit(matrix_file_unit, {.file = std::string(trim_right(file)), .form = file_form::unformatted,
                                     .access = file_access::stream, .status = file_status::old,
                                     .action = file_action::read}) != iostat_ok)
        return 0;
    if (stream_read(matrix_file_unit, as_writable_bytes_of(word), at) != iostat_ok) word = 0;
    close_unit(matrix_file_unit);
    return word;
}

// A binary record file without header (forms E and J): records of 16 or 24
// bytes, the first length repeated after its record. No tag of a header
// starts with these bytes.
bool headerless_records(std::string_view file) {
    // A record's length word comes before the record and again after it. For an i j val record,
    // bytes 1 to 4 hold 16, the data fills bytes 5 to 20, and the copy starts at byte 21 (1 + 4 +
    // 16). For a 24-byte record the copy is at byte 29.
    const std::int32_t length = word_at(file, 1);
    return (length == 16 || length == 24) && word_at(file, 1 + 4 + length) == length;
}

void print_header_block(const matrix_file_header& h, std::string_view access) {
    write_line(stdout_unit, "");
    write_line(stdout_unit, " Information from dense full storage binary matrix");
    write_line(stdout_unit, "   Access: " + std::string(trim_right(access)));
    write_line(stdout_unit, "   Header: " + h.tag);
    write_line(stdout_unit, "   Size: " + i0(h.rows));
    print_formatted("(a,5(f6.3,' '))", {"   Extra_r_info: ", std::span<const double>(h.reals)});
    print_formatted("(a,5(i0,' '))", {"   Extra_i_info: ", std::span<const std::int32_t>(h.integers)});
}

void read_dense_full(sparsem::densem& result, std::string_view file, std::int32_t size, std::string_view tag,
                     bool stream) {
    const std::string_view routine = stream ? "read_grm_dense_full_stream" : "read_grm_dense_full_seq";
    start_elapsed();
    a22matrix::check_file_exist(file);
    matrix_file in(routine, file, stream ? file_kind::stream : file_kind::records, false);
    matrix_file_header h;
    if (!hinverse::read_matrix_file_header(matrix_file_unit, h, stream))
        stop("Wrong file format; failed to read the header information.");
    if (genomic_opts().msg >= 1) print_header_block(h, stream ? "stream" : "sequential");
    // The stored tag is compared against the expected one fitted to 10 characters, and the order
    // must equal the genotyped count passed as size. Either mismatch prints both sides before the
    // run stops.
    const std::string expected = fit(tag, 10);
    if (h.tag != expected || h.rows != size) {
        write_line(stdout_unit, "Wrong file or format");
        if (h.rows != size) print("size of A22:", h.rows, "; the current genotyped animals", size);
        if (h.tag != expected) print("header in the file:", h.tag, "; expected header:", expected);
        stop();
    }
    // The values must be in the file before they are allocated for.
    const std::int64_t values_bytes = 8 * static_cast<std::int64_t>(h.rows) * h.rows;
    const std::int64_t header_bytes = stream ? hinverse::matrix_file_header_bytes : framed_header_bytes;
    if (inquire_file(trim_right(file)).size - header_bytes < values_bytes) stop("Wrong file format");
    sparsem::init_densem(result, h.rows);
    if (hinverse::read_matrix_file_values(matrix_file_unit, result.a, stream) != iostat_ok) stop("Wrong file format");
    in.close();
    print_elapsed();
}

}  // namespace

// A sequential file opens with its header record's length word, which equals the header size. Any
// other first word is taken as stream access, including the 0 given for a missing or short file.
bool is_grm_stream(std::string_view file) {
    const bool stream = word_at(file, 1) != hinverse::matrix_file_header_bytes;
    if (genomic_opts().msg > 0) print_formatted("(a,1x,a,1x,l2)", {" is_grm_stream file:", trim_right(file), stream});
    return stream;
}

void read_grm_dense_full_seq(sparsem::densem& result, std::string_view file, std::int32_t size,
                             std::string_view tag) {
    read_dense_full(result, file, size, tag, false);
}

void read_grm_dense_full_stream(sparsem::densem& result, std::string_view file, std::int32_t size,
                                std::string_view tag) {
    read_dense_full(result, file, size, tag, true);
}

dense_full_header read_dense_full_header(std::string_view file, std::int32_t report) {
    a22matrix::check_file_exist(file);
    const bool stream = is_grm_stream(file);
    matrix_file_header h;
    // rows = -1 and cleared reals mark a header that did not read, because the result of
    // read_matrix_file_header is not checked. The file is closed at the end of the block, before
    // anything is printed.
    h.rows = -1;
    h.reals = {};
    {
        matrix_file in("read_dense_full_header", file, stream ? file_kind::stream : file_kind::records, false);
        hinverse::read_matrix_file_header(matrix_file_unit, h, stream);
    }
    dense_full_header out{h.tag, h.rows, h.reals, h.integers, fit(stream ? "stream" : "sequential", 10)};
    if (report > 0) print_header_block(h, out.access);
    return out;
}

// The order of choice is as follows. Identifier files are read when read_orig_inverse is set.
// Otherwise a binary file with a header goes to the dense full reader for its access. Otherwise
// new_format selects the i j val readers and its absence the i j li lj val readers, in text or in
// records according to binaries_files.
void read_grm_file(sparsem::densem& result, const matrix_spec& spec, std::int32_t nGen) {
    const genomic_options& opts = genomic_opts();
    if (opts.msg >= 1) {
        print("ldense_bin", opts.full_binary);
        print("lnewfmt", opts.new_format);
        print("lbin", opts.binaries_files);
        print("lorigID", opts.readOrigId);
        print("lorigid_db", opts.read_orig_inverse);
        print("lsave_stream", opts.save_stream);
    }
    if (opts.read_orig_inverse) {
        if (opts.binaries_files)
            read_grm_orig_bin(result, spec.orig_name, true, opts.readOrigId);
        else
            read_grm_orig_txt(result, spec.orig_name);
        return;
    }

    // What this call finds; nothing is kept from an earlier call.
    bool stream_found = false;
    bool header_found = false;
    if (opts.binaries_files) {
        const std::string_view file = spec.name;
        a22matrix::check_file_exist(file);
        // The headerless test must come first. A record file opens with the length word 16 or 24,
        // which is not the header size, so is_grm_stream would take it for a stream file.
        if (!headerless_records(file)) {
            stream_found = is_grm_stream(file);
            matrix_file_header h;
            bool read = false;
            {
                matrix_file in("read_grm_file", file, stream_found ? file_kind::stream : file_kind::records, false);
                read = hinverse::read_matrix_file_header(matrix_file_unit, h, stream_found);
            }
            // A header that does not read whole is no file of the current
            // version, whatever its first bytes say.
            if (!read) stop("Wrong format file, recreate it with current version");
            if (opts.msg > 0) write_line(stdout_unit, stream_found ? "new format stream" : "new format");
            header_found = true;
        } else {
            // Only the first record is read, and only to print it. The file is closed at the end
            // of the block, and the element reader opens it again from the start.
            std::int32_t i = 0, j = 0;
            double v = 0.0;
            int status = iostat_ok;
            {
                matrix_file in("read_grm_file", file, file_kind::records, false);
                status = read_record(matrix_file_unit, {as_writable_bytes_of(i), as_writable_bytes_of(j),
                                                        as_writable_bytes_of(v)});
            }
            if (status == iostat_ok && opts.msg > 0) print("old format", i, j, v);
        }
    }
    if (opts.binaries_files && header_found) {
        if (stream_found)
            read_grm_dense_full_stream(result, spec.name, nGen, spec.tag);
        else
            read_grm_dense_full_seq(result, spec.name, nGen, spec.tag);
    } else if (opts.new_format) {
        read_grm_ijv(result, spec.name, opts.binaries_files);
    } else {
        read_grm_ijlv(result, spec.name, opts.binaries_files);
    }
}

// Returns the count in force before the call so that the caller can restore it; a request of 0 or
// less changes nothing. With 8 threads allowed, a request of 4 returns 8 and leaves 4 in force.
std::int32_t set_threads_keep_count(std::int32_t requested) {
    const std::int32_t previous = omp_get_max_threads();
    if (requested > 0) omp_set_num_threads(requested);
    return previous;
}

}  // namespace tallix::genomic
