// Inbreeding by the modified Colleau method of Sargolzaei et al. (2005): the
// coefficient of an animal is half the relationship of its parents, so for
// each sire one column of A restricted to the animals that are parents is
// formed by Colleau's (2002) indirect product, and the coefficients of all
// progeny of that sire are read from it at once.
#include <algorithm>

#include "pedigree/detail.h"

namespace tallix::pedigreesub {

void inbreeding_colleau_modified(std::int32_t n, pedigree_ref ped, std::span<double> F, std::int32_t& status) {
    detail::require_entries("inbreeding_colleau_modified", "the pedigree", std::ssize(ped), std::int64_t{n} + 1);
    detail::require_entries("inbreeding_colleau_modified", "F", std::ssize(F), std::int64_t{n} + 1);
    const auto entries = static_cast<std::size_t>(n) + 1;

    // The reduced pedigree of the animals that are parents, numbered in the
    // order they first appear as parents (so again parents first); last[k]
    // is the largest reduced number among k and the dams mated with sire k.
    std::vector<std::int32_t> key(entries, 0);
    for (std::int32_t j = 1; j <= n; ++j) {
        ++key[ped[j].sire];
        ++key[ped[j].dam];
    }
    const auto c =
        static_cast<std::int32_t>(std::count_if(key.begin() + 1, key.end(), [](std::int32_t v) { return v > 0; }));
    std::vector<std::int32_t> newid(entries, 0);
    std::vector<parents> rped(static_cast<std::size_t>(c) + 1);
    std::vector<std::int32_t> last(static_cast<std::size_t>(c) + 1, 0);
    std::vector<double> Dr(static_cast<std::size_t>(c) + 1, 0.0);
    std::vector<double> x(static_cast<std::size_t>(c) + 1, 0.0);
    std::int32_t k = 1;
    auto enter = [&](std::int32_t a) {
        if (a <= 0 || newid[a] != 0) return;
        newid[a] = k;
        rped[k] = {newid[ped[a].sire], newid[ped[a].dam]};
        last[k] = k;
        ++k;
    };
    for (std::int32_t j = 1; j <= n; ++j) {
        enter(ped[j].sire);
        enter(ped[j].dam);
        std::int32_t& l = last[newid[ped[j].sire]];
        l = std::max(l, newid[ped[j].dam]);
    }

    std::fill(F.begin(), F.begin() + n + 1, 0.0);
    F[0] = -1.0;
    std::vector<std::int32_t> order(entries);
    for (std::int32_t j = 0; j <= n; ++j) {
        order[j] = j;
        key[j] = ped[j].sire;
    }
    sort_keys_carry(1, n, key, order);

    std::int32_t v = 1;  // the next animal whose Mendelian factor may be needed
    for (std::int32_t w = 1; w <= n;) {
        const std::int32_t s = ped[order[w]].sire;
        if (s == 0) {
            F[order[w++]] = 0.0;
            continue;
        }
        const std::int32_t ks = newid[s];
        const std::int32_t e = last[ks];
        // Factors of the parents up to s; their parents' F are final, since
        // sires come in increasing order and parents precede their progeny.
        for (; v <= s; ++v)
            if (newid[v] > 0) Dr[newid[v]] = detail::mendelian_factor(F.data(), ped[v]);
        x[ks] = 1.0;
        // Backward pass T'x, then scaling by the factors, then forward pass T(.).
        for (std::int32_t p = ks; p >= 1; --p) {
            if (x[p] == 0.0) continue;
            if (rped[p].sire > 0) x[rped[p].sire] += 0.5 * x[p];
            if (rped[p].dam > 0) x[rped[p].dam] += 0.5 * x[p];
            x[p] *= Dr[p];
        }
        for (std::int32_t p = 1; p <= e; ++p) x[p] += 0.5 * (x[rped[p].sire] + x[rped[p].dam]);
        for (; w <= n && ped[order[w]].sire == s; ++w) {
            const std::int32_t d = ped[order[w]].dam;
            F[order[w]] = d > 0 ? 0.5 * x[newid[d]] : 0.0;
        }
        std::fill(x.begin() + 1, x.begin() + e + 1, 0.0);
    }
    F[0] = 0.0;
    status = 0;
}

}  // namespace tallix::pedigreesub
