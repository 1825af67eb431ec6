// The toolbox's word splitting, index quicksorts and random subsets.
#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "markers/genotype_file_format.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

namespace {

// The quicksort of the toolbox on 1-based positions lo..hi. The smaller side
// of each partition is sorted by a recursive call and the larger one by the
// loop, so the depth stays below log2(n) whatever the keys; the two sides are
// disjoint, so the order in which they are sorted changes nothing. A range
// already strictly ascending is left as it is: the partitions would exchange
// nothing in it (the pivot is its smallest key and stays first).
template <class... Companions>
void quicksort_by_first_key(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                            Companions... companions) {
    const auto key = [&](std::int32_t i) -> std::int32_t& { return keys[static_cast<std::size_t>(i - 1)]; };
    const auto exchange = [&](std::int32_t i, std::int32_t j) {
        std::swap(key(i), key(j));
        (std::swap(companions[static_cast<std::size_t>(i - 1)], companions[static_cast<std::size_t>(j - 1)]), ...);
    };
    while (lo < hi) {
        const auto first = keys.begin() + (lo - 1), last = keys.begin() + hi;
        if (std::adjacent_find(first, last, std::greater_equal<>()) == last) return;
        const std::int32_t pivot = key(lo);
        std::int32_t up = lo + 1, down = hi;
        for (;;) {
            while (up <= down && key(up) <= pivot) ++up;
            if (up <= down) {
                while (key(down) >= pivot) {
                    --down;
                    if (down < up) break;
                }
            }
            if (up >= down) break;
            exchange(up, down);
            ++up;
            --down;
            if (down < up) break;
        }
        exchange(lo, down);
        if (down - lo < hi - down) {
            quicksort_by_first_key(lo, down - 1, keys, companions...);
            lo = down + 1;
        } else {
            quicksort_by_first_key(down + 1, hi, keys, companions...);
            hi = down - 1;
        }
    }
}

// Marsaglia's xorshift128 (2003) from the toolbox's fixed seed.
class xorshift128 {
public:
    std::uint32_t next() {
        const std::uint32_t t = x_ ^ (x_ << 11);
        x_ = y_;
        y_ = z_;
        z_ = w_;
        w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
        return w_;
    }

private:
    std::uint32_t x_ = 123456789, y_ = 362436069, z_ = 521288629, w_ = 88675123;
};

}  // namespace

void qc_split(std::string_view text, std::int32_t& count, std::span<std::string> words,
              std::optional<char> delimiter) {
    markers::split_into_words(text, count, words, delimiter);
}

void qc_split_lengths(std::string_view text, std::int32_t& count, std::span<std::int32_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), 0);
    count = 0;
    std::size_t at = 0;
    for (std::int32_t& length : lengths) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) return;
        at = std::min(text.size(), text.find(' ', start));
        length = static_cast<std::int32_t>(at - start);
        ++count;
    }
}

void qc_quicksort_index(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                        std::span<std::int32_t> companion) {
    quicksort_by_first_key(lo, hi, keys, companion);
}

void qc_quicksort_index2(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                         std::span<std::int32_t> companion1, std::span<std::int32_t> companion2) {
    quicksort_by_first_key(lo, hi, keys, companion1, companion2);
}

void qc_random_subset(std::span<std::int32_t> flags, std::int32_t k) {
    const auto n = static_cast<std::int32_t>(flags.size());
    if (k >= n) {
        std::fill(flags.begin(), flags.end(), -1);
        return;
    }
    xorshift128 generator;
    std::vector<std::int32_t> keys(flags.size()), perm(flags.size());
    for (std::int32_t& key : keys) key = static_cast<std::int32_t>(generator.next());
    std::iota(perm.begin(), perm.end(), 1);
    qc_quicksort_index(1, n, keys, perm);
    std::fill(flags.begin(), flags.end(), 0);
    for (std::int32_t j = 0; j < k; ++j) flags[static_cast<std::size_t>(perm[static_cast<std::size_t>(j)] - 1)] = -1;
}

}  // namespace tallix::qc
