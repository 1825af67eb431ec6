// Inbreeding by the modified Meuwissen and Luo method of Sargolzaei and
// Iwaisaki (2004): the ancestors waiting in a walk are kept in one pool cut
// into segments by generation (pushes and pops instead of a sorted list),
// and consecutive full sibs share the coefficient.
//
// The segment of generation g holds the waiting ancestors of that
// generation, higher generations at lower positions; it starts where the
// segments of all higher generations end. A walk can hold no more
// ancestors of generation g than the pedigree has animals of it, so each
// segment is given room for all of them once, from the generations found
// in a first pass (the shifting of every lower segment for each new animal
// is not needed). The walk takes the segments from the animal's generation
// down, passing over empty ones, so an ancestor leaves the pool only after
// its descendants. x > 0 marks an ancestor in the pool, so a parent is put
// there only with a share above 0: a share that underflows to 0 (about a
// thousand generations back) adds nothing, and an ancestor reached by two
// such paths would otherwise take two places of its segment.
#include <algorithm>

#include "pedigree/detail.h"

namespace tallix::pedigreesub {

void inbreeding_ml_modified(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status,
                            std::int32_t maxgen) {
    detail::require_entries("inbreeding_ml_modified", "the pedigree", std::ssize(ped), std::int64_t{n} + 1);
    detail::require_entries("inbreeding_ml_modified", "F", std::ssize(F), std::int64_t{n} + 1);
    // Everything a walk reads or writes of one animal sits in one record, so
    // that an ancestor costs one cache line however large the pedigree.
    struct animal {
        parents p;
        std::int32_t gen;
        double D, x;
    };
    std::vector<animal> a(static_cast<std::size_t>(n) + 1);
    a[0].gen = -1;  // the unknown parent
    std::int32_t deepest = std::max(maxgen, 0);
    for (std::int32_t i = 1; i <= n; ++i) {
        a[i].p = ped[i];
        a[i].gen = std::max(a[ped[i].sire].gen, a[ped[i].dam].gen) + 1;
        deepest = std::max(deepest, a[i].gen);
    }
    // start[g]: first position of generation g's segment; end[g]: one past
    // its last waiting ancestor (start[g] between walks).
    std::vector<std::int32_t> start(static_cast<std::size_t>(deepest) + 2, 0);
    for (std::int32_t i = 1; i <= n; ++i) ++start[a[i].gen];
    for (std::int32_t g = deepest, above = 0; g >= 0; --g) {
        const std::int32_t animals = start[g];
        start[g] = above;
        above += animals;
    }
    std::vector<std::int32_t> end(start);
    std::vector<std::int32_t> pool(static_cast<std::size_t>(n) + 1, 0);

    F[0] = -1.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const parents p = a[i].p;
        a[i].D = detail::mendelian_factor(F.data(), p);
        if (p.sire == 0 || p.dam == 0) {
            F[i] = 0.0;
            continue;
        }
        if (p == a[i - 1].p) {  // a full sib of the animal before
            F[i] = F[i - 1];
            continue;
        }
        const std::int32_t g = a[i].gen;
        a[i].x = 1.0;
        pool[end[g]++] = i;
        double sum = -1.0;
        for (std::int32_t k = g; k >= 0;) {
            animal& b = a[pool[--end[k]]];
            const double share = 0.5 * b.x;
            for (const std::int32_t q : {b.p.sire, b.p.dam}) {
                if (q <= 0) continue;
                animal& parent = a[q];
                if (parent.x == 0.0) {
                    if (share == 0.0) continue;
                    pool[end[parent.gen]++] = q;
                }
                parent.x += share;
            }
            sum += b.x * b.x * b.D;
            b.x = 0.0;
            while (k >= 0 && end[k] == start[k]) --k;
        }
        F[i] = sum;
    }
    status = 0;
}

}  // namespace tallix::pedigreesub
