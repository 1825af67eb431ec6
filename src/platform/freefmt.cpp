/*
 * Builds free-format records: free_record::add walks each item's scalars, writes the separating
 * blank and formats each scalar onto the record. free_line, print_items and write_free_items each
 * build one fresh record and send its text to a string, standard output or a unit.
 */
#include "platform/freefmt.h"

#include "platform/console.h"
#include "platform/item_scalars.h"
#include "platform/number_fields.h"
#include "platform/units.h"

namespace tallix {

void free_record::add(const out_item& item) {
    using kind = detail::out_scalar::kind;
    // A cursor over just this item yields an array's elements in order, each as its own
    // blank-separated scalar; an empty array adds nothing.
    for (detail::out_cursor c(&item, &item + 1); !c.done();) {
        const detail::out_scalar s = c.next();
        const bool is_text = s.k == kind::text;
        // The record's leading blank, then one blank before every item but a
        // text that follows a text.
        if (text_.empty() || !(is_text && last_was_text_)) text_ += ' ';
        switch (s.k) {
        // An m of -1 adds no leading zeros and, unlike m 0, still prints a zero value as 0.
        case kind::int32: detail::put_integer(text_, s.i, 11, -1); break;
        case kind::int64: detail::put_integer(text_, s.i, 20, -1); break;
        case kind::real4: detail::put_free_real(text_, s.f); break;
        case kind::real8: detail::put_free_real(text_, s.r); break;
        case kind::logical: text_ += s.b ? 'T' : 'F'; break;
        case kind::text: text_.append(s.s); break;
        }
        last_was_text_ = is_text;
    }
}

std::string free_line(out_list items) {
    free_record record;
    record.add(items);
    return record.text();
}

std::string free_real(double x) {
    std::string field;
    detail::put_free_real(field, x);
    return field;
}

std::string free_real(float x) {
    std::string field;
    detail::put_free_real(field, x);
    return field;
}

void print_items(out_list items) {
    std::string line = free_line(items);
    line += '\n';
    console_write(line);
}

int write_free_items(int unit, out_list items) { return write_line(unit, free_line(items)); }

}  // namespace tallix
