// Formatted transfers by format text: to a text, a unit or standard output,
// and reads from a unit or a text. Parsed formats are kept in a small
// per-thread cache, so that a format text used in a loop is parsed once.
#include <array>
#include <optional>

#include "platform/console.h"
#include "platform/format.h"
#include "platform/internal_records.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/unit_detail.h"
#include "platform/units.h"

namespace tallix {
namespace {

const format& cached_format(std::string_view text) {
    struct entry {
        std::string text;
        std::optional<format> parsed;
    };
    thread_local std::array<entry, 8> cache;
    thread_local std::size_t next_slot = 0;
    for (entry& e : cache)
        if (e.parsed && e.text == text) return *e.parsed;
    entry& e = cache[next_slot];
    next_slot = (next_slot + 1) % cache.size();
    e.text.assign(text);
    e.parsed.emplace(text);
    return *e.parsed;
}

// The records of a write to a unit or standard output, joined by '\n'.
std::string& record_buffer() {
    thread_local std::string text;
    text.clear();
    return text;
}

// Writes the records into `text` or stops: the format, or its match
// with the items, is the caller's fault.
void write_or_stop(std::string_view fmt, const format& f, out_list items, std::string& text, bool advance = true) {
    if (!f.valid()) stop("ERROR: invalid format \"" + std::string(fmt) + "\": " + f.error());
    if (f.write_text(items, text, advance) != iostat_ok)
        stop("ERROR: format \"" + std::string(fmt) + "\" cannot write the items given");
}

// Formatted input from records that `Records::next` gives as views.
template <class Records>
int read_from(const format& f, Records& records, in_list items) {
    return f.read_records(items, [&records](std::string& record) {
        std::string_view view;
        const int status = records.next(view);
        if (status == iostat_ok) record.assign(view);
        return status;
    });
}

}  // namespace

std::string format_text(std::string_view fmt, out_list items) {
    std::string text;
    write_or_stop(fmt, cached_format(fmt), items, text);
    return text;
}

int write_formatted(int unit, std::string_view fmt, out_list items, bool advance) {
    return write_formatted(unit, cached_format(fmt), items, advance);
}

int write_formatted(int unit, const format& f, out_list items, bool advance) {
    // The records go out in one transfer, so that no other write comes between them.
    std::string& text = record_buffer();
    if (const int status = f.write_text(items, text, advance)) return status;
    return write_line(unit, text, advance);
}

void write_formatted_or_stop(int unit, std::string_view fmt, out_list items, bool advance) {
    std::string& text = record_buffer();
    write_or_stop(fmt, cached_format(fmt), items, text, advance);
    if (const int status = write_line(unit, text, advance))
        stop("ERROR: write to unit " + i0(unit) + " failed with status " + i0(status));
}

void print_formatted(std::string_view fmt, out_list items) {
    std::string& text = record_buffer();
    write_or_stop(fmt, cached_format(fmt), items, text);
    text += '\n';
    console_write(text);
}

int read_formatted(int unit, std::string_view fmt, in_list items) {
    return read_formatted(unit, cached_format(fmt), items);
}

int read_formatted(int unit, const format& f, in_list items) {
    if (!f.valid()) return iostat_bad_format;
    // Every record of the read is taken under the unit's lock.
    detail::input_records records(unit);
    if (records.status()) return records.status();
    return read_from(f, records, items);
}

int read_formatted_text(std::string_view text, std::string_view fmt, in_list items) {
    detail::internal_records records(text);
    return read_from(cached_format(fmt), records, items);
}

}  // namespace tallix
