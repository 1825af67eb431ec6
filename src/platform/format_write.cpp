// Formatted output: the records a format writes for a list of items.
#include <algorithm>

#include "platform/format_program.h"
#include "platform/item_scalars.h"
#include "platform/number_fields.h"

namespace tallix {
namespace detail {
namespace {

// The records of one write, joined by '\n' in `out`, and the position in the
// current one. Moving right (nX, TRn, Tn) writes nothing by itself: the gap
// fills with blanks when a later field lands beyond the record's end, so
// trailing moves leave no blanks. Moving left lets a field overwrite.
class record_builder {
public:
    explicit record_builder(std::string& out) : out_(out), start_(out.size()) {}

    // Start of a field at the current position: render into the returned
    // text, then call end_field().
    std::string& begin_field() {
        const std::size_t len = out_.size() - start_;
        overlay_ = pos_ < len;
        if (overlay_) {
            scratch_.clear();
            return scratch_;
        }
        out_.append(pos_ - len, ' ');
        return out_;
    }

    void end_field() {
        if (!overlay_) {
            pos_ = out_.size() - start_;
            return;
        }
        const std::size_t at = start_ + pos_;
        out_.replace(at, std::min(scratch_.size(), out_.size() - at), scratch_);
        pos_ += scratch_.size();
    }

    void put(std::string_view text) {
        begin_field().append(text);
        end_field();
    }

    void skip(int n) { pos_ += static_cast<std::size_t>(n); }
    void tab(int column) { pos_ = static_cast<std::size_t>(column - 1); }
    void tab_left(int n) { pos_ = pos_ > static_cast<std::size_t>(n) ? pos_ - static_cast<std::size_t>(n) : 0; }

    void end_record() {
        out_ += '\n';
        start_ = out_.size();
        pos_ = 0;
    }

    // Writes the blanks a move right left pending (the record stays open).
    void settle() {
        const std::size_t len = out_.size() - start_;
        if (pos_ > len) out_.append(pos_ - len, ' ');
    }

private:
    std::string& out_;
    std::size_t start_;
    std::size_t pos_ = 0;
    bool overlay_ = false;
    std::string scratch_;
};

bool is_real(const out_scalar& s) { return s.k == out_scalar::kind::real4 || s.k == out_scalar::kind::real8; }
bool is_integer(const out_scalar& s) { return s.k == out_scalar::kind::int32 || s.k == out_scalar::kind::int64; }

// Writes one item with its data descriptor; false when the descriptor
// cannot write an item of its type. G writes integers as Iw, logicals as Lw
// and texts as Aw (G0 as I0, L1 and A).
bool put_item(record_builder& rec, const fmt_node& n, const out_scalar& s) {
    using kind = out_scalar::kind;
    fmt_op op = n.op;
    int w = n.w;
    if (op == fmt_op::G && !is_real(s)) {
        op = s.k == kind::text ? fmt_op::A : s.k == kind::logical ? fmt_op::L : fmt_op::I;
        if (w == 0 && op != fmt_op::I) w = op == fmt_op::A ? -1 : 1;
    }
    switch (op) {
    case fmt_op::A: {
        if (s.k != kind::text) return false;
        std::string& out = rec.begin_field();
        const std::size_t len = s.s.size();
        if (w < 0) {
            out.append(s.s);
        } else if (static_cast<std::size_t>(w) >= len) {
            out.append(static_cast<std::size_t>(w) - len, ' ');
            out.append(s.s);
        } else {
            out.append(s.s.substr(0, static_cast<std::size_t>(w)));
        }
        break;
    }
    case fmt_op::I:
        if (!is_integer(s)) return false;
        put_integer(rec.begin_field(), s.i, w, op == n.op ? n.m : -1);
        break;
    case fmt_op::L: {
        if (s.k != kind::logical) return false;
        std::string& out = rec.begin_field();
        out.append(static_cast<std::size_t>(w - 1), ' ');
        out += s.b ? 'T' : 'F';
        break;
    }
    default: {
        if (!is_real(s)) return false;
        const real_edit edit = op == fmt_op::F    ? real_edit::F
                               : op == fmt_op::E  ? real_edit::E
                               : op == fmt_op::ES ? real_edit::ES
                                                  : real_edit::G;
        const real_spec spec{edit, w, n.d, n.e};
        std::string& out = rec.begin_field();
        const bool ok = s.k == kind::real4 ? put_real(out, s.f, spec) : put_real(out, s.r, spec);
        if (!ok) return false;
        break;
    }
    }
    rec.end_field();
    return true;
}

}  // namespace

int run_write(const format::program& prog, out_list items, std::string& text, bool advance) {
    out_cursor cur(items);
    if (!prog.has_data && !cur.done()) return iostat_bad_format;
    const std::size_t base = text.size();
    record_builder rec(text);
    format_walker walk(prog);
    auto fail = [&] {
        text.resize(base);
        return iostat_bad_format;
    };
    auto finish = [&] {
        if (!advance) rec.settle();
        return iostat_ok;
    };
    for (;;) {
        const fmt_node& n = walk.next();
        switch (n.op) {
        case fmt_op::end:
            if (cur.done()) return finish();
            if (!prog.revert_has_data) return fail();
            rec.end_record();
            walk.revert();
            break;
        case fmt_op::colon:
            if (cur.done()) return finish();
            break;
        case fmt_op::slash:
            for (int k = 0; k < n.repeat; ++k) rec.end_record();
            break;
        case fmt_op::literal: rec.put(prog.literal(n)); break;
        case fmt_op::skip: rec.skip(n.n); break;
        case fmt_op::tab: rec.tab(n.n); break;
        case fmt_op::tab_left: rec.tab_left(n.n); break;
        default:
            if (cur.done()) return finish();
            if (!put_item(rec, n, cur.next())) return fail();
            break;
        }
    }
}

}  // namespace detail

int format::write_text(out_list items, std::string& text, bool advance) const {
    if (!valid()) return iostat_bad_format;
    return detail::run_write(*prog_, items, text, advance);
}

int format::write(out_list items, std::vector<std::string>& records) const {
    thread_local std::string text;
    text.clear();
    const int status = write_text(items, text);
    if (status != iostat_ok) {
        records.clear();
        return status;
    }
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view record =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (records.size() <= count) records.emplace_back();
        records[count++].assign(record);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    records.resize(count);
    return iostat_ok;
}

}  // namespace tallix
