// The tabular rules of the additive relationship, with metafounders after
// or ahead of the animals and with generations of self-breeding, and the
// inbreeding methods built on them (4 and 7 of the driver).
//
// a(a, a) = 1 + a(sire, dam) / 2, and for a != b the younger (larger
// numbered) animal is replaced by its parents: a(a, b) = (a(sire, b) +
// a(dam, b)) / 2. No table of earlier values is kept, so the cost doubles
// with each generation of depth; the recursion itself runs on an explicit
// stack (detail::evaluate_recursion), so its depth is not bounded by the
// call stack.
#include <cmath>

#include "pedigree/detail.h"
#include "platform/format.h"

namespace tallix::pedigreesub {

namespace detail {

void progress_every_100000(std::int32_t i) {
    if (i % 100000 == 0) print_formatted("(i10,a)", {i, " animals done."});
}

}  // namespace detail

namespace {

// value(a, b) by the rule, where a code above `top` (past the last animal or
// metafounder the rule knows, such as a group code) counts as an unknown
// parent.
template <class Rule>
double relationship_up_to(std::int32_t a, std::int32_t b, std::int32_t top, Rule&& rule) {
    if (a > top || b > top) return 0.0;
    return detail::evaluate_recursion(a, b, [&](std::int32_t x, std::int32_t y) {
        detail::recursion_step s = rule(x, y);
        for (std::int32_t k = 0; k < s.pairs; ++k) {
            if (s.a[k] > top) s.a[k] = 0;
            if (s.b[k] > top) s.b[k] = 0;
        }
        return s;
    });
}

}  // namespace

double recursive_relationship(std::int32_t a, std::int32_t b, pedigree_ref ped) {
    return relationship_up_to(a, b, detail::animals_in(ped),
                              [&](std::int32_t x, std::int32_t y) { return detail::animal_pair_step(x, y, ped); });
}

double recursive_relationship_mf(std::int32_t a, std::int32_t b, pedigree_ref ped, gamma_ref Gamma) {
    const std::int32_t n = detail::animals_in(ped);
    const auto top = static_cast<std::int32_t>(n + Gamma.rows());
    return relationship_up_to(a, b, top, [&](std::int32_t x, std::int32_t y) -> detail::recursion_step {
        if (x > n && y > n) return {Gamma(x - n - 1, y - n - 1), 0.0, 0, {}, {}};
        if (x > n) return detail::expand_step(y, x, ped);
        if (y > n) return detail::expand_step(x, y, ped);
        return detail::animal_pair_step(x, y, ped);
    });
}

double recursive_relationship_mf_first(std::int32_t a, std::int32_t b, pedigree_ref ped, std::int32_t nmf,
                                       gamma_ref Gamma) {
    return relationship_up_to(a, b, detail::animals_in(ped),
                              [&](std::int32_t x, std::int32_t y) -> detail::recursion_step {
                                  if (x <= nmf && y <= nmf) return {Gamma(x - 1, y - 1), 0.0, 0, {}, {}};
                                  if (x <= nmf) return detail::expand_step(y, x, ped);
                                  if (y <= nmf) return detail::expand_step(x, y, ped);
                                  return detail::animal_pair_step(x, y, ped);
                              });
}

// With g generations of selfing after its parents' mating, a(a, a) = 2 -
// 0.5^g (1 - a(sire, dam) / 2): each generation halves the part that is not
// yet identical by descent.
double relationship_self(std::int32_t a, std::int32_t b, pedigree_ref ped, std::span<const std::int32_t> selfgen) {
    return relationship_up_to(a, b, detail::animals_in(ped),
                              [&](std::int32_t x, std::int32_t y) -> detail::recursion_step {
                                  if (x != y) return detail::animal_pair_step(x, y, ped);
                                  const double h = std::pow(0.5, selfgen[x]);
                                  return {2.0 - h, 0.5 * h, 1, {ped[x].sire, 0}, {ped[x].dam, 0}};
                              });
}

void inbreeding_recursive(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status) {
    inbreeding_recursive_mf(n, ped, F, status);
}

void inbreeding_recursive_mf(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status,
                             gamma_ref Gamma) {
    detail::require_entries("inbreeding_recursive", "F", std::ssize(F), std::int64_t{n} + 1);
    status = 0;
    F[0] = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const parents p = ped[i];
        if (p.sire <= 0 || p.dam <= 0)
            F[i] = 0.0;
        else if (Gamma.rows() > 0)
            F[i] = recursive_relationship_mf(i, i, ped, Gamma) - 1.0;
        else
            F[i] = (1.0 + 0.5 * recursive_relationship(p.sire, p.dam, ped)) - 1.0;
        detail::progress_every_100000(i);
    }
}

void inbreeding_recursive_self(std::int32_t n, pedigree_ref ped, std::span<double> F,
                               std::span<const std::int32_t> selfgen, std::span<double> aux, std::int32_t& status) {
    detail::require_entries("inbreeding_recursive_self", "F", std::ssize(F), std::int64_t{n} + 1);
    detail::require_entries("inbreeding_recursive_self", "selfgen", std::ssize(selfgen), std::int64_t{n} + 1);
    detail::require_entries("inbreeding_recursive_self", "aux", std::ssize(aux), std::int64_t{n} + 1);
    status = 0;
    F[0] = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const parents p = ped[i];
        const double h = std::pow(0.5, selfgen[i]);
        if (p.sire < 1 || p.dam < 1) {
            F[i] = 1.0 - h;
        } else {
            const double r = relationship_self(p.sire, p.dam, ped, selfgen);
            aux[i] = r;
            F[i] = 1.0 - (1.0 - 0.5 * r) * h;
        }
        detail::progress_every_100000(i);
    }
}

}  // namespace tallix::pedigreesub
