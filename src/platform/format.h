// Edit-descriptor formats such as "(2I4,I10,3F16.8)" or "(10g12.4/)",
// interpreted at run time as the GNU Fortran run time renders them:
// A, Aw, Iw, Iw.m, I0, Fw.d, F0.d, Ew.d, Ew.dEe, ESw.d, Gw.d, Gw.dEe, G0.d,
// Lw, nX, X, Tn, TLn, TRn, "/", ':' , quoted literals, repeat counts, nested
// groups, "*(...)" and reversion. Letters are case-insensitive, blanks inside
// the format are ignored.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/items.h"

namespace tallix {

// A parsed format; parse once, use many times.
class format {
public:
    // Parses the text; an invalid format gives valid() == false.
    explicit format(std::string_view text);
    ~format();
    format(format&&) noexcept;
    format& operator=(format&&) noexcept;

    bool valid() const;
    const std::string& error() const;  // why it is not valid

    // Output: the records one write of these items produces. A write whose
    // format has items but no data descriptor returns an empty vector and
    // status iostat_bad_format.
    int write(out_list items, std::vector<std::string>& records) const;
    // Output into one text: the records joined by '\n' (no line end after
    // the last) appended to `text`, which is left unchanged on failure.
    // advance=false leaves the last record open: blanks still pending from
    // nX or TRn are written, so that a following write continues after them.
    int write_text(out_list items, std::string& text, bool advance = true) const;

    // Input: reads the items from the records, taking a new record at every
    // "/" and at reversion; `next_record` supplies them (returns an iostat).
    // Short records read as if padded with blanks.
    int read_records(in_list items, const std::function<int(std::string&)>& next_record) const;

    struct program;

private:
    std::unique_ptr<program> prog_;
};

// One formatted write, format text given at run time; records joined by '\n'
// (no final line end). An invalid format stops with its error.
std::string format_text(std::string_view fmt, out_list items);
template <class... T>
std::string fmt(std::string_view f, const T&... items) { return format_text(f, {out_item(items)...}); }

// Formatted writes to a unit (implicitly "fort.<n>" when not connected) and
// to standard output. advance=false leaves the last record open, so the next
// write continues it.
int write_formatted(int unit, std::string_view fmt, out_list items, bool advance = true);
int write_formatted(int unit, const format& f, out_list items, bool advance = true);
// The same for a write without a status: a format that is invalid or cannot
// write the items stops with the interpreter's message, as print_formatted
// does, and a failed transfer stops with the unit and its status.
void write_formatted_or_stop(int unit, std::string_view fmt, out_list items, bool advance = true);
void print_formatted(std::string_view fmt, out_list items);

// Formatted reads from a unit or from a text (internal read; records are
// the text's lines).
int read_formatted(int unit, std::string_view fmt, in_list items);
int read_formatted(int unit, const format& f, in_list items);
int read_formatted_text(std::string_view text, std::string_view fmt, in_list items);

}  // namespace tallix
