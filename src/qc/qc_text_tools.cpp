// The toolbox's word splitting and random subsets.
#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "markers/genotype_file_format.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

namespace {

// Marsaglia's xorshift128 (2003) from the toolbox's fixed seed.
class xorshift128 {
public:
    // Each step shifts the four state words down one place and builds the new w from the old w,
    // its right shift by 19, and t (x mixed with its own left shift by 11) plus t's right shift by
    // 8; the returned value is that new w.
    std::uint32_t next() {
        const std::uint32_t t = x_ ^ (x_ << 11);
        x_ = y_;
        y_ = z_;
        z_ = w_;
        w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
        return w_;
    }

private:
    // Every generator starts from these same four words, so a fresh generator always repeats the
    // same sequence.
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
    // At most lengths.size() words are measured; any later words are neither measured nor counted.
    // For example, "ab  cde" with three slots gives 2 and 3, a count of 2, and a third slot left
    // at 0.
    for (std::int32_t& length : lengths) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) return;
        // When no blank follows, find returns npos, and min turns it into the text's end so the
        // last word still gets its length.
        at = std::min(text.size(), text.find(' ', start));
        length = static_cast<std::int32_t>(at - start);
        ++count;
    }
}

void qc_random_subset(std::span<std::int32_t> flags, std::int32_t k) {
    const auto n = static_cast<std::int32_t>(flags.size());
    // When k is at least n, every position is chosen and no generator is built; a k of zero or
    // below falls through and leaves every flag 0.
    if (k >= n) {
        std::fill(flags.begin(), flags.end(), -1);
        return;
    }
    xorshift128 generator;
    std::vector<std::int32_t> keys(flags.size()), perm(flags.size());
    // Each unsigned draw is cast to int32, so draws of 2^31 and above become negative keys; the
    // order comes from these signed values.
    for (std::int32_t& key : keys) key = static_cast<std::int32_t>(generator.next());
    // perm holds the 1-based positions 1..n, and the sort of keys 1..n carries them along, so its
    // first k entries name the positions of the k smallest keys.
    std::iota(perm.begin(), perm.end(), 1);
    qc_quicksort_index(1, n, keys, perm);
    std::fill(flags.begin(), flags.end(), 0);
    for (std::int32_t j = 0; j < k; ++j) flags[static_cast<std::size_t>(perm[static_cast<std::size_t>(j)] - 1)] = -1;
}

}  // namespace tallix::qc
