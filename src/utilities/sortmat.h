// Multi-key sort of the columns of an integer table, the blank-separated
// word splitter and the processor-time reading that go with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallix::utilities {

// Sorts columns 1..ncols (default all) of the column-major table `matrix`
// (`rows` words per column) in place by the key rows `keys` (1-based row
// numbers, most significant first). `order` starts with 'a' (ascending, the
// default) or 'd' (descending, all keys at once). `types` holds one letter
// per key: 'i' signed integer (the default), 'a' four characters compared as
// unsigned bytes in memory order, 'r' single-precision real (equal numbers
// and NaN decide nothing). Non-recursive quicksort with the middle column as
// pivot; not stable. Wrong order or type letters print a message and stop.
void sortmat(std::span<std::int32_t> matrix, std::int32_t rows, std::span<const std::int32_t> keys,
             std::optional<std::int32_t> ncols = std::nullopt, std::optional<std::string_view> order = std::nullopt,
             std::optional<std::string_view> types = std::nullopt);

// The comparison of sortmat on gathered key words: 1 when `values` comes
// before `pivot`, 2 when no key decides, 3 when after; 4 minus that when
// descending.
std::int32_t sortmat_compare(std::span<const std::int32_t> values, std::span<const std::int32_t> pivot,
                             bool descending, std::optional<std::string_view> types = std::nullopt);

// Splits `text` at blanks (a tab is a word character) into words[0 .. count-1],
// each cut or blank-padded to the fixed length of its entry. Words that do not
// fit in `words` are dropped; count is the number stored.
void split_words(std::string_view text, std::span<std::string> words, std::int32_t& count);

// Processor time of the process so far (user + system), in seconds.
float cpu_seconds();

}  // namespace tallix::utilities
