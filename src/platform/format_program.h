// The parsed form of an edit-descriptor format and the walk over it that the
// writer and the reader share: repeat counts, nested and unlimited groups,
// and reversion after the last ')' to the last top-level group (repeat
// count included) or to the start.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format.h"

namespace tallix::detail {

// Data descriptors first, so that is_data() is one comparison.
enum class fmt_op : unsigned char { A, I, F, E, ES, G, L, literal, skip, tab, tab_left, slash, colon, open, close, end };

constexpr bool is_data(fmt_op op) { return op <= fmt_op::L; }

struct fmt_node {
    fmt_op op = fmt_op::end;
    int repeat = 1;                      // data descriptors, '/' and groups (0: unlimited group)
    int w = -1, d = -1, e = -1, m = -1;  // descriptor fields, -1 when absent
    int n = 0;    // columns of nX, TRn, Tn, TLn; offset of a literal; the matching node of a group
    int len = 0;  // length of a literal
};

inline constexpr int max_group_depth = 32;

}  // namespace tallix::detail

namespace tallix {

struct format::program {
    std::vector<detail::fmt_node> nodes;  // the outer list, closed by an `end` node
    std::string literals;
    std::string error;                    // why the text is not a format; empty when it is
    int revert_to = 0;                    // the last top-level group's `open` node, or 0
    bool has_data = false;                // some data descriptor
    bool revert_has_data = false;         // some data descriptor from revert_to on

    std::string_view literal(const detail::fmt_node& node) const {
        return std::string_view(literals).substr(static_cast<std::size_t>(node.n), static_cast<std::size_t>(node.len));
    }
};

}  // namespace tallix

namespace tallix::detail {

// Walks a format: next() gives each data descriptor once per repetition,
// each control descriptor, and the `end` node when the format is exhausted;
// revert() then restarts at the reversion point.
class format_walker {
public:
    explicit format_walker(const format::program& prog) : nodes_(prog.nodes.data()), revert_to_(prog.revert_to) {}

    const fmt_node& next() {
        for (;;) {
            const fmt_node& n = nodes_[pc_];
            switch (n.op) {
            case fmt_op::open:
                stack_[depth_++] = {pc_, n.repeat == 0 ? -1 : n.repeat};
                ++pc_;
                break;
            case fmt_op::close: {
                level& top = stack_[depth_ - 1];
                if (top.left < 0 || --top.left > 0) {
                    pc_ = top.open + 1;
                } else {
                    --depth_;
                    ++pc_;
                }
                break;
            }
            case fmt_op::end:
                return n;
            default:
                if (is_data(n.op) && n.repeat > 1) {
                    if (left_ == 0) left_ = n.repeat;
                    if (--left_ == 0) ++pc_;
                } else {
                    ++pc_;
                }
                return n;
            }
        }
    }

    void revert() {
        depth_ = 0;
        left_ = 0;
        pc_ = revert_to_;
    }

private:
    struct level {
        int open;
        int left;  // repetitions still due; negative for an unlimited group
    };
    const fmt_node* nodes_;
    int revert_to_;
    int pc_ = 0;
    int left_ = 0;  // repetitions still due of a repeated data descriptor at pc_
    int depth_ = 0;
    std::array<level, max_group_depth> stack_;
};

// Runs a write: appends the records joined by '\n' to `text`. Returns
// iostat_bad_format (text unchanged) when an item meets a descriptor that
// cannot write it.
int run_write(const format::program& prog, out_list items, std::string& text, bool advance);

// Runs a read over the records `next_record` supplies.
int run_read(const format::program& prog, in_list items, const std::function<int(std::string&)>& next_record);

}  // namespace tallix::detail
