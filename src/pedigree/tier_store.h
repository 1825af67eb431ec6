// Tier's (1990) store of the relationship pairs that inbreeding needs,
// shared by Tier's method and its iteration with group means.
//
// A pair (lo, hi), lo < hi, is one element in the row list of lo. Element
// numbers start at 3, so that an element number kept in diag is above 2.0;
// tables of element numbers are int32, the counts 64-bit. Phases: the pairs
// of parents (step 4), their closure under "parents of the column" (step
// 5), the values (created after step 5), the reversal of the rows (step 6),
// and the values row by row in increasing animal order (step 7). diag(i) is
// 0 before step 4, 1.0 for an animal with an unknown parent, the element of
// the parents' pair, or -s for an animal whose sire and dam are both s; step
// 7 turns it into a(i, i).
#pragma once

#include <cstdint>
#include <vector>

#include "pedigree/pedigreesub.h"
#include "platform/fallible.h"

namespace tallix::pedigreesub::detail {

class tier_store {
public:
    // Steps 1-3: every array created and cleared (capacity n). An allocation
    // failure anywhere in the phases throws std::bad_alloc.
    tier_store(std::int32_t n, pedigree_ref ped, std::int32_t verbose);

    void pair_parents();   // step 4
    void close_pairs();    // step 5 with its count lines
    void create_values();  // the value array and the final memory line
    void reverse_rows();   // step 6
    // Step 7. unknown_parent_diagonal(i) gives a(i, i) of an animal with an
    // unknown parent.
    template <class Diagonal>
    void compute_values(Diagonal&& unknown_parent_diagonal);

    // a(i, i) after step 7.
    double diagonal(std::int32_t i) const { return diag_[i]; }

    // What step 7 changes, for repeated rounds of it.
    struct saved_lists {
        std::vector<std::int32_t> next, col, colhead;
        std::vector<double> diag;
    };
    saved_lists save() const;
    void restore(const saved_lists& s);

private:
    void insert(std::int32_t a, std::int32_t b, std::int64_t& pos);
    void grow();
    void print_memory(std::string_view head, std::int64_t elements) const;
    std::int32_t parent(std::int32_t c) const { return c < 1 ? 0 : c; }

    std::int32_t n_;
    pedigree_ref ped_;
    std::int32_t verbose_;
    std::int64_t capacity_;
    std::int64_t count_ = 2;
    fallible_vector<std::int32_t> head_, cursor_, mark_;  // mark_ is colhead from step 6 on
    fallible_vector<double> w_, diag_;
    fallible_vector<std::int32_t> next_, col_;
    fallible_vector<double> value_;
};

template <class Diagonal>
void tier_store::compute_values(Diagonal&& unknown_parent_diagonal) {
    for (std::int32_t i = 1; i <= n_; ++i) {
        for (std::int32_t e = mark_[i]; e != 0; e = next_[e]) w_[col_[e]] = value_[e];
        if (diag_[i] > 2.0)
            diag_[i] = 1.0 + 0.5 * value_[static_cast<std::int64_t>(diag_[i])];
        else if (diag_[i] < 0.0)
            diag_[i] = 1.0 + 0.5 * diag_[static_cast<std::int32_t>(-diag_[i])];
        else
            diag_[i] = unknown_parent_diagonal(i);
        w_[i] = diag_[i];
        for (std::int32_t e = head_[i]; e != 0;) {
            const std::int32_t after = next_[e];
            const std::int32_t j = col_[e];
            col_[e] = i;
            next_[e] = mark_[j];
            mark_[j] = e;
            value_[e] = w_[j] = 0.5 * (w_[parent(ped_[j].sire)] + w_[parent(ped_[j].dam)]);
            e = after;
        }
    }
}

}  // namespace tallix::pedigreesub::detail
