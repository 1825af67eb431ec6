// The lines of a text as the records of an internal read: '\n' or "\r\n"
// ends one, a last line without a line end counts, an empty text is one
// empty record.
#pragma once

#include <string_view>

#include "platform/items.h"

namespace tallix::detail {

class internal_records {
public:
    explicit internal_records(std::string_view text) : rest_(text) {}

    // The next record (a view into the text), or iostat_end.
    int next(std::string_view& record) {
        if (done_) return iostat_end;
        const std::size_t nl = rest_.find('\n');
        if (nl == std::string_view::npos) {
            record = rest_;
            done_ = true;
            return iostat_ok;
        }
        record = rest_.substr(0, nl);
        if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
        rest_.remove_prefix(nl + 1);
        done_ = rest_.empty();
        return iostat_ok;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

}  // namespace tallix::detail
