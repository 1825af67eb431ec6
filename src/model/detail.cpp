// Helpers shared by the line readers and splitters of the model module.
#include "model/detail.h"

#include "model/line_readers.h"

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::model::detail {

// On a failed read the status comes back unchanged and the line is not cut. Only a successful read
// (status 0) longer than max_length is shortened to that length.
int read_record_cut(int unit, std::string& line, std::size_t max_length) {
    const int status = read_line(unit, line);
    if (status == 0 && line.size() > max_length) line.resize(max_length);
    return status;
}

bool next_line(int unit, bool keep_comments, std::string& buffer, std::string_view& line, std::int64_t* lines_read) {
    for (;;) {
        // The record is cut to line_length (8000) before trimming or searching. A '#' beyond that
        // point is never seen.
        if (read_record_cut(unit, buffer, line_length) != 0) return false;
        if (lines_read) ++*lines_read;
        line = trim_left(buffer);
        if (keep_comments) return true;
        const std::size_t hash = line.find('#');
        if (hash == std::string_view::npos) return true;
        // After the left trim, a '#' at position 0 means the whole line is a comment, so the loop
        // reads another line. That skipped line has already been counted in *lines_read.
        if (hash == 0) continue;
        line = line.substr(0, hash);
        return true;
    }
}

void splitting_overflow(std::string_view splitter, std::string_view shown, std::int64_t m) {
    print("Error in " + std::string(splitter) + " splitting string starting: ");
    print(shown);
    // m is printed as a 32-bit integer.
    print("into m:", static_cast<std::int32_t>(m), "items");
    stop();
}

}  // namespace tallix::model::detail
