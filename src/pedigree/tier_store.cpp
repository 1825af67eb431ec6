// The phases of Tier's pair store and the pair insertion.
#include "pedigree/tier_store.h"

#include <algorithm>
#include <limits>

#include "pedigree/detail.h"
#include "platform/format.h"

namespace tallix::pedigreesub {

// The cursor of a row trails one element behind the last search, so that a
// search for a smaller column can go on from there instead of the head.
void tier_insert_pair(std::int32_t a, std::int32_t b, std::int64_t& count, std::int64_t& pos,
                      std::span<std::int32_t> cursor, std::span<std::int32_t> next, std::span<std::int32_t> col,
                      std::span<std::int32_t> head) {
    if (a == 0 || b == 0 || a == b) return;
    const std::int32_t lo = std::min(a, b);
    const std::int32_t hi = std::max(a, b);
    std::int32_t prev = cursor[lo];
    std::int32_t e = next[prev];
    if (col[e] < hi) {
        prev = 0;
        e = head[lo];
    }
    auto create = [&] {
        const auto c = static_cast<std::int32_t>(++count);
        col[c] = hi;
        pos = c;
        return c;
    };
    if (e == 0) {
        head[lo] = create();
        return;
    }
    while (e > 0 && col[e] > hi) {
        cursor[lo] = prev;
        prev = e;
        e = next[e];
    }
    if (e > 0 && col[e] == hi) {
        pos = e;
        return;
    }
    const std::int32_t c = create();
    if (prev == 0) {
        next[c] = head[lo];
        head[lo] = c;
    } else {
        next[c] = e;
        next[prev] = c;
    }
}

namespace detail {

namespace {

constexpr std::int64_t tier_element_limit = std::numeric_limits<std::int32_t>::max();

}  // namespace

tier_store::tier_store(std::int32_t n, pedigree_ref ped, std::int32_t verbose)
    : n_(n), ped_(ped), verbose_(verbose), capacity_(n) {
    const auto entries = static_cast<std::size_t>(n) + 1;
    head_.assign(entries, 0);
    cursor_.assign(entries, 0);
    mark_.assign(entries, 0);
    w_.assign(entries, 0.0);
    diag_.assign(entries, 0.0);
    next_.assign(static_cast<std::size_t>(capacity_) + 1, 0);
    col_.assign(static_cast<std::size_t>(capacity_) + 1, 0);
    print_memory("  - initial required memory = ", capacity_);
    if (verbose_ > 0) print_formatted("(a)", {"  - Step 1-3 - done."});
}

// Memory in MB, in single precision: 28 bytes per animal, 8 per element of
// the lists and 16 more.
void tier_store::print_memory(std::string_view head, std::int64_t elements) const {
    if (verbose_ <= 0) return;
    const float bytes = 28.0f * static_cast<float>(n_) + 8.0f * static_cast<float>(elements) + 16.0f;
    print_formatted("(a,f10.1,a)", {head, bytes / 1048576.0f, " MB"});
}

void tier_store::grow() {
    if (capacity_ >= tier_element_limit) throw std::bad_alloc();
    const std::int64_t grown = std::min(capacity_ * 2, tier_element_limit);
    next_.resize(static_cast<std::size_t>(grown) + 1, 0);
    col_.resize(static_cast<std::size_t>(grown) + 1, 0);
    capacity_ = grown;
    print_memory("  - current required memory = ", capacity_);
}

void tier_store::insert(std::int32_t a, std::int32_t b, std::int64_t& pos) {
    tier_insert_pair(a, b, count_, pos, cursor_, next_, col_, head_);
    if (count_ >= capacity_) grow();
}

void tier_store::pair_parents() {
    for (std::int32_t i = 1; i <= n_; ++i) {
        const parents p = ped_[i];
        if (p.sire < 1 || p.dam < 1) {
            diag_[i] = 1.0;
        } else if (p.sire == p.dam) {
            diag_[i] = -p.sire;  // a(i, i) = 1 + a(s, s) / 2, read from diag(s) in step 7
        } else {
            std::int64_t pos = 0;
            insert(p.sire, p.dam, pos);
            diag_[i] = static_cast<double>(pos);
        }
    }
    if (verbose_ > 0) print_formatted("(a)", {"  - Step 4   - done."});
}

// For every pair (i, j) in row i, the pairs (i, p) of the parents p of j are
// needed too; rows are taken from the last animal down, and a pair filed in
// row i lands behind the current element (p < j), so the walk reaches it
// later. The row's cursor stands just before the current element, so that
// the search for such a pair starts there.
void tier_store::close_pairs() {
    for (std::int32_t i = n_; i >= 1; --i) {
        mark_[0] = i;
        for (std::int32_t f = head_[i]; f != 0; f = next_[f]) mark_[col_[f]] = i;
        for (std::int32_t e = head_[i], before = 0; e != 0; before = e, e = next_[e]) {
            const std::int32_t j = col_[e];
            cursor_[i] = before;  // a search for a parent of j starts at e
            for (const std::int32_t p : {parent(ped_[j].sire), parent(ped_[j].dam)}) {
                if (mark_[p] == i) continue;
                std::int64_t pos = 0;
                insert(p, i, pos);
                mark_[p] = i;
            }
        }
    }
    if (verbose_ > 0) {
        print_formatted("(a)", {"  - Step 5   - done."});
        print_formatted("(a,i10)", {"  - allocated linked list elements =", capacity_});
        print_formatted("(a,i10)", {"  - actual number of elements      =", count_});
    }
}

void tier_store::create_values() {
    value_.assign(static_cast<std::size_t>(count_) + 1, 0.0);
    if (verbose_ <= 0) return;
    const float bytes = 8.0f * static_cast<float>(capacity_ + count_) + 28.0f * static_cast<float>(n_) + 16.0f;
    print_formatted("(a,f10.1,a)", {"  - final required memory   = ", bytes / 1048576.0f, " MB"});
}

void tier_store::reverse_rows() {
    std::fill(mark_.begin(), mark_.end(), 0);
    for (std::int32_t i = 1; i <= n_; ++i) {
        std::int32_t reversed = 0;
        for (std::int32_t e = head_[i]; e != 0;) {
            const std::int32_t after = next_[e];
            next_[e] = reversed;
            reversed = e;
            e = after;
        }
        head_[i] = reversed;
    }
    if (verbose_ > 0) print_formatted("(a)", {"  - Step 6   - done."});
}

tier_store::saved_lists tier_store::save() const {
    return {{next_.begin(), next_.end()},
            {col_.begin(), col_.end()},
            {mark_.begin(), mark_.end()},
            {diag_.begin(), diag_.end()}};
}

void tier_store::restore(const saved_lists& s) {
    std::copy(s.next.begin(), s.next.end(), next_.begin());
    std::copy(s.col.begin(), s.col.end(), col_.begin());
    std::copy(s.colhead.begin(), s.colhead.end(), mark_.begin());
    std::copy(s.diag.begin(), s.diag.end(), diag_.begin());
}

}  // namespace detail

}  // namespace tallix::pedigreesub
