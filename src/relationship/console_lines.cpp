// Progress, message-level and timing lines of the relationship builders.
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix::detail {

void print_progress(std::string_view lead, std::int64_t i, std::int64_t n) {
    // With n = 1000 the step is 100, so lines print at i = 100, 200, ..., 1000 and i = 300 shows
    // 30; any n below 10 gives step 0 and prints nothing.
    const std::int64_t step = n / 10;
    if (step <= 0 || i % step != 0) return;
    print_formatted("(a,i5,a,i10,a)", {lead, 10 * (i / step), "% - ", i, " animals"});
}

void print_msg_change(std::int32_t old_msg, std::int32_t new_msg) {
    print("** Setting MSG - old msg:", old_msg, "new msg:", new_msg);
}

void print_openmp_time(std::string_view text, double seconds, std::span<const std::int32_t> thread_counts) {
    print_formatted("(a,f0.4)", {text, seconds});
    std::string line = "    Numbers of threads=";
    // Each count is followed by one blank, so the line always ends in a blank.
    for (const std::int32_t c : thread_counts) line += i0(c) + " ";
    write_line(stdout_unit, line);
}

}  // namespace tallix::a22matrix::detail
