// Item lists of formatted and list-directed transfers.
//
// An output item is a scalar, a text or a contiguous array of them; an input
// item refers to where a value goes. Both are built implicitly from the
// caller's arguments:
//     print(" table expanded from ", old_size, " to ", new_size, " records");
//     read_list(unit, {&n, &x, std::span<double>(v)});
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallix {

class out_item {
public:
    using value_type = std::variant<std::int32_t, std::int64_t, float, double, bool, std::string_view,
                                    std::span<const std::int32_t>, std::span<const std::int64_t>,
                                    std::span<const float>, std::span<const double>,
                                    std::span<const std::string>>;

    template <std::signed_integral T>
        requires(!std::same_as<T, char> && !std::same_as<T, signed char>)
    out_item(T v) {
        if constexpr (sizeof(T) <= 4) value_ = static_cast<std::int32_t>(v);
        else value_ = static_cast<std::int64_t>(v);
    }
    out_item(float v) : value_(v) {}
    out_item(double v) : value_(v) {}
    out_item(bool v) : value_(v) {}
    out_item(const char* s) : value_(std::string_view(s)) {}
    out_item(std::string_view s) : value_(s) {}
    out_item(const std::string& s) : value_(std::string_view(s)) {}
    template <class T>
        requires(std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> ||
                 std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, std::string>)
    out_item(std::span<const T> a) : value_(a) {}
    template <class T>
        requires(std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> ||
                 std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, std::string>)
    out_item(std::span<T> a) : value_(std::span<const T>(a)) {}
    template <class T, class Alloc>
        requires(std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> ||
                 std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, std::string>)
    out_item(const std::vector<T, Alloc>& a) : value_(std::span<const T>(a)) {}
    out_item(char) = delete;  // a character is a text: pass std::string_view(&c, 1)

    const value_type& value() const { return value_; }

private:
    value_type value_;
};

using out_list = std::initializer_list<out_item>;

// A character item of fixed length: `width` characters (blank-padded or cut
// as the transfer says); width 0 takes the value at its own length.
struct text_ref {
    std::string* text;
    std::size_t width = 0;
};

class in_item {
public:
    using value_type = std::variant<std::int32_t*, std::int64_t*, float*, double*, bool*, text_ref,
                                    std::span<std::int32_t>, std::span<std::int64_t>,
                                    std::span<float>, std::span<double>>;

    in_item(std::int32_t* p) : value_(p) {}
    in_item(std::int64_t* p) : value_(p) {}
    in_item(float* p) : value_(p) {}
    in_item(double* p) : value_(p) {}
    in_item(bool* p) : value_(p) {}
    in_item(std::string* p) : value_(text_ref{p, 0}) {}
    in_item(text_ref t) : value_(t) {}
    in_item(std::span<std::int32_t> a) : value_(a) {}
    in_item(std::span<std::int64_t> a) : value_(a) {}
    in_item(std::span<float> a) : value_(a) {}
    in_item(std::span<double> a) : value_(a) {}
    in_item(std::vector<std::int32_t>& a) : value_(std::span<std::int32_t>(a)) {}
    in_item(std::vector<std::int64_t>& a) : value_(std::span<std::int64_t>(a)) {}
    in_item(std::vector<float>& a) : value_(std::span<float>(a)) {}
    in_item(std::vector<double>& a) : value_(std::span<double>(a)) {}

    const value_type& value() const { return value_; }

private:
    value_type value_;
};

using in_list = std::initializer_list<in_item>;

// Transfer statuses (iostat): 0 success, negative end conditions, positive errors.
inline constexpr int iostat_ok = 0;
inline constexpr int iostat_end = -1;     // end of file
inline constexpr int iostat_eor = -2;     // end of record (non-advancing character reads)
inline constexpr int iostat_bad_value = 5010;   // a value that does not read as its item
inline constexpr int iostat_bad_format = 5006;  // a format text that does not parse
inline constexpr int iostat_short_record = 5016; // an unformatted read asks more than the record holds
inline constexpr int iostat_not_open = 5002;     // no such unit / cannot open
inline constexpr int iostat_io_error = 5000;     // any other failure of the operating system

}  // namespace tallix
