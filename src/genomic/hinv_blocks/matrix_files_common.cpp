// Helpers of the genomic matrix files: the mode word, the file on unit 456,
// the writer's full-storage header, identifiers and common lines.
#include <algorithm>
#include <limits>

#include "genomic/hinv_blocks/matrix_files_detail.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

// Text files are opened formatted and the other two kinds unformatted, with stream access only for
// `file_kind::stream`. The name is trimmed on the right before it is used, so trailing blanks of a
// padded name never reach the file name. `open_` is set only after the open succeeds, so the
// destructor closes only a unit this object opened.
matrix_file::matrix_file(std::string_view routine, std::string_view name, file_kind kind, bool writing) {
    open_spec spec;
    spec.file = std::string(trim_right(name));
    spec.form = kind == file_kind::text ? file_form::formatted : file_form::unformatted;
    spec.access = kind == file_kind::stream ? file_access::stream : file_access::sequential;
    spec.status = writing ? file_status::replace : file_status::old;
    spec.action = writing ? file_action::write : file_action::read;
    if (open_unit(matrix_file_unit, spec) != iostat_ok)
        stop("ERROR: " + std::string(routine) + ": cannot open " + quoted(name));
    open_ = true;
}

matrix_file::~matrix_file() {
    if (open_) close_unit(matrix_file_unit);
}

// `open_` is cleared first, so the destructor does not close the unit a second time after an
// explicit close. The caller gets the close status to check.
int matrix_file::close() {
    open_ = false;
    return close_unit(matrix_file_unit);
}

namespace matrix_files_detail {

// The match is on the leading letters with case included. "int" and "internal" both give
// `internal`, while "Int" or "whole" give `unknown`.
layout layout_of(const std::optional<std::string_view>& mode) {
    if (!mode) return layout::whole_text;
    if (mode->starts_with("int")) return layout::internal;
    if (mode->starts_with("full")) return layout::full;
    return layout::unknown;
}

matrix_file_header writer_header(const matrix_file_form& form, std::int32_t rows, std::int32_t cols) {
    // The size check runs before anything is opened, so a caller passing six extra reals is
    // refused while any existing file is left as it was.
    if (form.extra_i.size() > extra_info_size || form.extra_r.size() > extra_info_size)
        stop("size of extra_information too big");
    matrix_file_header h;
    h.tag = fit(form.tag.value_or("DUMMY"), 10);
    h.rows = rows;
    h.cols = cols;
    // Only as many entries as the caller gave are overwritten. With two `extra_r` values, reals[0]
    // and reals[1] change and reals[2..4] keep the header's own values.
    std::copy(form.extra_r.begin(), form.extra_r.end(), h.reals.begin());
    std::copy(form.extra_i.begin(), form.extra_i.end(), h.integers.begin());
    return h;
}

void start_elapsed() { utilities::stopwatch_start("start"); }

void print_elapsed() {
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print_formatted("(a,f8.1)", {"       elapsed time=", seconds});
}

// Once this passes, every k in 1..order is a valid 1-based index for `gen_code` and `gen_orig_id`,
// which do no bounds check of their own.
void require_genotyped(std::string_view routine, std::int64_t order) {
    const std::int64_t listed = std::ssize(genomic_geno().genId);
    if (order <= listed) return;
    stop(free_line_of(std::string(routine).append(": matrix order"), static_cast<std::int32_t>(order),
                      "exceeds the genotyped animals", static_cast<std::int32_t>(listed)));
}

void require_orig_ids(std::string_view routine) {
    if (!genomic_ped().has_orig_ids()) stop(std::string(routine) + ": original identifiers were not read");
}

// `genId` is 0-based, so animal k is read at k - 1.
std::int32_t gen_code(std::int64_t k) { return genomic_geno().genId[static_cast<std::size_t>(k - 1)]; }

std::string_view gen_orig_id(std::int64_t k) { return genomic_ped().OrigID(gen_code(k)); }

// Column 4 of the pedigree row holds the genotyped position. Codes outside 1..nanim give 0 without
// touching the pedigree.
std::int32_t position_of_code(std::int64_t c) {
    const genomic_pedigree& ped = genomic_ped();
    return c >= 1 && c <= ped.nanim ? ped.ped(c, 4) : 0;
}

void print_count_line(std::int64_t count, std::string_view file) {
    // A count that fits in 32 bits is printed as a 32-bit integer, and a larger one as 64-bit.
    const std::string name(trim_right(file));
    if (count <= std::numeric_limits<std::int32_t>::max())
        print(static_cast<std::int32_t>(count), "elements read from: ", name);
    else
        print(count, "elements read from: ", name);
}

void stop_no_elements(std::string_view check_line) { stop({" No elements read from matrix !!!!", check_line}); }

void require_in_range(std::string_view routine, std::int32_t i, std::int32_t j, std::int64_t rows, std::int64_t cols) {
    if (i >= 1 && i <= rows && j >= 1 && j <= cols) return;
    stop(free_line_of(std::string(routine).append(": element out of range:"), i, j));
}

}  // namespace matrix_files_detail

}  // namespace tallix::genomic
