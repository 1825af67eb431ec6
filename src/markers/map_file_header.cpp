// The header probe of marker map files and the word utilities it uses.
#include <algorithm>
#include <array>

#include "markers/byte_stream.h"
#include "markers/genotype_file_format.h"
#include "markers/marker_files_detail.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::markers {

namespace {

// Words of a map file's first line that make it a header.
constexpr std::array<std::string_view, 7> map_header_keywords = {"SNPID", "SNP_ID", "NAME", "POS",
                                                                  "BPPOS", "LOCATION", "CHR"};

// Fills at most min(words.size(), most) elements with the blank-separated words of text, after
// turning any separator byte into a blank; count is the number filled, and it stops early once
// only blanks remain.
void split_words(std::string_view text, std::int32_t& count, std::span<std::string> words, std::size_t most,
                 std::optional<char> separator) {
    std::string copy(text);
    if (separator) std::replace(copy.begin(), copy.end(), *separator, ' ');
    count = 0;
    std::size_t at = 0;
    for (std::string& word : words.first(std::min(words.size(), most))) {
        const std::size_t start = copy.find_first_not_of(' ', at);
        if (start == std::string::npos) return;
        // When no blank follows the word, find gives npos and the min clamps the end to the
        // string's length.
        const std::size_t end = std::min(copy.size(), copy.find(' ', start));
        // The element's current length sets the width the word is fitted to.
        word = fit(std::string_view(copy).substr(start, end - start), word.size());
        ++count;
        at = end;
    }
}

}  // namespace

void split_into_words(std::string_view text, std::int32_t& count, std::span<std::string> words,
                      std::optional<char> separator) {
    split_words(text, count, words, words.size(), separator);
}

void split_first_four_words(std::string_view text, std::int32_t& count, std::span<std::string> words) {
    split_words(text, count, words, 4, std::nullopt);
}

std::string upcase_string(std::string_view text) { return to_upper(text); }

void inspect_map_file(std::string_view file, std::int32_t& lines, bool& header, std::int32_t& status) {
    lines = 0;
    header = false;
    status = -1;
    const file_info info = inquire_file(file);
    if (!info.exists) return;
    status = -2;
    // An already open file is read on its own unit; otherwise a free unit is opened, and the
    // closer only closes that one (0 means nothing to close).
    const std::int32_t unit = info.opened ? info.unit : detail::open_text_on_free_unit(file);
    if (unit == 0) return;
    const unit_closer closer(info.opened ? 0 : unit);

    // Rewinding makes an already open unit read from its first line.
    rewind_unit(unit);
    std::string line;
    if (read_line(unit, line) == iostat_ok) {
        std::array<std::string, 4> words;
        // Ten blanks per element make each word fitted to ten characters; trim_right strips the
        // padding before the keyword lookup.
        words.fill(std::string(10, ' '));
        std::int32_t count = 0;
        split_first_four_words(std::string_view(line).substr(0, 128), count, words);
        header = std::any_of(words.begin(), words.begin() + count, [](const std::string& w) {
            return std::find(map_header_keywords.begin(), map_header_keywords.end(), trim_right(upcase_string(w))) !=
                   map_header_keywords.end();
        });
        // A header line is not counted: a header plus 5 data lines gives lines = 5.
        lines = header ? 0 : 1;
        while (read_line(unit, line) == iostat_ok) ++lines;
    }
    // Status 1 when no data lines remain (empty or header only), else 0.
    status = lines == 0 ? 1 : 0;
}

}  // namespace tallix::markers
