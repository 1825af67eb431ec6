// Number texts as the readers take them: integers [sign]digits; reals with
// an optional point, an exponent introduced by d, e, q (either case) or by
// its sign alone ("1.0-3"), and "inf", "infinity", "nan". Shared by the
// list-directed and the fixed-field readers; the text holds no blanks.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallix::detail {

// True when the whole text reads as the integer; overflow is false.
template <class T>
bool parse_integer_text(std::string_view text, T& value);

// True when the whole text reads as a real. A mantissa without a decimal
// point is scaled by 10^-implied_decimals (the d of Fw.d). Values beyond the
// range become infinities, values below it zeros or subnormals.
template <class T>
bool parse_real_text(std::string_view text, int implied_decimals, T& value);

}  // namespace tallix::detail
