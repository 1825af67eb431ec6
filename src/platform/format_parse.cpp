// Parsing of edit-descriptor formats into their program.
#include <cctype>

#include "platform/format_program.h"

namespace tallix {
namespace {

using detail::fmt_node;
using detail::fmt_op;

// Thrown by the parser at the first fault it finds; the format constructor catches it and keeps
// why() as the format's error text.
class parse_error {
public:
    explicit parse_error(std::string why) : why_(std::move(why)) {}
    const std::string& why() const { return why_; }

private:
    std::string why_;
};

// Builds the nodes and literals of `prog_` from `s_`, the format text with blanks removed and
// letters in upper case; `i_` is the read position in `s_`, and peek() gives '\0' past its end.
class parser {
public:
    // Quoted text is copied as it stands, so literals keep their case and blanks; for 'IT''S' the
    // second quote closes the literal and the third reopens it, so the whole literal reaches
    // literal() intact.
    parser(std::string_view text, format::program& prog) : prog_(prog) {
        // Blanks are not significant outside literals; letters are read in upper case.
        char quote = 0;
        for (const char c : text) {
            if (quote) {
                s_ += c;
                if (c == quote) quote = 0;  // a doubled quote reopens at once
            } else if (c == '\'' || c == '"') {
                s_ += c;
                quote = c;
            } else if (c != ' ' && c != '\t') {
                s_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
    }

    // Parses the format up to its closing ')'; what follows it is ignored.
    void run() {
        // After list(0) consumes the outer ')', the `end` node closes the program; the scan then
        // sets has_data, and sets revert_has_data only for data nodes at or after revert_to: in
        // "(I4,(2F8.3))" the group opens at node 1 and F sits at node 2.
        if (peek() != '(') throw parse_error("a format begins with '('");
        ++i_;
        list(0);
        add({.op = fmt_op::end});
        for (std::size_t k = 0; k < prog_.nodes.size(); ++k) {
            if (!detail::is_data(prog_.nodes[k].op)) continue;
            prog_.has_data = true;
            if (static_cast<int>(k) >= prog_.revert_to) prog_.revert_has_data = true;
        }
    }

private:
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool digit() const { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }

    // Returns the index of the node just added, which group() uses to link an `open` node to its
    // `close`.
    int add(const fmt_node& node) {
        prog_.nodes.push_back(node);
        return static_cast<int>(prog_.nodes.size()) - 1;
    }

    // Stops past 1'000'000'000, so the value always fits in an int; with no digit at peek() it
    // returns 0, which is why callers that need a value check digit() first.
    int number() {
        long long v = 0;
        while (digit()) {
            v = v * 10 + (s_[i_++] - '0');
            if (v > 1'000'000'000) throw parse_error("a number too large");
        }
        return static_cast<int>(v);
    }

    int required_number(const char* what) {
        if (!digit()) throw parse_error(std::string(what));
        return number();
    }

    // Items up to and including the ')' that closes this level.
    void list(int depth) {
        bool expect_item = true;  // at the start and after a ','
        bool first = true;
        for (;;) {
            const char c = peek();
            if (c == '\0') throw parse_error("missing ')'");
            if (c == ')') {
                if (expect_item && !first) throw parse_error("',' before ')'");
                ++i_;
                return;
            }
            if (c == ',') {
                if (expect_item) throw parse_error("unexpected ','");
                expect_item = true;
                ++i_;
                continue;
            }
            item(depth);
            expect_item = false;
            first = false;
        }
    }

    // `repeat` stays -1 when no count is written; a count followed by X becomes an nX skip, and a
    // count of 0 is rejected in both forms.
    void item(int depth) {
        int repeat = -1;
        bool unlimited = false;
        if (peek() == '*') {
            ++i_;
            if (peek() != '(') throw parse_error("'*' must be followed by '('");
            unlimited = true;
        } else if (digit()) {
            repeat = number();
            if (peek() == 'X') {
                ++i_;
                if (repeat == 0) throw parse_error("0X");
                add({.op = fmt_op::skip, .n = repeat});
                return;
            }
            if (repeat == 0) throw parse_error("a repeat count of 0");
        }
        const char c = peek();
        // A count is allowed only before a group, a '/' and a data descriptor; here it is refused
        // before a literal, ':', a bare X and T.
        auto no_repeat = [&] {
            if (repeat >= 0) throw parse_error(std::string("a repeat count before '") + c + "'");
        };
        const int times = repeat < 0 ? 1 : repeat;
        switch (c) {
        // An unlimited "*(...)" group is marked by a repeat of 0, which the walker treats as never
        // running out.
        case '(': group(depth, unlimited ? 0 : times); return;
        case '\'':
        case '"': no_repeat(); literal(c); return;
        // A count before '/' becomes the number of records it ends, so "3/" ends three.
        case '/': ++i_; add({.op = fmt_op::slash, .repeat = times}); return;
        case ':': no_repeat(); ++i_; add({.op = fmt_op::colon}); return;
        case 'X': no_repeat(); ++i_; add({.op = fmt_op::skip, .n = 1}); return;
        case 'T': no_repeat(); ++i_; position(); return;
        case '\0': throw parse_error("missing ')'");
        default: descriptor(c, times); return;
        }
    }

    // The depth limit keeps nesting within the walker's stack of max_group_depth levels; each
    // `open` and `close` hold each other's index in `n`, and the last top-level group becomes the
    // reversion point.
    void group(int depth, int repeat) {
        if (depth + 1 >= detail::max_group_depth) throw parse_error("groups nested too deeply");
        ++i_;
        const int open = add({.op = fmt_op::open, .repeat = repeat});
        const std::size_t first_inner = prog_.nodes.size();
        list(depth + 1);
        const int close = add({.op = fmt_op::close, .n = open});
        prog_.nodes[static_cast<std::size_t>(open)].n = close;
        if (depth == 0) prog_.revert_to = open;
        if (repeat == 0) {
            bool data = false;
            // The scan covers nested groups too, so "*((I4))" has its data descriptor; an
            // unlimited group without one would repeat with no item to consume.
            for (std::size_t k = first_inner; k < prog_.nodes.size(); ++k) data = data || detail::is_data(prog_.nodes[k].op);
            if (!data) throw parse_error("an unlimited group without a data edit descriptor");
        }
    }

    // Appends the literal's characters to prog_.literals and records their offset and length; a
    // doubled quote stores one, so 'IT''S' stores IT'S with a length of 4.
    void literal(char quote) {
        ++i_;
        const int offset = static_cast<int>(prog_.literals.size());
        for (;;) {
            if (i_ >= s_.size()) throw parse_error("a literal without its closing quote");
            const char c = s_[i_++];
            if (c == quote) {
                if (peek() != quote) break;
                ++i_;
            }
            prog_.literals += c;
        }
        add({.op = fmt_op::literal, .n = offset, .len = static_cast<int>(prog_.literals.size()) - offset});
    }

    // Tn, TLn, TRn after the 'T'.
    void position() {
        // T alone is an absolute column, TL moves left, and TR is stored as a skip, the same node
        // as nX.
        fmt_op op = fmt_op::tab;
        if (peek() == 'L') op = fmt_op::tab_left;
        else if (peek() == 'R') op = fmt_op::skip;
        if (op != fmt_op::tab) ++i_;
        const int n = required_number("a column count after 'T', 'TL' or 'TR'");
        if (n == 0) throw parse_error("a column count of 0 after 'T', 'TL' or 'TR'");
        add({.op = op, .n = n});
    }

    // Fields left unset stay -1, so A with no width reads or writes the item's own width; a width
    // of 0 is accepted only for I, F and G, giving I0, F0.d and G0.d.
    void descriptor(char c, int times) {
        ++i_;
        fmt_node node{.repeat = times};
        switch (c) {
        case 'A':
            node.op = fmt_op::A;
            if (digit()) {
                node.w = number();
                if (node.w == 0) throw parse_error("A0");
            }
            break;
        case 'I':
            node.op = fmt_op::I;
            node.w = required_number("a width after 'I'");
            if (peek() == '.') {
                ++i_;
                node.m = required_number("digits after 'I<w>.'");
            }
            break;
        case 'F':
            node.op = fmt_op::F;
            node.w = required_number("a width after 'F'");
            // decimals() guarantees a digit after the '.', so the number() that follows always
            // reads at least one digit.
            decimals("F");
            node.d = number();
            break;
        case 'E':
            node.op = fmt_op::E;
            if (peek() == 'S') {
                node.op = fmt_op::ES;
                ++i_;
            }
            node.w = required_number("a width after 'E' or 'ES'");
            if (node.w == 0) throw parse_error("a width of 0 after 'E' or 'ES'");
            decimals("E");
            node.d = number();
            node.e = exponent_digits();
            break;
        case 'G':
            node.op = fmt_op::G;
            node.w = required_number("a width after 'G'");
            // G0 takes an optional ".d" and no exponent field; any other width needs ".d" like F
            // and E.
            if (node.w == 0) {
                if (peek() == '.') {
                    ++i_;
                    node.d = required_number("digits after 'G0.'");
                }
            } else {
                decimals("G");
                node.d = number();
                node.e = exponent_digits();
            }
            break;
        case 'L':
            node.op = fmt_op::L;
            node.w = required_number("a width after 'L'");
            if (node.w == 0) throw parse_error("L0");
            break;
        default:
            throw parse_error(std::string("unknown edit descriptor '") + c + "'");
        }
        add(node);
    }

    // The ".d" of Fw.d, Ew.d and Gw.d.
    void decimals(const char* letter) {
        // "F8" and "F8." are both rejected here, while "F8.3" passes with i_ left on the digit 3.
        if (peek() != '.' || i_ + 1 >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))
            throw parse_error(std::string("'.' and digits after '") + letter + "<w>'");
        ++i_;
    }

    // The optional "Ee" of Ew.dEe and Gw.dEe.
    int exponent_digits() {
        // An 'E' not followed by a digit is left for the next item, so "E12.4E3" gives e = 3 and a
        // plain "E12.4" gives e = -1.
        if (peek() != 'E' || i_ + 1 >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_ + 1]))) return -1;
        ++i_;
        return number();
    }

    format::program& prog_;
    std::string s_;
    std::size_t i_ = 0;
};

}  // namespace

// A failed parse clears the nodes built so far, so only the error text is kept.
format::format(std::string_view text) : prog_(std::make_unique<program>()) {
    try {
        parser(text, *prog_).run();
    } catch (const parse_error& e) {
        prog_->error = e.why();
        prog_->nodes.clear();
    }
}

format::~format() = default;
format::format(format&&) noexcept = default;
format& format::operator=(format&&) noexcept = default;

// False for a moved-from format, whose prog_ is null, as well as for a text that did not parse.
bool format::valid() const { return prog_ && prog_->error.empty(); }

const std::string& format::error() const {
    // A moved-from format has no program of its own to hold an error, so it reports this fixed
    // text instead.
    static const std::string moved_from = "no format";
    return prog_ ? prog_->error : moved_from;
}

}  // namespace tallix
