// Fixed-field numeric reads (Fw.d, Iw): only the field's characters count,
// blanks are ignored, a field without a decimal point is its digits times
// 10^-d, an all-blank field is 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallix {

// Reads the field as Fw.d; returns 0 or iostat_bad_value (value untouched).
int read_fixed_real(std::string_view field, int decimals, double& value);
int read_fixed_real(std::string_view field, int decimals, float& value);
// Reads the field as Iw.
int read_fixed_int(std::string_view field, std::int32_t& value);
int read_fixed_int(std::string_view field, std::int64_t& value);

}  // namespace tallix
