// Free-format records with their line numbers.
#include "model/list_records.h"

#include "platform/listread.h"
#include "platform/units.h"

namespace tallix::model {

bool list_records::next(in_list items) {
    pending_.clear();
    for (;;) {
        if (read_line(unit_, text_) != iostat_ok) return false;
        ++lines_read_;
        if (pending_.empty()) {
            record_line_ = lines_read_;
            pending_.swap(text_);
        } else {
            pending_.push_back('\n');
            pending_.append(text_);
        }
        const int status = read_list_text(pending_, items);
        if (status == iostat_ok) return true;
        if (status != iostat_end) return false;
    }
}

}  // namespace tallix::model
