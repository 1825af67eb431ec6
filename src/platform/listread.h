// List-directed input: values separated by blanks, tabs, commas or line
// ends; "r*v" repeats a value, "r*" and ",," leave items unchanged; "/" ends
// the list leaving the remaining items unchanged. A read starts on a new
// record, continues over records as needed and skips the rest of its last
// record. Integers are [sign]digits; reals accept d/D/e/E exponents, a bare
// signed exponent ("1.0-3"), "inf" and "nan". A text item ends at a blank,
// comma, slash or record end, or is quoted with ' or ".
#pragma once

#include <string_view>

#include "platform/items.h"

namespace tallix {

// Returns 0, iostat_end when the file ends before the items are filled, or
// iostat_bad_value for a value that does not read as its item (that item and
// the ones after it are left unchanged).
int read_list(int unit, in_list items);
// The same from a text (internal read): its lines are the records.
int read_list_text(std::string_view text, in_list items);

}  // namespace tallix
