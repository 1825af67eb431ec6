// Formatted input: fields taken from records by a format.
#include <algorithm>
#include <type_traits>
#include <variant>

#include "platform/fixedread.h"
#include "platform/format_program.h"
#include "platform/item_scalars.h"

namespace tallix {
namespace detail {
namespace {

// The current record and the position in it; columns beyond its end read
// as blanks.
class record_reader {
public:
    std::string& record() { return record_; }
    void restart() { pos_ = 0; }
    void skip(int n) { pos_ += static_cast<std::size_t>(n); }
    void tab(int column) { pos_ = static_cast<std::size_t>(column - 1); }
    void tab_left(int n) { pos_ = pos_ > static_cast<std::size_t>(n) ? pos_ - static_cast<std::size_t>(n) : 0; }

    // The next w columns, without the blanks that pad a short record.
    std::string_view field(std::size_t w) {
        const std::size_t at = std::min(pos_, record_.size());
        pos_ += w;
        return std::string_view(record_).substr(at, std::min(w, record_.size() - at));
    }
    // The rest of the record.
    std::string_view rest() {
        const std::size_t at = std::min(pos_, record_.size());
        pos_ = std::max(pos_, record_.size());
        return std::string_view(record_).substr(at);
    }

private:
    std::string record_;
    std::size_t pos_ = 0;
};

// A (w < 0) or Aw into a text of fixed width: A reads the text's width;
// Aw with w below it fills the left and pads with blanks, w at or above it
// takes the rightmost columns. A text of width 0 takes what it reads: the
// rest of the record for A, w columns for Aw.
void read_text(record_reader& rec, int w, const text_ref& t) {
    std::string& dst = *t.text;
    if (t.width == 0) {
        if (w < 0) {
            dst.assign(rec.rest());
        } else {
            dst.assign(rec.field(static_cast<std::size_t>(w)));
            dst.resize(static_cast<std::size_t>(w), ' ');
        }
        return;
    }
    const std::size_t fw = w < 0 ? t.width : static_cast<std::size_t>(w);
    const std::string_view f = rec.field(fw);
    if (fw >= t.width) {
        // The rightmost t.width of the fw columns; the columns past f are blanks.
        const std::size_t first = fw - t.width;
        dst.assign(first < f.size() ? f.substr(first) : std::string_view());
    } else {
        dst.assign(f);
    }
    dst.resize(t.width, ' ');
}

// Lw: optional blanks and '.', then T or F (either case); the rest of the field is ignored.
int read_logical(std::string_view f, bool& value) {
    std::size_t k = f.find_first_not_of(' ');
    if (k != std::string_view::npos && f[k] == '.') ++k;
    if (k >= f.size()) return iostat_bad_value;
    const char c = f[k];
    if (c == 'T' || c == 't') value = true;
    else if (c == 'F' || c == 'f') value = false;
    else return iostat_bad_value;
    return iostat_ok;
}

// Reads one item with its data descriptor. G reads as I, F, L or A by the
// item's type. Returns iostat_bad_format for a descriptor that cannot read
// the item (or has no width), iostat_bad_value for a field that does not read.
int read_item(record_reader& rec, const fmt_node& n, const in_scalar& target) {
    return std::visit(
        [&](auto p) -> int {
            if constexpr (std::is_same_v<decltype(p), text_ref>) {
                if (n.op != fmt_op::A && n.op != fmt_op::G) return iostat_bad_format;
                read_text(rec, n.w, p);
                return iostat_ok;
            } else {
                using T = std::remove_pointer_t<decltype(p)>;
                constexpr bool logical = std::is_same_v<T, bool>;
                constexpr bool integer = std::is_integral_v<T> && !logical;
                const fmt_op op = n.op;
                const bool reads = op == fmt_op::G || (logical   ? op == fmt_op::L
                                                       : integer ? op == fmt_op::I
                                                                 : op == fmt_op::F || op == fmt_op::E || op == fmt_op::ES);
                if (!reads || n.w <= 0) return iostat_bad_format;
                const std::string_view f = rec.field(static_cast<std::size_t>(n.w));
                if constexpr (logical) return read_logical(f, *p);
                else if constexpr (integer) return read_fixed_int(f, *p);
                else return read_fixed_real(f, n.d, *p);
            }
        },
        target);
}

}  // namespace

int run_read(const format::program& prog, in_list items, const std::function<int(std::string&)>& next_record) {
    in_cursor cur(items.begin(), items.end());
    if (!prog.has_data && !cur.done()) return iostat_bad_format;
    record_reader rec;
    int status = next_record(rec.record());
    if (status != iostat_ok) return status;
    auto new_record = [&] {
        rec.restart();
        return next_record(rec.record());
    };
    format_walker walk(prog);
    for (;;) {
        const fmt_node& n = walk.next();
        switch (n.op) {
        case fmt_op::end:
            if (cur.done()) return iostat_ok;
            if (!prog.revert_has_data) return iostat_bad_format;
            if ((status = new_record()) != iostat_ok) return status;
            walk.revert();
            break;
        case fmt_op::colon:
            if (cur.done()) return iostat_ok;
            break;
        case fmt_op::slash:
            for (int k = 0; k < n.repeat; ++k)
                if ((status = new_record()) != iostat_ok) return status;
            break;
        case fmt_op::literal: return iostat_bad_format;
        case fmt_op::skip: rec.skip(n.n); break;
        case fmt_op::tab: rec.tab(n.n); break;
        case fmt_op::tab_left: rec.tab_left(n.n); break;
        default:
            if (cur.done()) return iostat_ok;
            if ((status = read_item(rec, n, cur.next())) != iostat_ok) return status;
            break;
        }
    }
}

}  // namespace detail

int format::read_records(in_list items, const std::function<int(std::string&)>& next_record) const {
    if (!valid()) return iostat_bad_format;
    return detail::run_read(*prog_, items, next_record);
}

}  // namespace tallix
