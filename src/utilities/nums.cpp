// Number splitting of text lines.
#include "utilities/nums.h"

#include <algorithm>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::utilities {

// Reads `min(length, size)` characters, and a negative length reads none. The leading '-' counts
// against the length. Example: "-12x" with length 4 gives -12, and "-" alone gives 0.
std::int32_t string_to_int(std::string_view string, std::int32_t length) {
    const bool negative = !string.empty() && string.front() == '-';
    const std::size_t end = std::min<std::size_t>(string.size(), static_cast<std::size_t>(std::max(length, 0)));
    std::uint32_t value = 0;  // wraps modulo 2^32 as the reading allows
    for (std::size_t i = negative ? 1 : 0; i < end; ++i) {
        // The subtraction is unsigned, so characters below '0' wrap to large values and also end
        // the digits.
        const unsigned digit = static_cast<unsigned char>(string[i]) - 48u;
        if (digit > 9) break;
        value = value * 10u + digit;
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// With m of 0 or less, the first word found stops the program. The first m words are blanked in
// place, each keeping its length.
void nums(std::string_view string, std::span<std::int32_t> ivals, std::span<std::string> words, std::int32_t m,
          std::int32_t& n) {
    if (m > 0 && (static_cast<std::size_t>(m) > ivals.size() || static_cast<std::size_t>(m) > words.size()))
        stop("nums: room for " + i0(m) + " words needed");
    n = 0;
    for (std::int32_t k = 0; k < m; ++k) std::fill(words[k].begin(), words[k].end(), ' ');

    auto close_word = [&](std::size_t first, std::size_t last) {
        // The check fires on the word after the m-th one.
        if (n + 1 > m) {
            print("Error in nums splitting string starting: ", string.substr(0, 80), "into m:", m, "items");
            stop();
        }
        std::string& word = words[n];
        const std::size_t width = word.size();
        const std::string_view text = string.substr(first, last - first);
        // A word cut to its width is read only over the kept characters. Example: "12345" in a
        // width of 3 becomes "123" and reads 123.
        word = fit(text, width);
        if (text.size() <= 10)
            ivals[n] = string_to_int(word, static_cast<std::int32_t>(std::min(text.size(), width)));
        ++n;
    };

    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < string.size(); ++i) {
        if (string[i] != ' ') {
            if (!in_word) start = i;
            in_word = true;
        } else if (in_word) {
            close_word(start, i);
            in_word = false;
        }
    }
    if (in_word) close_word(start, string.size());
}

// nvalues of 0 or less sets nchar to 0 and leaves `text` unchanged.
void ints_to_string(std::string& text, std::int32_t& nchar, std::span<const std::int32_t> values,
                    std::int32_t nvalues) {
    nchar = 0;
    if (nvalues <= 0) return;
    if (static_cast<std::size_t>(nvalues) > values.size()) stop("ints_to_string: fewer values than nvalues");
    std::string line;
    for (std::int32_t k = 0; k < nvalues; ++k) {
        if (k > 0) line.push_back(' ');
        line += i0(values[k]);
    }
    const std::size_t written = std::min(line.size(), text.size());
    // Replacing `written` characters with `written` characters keeps the length of `text`, so a
    // long line is cut and never grows it.
    text.replace(0, written, line, 0, written);
    nchar = static_cast<std::int32_t>(written);
}

}  // namespace tallix::utilities
