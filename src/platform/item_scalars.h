// Output item lists walked one scalar at a time: arrays give their elements
// in order, empty arrays nothing. Shared by the free-format writer and the
// format interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/items.h"

namespace tallix::detail {

struct out_scalar {
    enum class kind : unsigned char { int32, int64, real4, real8, logical, text };
    kind k = kind::int32;
    std::int64_t i = 0;
    float f = 0;
    double r = 0;
    bool b = false;
    std::string_view s;
};

class out_cursor {
public:
    out_cursor(const out_item* first, const out_item* last) : it_(first), end_(last) { settle(); }
    explicit out_cursor(out_list items) : out_cursor(items.begin(), items.end()) {}

    bool done() const { return it_ == end_; }

    // The next scalar; only when !done().
    out_scalar next() {
        out_scalar s;
        std::visit([&](const auto& v) { take(v, s); }, it_->value());
        ++k_;
        settle();
        return s;
    }

private:
    template <class T>
    static constexpr bool is_array = !std::is_same_v<T, std::string_view> && requires(T v) { v.size(); };

    static std::size_t size_of(const out_item& item) {
        return std::visit(
            [](const auto& v) -> std::size_t {
                if constexpr (is_array<std::decay_t<decltype(v)>>) return v.size();
                else return 1;
            },
            item.value());
    }
    void settle() {
        while (it_ != end_ && k_ >= size_of(*it_)) {
            ++it_;
            k_ = 0;
        }
    }
    static void put(std::int32_t v, out_scalar& s) { s.k = out_scalar::kind::int32, s.i = v; }
    static void put(std::int64_t v, out_scalar& s) { s.k = out_scalar::kind::int64, s.i = v; }
    static void put(float v, out_scalar& s) { s.k = out_scalar::kind::real4, s.f = v; }
    static void put(double v, out_scalar& s) { s.k = out_scalar::kind::real8, s.r = v; }
    static void put(bool v, out_scalar& s) { s.k = out_scalar::kind::logical, s.b = v; }
    static void put(std::string_view v, out_scalar& s) { s.k = out_scalar::kind::text, s.s = v; }
    template <class T>
    void take(const T& v, out_scalar& s) const {
        if constexpr (is_array<T>) put(v[k_], s);
        else put(v, s);
    }

    const out_item* it_;
    const out_item* end_;
    std::size_t k_ = 0;
};

}  // namespace tallix::detail
