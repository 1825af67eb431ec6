// List-directed input from a unit or from a text.
#include "platform/listread.h"

#include <charconv>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/internal_records.h"
#include "platform/item_scalars.h"
#include "platform/number_parse.h"
#include "platform/text.h"
#include "platform/unit_detail.h"

namespace tallix {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int list_ended = 1;  // a "/" ended the list: the remaining items stay as they are

// Reads values one item at a time from consecutive records. A value's text
// is a view into the current record, which lasts until the next record is
// taken; a repeated value is only used before that happens.
template <class Records>
class list_reader {
public:
    explicit list_reader(Records& records) : records_(records) {}

    // Reads one item: 0 (value or null), list_ended, iostat_end or
    // iostat_bad_value (the item is left as it was).
    template <class T>
    int item(T& target) {
        if (repeat_left_ > 0) {
            --repeat_left_;
            return repeat_null_ ? iostat_ok : assign(repeat_value_, target);
        }
        for (;;) {
            while (p_ != end_ && is_blank(*p_)) ++p_;
            if (p_ == end_) {
                if (const int r = next_record()) return r;
                continue;
            }
            if (*p_ == ',') {
                ++p_;
                if (!value_since_comma_) return iostat_ok;  // ",," or a leading comma: a null
                value_since_comma_ = false;
                continue;
            }
            if (*p_ == '/') return list_ended;
            break;
        }
        value_since_comma_ = true;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            // Plain numbers go straight through from_chars.
            const char* first = p_;
            if (*first == '+' && first + 1 != end_ && first[1] != '-') ++first;
            T v{};
            const auto [ptr, ec] = std::from_chars(first, end_, v);
            if (ec == std::errc() && ptr != first && (ptr == end_ || ends_value(*ptr))) {
                target = v;
                p_ = ptr;
                return iostat_ok;
            }
        }
        return general_value(target);
    }

    // A read without items passes over one record.
    int skip_record() { return next_record(); }

private:
    int next_record() {
        std::string_view record;
        if (const int r = records_.next(record)) return r;
        p_ = record.data();
        end_ = p_ + record.size();
        return iostat_ok;
    }

    // "r*v", "r*" (r nulls), a quoted text or a plain value.
    template <class T>
    int general_value(T& target) {
        const char* digits_end = p_;
        while (digits_end != end_ && is_digit(*digits_end)) ++digits_end;
        if (digits_end != p_ && digits_end != end_ && *digits_end == '*') {
            long count = 0;
            const auto [ptr, ec] = std::from_chars(p_, digits_end, count);
            if (ec != std::errc() || ptr != digits_end || count <= 0) return iostat_bad_value;
            p_ = digits_end + 1;
            repeat_left_ = count - 1;
            repeat_null_ = p_ == end_ || ends_value(*p_);
            if (repeat_null_) return iostat_ok;
            repeat_value_ = value_text();
            return assign(repeat_value_, target);
        }
        return assign(value_text(), target);
    }

    // The text of the value at p_: up to a blank, comma, slash or the record
    // end, or a quoted text including its quotes.
    std::string_view value_text() {
        const char* first = p_;
        if (*p_ == '\'' || *p_ == '"') {
            const char quote = *p_++;
            while (p_ != end_) {
                if (*p_++ != quote) continue;
                if (p_ == end_ || *p_ != quote) break;
                ++p_;  // a doubled quote stands for one
            }
        } else {
            while (p_ != end_ && !ends_value(*p_)) ++p_;
        }
        return std::string_view(first, static_cast<std::size_t>(p_ - first));
    }

    static bool quoted(std::string_view text) { return !text.empty() && (text[0] == '\'' || text[0] == '"'); }

    static std::string unquote(std::string_view text) {
        const char quote = text[0];
        std::string out;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) ++i;
                else break;
            }
            out.push_back(text[i]);
        }
        return out;
    }

    template <class T>
    static int assign(std::string_view text, T& target) {
        bool ok = false;
        if constexpr (std::is_same_v<T, bool>) {
            std::size_t i = !text.empty() && text[0] == '.' ? 1 : 0;
            const char c = i < text.size() ? static_cast<char>(text[i] | 0x20) : '\0';
            ok = c == 't' || c == 'f';
            if (ok) target = c == 't';
        } else if constexpr (std::is_integral_v<T>) {
            ok = detail::parse_integer_text(text, target);
        } else {
            ok = detail::parse_real_text(text, 0, target);
        }
        return ok ? iostat_ok : iostat_bad_value;
    }

    static int assign(std::string_view text, text_ref& target) {
        const std::string value = quoted(text) ? unquote(text) : std::string(text);
        *target.text = target.width == 0 ? value : fit(value, target.width);
        return iostat_ok;
    }

    Records& records_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool value_since_comma_ = false;
    long repeat_left_ = 0;
    bool repeat_null_ = false;
    std::string_view repeat_value_;
};

template <class Records>
int read_items(Records& records, in_list items) {
    list_reader<Records> reader(records);
    detail::in_cursor cur(items);
    if (cur.done()) return reader.skip_record();  // no items, or only empty arrays
    while (!cur.done()) {
        const int r = std::visit(
            [&reader](auto target) -> int {
                if constexpr (std::is_same_v<decltype(target), text_ref>) return reader.item(target);
                else return reader.item(*target);
            },
            cur.next());
        if (r == list_ended) return iostat_ok;
        if (r != iostat_ok) return r;
    }
    return iostat_ok;
}

}  // namespace

int read_list(int unit, in_list items) {
    detail::input_records records(unit);
    if (records.status()) return records.status();
    return read_items(records, items);
}

int read_list_text(std::string_view text, in_list items) {
    detail::internal_records records(text);
    return read_items(records, items);
}

}  // namespace tallix
