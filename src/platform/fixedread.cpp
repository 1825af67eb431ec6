// Fixed-field numeric reads: the field's characters with every blank
// dropped, read as Fw.d or Iw.
#include "platform/fixedread.h"

#include <string>

#include "platform/items.h"
#include "platform/number_parse.h"

namespace tallix {

namespace {

// The field without blanks, in `small` when it fits, else in `large`.
std::string_view without_blanks(std::string_view field, char (&small)[64], std::string& large) {
    char* out = small;
    if (field.size() > sizeof small) {
        large.resize(field.size());
        out = large.data();
    }
    std::size_t n = 0;
    for (const char c : field) {
        if (c != ' ') out[n++] = c;
    }
    return std::string_view(out, n);
}

// Reads the field without its blanks with `parse`; an all-blank field is 0.
template <class T, class Parse>
int read_field(std::string_view field, T& value, Parse&& parse) {
    char small[64];
    std::string large;
    const std::string_view text = without_blanks(field, small, large);
    if (text.empty()) {
        value = 0;
        return iostat_ok;
    }
    return parse(text, value) ? iostat_ok : iostat_bad_value;
}

template <class T>
int read_real_field(std::string_view field, int decimals, T& value) {
    return read_field(field, value, [decimals](std::string_view text, T& v) {
        return detail::parse_real_text(text, decimals, v);
    });
}

template <class T>
int read_int_field(std::string_view field, T& value) {
    return read_field(field, value, [](std::string_view text, T& v) { return detail::parse_integer_text(text, v); });
}

}  // namespace

int read_fixed_real(std::string_view field, int decimals, double& value) {
    return read_real_field(field, decimals, value);
}
int read_fixed_real(std::string_view field, int decimals, float& value) {
    return read_real_field(field, decimals, value);
}
int read_fixed_int(std::string_view field, std::int32_t& value) { return read_int_field(field, value); }
int read_fixed_int(std::string_view field, std::int64_t& value) { return read_int_field(field, value); }

}  // namespace tallix
