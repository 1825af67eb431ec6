// The work files of the APY blocks of A22: opening, rewinding and closing a
// set, block sizing, the split into block files, the join, the conversion
// of a column file into a dense matrix and the APY file of A22.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "hinverse/a22_work_units.h"
#include "hinverse/a22_work_files.h"

namespace tallix::hinverse {

namespace detail {

// On a stream unit the parts go out one after another with no framing, so an item is only its
// bytes; on any other access they form one record. The first nonzero status is returned and the
// later parts are not written.
int write_item(int unit, std::initializer_list<const_bytes> parts) {
    if (inquire_unit(unit).access != file_access::stream) return write_record(unit, parts);
    for (const const_bytes part : parts)
        if (const int r = stream_write(unit, part)) return r;
    return iostat_ok;
}

// This mirrors write_item. On a stream unit nothing records an item's length, so the parts must
// have exactly the sizes they were written with.
int read_item(int unit, std::initializer_list<mut_bytes> parts) {
    if (inquire_unit(unit).access != file_access::stream) return read_record(unit, parts);
    for (const mut_bytes part : parts)
        if (const int r = stream_read(unit, part)) return r;
    return iostat_ok;
}

bool writable_unformatted(int unit) {
    const unit_info u = inquire_unit(unit);
    return u.opened && u.form == file_form::unformatted && u.action != file_action::read;
}

int restart_for_writing(int unit) {
    const unit_info u = inquire_unit(unit);
    if (u.access != file_access::stream) return rewind_unit(unit);
    // The second argument false closes without keeping the file. It is then reopened under its own
    // name with status replace and its old action, so it starts empty.
    if (const int r = close_unit(unit, false)) return r;
    return open_unit(unit, {u.name, file_form::unformatted, file_access::stream, file_status::replace, u.action});
}

}  // namespace detail

namespace {

constexpr std::string_view work_stem = "a22_work_";

// A unit of the set: its own file kept (emptied when asked) when it is
// connected and not new, else a new empty file.
void open_work_unit(std::int32_t& unit, bool new_unit, bool empty) {
    // With new_unit the number given is dropped, so a fresh unit number is taken below and stored
    // back.
    if (new_unit) unit = 0;
    const open_spec fresh{unique_file_name(work_stem), file_form::unformatted, file_access::stream,
                          file_status::replace};
    // Only a unit that is already connected keeps its file. Its name is read before the close and
    // reused, with status replace when empty is set, else unknown so the contents stay.
    if (unit != 0 && unit_opened(unit)) {
        const std::string name = inquire_unit(unit).name;
        close_unit(unit);
        open_spec again = fresh;
        again.file = name;
        again.status = empty ? file_status::replace : file_status::unknown;
        if (open_unit(unit, again) != 0) stop("ERROR: open_a22_work_files: cannot open " + name);
        return;
    }
    int iostat = 0;
    // A nonzero unit that is not connected is opened on a new uniquely named file under that
    // number. Unit 0 gets its number from open_new_unit through the reference.
    if (unit != 0)
        iostat = open_unit(unit, fresh);
    else
        unit = open_new_unit(fresh, &iostat);
    if (iostat != 0) stop("ERROR: open_a22_work_files: cannot create a work file");
}

template <class Each>
void for_each_unit(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> blocks, Each&& each) {
    // The order is always A, then B, then the block units as listed.
    each(unit_a);
    each(unit_b);
    for (const std::int32_t u : blocks) each(u);
}

void stop_on(int iostat, std::string_view routine, std::string_view what) {
    if (iostat != 0) stop("ERROR: " + std::string(routine) + ": " + std::string(what));
}

}  // namespace

void open_a22_work_files(std::int32_t& unit_a, std::int32_t& unit_b, std::span<std::int32_t> block_units,
                         bool new_units, bool empty) {
    open_work_unit(unit_a, new_units, empty);
    open_work_unit(unit_b, new_units, empty);
    for (std::int32_t& u : block_units) open_work_unit(u, new_units, empty);
}

void rewind_a22_work_files(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> block_units) {
    for_each_unit(unit_a, unit_b, block_units, [](std::int32_t u) {
        if (unit_opened(u)) rewind_unit(u);
    });
}

void close_a22_work_files(std::int32_t unit_a, std::int32_t unit_b, std::span<const std::int32_t> block_units,
                          bool remove) {
    for_each_unit(unit_a, unit_b, block_units, [remove](std::int32_t u) {
        // close_unit's second argument keeps the file, so remove passes false and the file is
        // deleted.
        if (unit_opened(u)) close_unit(u, !remove);
    });
}

void a22_block_layout(std::int32_t megabytes, std::int32_t n, std::int32_t columns, std::int32_t& blocks,
                      std::int32_t* columns_per_block) {
    const double most = std::max(1, columns);
    // trunc((bytes - 1) / (8 n)) + 1 is the ceiling of bytes over 8 n. For 1 megabyte and n =
    // 1000: trunc(1048575 / 8000) + 1 = 132 columns. With n <= 0 the column count itself is taken.
    const double fit = n > 0 ? std::trunc((megabytes * 1048576.0 - 1.0) / (n * 8.0)) + 1.0 : most;
    const auto c = static_cast<std::int32_t>(std::clamp(fit, 1.0, most));
    // This is the ceiling of columns over c. For 500 columns of 132: 499 / 132 + 1 = 4 blocks.
    // With 0 columns, c is 1 and the max gives 1 block.
    blocks = std::max(1, (columns - 1) / c + 1);
    if (columns_per_block) *columns_per_block = c;
}

void split_a22py_file(std::int32_t u, std::int32_t v, std::int32_t source, std::span<const std::int32_t> block_units) {
    constexpr std::string_view routine = "split_a22py_file";
    if (block_units.empty()) stop("ERROR: split_a22py_file: no block units");
    const auto nb = static_cast<std::int32_t>(block_units.size());
    std::vector<double> item(static_cast<std::size_t>(std::max(v, 0)));
    // Each block rereads the whole source of u items and keeps only its own young columns, trading
    // reads for memory.
    for (std::int32_t b = 1; b <= nb; ++b) {
        // For v = 10 and nb = 3 the blocks are 1:3, 4:6 and 7:10.
        const detail::young_block yb = detail::young_block_of(v, nb, b);
        const std::int32_t len = yb.length();
        const std::int32_t unit = block_units[static_cast<std::size_t>(b - 1)];
        // The restart comes first so that a longer old content cannot survive past the new item.
        stop_on(detail::restart_for_writing(unit), routine, "cannot rewrite a block file");
        stop_on(rewind_unit(source), routine, "cannot rewind the A22py file");
        print_formatted("(3(A,I0))", {"Making a block file: round ", b, " range=", yb.first, ":", yb.last});
        // An empty block, possible only when v < nb, gets its message and its restart but no item.
        if (len <= 0) continue;
        std::vector<double> block(static_cast<std::size_t>(u) * static_cast<std::size_t>(len), 0.0);
        for (std::int32_t k = 0; k < u; ++k) {
            // The second integer of each item is read only to move past it.
            std::int32_t position = 0, skipped = 0;
            stop_on(detail::read_item(source, {as_writable_bytes_of(position), as_writable_bytes_of(skipped),
                                               as_writable_bytes_of(item)}),
                    routine, "the A22py file is shorter than its items");
            if (position < 1 || position > u) stop("ERROR: split_a22py_file: item index out of range");
            for (std::int32_t c = 0; c < len; ++c)
                block[static_cast<std::size_t>(c) * u + (position - 1)] = item[static_cast<std::size_t>(yb.first - 1 + c)];
        }
        stop_on(detail::write_item(unit, {as_bytes_of(block)}), routine, "cannot write a block file");
    }
}

void merge_a22_block_files(std::int32_t n, std::span<const std::int32_t> block_units, std::int32_t output, bool remove) {
    constexpr std::string_view routine = "merge_a22_block_files";
    stop_on(detail::restart_for_writing(output), routine, "cannot rewrite the joined file");
    std::vector<double> piece(static_cast<std::size_t>(std::max(n, 0)));
    for (const std::int32_t unit : block_units) {
        stop_on(rewind_unit(unit), routine, "cannot rewind a block file");
        // A failed read is taken as the end of the block file. With n <= 0 nothing is copied.
        while (n > 0 && detail::read_item(unit, {as_writable_bytes_of(piece)}) == iostat_ok)
            stop_on(detail::write_item(output, {as_bytes_of(piece)}), routine, "cannot write the joined file");
        // Each block file is deleted as soon as its pieces are copied.
        if (remove) close_unit(unit, false);
    }
}

void column_file_to_dense(std::int32_t n, std::int32_t source, std::int32_t output, bool remove) {
    constexpr std::string_view routine = "column_file_to_dense";
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    std::vector<double> dense(size * size, 0.0), item(size);
    stop_on(rewind_unit(source), routine, "cannot rewind the column file");
    stop_on(detail::restart_for_writing(output), routine, "cannot rewrite the dense file");
    bool complete = true;
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t position = 0, skipped = 0;
        if (detail::read_item(source, {as_writable_bytes_of(position), as_writable_bytes_of(skipped),
                                       as_writable_bytes_of(item)}) != iostat_ok) {
            print_formatted("(A)", {"WARNING: conversion might be failed."});
            complete = false;
            break;
        }
        if (position < 1 || position > n) stop("ERROR: column_file_to_dense: item index out of range");
        // The item of index position fills the column at offset (position - 1) n.
        std::ranges::copy(item, dense.begin() + static_cast<std::ptrdiff_t>((position - 1) * size));
    }
    // The source is deleted only after all n items were read.
    if (remove && complete) close_unit(source, false);
    stop_on(detail::write_item(output, {as_bytes_of(dense)}), routine, "cannot write the dense file");
}

void write_a22_apy_file(const apy_file_header& header, std::int32_t pp_unit, std::int32_t py_unit,
                        std::int32_t yy_unit, std::string_view file, std::int32_t& status, bool remove) {
    // Status 1 covers the size check below and every later write failure; it becomes 0 only at the
    // end.
    status = 1;
    if (header.ncore < 1 || header.nyoung < 1) return;
    status = 2;
    // A file that is already connected, or one that fails to open, leaves status 2 with nothing
    // written.
    if (inquire_file(file).opened) return;
    int iostat = 0;
    const int out = open_new_unit({std::string(file), file_form::unformatted, file_access::sequential,
                                   file_status::unknown, file_action::write},
                                  &iostat);
    if (iostat != 0) return;
    const auto tag = [](const std::string& t) { return fit(t, 6); };
    const auto scaled = [&](std::vector<double>& values) {
        if (header.scale != 1.0)
            for (double& v : values) v *= header.scale;
    };
    const auto text = [](const std::string& t) { return std::as_bytes(std::span(t.data(), t.size())); };
    const std::string head = tag(header.tag), py = tag(header.py_tag), pp = tag(header.pp_tag), yy = tag(header.yy_tag);
    // The && chain skips every write after the first failure, and the loops below test written as
    // well.
    bool written = write_record(out, {text(head)}) == 0 &&
                   write_record(out, {as_bytes_of(header.ncore), as_bytes_of(header.nyoung), as_bytes_of(header.scale)}) == 0 &&
                   write_record(out, {text(py)}) == 0;
    // This closes the partial output and reports status 1; the file is left as far as it got.
    const auto failed = [&] {
        close_unit(out);
        status = 1;
    };
    std::vector<double> values(static_cast<std::size_t>(header.ncore));
    rewind_unit(py_unit);
    // The py unit holds nyoung items of ncore values each.
    for (std::int32_t k = 0; written && k < header.nyoung; ++k) {
        if (detail::read_item(py_unit, {as_writable_bytes_of(values)}) != iostat_ok) return failed();
        scaled(values);
        written = write_record(out, {as_bytes_of(values)}) == 0;
    }
    written = written && write_record(out, {text(pp)}) == 0;
    rewind_unit(pp_unit);
    for (std::int32_t j = 0; written && j < header.ncore; ++j) {
        if (detail::read_item(pp_unit, {as_writable_bytes_of(values)}) != iostat_ok) return failed();
        scaled(values);
        // Item j contributes values j through ncore - 1, the lower triangle by columns. For ncore
        // = 3 the records hold 3, 2 and 1 values.
        written = write_record(out, {as_bytes_of(std::span<const double>(values).subspan(static_cast<std::size_t>(j)))}) == 0;
    }
    written = written && write_record(out, {text(yy)}) == 0;
    std::vector<double> diagonal(static_cast<std::size_t>(header.nyoung));
    rewind_unit(yy_unit);
    // The yy unit is read as one item of nyoung values.
    if (written && detail::read_item(yy_unit, {as_writable_bytes_of(diagonal)}) != iostat_ok) return failed();
    scaled(diagonal);
    written = written && write_record(out, {as_bytes_of(diagonal)}) == 0;
    // A failed close counts as a failure too, even after good writes.
    if (close_unit(out) != 0 || !written) {
        status = 1;
        return;
    }
    // The three source units are deleted only after a complete file.
    if (remove)
        for (const std::int32_t u : {py_unit, pp_unit, yy_unit}) close_unit(u, false);
    status = 0;
}

}  // namespace tallix::hinverse
