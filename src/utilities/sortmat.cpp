// Multi-key column sort, word splitting and processor time.
#include "utilities/sortmat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/clocks.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::utilities {

namespace {

// 'a' words compare byte by byte in memory order: the first character is the
// lowest byte, so the word with its bytes reversed compares as one number.
std::uint32_t text_order(std::int32_t w) {
    // The result is unsigned, so a byte of 0x80 or above orders after every lower byte, and two
    // words that differ first at character k are ordered by that character alone, since it sits
    // above all later ones.
    const auto u = static_cast<std::uint32_t>(w);
    return (u >> 24) | ((u >> 8) & 0x0000FF00u) | ((u << 8) & 0x00FF0000u) | (u << 24);
}

// Reinterprets the 32 bits of a key word as a float with no numeric conversion, so 'r' keys
// compare as the reals stored in the table.
float as_real(std::int32_t w) {
    float x;
    std::memcpy(&x, &w, sizeof x);
    return x;
}

// -1, 0 or 1 for one key word compared as its letter says.
int compare_word(std::int32_t v, std::int32_t p, char type) {
    // Each case returns (a > b) - (a < b), which is -1, 0 or 1 with no subtraction that could
    // overflow. Any other letter, such as the blank that sortmat_compare passes for keys beyond
    // `types`, returns 0 and never decides.
    switch (type) {
        case 'i': return (v > p) - (v < p);
        case 'a': return (text_order(v) > text_order(p)) - (text_order(v) < text_order(p));
        case 'r': {
            const float x = as_real(v), y = as_real(p);
            return (x > y) - (x < y);  // equal numbers and NaN decide nothing
        }
        default: return 0;
    }
}

constexpr int stack_limit = 50;

}  // namespace

// The first key that compares unequal decides 1 or 3, and later keys are not read. With `types`
// absent every key is 'i'. Example: values {5, 7}, pivot {5, 9}, all 'i': key 0 ties, key 1 gives
// -1, so the result is 1, or 3 when descending. A full tie stays 2 either way.
std::int32_t sortmat_compare(std::span<const std::int32_t> values, std::span<const std::int32_t> pivot,
                             bool descending, std::optional<std::string_view> types) {
    std::int32_t result = 2;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const char type = types ? (k < types->size() ? (*types)[k] : ' ') : 'i';
        const int c = compare_word(values[k], pivot[k], type);
        if (c != 0) {
            result = c < 0 ? 1 : 3;
            break;
        }
    }
    return descending ? 4 - result : result;
}

void sortmat(std::span<std::int32_t> matrix, std::int32_t rows, std::span<const std::int32_t> keys,
             std::optional<std::int32_t> ncols, std::optional<std::string_view> order,
             std::optional<std::string_view> types) {
    bool descending = false;
    if (order) {
        // Only the first character is checked, and an empty string reads as a blank and stops.
        const char first = order->empty() ? ' ' : order->front();
        if (first != 'a' && first != 'd') {
            print("sortmat: sort order is either 'a' for ascending or 'd' for ", "descending");
            stop();
        }
        descending = first == 'd';
    }
    const auto nkeys = static_cast<std::int32_t>(keys.size());
    if (types) {
        const auto length = static_cast<std::int32_t>(types->size());
        if (length < nkeys) {
            print("sortmat: ordering types of wrong length:'\\", length, "<", nkeys);
            stop();
        }
        for (std::int32_t k = 0; k < nkeys; ++k) {
            const char c = (*types)[k];
            if (c != 'i' && c != 'a' && c != 'r') {
                print("sortmat: types should contain only characters 'iar'");
                stop();
            }
        }
    }
    // Only whole columns count: 10 words with rows = 3 give 3 columns, and the last word is never
    // moved. Rows of 0 or less give no columns.
    const std::int64_t columns = rows > 0 ? static_cast<std::int64_t>(matrix.size()) / rows : 0;
    // ncols is held to the columns present. A count of 0 or less, like an empty table, returns
    // with nothing done.
    const std::int64_t last = ncols ? std::min<std::int64_t>(*ncols, columns) : columns;
    if (last < 1) return;

    auto column = [&](std::int64_t c) { return matrix.data() + (c - 1) * rows; };
    // The pivot's key words are copied out because the swaps below can move the middle column
    // while it is still needed.
    std::vector<std::int32_t> pivot(keys.size()), values(keys.size());
    auto compare = [&](std::int64_t c) {
        const std::int32_t* col = column(c);
        // Keys are 1-based row numbers, so key k reads word keys[k] - 1 of the column.
        for (std::size_t k = 0; k < keys.size(); ++k) values[k] = col[keys[k] - 1];
        return sortmat_compare(values, pivot, descending, types);
    };

    // Pending ranges. The larger part of a partition waits on the stack and
    // the smaller one is sorted next, so the depth stays below log2(columns).
    std::array<std::pair<std::int64_t, std::int64_t>, stack_limit> stack;
    int depth = 0;
    stack[depth++] = {1, last};
    while (depth > 0) {
        auto [lo, hi] = stack[--depth];
        while (lo < hi) {
            // This is the middle column, rounded down: lo = 1, hi = 4 picks column 2.
            const std::int32_t* mid = column((lo + hi) / 2);
            for (std::size_t k = 0; k < keys.size(); ++k) pivot[k] = mid[keys[k] - 1];
            std::int64_t i = lo, j = hi;
            do {
                while (compare(i) == 1) ++i;
                while (compare(j) == 3) --j;
                // Both scans also stop on columns equal to the pivot, so i rests on a column not
                // before it and j on one not after it. Once they have crossed, nothing is left to
                // exchange.
                if (i > j) break;
                // All `rows` words of the two columns are exchanged, not only their keys.
                std::swap_ranges(column(i), column(i) + rows, column(j));
                ++i;
                --j;
            } while (i <= j);
            // Parts lo..j and i..hi.
            const bool left_larger = j - lo > hi - i;
            const auto larger = left_larger ? std::pair{lo, j} : std::pair{i, hi};
            const auto smaller = left_larger ? std::pair{i, hi} : std::pair{lo, j};
            // A part of one column or none is already in order and is not pushed.
            if (larger.first < larger.second) {
                if (depth == stack_limit) {
                    print("stack > 50");
                    stop();
                }
                stack[depth++] = larger;
            }
            lo = smaller.first;
            hi = smaller.second;
        }
    }
}

// Only the blank separates words. Each word goes through fit with the current length of its entry,
// so entries must be sized before the call. Example: "  ab  cd" with one entry of length 4 stores
// "ab  " and count 1, and "cd" is scanned and dropped.
void split_words(std::string_view text, std::span<std::string> words, std::int32_t& count) {
    count = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t first = text.find_first_not_of(' ', pos);
        if (first == std::string_view::npos) return;
        // find gives npos when no blank follows the word, and min turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find(' ', first), text.size());
        if (static_cast<std::size_t>(count) < words.size()) {
            std::string& word = words[count];
            word = fit(text.substr(first, end - first), word.size());
            ++count;
        }
        if (end == text.size()) return;
        pos = end;
    }
}

float cpu_seconds() { return cpu_seconds_single(); }

}  // namespace tallix::utilities
