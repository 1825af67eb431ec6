// Line readers, numsx, and the text-file and random-group checks.
#include "model/line_readers.h"

#include <algorithm>

#include "model/detail.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/nums.h"

namespace tallix::model {

namespace {

// Reads the next line and hands its text to split; n = -1 at the end of the
// file. The buffer is kept between calls so that reading a file allocates
// once.
template <class Split>
void read_then_split(int unit, bool keep_comments, std::int32_t& n, Split&& split) {
    // One buffer per thread, reused between calls. The line view points into it and is valid only
    // until the next read on the same thread.
    thread_local std::string buffer;
    std::string_view line;
    if (!detail::next_line(unit, keep_comments, buffer, line)) {
        // At the end of the file split is not called, so ivals and words keep their previous
        // contents.
        n = -1;
        return;
    }
    split(line);
}

void read_and_split(int unit, bool keep_comments, std::span<std::int32_t> ivals, std::span<std::string> words,
                    std::int32_t& n) {
    read_then_split(unit, keep_comments, n, [&](std::string_view line) {
        // nums is given the capacity m as ivals.size().
        utilities::nums(line, ivals, words, static_cast<std::int32_t>(ivals.size()), n);
    });
}

void read_and_split_numsx(int unit, bool keep_comments, std::span<std::int32_t> ivals, std::span<std::string> words,
                          std::int32_t& n, const numsx_options& options) {
    read_then_split(unit, keep_comments, n, [&](std::string_view line) { numsx(line, ivals, words, n, options); });
}

bool reads_as_real(std::string_view word) {
    double value = 0.0;
    // A word counts as a number when a free-format read of one double from it succeeds.
    return read_list_text(word, {&value}) == iostat_ok;
}

}  // namespace

void read_line_words(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
                     bool keep_comments) {
    read_and_split(unit, keep_comments, ivals, words, n);
}

void read_parameter_line(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n) {
    read_and_split(unit, false, ivals, words, n);
}

void read_line_words_raw(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n) {
    read_and_split(unit, true, ivals, words, n);
}

void read_line_numsx(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
                     bool keep_comments, const numsx_options& options) {
    read_and_split_numsx(unit, keep_comments, ivals, words, n, options);
}

void read_line_numsx_raw(int unit, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
                         const numsx_options& options) {
    read_and_split_numsx(unit, true, ivals, words, n, options);
}

void numsx(std::string_view string, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t& n,
           const numsx_options& options) {
    const std::size_t m = ivals.size();
    // The sizes are checked before anything is written. is_number is checked only when the caller
    // gives one.
    if (words.size() < m || (!options.is_number.empty() && options.is_number.size() < m))
        stop("numsx: room for " + i0(static_cast<std::int64_t>(m)) + " words needed");
    // Words keep their width but become blank, and ivals become 0. Entries from n onward therefore
    // hold blanks and zeros.
    for (std::size_t j = 0; j < m; ++j) words[j].assign(words[j].size(), ' ');
    std::fill(ivals.begin(), ivals.end(), 0);
    n = 0;
    // The copy allows TABs to be replaced. The untouched string is what an overflow message shows.
    std::string work(string);
    if (options.tabs_to_blanks) std::replace(work.begin(), work.end(), '\t', ' ');
    std::size_t pos = 0;
    // next_word returns an empty word only when the text is used up, so the loop ends there. Only
    // the blank separates words.
    for (std::string_view word = detail::next_word(work, pos); !word.empty(); word = detail::next_word(work, pos)) {
        // Overflow is detected only when word m+1 exists; exactly m words pass. Without
        // stop_on_overflow the call returns with n = m and the surplus words dropped.
        if (static_cast<std::size_t>(n) == m) {
            if (!options.stop_on_overflow) return;
            detail::splitting_overflow("numsx", trim_right(string), static_cast<std::int64_t>(m));
        }
        const std::size_t j = static_cast<std::size_t>(n);
        ++n;
        // The word is fitted to the caller's width, so a longer word is cut. Width 3 turns "12345"
        // into "123".
        words[j] = fit(word, words[j].size());
        // The length passed is the smaller of the word and the width. The conversion therefore
        // sees only the word's own characters, not the padding blanks.
        ivals[j] = utilities::string_to_int(words[j], static_cast<std::int32_t>(std::min(word.size(), words[j].size())));
        // The real-number test uses the fitted, right-trimmed word, which may have been cut.
        if (!options.is_number.empty()) options.is_number[j] = reads_as_real(trim_right(words[j]));
    }
}

void check_text_file(int unit) {
    // Only the first 50000 characters of the first line are checked.
    constexpr std::size_t checked_length = 50000;
    const std::string name(basename(trim_right(inquire_unit(unit).name)));
    std::string line;
    // Only the first line is checked. If that read fails, as for an empty file, nothing is checked
    // and the unit is just rewound.
    if (detail::read_record_cut(unit, line, checked_length) == 0) {
        // A carriage return is tested before a TAB, so a line holding both reports the carriage
        // return.
        if (line.find('\r') != std::string::npos) {
            write_line(stdout_unit, "");
            write_line(stdout_unit, " Mac old newline format detected in file: \"" + name + "\"");
            stop(" Convert it to Unix newline format, e.g. \"flip -u <file>\"");
        }
        if (line.find('\t') != std::string::npos) {
            write_line(stdout_unit, "");
            write_line(stdout_unit, " TAB was found, Use spaces to separeate columns in file: \"" + name + "\"");
            stop(" Convert to TAB to spaces, e.g. \"expand file > newfile\"");
        }
    }
    rewind_unit(unit);
}

void count_random_groups(int unit, std::int32_t& count) {
    count = 0;
    // Rewinding first makes the count start at the top of the file wherever the unit stood.
    rewind_unit(unit);
    std::string item(line_length, ' ');
    // Each list-directed read takes the first item of the next record, up to line_length
    // characters. The loop ends at the end of the file or at any failed read.
    while (read_list(unit, {text_ref{&item, line_length}}) == iostat_ok) {
        // OPTION is tested first. RANDOM_GROUP items after the first OPTION are not counted.
        if (starts_with_padded(item, "OPTION")) break;
        if (starts_with_padded(item, "RANDOM_GROUP")) ++count;
    }
    rewind_unit(unit);
}

}  // namespace tallix::model
