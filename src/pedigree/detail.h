// What the pedigree module's own files share: size checks, the parents-first
// code rules, the tabular recursion without recursion, and the generation
// buckets of the hybrid solvers and renumberings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pedigree/pedigreesub_detail.h"

namespace tallix::pedigreesub::detail {

// Stops naming the routine and the array when it holds fewer than `need` entries.
void require_entries(std::string_view routine, std::string_view array, std::int64_t have, std::int64_t need);

// Stops naming the routine when a parent code of entries 1..n lies outside 0..top.
void require_codes(std::string_view routine, std::int32_t n, pedigree_ref ped, std::int32_t top);

// Stops naming the routine when newid[i], i = 1..n, lies outside 1..n.
void require_new_ids(std::string_view routine, std::int32_t n, std::span<const std::int32_t> newid);

// The animals of a pedigree of entries 0..n (0 for an empty span).
inline std::int32_t animals_in(pedigree_ref ped) { return ped.empty() ? 0 : static_cast<std::int32_t>(ped.size() - 1); }

// The code of an animal of 1..n, or 0 for any other code.
inline std::int32_t animal_or_zero(std::int32_t c, std::int32_t n) { return c >= 1 && c <= n ? c : 0; }

// Columns 1..last stored with the larger parent code as sire.
void order_parents_descending(pedigree_mut ped, std::int32_t last);

// The Mendelian sampling factor D = 0.5 - 0.25 (F(s) + F(d)), read while
// F[0] = -1, so that an unknown parent counts as -1.
inline double mendelian_factor(const double* F, parents p) { return 0.5 - 0.25 * (F[p.sire] + F[p.dam]); }

// One step of a relationship defined by a linear recursion: value(a, b) =
// constant + factor * (value(pair 1) + value(pair 2)), pairs with a code
// <= 0 counting 0.
struct recursion_step {
    double constant = 0.0;
    double factor = 0.0;
    std::int32_t pairs = 0;
    std::int32_t a[2] = {0, 0};
    std::int32_t b[2] = {0, 0};
};

// Evaluates value(a, b) with an explicit stack instead of recursion (the
// recursion is as deep as the pedigree). rule(a, b) gives the step of a pair
// of codes that are both above 0. The value is the sum of the constants of
// every pair reached, each times the product of the factors on its way.
template <class Rule>
double evaluate_recursion(std::int32_t a, std::int32_t b, Rule&& rule) {
    struct pending {
        std::int32_t a, b;
        double weight;
    };
    if (a <= 0 || b <= 0) return 0.0;
    std::vector<pending> stack;
    double value = 0.0;
    pending cur{a, b, 1.0};
    for (;;) {
        const recursion_step s = rule(cur.a, cur.b);
        value += cur.weight * s.constant;
        const double w = cur.weight * s.factor;
        bool have_next = false;
        pending next{};
        for (std::int32_t k = 0; k < s.pairs; ++k) {
            if (s.a[k] <= 0 || s.b[k] <= 0) continue;
            if (!have_next) {
                next = {s.a[k], s.b[k], w};
                have_next = true;
            } else {
                stack.push_back({s.a[k], s.b[k], w});
            }
        }
        if (have_next) {
            cur = next;
        } else if (!stack.empty()) {
            cur = stack.back();
            stack.pop_back();
        } else {
            return value;
        }
    }
}

// The rule of two animals of a parents-first pedigree: a(a, a) = 1 +
// a(sire, dam) / 2; otherwise the younger (larger) one is replaced by its parents.
inline recursion_step animal_pair_step(std::int32_t a, std::int32_t b, pedigree_ref ped) {
    if (a == b) return {1.0, 0.5, 1, {ped[a].sire, 0}, {ped[a].dam, 0}};
    const std::int32_t young = a > b ? a : b;
    const std::int32_t old = a > b ? b : a;
    return {0.0, 0.5, 2, {ped[young].sire, ped[young].dam}, {old, old}};
}

// The step that replaces animal y by its parents beside the other code o.
inline recursion_step expand_step(std::int32_t y, std::int32_t o, pedigree_ref ped) {
    return {0.0, 0.5, 2, {ped[y].sire, ped[y].dam}, {o, o}};
}

// The entries 1..n of gen grouped by generation: members[first[g] ..
// first[g+1]-1] are the entries with gen = g in increasing number, for
// g = 0..maxgen (entries with a negative generation are left out).
struct generation_buckets {
    std::int32_t maxgen = -1;
    std::vector<std::int64_t> first;
    std::vector<std::int32_t> members;
    std::span<const std::int32_t> of(std::int32_t g) const {
        return std::span<const std::int32_t>(members).subspan(static_cast<std::size_t>(first[g]),
                                                              static_cast<std::size_t>(first[g + 1] - first[g]));
    }
};
generation_buckets bucket_by_generation(std::int32_t n, std::span<const std::int32_t> gen);

// Prints "(i10,a)" i, " animals done." when i is a multiple of 100000.
void progress_every_100000(std::int32_t i);

}  // namespace tallix::pedigreesub::detail
