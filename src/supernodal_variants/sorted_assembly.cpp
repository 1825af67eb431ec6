// Sorted-key assembly: every pending update value carries the key of its
// destination in the target's front (its lower-packed position, negated in
// L11); all values of one target are sorted by key once and added in one
// walk over the front, each front element receiving the sum of its values
// in a single addition.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "supernodal_variants/assembly.h"

namespace tallix::kivrapak {
namespace {

// Lower-packed position (1-based) of (r, c) in a triangle of order nf.
constexpr std::int64_t front_key(std::int64_t r, std::int64_t c, std::int64_t nf) {
    return r + (c - 1) * (2 * nf - c) / 2;
}
static_assert(front_key(3, 3, 3) == 6 && front_key(2, 2, 3) == 4);

void swap_entries(std::int32_t* keys, double* values, std::int64_t i, std::int64_t j) {
    std::swap(keys[i], keys[j]);
    std::swap(values[i], values[j]);
}

}  // namespace

void front_position_keys(std::int32_t mc, std::int32_t nf, std::int32_t w, const std::int32_t* ridx,
                         std::int32_t* keys) {
    std::int64_t k = 0;
    for (std::int64_t b = 0; b < mc; ++b) {
        const std::int64_t c = ridx[b];
        for (std::int64_t a = b; a < mc; ++a) {
            const std::int64_t r = ridx[a], p = front_key(r, c, nf);
            keys[k++] = static_cast<std::int32_t>(r <= w && c <= w ? -p : p);
        }
    }
}

void packed_position_keys(std::int32_t mc, std::int32_t a, const std::int32_t* ridx, std::int32_t* keys) {
    std::int64_t k = 0;
    for (std::int64_t b = 0; b < mc; ++b) {
        const std::int64_t c = ridx[b];
        for (std::int64_t i = b; i < mc; ++i) keys[k++] = static_cast<std::int32_t>((c - 1) * (2 * a - c + 2) / 2 + ridx[i]);
    }
}

void sort_i4_with_r8(std::int32_t n, std::int32_t* keys, double* values) {
    if (n <= 1) return;
    // Ranges lo..hi are 0-based here; the smaller part of a split is
    // sorted first, so 32 pending ranges suffice for any 32-bit n.
    std::array<std::pair<std::int64_t, std::int64_t>, 32> ranges;
    std::int32_t depth = 0;
    ranges[depth++] = {0, n - 1};
    while (depth > 0) {
        const auto [lo, hi] = ranges[--depth];
        if (hi - lo > 20) {
            const std::int32_t x = keys[lo], y = keys[hi], z = keys[(lo + hi) / 2];
            const std::int32_t pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
            std::int64_t i = lo - 1, j = hi + 1;
            while (true) {
                do --j;
                while (keys[j] > pivot);
                do ++i;
                while (keys[i] < pivot);
                if (i >= j) break;
                swap_entries(keys, values, i, j);
            }
            if (j - lo >= hi - j) {
                ranges[depth++] = {lo, j};
                ranges[depth++] = {j + 1, hi};
            } else {
                ranges[depth++] = {j + 1, hi};
                ranges[depth++] = {lo, j};
            }
        } else if (hi > lo) {
            for (std::int64_t i = lo + 1; i <= hi; ++i)
                for (std::int64_t k = i; k > lo && keys[k] < keys[k - 1]; --k) swap_entries(keys, values, k, k - 1);
        }
    }
}

void assemble_sorted_to_front(std::int32_t w, std::int32_t m, double* L11, double* L21, double* U,
                              std::int32_t count, const std::int32_t* keys, const double* values) {
    if (count < 1) return;
    const std::int64_t nf = std::int64_t{w} + m;
    std::int64_t p = 0;
    // Adds the run of keys equal to keys(p) to x when it is the key of
    // position q; false once the list is exhausted.
    auto visit = [&](std::int64_t r, std::int64_t c, double& x) {
        if (std::abs(std::int64_t{keys[p]}) != front_key(r, c, nf)) return true;
        double sum = values[p];
        std::int64_t e = p;
        while (e + 1 < count && keys[e + 1] == keys[p]) sum += values[++e];
        x += sum;
        p = e + 1;
        return p < count;
    };
    for (std::int64_t c = w; c >= 1; --c)
        for (std::int64_t r = w; r >= c; --r)
            if (!visit(r, c, L11[(c - 1) * w + r - 1])) return;
    for (std::int64_t c = 1; c <= w; ++c)
        for (std::int64_t r = w + 1; r <= nf; ++r)
            if (!visit(r, c, L21[(c - 1) * m + r - w - 1])) return;
    for (std::int64_t c = w + 1; c <= nf; ++c)
        for (std::int64_t r = c; r <= nf; ++r)
            if (!visit(r, c, U[(c - w - 1) * m + r - w - 1])) return;
}

void pop_sort_assemble_to_front(std::int32_t w, std::int32_t m, std::int32_t& top, const update_entry* stack,
                                const std::int32_t*, double* val_store, std::int32_t* key_store, std::int32_t s,
                                double* L11, double* L21, double* U) {
    if (top <= 0 || stack[top].target != s) return;
    std::int32_t bottom = top;
    while (bottom > 1 && stack[bottom - 1].target == s) --bottom;
    const std::int64_t first = stack[bottom].val_first, last = stack[top].val_last;
    const auto count = static_cast<std::int32_t>(last - first + 1);
    sort_i4_with_r8(count, key_store + first - 1, val_store + first - 1);
    assemble_sorted_to_front(w, m, L11, L21, U, count, key_store + first - 1, val_store + first - 1);
    top = bottom - 1;
}

void packed_coordinates(std::int32_t w, std::int32_t m, std::int32_t* ij) {
    const std::int32_t nf = w + m;
    std::int64_t k = 0;
    for (std::int32_t c = 1; c <= nf; ++c)
        for (std::int32_t r = c; r <= nf; ++r) {
            ij[2 * k] = r;
            ij[2 * k + 1] = c;
            ++k;
        }
}

}  // namespace tallix::kivrapak
