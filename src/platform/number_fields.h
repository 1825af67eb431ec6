// Number fields as the GNU Fortran run time renders them: the digits, signs,
// blanks and asterisks of Iw.m, Fw.d, Ew.dEe, ESw.dEe and Gw.dEe fields and
// of the reals of free-format records. Shared by the format interpreter and
// the free-format writer; every routine appends one field to `out`.
#pragma once

#include <cstdint>
#include <string>

namespace tallix::detail {

enum class real_edit : unsigned char { F, E, ES, G };

// The shape of a real field: width w (0: the minimal width of F0.d and G0.d),
// d digits (-1 when absent, as in G0) and e exponent digits (-1 when absent).
struct real_spec {
    real_edit edit = real_edit::F;
    int w = 0;
    int d = -1;
    int e = -1;
};

// Appends the field of x. Returns false when the descriptor cannot write a
// real (Ew.0, Gw.0), appending nothing.
template <class T>
bool put_real(std::string& out, T x, const real_spec& spec);

// Appends the field of a free-format real: 25 columns for a double (fixed
// form with 17 significant digits for 0.1 <= |x| < 1e17, else d.dddE+ddd),
// 16 for a float (9 digits, fixed below 1e9).
template <class T>
void put_free_real(std::string& out, T x);

// Appends Iw.m (m < 0: no minimum digit count; w == 0: minimal width).
void put_integer(std::string& out, std::int64_t v, int w, int m);

extern template bool put_real<float>(std::string&, float, const real_spec&);
extern template bool put_real<double>(std::string&, double, const real_spec&);
extern template void put_free_real<float>(std::string&, float);
extern template void put_free_real<double>(std::string&, double);

}  // namespace tallix::detail
