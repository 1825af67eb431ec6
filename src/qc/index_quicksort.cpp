// The toolbox's index quicksorts. Each range is partitioned on its first
// key: a scan from the left passes keys not above the pivot, a scan from the
// right keys not below it, the two keys where they stop are exchanged, and at
// the end the pivot is exchanged into place; then both sides are sorted the
// same way. Every exchange is applied to the companion arrays too, and equal
// keys end where these exchanges put them: the random subsets and the ranks
// of markers that share a position depend on that order, so the sort makes
// exactly these exchanges and no others.
//
// Done literally, the scans cost the length of the range at each partition,
// and an ordered range or a run of equal keys splits off one key at a time:
// quadratic. So a partition is done literally only after a balanced split
// (its smaller side at least 1/`balanced_share` of the range), and at the
// start; after an unbalanced one the larger side's scans find the key where
// they stop through a tree of the least and largest keys over blocks of
// positions, kept up to date at each exchange, and a partition costs its
// exchanges times log n. The literal partitions cost O(n log n) in all, as in
// any quicksort whose splits are balanced; the exchanges of the others are at
// most n log2 n (each is bounded by the smaller side), and a scan over a run
// of equal or ordered keys costs log n whatever its length. Random keys
// split evenly and are sorted almost wholly literally.
//
// The tree is made once and refreshed over a range when the range turns to
// it; ranges sorted literally leave it alone. A stale block bound is still a
// bound for the positions being sorted (the tree's other positions lie
// outside every range scanned), so a scan never misses its key. Ranges wait
// on an explicit stack, the smaller side on top, so its depth stays below
// log2 n; the sides are disjoint, so the order in which they are sorted
// changes nothing.
#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "qc/qc_toolbox.h"

namespace tallix::qc {

namespace {

// Ranges up to this length are always partitioned literally.
constexpr std::int64_t plain_range = 64;
// A split is balanced when its smaller side holds 1/balanced_share of the
// range or more.
constexpr std::int64_t balanced_share = 64;
// Keys a scan through the tree reads one by one before it asks the tree.
constexpr std::int64_t probe_length = 16;

// The least and largest key over blocks of positions 0..n-1: leaves at
// size_ .. 2 size_ - 1, node k covering nodes 2k and 2k+1.
class key_bounds {
public:
    explicit key_bounds(std::size_t n)
        : size_(std::bit_ceil(std::max<std::size_t>(n, 1))),
          low_(2 * size_, std::numeric_limits<std::int32_t>::max()),
          high_(2 * size_, std::numeric_limits<std::int32_t>::min()) {}

    // Positions a..b hold these keys now.
    void refresh(std::int64_t a, std::span<const std::int32_t> keys) {
        std::size_t first = size_ + static_cast<std::size_t>(a);
        std::size_t last = first + keys.size() - 1;
        std::copy(keys.begin(), keys.end(), low_.begin() + static_cast<std::ptrdiff_t>(first));
        std::copy(keys.begin(), keys.end(), high_.begin() + static_cast<std::ptrdiff_t>(first));
        while (first > 1) {
            first /= 2;
            last /= 2;
            for (std::size_t k = first; k <= last; ++k) combine(k);
        }
    }

    // The key at position i changed.
    void set(std::int64_t i, std::int32_t key) {
        std::size_t k = size_ + static_cast<std::size_t>(i);
        low_[k] = high_[k] = key;
        for (k /= 2; k >= 1; k /= 2)
            if (!combine(k)) break;
    }

    // The first position of a..b whose key lies above the pivot; b + 1 when
    // none does.
    std::int64_t first_above(std::int64_t a, std::int64_t b, std::int32_t pivot) const {
        const std::int64_t i = first_above(1, 0, static_cast<std::int64_t>(size_) - 1, a, b, pivot);
        return i < 0 ? b + 1 : i;
    }
    // The last position of a..b whose key lies below the pivot; a - 1 when
    // none does.
    std::int64_t last_below(std::int64_t a, std::int64_t b, std::int32_t pivot) const {
        const std::int64_t i = last_below(1, 0, static_cast<std::int64_t>(size_) - 1, a, b, pivot);
        return i < 0 ? a - 1 : i;
    }

private:
    // Node k's bounds from its children; false when they did not change.
    bool combine(std::size_t k) {
        const std::int32_t low = std::min(low_[2 * k], low_[2 * k + 1]);
        const std::int32_t high = std::max(high_[2 * k], high_[2 * k + 1]);
        if (low == low_[k] && high == high_[k]) return false;
        low_[k] = low;
        high_[k] = high;
        return true;
    }

    // Node k covers positions first..last.
    std::int64_t first_above(std::size_t k, std::int64_t first, std::int64_t last, std::int64_t a, std::int64_t b,
                             std::int32_t pivot) const {
        if (last < a || first > b || high_[k] <= pivot) return -1;
        if (first == last) return first;
        const std::int64_t middle = first + (last - first) / 2;
        const std::int64_t i = first_above(2 * k, first, middle, a, b, pivot);
        return i >= 0 ? i : first_above(2 * k + 1, middle + 1, last, a, b, pivot);
    }
    std::int64_t last_below(std::size_t k, std::int64_t first, std::int64_t last, std::int64_t a, std::int64_t b,
                            std::int32_t pivot) const {
        if (last < a || first > b || low_[k] >= pivot) return -1;
        if (first == last) return first;
        const std::int64_t middle = first + (last - first) / 2;
        const std::int64_t i = last_below(2 * k + 1, middle + 1, last, a, b, pivot);
        return i >= 0 ? i : last_below(2 * k, first, middle, a, b, pivot);
    }

    std::size_t size_;
    std::vector<std::int32_t> low_;
    std::vector<std::int32_t> high_;
};

// A range of 1-based positions waiting to be sorted, and whether its scans
// go through the tree.
struct pending_range {
    std::int64_t first;
    std::int64_t last;
    bool through_tree;

    std::int64_t length() const { return last - first + 1; }
};

// The sort of 1-based positions lo..hi of the keys and the companions.
template <class... Companions>
class first_pivot_sort {
public:
    first_pivot_sort(std::span<std::int32_t> keys, Companions... companions)
        : keys_(keys), companions_(companions...) {}

    void run(std::int32_t lo, std::int32_t hi) {
        base_ = lo;
        positions_ = static_cast<std::size_t>(std::max(hi - lo + 1, 0));
        std::vector<pending_range> ranges;
        if (lo < hi) ranges.push_back({lo, hi, false});
        while (!ranges.empty()) {
            const pending_range r = ranges.back();
            ranges.pop_back();
            const bool tree = r.through_tree && r.length() > plain_range;
            const std::int64_t place = partition(r.first, r.last, tree);
            pending_range left{r.first, place - 1, false}, right{place + 1, r.last, false};
            if (left.length() > right.length()) std::swap(left, right);
            const bool balanced = left.length() * balanced_share >= r.length();
            for (pending_range* side : {&right, &left}) {
                if (side->length() < 2) continue;
                if (!balanced && side->length() > plain_range) turn_to_tree(*side, tree);
                ranges.push_back(*side);
            }
        }
    }

private:
    std::int32_t key(std::int64_t i) const { return keys_[static_cast<std::size_t>(i - 1)]; }

    // The range's scans go through the tree from now on; it is brought up
    // to date over the range unless its parent's scans kept it so.
    void turn_to_tree(pending_range& r, bool parent_through_tree) {
        r.through_tree = true;
        if (parent_through_tree) return;
        if (!bounds_) bounds_.emplace(positions_);
        bounds_->refresh(r.first - base_, keys_.subspan(static_cast<std::size_t>(r.first - 1),
                                                         static_cast<std::size_t>(r.length())));
    }

    void exchange(std::int64_t i, std::int64_t j, bool tree) {
        const auto a = static_cast<std::size_t>(i - 1), b = static_cast<std::size_t>(j - 1);
        std::swap(keys_[a], keys_[b]);
        std::apply([&](auto&... c) { (std::swap(c[a], c[b]), ...); }, companions_);
        if (tree) {
            bounds_->set(i - base_, keys_[a]);
            bounds_->set(j - base_, keys_[b]);
        }
    }

    // The first of a..b whose key lies above the pivot, else b + 1.
    std::int64_t scan_up(std::int64_t a, std::int64_t b, std::int32_t pivot, bool tree) const {
        const std::int64_t probed = tree ? std::min(b, a + probe_length - 1) : b;
        for (std::int64_t i = a; i <= probed; ++i)
            if (key(i) > pivot) return i;
        return probed == b ? b + 1 : bounds_->first_above(probed + 1 - base_, b - base_, pivot) + base_;
    }
    // The last of a..b whose key lies below the pivot, else a - 1.
    std::int64_t scan_down(std::int64_t a, std::int64_t b, std::int32_t pivot, bool tree) const {
        const std::int64_t probed = tree ? std::max(a, b - probe_length + 1) : a;
        for (std::int64_t i = b; i >= probed; --i)
            if (key(i) < pivot) return i;
        return probed == a ? a - 1 : bounds_->last_below(a - base_, probed - 1 - base_, pivot) + base_;
    }

    // Partitions lo..hi on key(lo); the pivot's place.
    std::int64_t partition(std::int64_t lo, std::int64_t hi, bool tree) {
        const std::int32_t pivot = key(lo);
        std::int64_t up = lo + 1, down = hi;
        for (;;) {
            up = scan_up(up, down, pivot, tree);
            if (up <= down) down = scan_down(up, down, pivot, tree);
            if (up >= down) break;
            exchange(up, down, tree);
            ++up;
            --down;
            if (down < up) break;
        }
        exchange(lo, down, tree);
        return down;
    }

    std::span<std::int32_t> keys_;
    std::tuple<Companions...> companions_;
    std::int64_t base_ = 1;             // the position of the tree's first leaf
    std::size_t positions_ = 0;         // lo..hi
    std::optional<key_bounds> bounds_;  // made when a range first turns to it
};

}  // namespace

void qc_quicksort_index(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                        std::span<std::int32_t> companion) {
    first_pivot_sort(keys, companion).run(lo, hi);
}

void qc_quicksort_index2(std::int32_t lo, std::int32_t hi, std::span<std::int32_t> keys,
                         std::span<std::int32_t> companion1, std::span<std::int32_t> companion2) {
    first_pivot_sort(keys, companion1, companion2).run(lo, hi);
}

}  // namespace tallix::qc
