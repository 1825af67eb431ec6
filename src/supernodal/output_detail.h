// Internals shared by the solver package's printers, dumps and files: the
// format built from an optional edit descriptor, the title line, rows
// written element by element, and unformatted records whose failed write
// ends the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::kivrapak::detail {

// "(100" + the descriptor without leading and trailing blanks + ")", held
// in 32 characters; `fallback` when there is no descriptor.
inline std::string descriptor_format(std::optional<std::string_view> descriptor, std::string_view fallback) {
    if (!descriptor) return std::string(fallback);
    return ("(100" + std::string(trim(*descriptor)) + ")").substr(0, 32);
}

// The title without its trailing blanks as one line, when there is one.
inline void print_title(std::optional<std::string_view> title) {
    if (title) print_formatted("(A)", {trim_right(*title)});
}
inline void write_title(int unit, std::optional<std::string_view> title) {
    if (title) write_formatted_or_stop(unit, "(A)", {trim_right(*title)});
}

// A row written element by element: each value by its own write under the
// format without ending the line, then the line ended once, so the row
// stays on one line whatever its length.
class element_row {
public:
    explicit element_row(std::string_view fmt) : fmt_(fmt) {}
    void add(const out_item& value) { text_ += format_text(fmt_, {value}); }
    void add_text(std::string_view text) { text_ += text; }
    void print() {
        text_ += '\n';
        console_write(text_);
        text_.clear();
    }
    void write(int unit) {
        write_formatted_or_stop(unit, "(A)", {text_});
        text_.clear();
    }

private:
    std::string fmt_;
    std::string text_;
};

// One unformatted record made of the parts; a failed write ends the run.
inline void write_record_or_stop(int unit, std::initializer_list<const_bytes> parts) {
    if (const int r = write_record(unit, parts))
        stop("ERROR: write to unit " + i0(unit) + " failed with status " + i0(r));
}

}  // namespace tallix::kivrapak::detail
