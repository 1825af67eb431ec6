// Item lists walked one scalar at a time: arrays give their elements in
// order, empty arrays nothing. Output items give their values (the
// free-format writer and the format interpreter), input items the place of
// each value (the format interpreter and the list-directed reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

inline void assign(out_scalar& s, std::int32_t v) { s.k = out_scalar::kind::int32, s.i = v; }
inline void assign(out_scalar& s, std::int64_t v) { s.k = out_scalar::kind::int64, s.i = v; }
inline void assign(out_scalar& s, float v) { s.k = out_scalar::kind::real4, s.f = v; }
inline void assign(out_scalar& s, double v) { s.k = out_scalar::kind::real8, s.r = v; }
inline void assign(out_scalar& s, bool v) { s.k = out_scalar::kind::logical, s.b = v; }
inline void assign(out_scalar& s, std::string_view v) { s.k = out_scalar::kind::text, s.s = v; }

// Where one value read goes.
using in_scalar = std::variant<std::int32_t*, std::int64_t*, float*, double*, bool*, text_ref>;

template <class P>
void assign(in_scalar& s, P p) { s = p; }

template <class Item, class Scalar>
class item_cursor {
public:
    item_cursor(const Item* first, const Item* last) : it_(first), end_(last) { settle(); }
    explicit item_cursor(std::initializer_list<Item> items) : item_cursor(items.begin(), items.end()) {}

    bool done() const { return it_ == end_; }

    // The next scalar; only when !done().
    Scalar next() {
        Scalar s{};
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (!is_array<T>) assign(s, v);
                else if constexpr (by_address) assign(s, &v[k_]);
                else assign(s, v[k_]);
            },
            it_->value());
        ++k_;
        settle();
        return s;
    }

private:
    static constexpr bool by_address = std::is_same_v<Item, in_item>;
    template <class T>
    static constexpr bool is_array = !std::is_same_v<T, std::string_view> && requires(T v) { v.size(); };

    static std::size_t size_of(const Item& item) {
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

    const Item* it_;
    const Item* end_;
    std::size_t k_ = 0;
};

using out_cursor = item_cursor<out_item, out_scalar>;
using in_cursor = item_cursor<in_item, in_scalar>;

}  // namespace tallix::detail
