#include "platform/number_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace tallix::detail {
namespace {

// Digits of |x| from std::to_chars (correctly rounded, exact ties to even),
// held on the stack unless a very long precision asks for more.
class digit_text {
public:
    template <class T>
    std::string_view fixed(T x, int decimals) {
        char* b = reserve(std::numeric_limits<T>::max_exponent10 + 4 + decimals);
        const auto r = std::to_chars(b, b + size_, x, std::chars_format::fixed, decimals);
        return {b, static_cast<std::size_t>(r.ptr - b)};
    }
    template <class T>
    std::string_view scientific(T x, int precision) {
        char* b = reserve(precision + 12);
        const auto r = std::to_chars(b, b + size_, x, std::chars_format::scientific, precision);
        return {b, static_cast<std::size_t>(r.ptr - b)};
    }
    char* data() { return data_; }

private:
    char* reserve(std::size_t n) {
        if (n <= local_.size()) {
            data_ = local_.data();
            size_ = local_.size();
        } else {
            spill_.resize(n);
            data_ = spill_.data();
            size_ = n;
        }
        return data_;
    }
    std::array<char, 512> local_;
    std::vector<char> spill_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// How the width of a field is chosen: as given (Fw.d), the minimal width
// (F0.d), or G0's: the default width or more when the value needs it, and
// the leading blanks dropped.
enum class width_rule : unsigned char { given, minimal, g0 };

// A real field taken apart: sign, digits before and after the point and the
// exponent text ("E+01", "+101"; length -1 when the exponent does not fit).
struct field_parts {
    bool minus = false;
    std::string_view whole;
    std::string_view frac;
    std::array<char, 16> exp{};
    int exp_len = 0;
};

// Appends the field laid out in w columns followed by npad blanks; a zero
// goes before the point when there is room and nothing else is before it.
void emit(std::string& out, const field_parts& p, int w, width_rule rule, int npad) {
    if (p.exp_len < 0) {
        out.append(static_cast<std::size_t>(w + npad), '*');
        return;
    }
    const int sign = p.minus ? 1 : 0;
    const int body = sign + static_cast<int>(p.whole.size() + 1 + p.frac.size()) + p.exp_len;
    if (rule == width_rule::minimal) w = body + (p.whole.empty() && p.frac.empty() ? 1 : 0);
    else if (rule == width_rule::g0) w = std::max(w, body);
    int nblanks = w - body;
    if (nblanks < 0 || w == 1 || (w == 2 && sign)) {
        out.append(static_cast<std::size_t>(w + npad), '*');
        return;
    }
    const bool lead_zero = p.whole.empty() && nblanks > 0;
    if (lead_zero) --nblanks;
    if (rule == width_rule::g0) nblanks = 0;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(nblanks + body + (lead_zero ? 1 : 0) + npad));
    char* q = out.data() + at;
    q = std::fill_n(q, nblanks, ' ');
    if (p.minus) *q++ = '-';
    if (lead_zero) *q++ = '0';
    q = std::copy(p.whole.begin(), p.whole.end(), q);
    *q++ = '.';
    q = std::copy(p.frac.begin(), p.frac.end(), q);
    q = std::copy_n(p.exp.data(), p.exp_len, q);
    std::fill_n(q, npad, ' ');
}

// The exponent of an E-form field: e_spec < 0 (none given) gives "E+dd" or,
// beyond 99, "+ddd"; e_spec == 0 the minimal digits ("E+6"); e_spec > 0
// exactly that many digits. Returns the length, or -1 when it does not fit.
int exponent_text(std::array<char, 16>& out, int ex, int e_spec) {
    unsigned a = static_cast<unsigned>(std::abs(ex));
    const int ndig = a >= 1000 ? 4 : a >= 100 ? 3 : a >= 10 ? 2 : 1;
    bool letter = true;
    int digits = ndig;
    if (e_spec < 0) {
        if (a > 999) return -1;
        letter = a <= 99;
        digits = letter ? 2 : 3;
    } else if (e_spec > 0) {
        if (ndig > e_spec || e_spec + 2 > static_cast<int>(out.size())) return -1;
        digits = e_spec;
    }
    int n = 0;
    if (letter) out[n++] = 'E';
    out[n++] = ex < 0 ? '-' : '+';
    for (int i = digits - 1; i >= 0; --i) {
        out[n + i] = static_cast<char>('0' + a % 10);
        a /= 10;
    }
    return n + digits;
}

// Fixed form with `decimals` digits after the point.
template <class T>
void put_fixed(std::string& out, T x, int decimals, int w, width_rule rule, int npad) {
    digit_text dt;
    const std::string_view t = dt.fixed(std::fabs(x), decimals);
    const std::size_t dot = t.find('.');
    field_parts p;
    p.minus = std::signbit(x);
    p.whole = t.substr(0, dot);
    if (dot != std::string_view::npos) p.frac = t.substr(dot + 1);
    if (p.whole == "0") p.whole = {};
    emit(out, p, w, rule, npad);
}

// Exponent form with d digits after the point: 0.ddddE+xx, or d.ddddE+xx
// when lead_digit (ES, and E under a scale factor of one).
template <class T>
void put_exponent(std::string& out, T x, int d, bool lead_digit, int e_spec, int w, width_rule rule) {
    digit_text dt;
    const std::string_view t = dt.scientific(std::fabs(x), lead_digit ? d : d - 1);
    const std::size_t epos = t.find('e');
    int exp10 = 0;
    std::from_chars(t.data() + epos + (t[epos + 1] == '+' ? 2 : 1), t.data() + t.size(), exp10);
    field_parts p;
    p.minus = std::signbit(x);
    if (lead_digit) {
        p.whole = t.substr(0, 1);
        if (epos > 1) p.frac = t.substr(2, epos - 2);
    } else {
        // Move the first digit onto the point so that all digits follow it.
        char* b = dt.data();
        if (epos > 1) b[1] = b[0];
        p.frac = epos > 1 ? t.substr(1, epos - 1) : t.substr(0, 1);
        if (x != 0) ++exp10;
    }
    p.exp_len = exponent_text(p.exp, exp10, e_spec);
    emit(out, p, w, rule, 0);
}

// 10^k as the run time computes it: repeated multiplication in T, and the
// reciprocal for k < 0; tabled for the exponents G meets most.
template <class T>
constexpr T power_of_ten_by_product(int k) {
    T r = 1;
    for (int i = 0; i < (k < 0 ? -k : k); ++i) r *= 10;
    return k >= 0 ? r : T(1) / r;
}

constexpr int power_table_low = -1;
template <class T>
constexpr int power_table_high = std::min(40, std::numeric_limits<T>::max_exponent10);

template <class T>
constexpr auto power_table = [] {
    std::array<T, power_table_high<T> - power_table_low + 1> t{};
    for (int j = power_table_low; j <= power_table_high<T>; ++j)
        t[static_cast<std::size_t>(j - power_table_low)] = power_of_ten_by_product<T>(j);
    return t;
}();

template <class T>
T power_of_ten(int k) {
    if (k < power_table_low || k > power_table_high<T>) return power_of_ten_by_product<T>(k);
    return power_table<T>[static_cast<std::size_t>(k - power_table_low)];
}

// Decimals of the fixed form that Gw.d takes for m = |x| >= 0, or -1 when it
// takes the exponent form. The bounds 0.1 - 0.5e-(d+1) and 10^d - 0.5 are
// computed in the value's own precision, as the run time does.
template <class T>
int g_decimals(T m, int d) {
    const T r = T(0.5);
    const T exp_d = power_of_ten<T>(d);
    const T r_sc = T(1) - r / exp_d;
    const T low = static_cast<T>(0.1 * r_sc);
    if (m > 0 && (m < low || r >= exp_d - m)) return -1;
    if (m == 0) return d - 1;
    // Smallest mid with m < 10^(mid-1) * r_sc: the digits before the point are mid - 1.
    int mid = 0;
    int lo = 0;
    int hi = d + 1;
    int lbound = 0;
    int ubound = d + 1;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const T bound = power_of_ten<T>(mid - 1) * r_sc;
        if (m < bound) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            hi = mid - 1;
        } else if (m > bound) {
            lbound = mid;
            if (ubound == lbound + 1) {
                ++mid;
                break;
            }
            lo = mid + 1;
        } else {
            ++mid;
            break;
        }
    }
    return d - mid + 1;
}

// Gw.dEe: the fixed form followed by e + 2 blanks (4 without e), or the
// exponent form; free_form writes the exponent form with one digit before
// the point and d - 1 after it (free-format reals).
template <class T>
void put_general(std::string& out, T x, int w, int d, int e_spec, bool free_form, width_rule rule) {
    const int decimals = g_decimals(std::fabs(x), d);
    if (decimals < 0) {
        if (free_form) put_exponent(out, x, d - 1, true, e_spec, w, rule);
        else put_exponent(out, x, d, false, e_spec, w, rule);
        return;
    }
    int npad = e_spec <= 0 ? 4 : e_spec + 2;
    if (npad >= w) npad = w - 1;
    if (rule == width_rule::g0) npad = 0;
    put_fixed(out, x, decimals, w - npad, rule, npad);
}

// NaN and infinities: "NaN", "Infinity" / "-Infinity", or "Inf" / "-Inf"
// in narrower fields, right-aligned; asterisks below 3 columns (4 for -Inf).
// Width 0 takes the minimal width.
void put_nonfinite(std::string& out, bool nan, bool negative, int w) {
    int nb = w;
    if (nb == 0) nb = (!nan && negative) ? 4 : 3;
    std::string_view text;
    if (nb < 3 || (!nan && negative && nb == 3)) {
        out.append(static_cast<std::size_t>(nb), '*');
        return;
    }
    if (nan) text = "NaN";
    else if (negative) text = nb > 8 ? "-Infinity" : "-Inf";
    else text = nb > 7 ? "Infinity" : "Inf";
    out.append(static_cast<std::size_t>(nb) - text.size(), ' ');
    out.append(text);
}

// Field shape of the free-format reals and of G0: width, digits, exponent digits.
template <class T>
struct default_real_field;
template <>
struct default_real_field<float> {
    static constexpr int w = 16, d = 9, e = 2;
};
template <>
struct default_real_field<double> {
    static constexpr int w = 25, d = 17, e = 3;
};

}  // namespace

template <class T>
bool put_real(std::string& out, T x, const real_spec& spec) {
    if ((spec.edit == real_edit::E || (spec.edit == real_edit::G && spec.w > 0)) && spec.d <= 0) return false;
    if (!std::isfinite(x)) {
        put_nonfinite(out, std::isnan(x), std::signbit(x), spec.w);
        return true;
    }
    switch (spec.edit) {
    case real_edit::F:
        put_fixed(out, x, spec.d, spec.w, spec.w == 0 ? width_rule::minimal : width_rule::given, 0);
        break;
    case real_edit::E:
        put_exponent(out, x, spec.d, false, spec.e, spec.w, width_rule::given);
        break;
    case real_edit::ES:
        put_exponent(out, x, spec.d, true, spec.e, spec.w, width_rule::given);
        break;
    case real_edit::G:
        if (spec.w == 0) {
            using dflt = default_real_field<T>;
            put_general(out, x, dflt::w, spec.d > 0 ? spec.d : dflt::d, 0, false, width_rule::g0);
        } else {
            put_general(out, x, spec.w, spec.d, spec.e, false, width_rule::given);
        }
        break;
    }
    return true;
}

template <class T>
void put_free_real(std::string& out, T x) {
    using dflt = default_real_field<T>;
    if (!std::isfinite(x)) put_nonfinite(out, std::isnan(x), std::signbit(x), dflt::w);
    else put_general(out, x, dflt::w, dflt::d, dflt::e, true, width_rule::given);
}

void put_integer(std::string& out, std::int64_t v, int w, int m) {
    if (m == 0 && v == 0) {
        out.append(static_cast<std::size_t>(w == 0 ? 1 : w), ' ');
        return;
    }
    const bool minus = v < 0;
    const std::uint64_t a = minus ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char buf[24];
    const int nd = static_cast<int>(std::to_chars(buf, buf + sizeof buf, a).ptr - buf);
    const int zeros = m > nd ? m - nd : 0;
    if (w == 0) w = (minus ? 1 : 0) + zeros + nd;
    const int nblank = w - ((minus ? 1 : 0) + zeros + nd);
    if (nblank < 0) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(nblank), ' ');
    if (minus) out += '-';
    out.append(static_cast<std::size_t>(zeros), '0');
    out.append(buf, static_cast<std::size_t>(nd));
}

template bool put_real<float>(std::string&, float, const real_spec&);
template bool put_real<double>(std::string&, double, const real_spec&);
template void put_free_real<float>(std::string&, float);
template void put_free_real<double>(std::string&, double);

}  // namespace tallix::detail
