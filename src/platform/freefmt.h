// Free-format (list-directed) output: the record layout of the GNU Fortran
// run time. The record starts with one blank; one blank separates items
// except two consecutive texts, which touch; int32 as I11 and int64 as I20
// after the separator; logicals T/F; reals with 9 (float) or 17 (double)
// significant digits in that run time's fixed or exponent form.
#pragma once

#include <string>

#include "platform/items.h"

namespace tallix {

// Appends free-format items to a record. A record may be built in pieces
// (non-advancing writes) and ends when the caller writes it out.
class free_record {
public:
    void add(const out_item& item);
    void add(out_list items) { for (const auto& i : items) add(i); }
    const std::string& text() const { return text_; }  // the record so far, leading blank included
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); last_was_text_ = false; }

private:
    std::string text_;
    bool last_was_text_ = false;
};

// The whole record of one free-format write of these items ("" for no items).
std::string free_line(out_list items);
template <class... T>
std::string free_line_of(const T&... items) { return free_line({out_item(items)...}); }

// The field of one real in free format, without the separating blank:
// "  1.5000000000000000     " (25 columns for a double, 16 for a float).
std::string free_real(double x);
std::string free_real(float x);

// Free-format write of one record to standard output (unit 6).
void print_items(out_list items);
template <class... T>
void print(const T&... items) { print_items({out_item(items)...}); }

// Free-format write of one record to a unit (opened implicitly as "fort.<n>"
// when not connected). Returns the transfer status.
int write_free_items(int unit, out_list items);
template <class... T>
int write_free(int unit, const T&... items) { return write_free_items(unit, {out_item(items)...}); }

}  // namespace tallix
