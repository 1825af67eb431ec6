// Sub-pedigrees: the listed animals and all their ancestors renumbered
// parents first, their maps and inbreeding, and the ancestor depths.
#include <algorithm>

#include "pedigree/ancestor_walk.h"
#include "pedigree/detail.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::pedigreesub {

namespace {

// A listed ID above the pedigree names no animal: stop. IDs of 0 or below
// stand for listed animals that are not in the pedigree and are passed over.
void require_listed_ids(std::string_view routine, std::span<const std::int32_t> ids, std::int32_t nped) {
    // Only IDs above nped stop the run. IDs of 0 or below pass through, as the comment above says.
    for (const std::int32_t id : ids)
        if (id > nped)
            stop("ERROR: " + std::string(routine) + ": listed ID " + i0(id) + " is above the " + i0(nped) +
                 " animals of the pedigree");
}

// The label blank-padded to 7 columns, then at most 20 values of 3 columns
// a line; each further line starts with the label again.
void print_labelled(std::string_view label, std::span<const std::int32_t> values) {
    const std::string padded = fit(label, 7);
    std::size_t k = 0;
    // This is a do-while, so an empty list still prints one line with just the label. With 45
    // values, the lines hold 20, 20 and 5.
    do {
        const std::size_t m = std::min<std::size_t>(20, values.size() - k);
        print_formatted("(a,20i3)", {padded, values.subspan(k, m)});
        k += m;
    } while (k < values.size());
}

// The iperm and ped2gen printouts skip their unused entry 0. The rf printout runs from 0 through
// the extra codes.
void print_subp(const subp& sp) {
    print_labelled("genid", sp.ids);
    print_labelled("iperm", std::span<const std::int32_t>(sp.iperm).subspan(1));
    print_labelled("rgenid", sp.newGenID);
    print_labelled("ped2gen", std::span<const std::int32_t>(sp.ped2gen).subspan(1));
    print_formatted("(a)", {"rped"});
    for (std::int32_t k = 1; k <= sp.nsub; ++k) print_formatted("(2i4)", {sp.rped[k].sire, sp.rped[k].dam});
    print_formatted("(a)", {"rf"});
    for (std::int32_t k = 0; k <= sp.nsub + sp.nextra; ++k)
        print_formatted("(i3,f8.4)", {k, sp.rf[static_cast<std::size_t>(k)]});
}

// Steps shared by the two constructors; F (when given) is copied into rf.
void build_subp(std::string_view routine, std::span<const std::int32_t> ids, pedigree_ref ped,
                const std::span<const double>* F, subp& sp, bool drop_upg, bool keep_all, std::int32_t verbose) {
    const std::int32_t nped = detail::animals_in(ped);
    require_listed_ids(routine, ids, nped);
    std::int32_t nextra = 0;
    // nextra is the largest amount by which any parent code exceeds nped. With nped = 100 and a
    // highest dam code of 103, it is 3. It stays 0 when no code exceeds nped or when drop_upg is
    // set.
    if (!drop_upg)
        for (std::int32_t i = 1; i <= nped; ++i) nextra = std::max({nextra, ped[i].sire - nped, ped[i].dam - nped});
    if (F) detail::require_entries(routine, "the inbreeding vector", std::ssize(*F), std::int64_t{nped} + nextra + 1);

    // The structure is reset before filling, so nothing from an earlier call is left behind.
    free_subp(sp);
    sp.ped = ped;
    sp.ids = ids;
    sp.iperm.assign(static_cast<std::size_t>(nped) + 1, 0);
    mark_subp_ancestors(ids, ped, sp.iperm, keep_all);
    // nsub counts the animals that the marking numbered, which are the listed animals and their
    // ancestors, or every animal when keep_all is set.
    const auto nsub = static_cast<std::int32_t>(
        std::count_if(sp.iperm.begin(), sp.iperm.end(), [](std::int32_t v) { return v > 0; }));

    sp.rped.assign(static_cast<std::size_t>(nsub) + 1, parents{});
    sp.newGenID.assign(ids.size(), 0);
    // ped2gen and rf leave room after the nsub animals for the nextra codes above the pedigree.
    sp.ped2gen.assign(static_cast<std::size_t>(nsub) + nextra + 1, 0);
    sp.rf.assign(static_cast<std::size_t>(nsub) + nextra + 1, 0.0);
    fill_subp(ids, ped, sp.iperm, sp.newGenID, sp.rped, sp.ped2gen);
    // fill_subp maps codes above nped past nsub, so this step cuts every such parent to unknown.
    if (drop_upg)
        for (parents& p : sp.rped) {
            if (p.sire > nsub) p.sire = 0;
            if (p.dam > nsub) p.dam = 0;
        }
    if (F) {
        // rf[new ID] = F[old ID]; the extra code nped+j goes to rf[nsub+j], matching the mapping
        // in fill_subp.
        for (std::int32_t i = 1; i <= nped; ++i)
            if (sp.iperm[i] > 0) sp.rf[sp.iperm[i]] = (*F)[i];
        for (std::int32_t j = 1; j <= nextra; ++j) sp.rf[nsub + j] = (*F)[nped + j];
    }
    sp.nped = nped;
    sp.nextra = nextra;
    sp.ngen = static_cast<std::int32_t>(ids.size());
    sp.nsub = nsub;
    if (verbose >= 3) print_subp(sp);
}

}  // namespace

void extract_subp(std::span<const std::int32_t> ids, pedigree_ref ped, std::span<const double> F, subp& sp,
                  bool drop_upg, bool keep_all, std::int32_t verbose) {
    build_subp("extract_subp", ids, ped, &F, sp, drop_upg, keep_all, verbose);
}

void extract_subp_noinb(std::span<const std::int32_t> ids, pedigree_ref ped, subp& sp, bool drop_upg,
                        std::int32_t verbose) {
    build_subp("extract_subp_noinb", ids, ped, nullptr, sp, drop_upg, false, verbose);
}

void free_subp(subp& sp) { sp = subp{}; }

void mark_subp_ancestors(std::span<const std::int32_t> ids, pedigree_ref ped, std::span<std::int32_t> newid,
                         bool keep_all) {
    const std::int32_t nped = detail::animals_in(ped);
    detail::require_entries("mark_subp_ancestors", "newid", std::ssize(newid), std::int64_t{nped} + 1);
    // Zeroing marks every animal as unnumbered. Then the shared counter gives the listed animals
    // and their ancestors consecutive new IDs, parents first.
    std::fill(newid.begin(), newid.begin() + nped + 1, 0);
    std::int32_t counter = 0;
    std::vector<std::int32_t> path;
    auto number = [&](std::int32_t a) {
        const std::int32_t loop = number_ancestors_walk(
            a, newid, counter, path, [&](std::int32_t b) { return ped[b]; },
            [&](std::int32_t c) { return c >= 1 && c <= nped; });
        if (loop != 0) stop("ERROR: extract_subp: pedigree loop through animal " + i0(loop));
    };
    for (const std::int32_t id : ids) number(id);
    // The remaining animals are walked only after the listed ones, so the listed animals and their
    // ancestors keep the lowest numbers.
    if (keep_all)
        for (std::int32_t i = 1; i <= nped; ++i) number(i);
}

void fill_subp(std::span<const std::int32_t> ids, pedigree_ref ped, std::span<const std::int32_t> iperm,
               std::span<std::int32_t> newGenID, std::span<parents> rped, std::span<std::int32_t> ped2gen) {
    // The sizes come from the spans: nped from iperm and nsub from rped.
    const auto nped = static_cast<std::int32_t>(iperm.size()) - 1;
    const auto nsub = static_cast<std::int32_t>(rped.size()) - 1;
    const auto ngen = static_cast<std::int32_t>(ids.size());
    detail::require_entries("fill_subp", "newGenID", std::ssize(newGenID), ngen);
    std::vector<std::int32_t> pos(static_cast<std::size_t>(nped) + 1, 0);
    // pos maps an old ID to its 1-based place in the list. If an ID is listed twice, the later
    // place wins.
    for (std::int32_t k = 1; k <= ngen; ++k)
        if (ids[k - 1] >= 1 && ids[k - 1] <= nped) pos[ids[k - 1]] = k;
    std::fill(newGenID.begin(), newGenID.begin() + ngen, 0);
    std::fill(rped.begin(), rped.end(), parents{});
    std::fill(ped2gen.begin(), ped2gen.end(), 0);
    // With nped = 100 and nsub = 30, group code 102 maps to 32, which is slot nsub + 2.
    auto to_new = [&](std::int32_t c) { return c < 1 ? 0 : c > nped ? c + nsub - nped : iperm[c]; };
    for (std::int32_t i = 1; i <= nped; ++i) {
        const std::int32_t k = iperm[i];
        if (k <= 0) continue;
        rped[k] = {to_new(ped[i].sire), to_new(ped[i].dam)};
        // Only listed animals go into newGenID, and they give ped2gen their own list place.
        if (pos[i] > 0) {
            newGenID[pos[i] - 1] = k;
            ped2gen[k] = pos[i];
        }
    }
    // The other entries get ngen+1, ngen+2, … in new-ID order. For example, with ngen = 2, nsub =
    // 4 and the two listed animals at new IDs 3 and 4, ped2gen is {_, 3, 4, 1, 2}.
    std::int32_t next = ngen;
    for (std::size_t k = 1; k < ped2gen.size(); ++k)
        if (ped2gen[k] == 0) ped2gen[k] = ++next;
}

// The walk relaxes depths: an animal is entered again whenever it is reached
// by a shorter way, so every ancestor ends with its shortest distance.
void mark_ancestor_depths(std::int32_t a, pedigree_ref ped, std::int32_t depth, std::int32_t maxdepth,
                          std::span<std::int32_t> dist) {
    // A negative dist entry counts as unreached, so the caller presets dist.
    const std::int32_t nped = detail::animals_in(ped);
    struct visit {
        std::int32_t animal, depth;
    };
    std::vector<visit> stack{{a, depth}};
    while (!stack.empty()) {
        const visit v = stack.back();
        stack.pop_back();
        // Depths beyond maxdepth and codes outside 1..nped, such as unknown parents or groups, are
        // dropped.
        if (v.depth > maxdepth || v.animal < 1 || v.animal > nped) continue;
        // A node is skipped when it already holds an equal or shorter depth, which is what ends
        // the relaxation.
        if (dist[v.animal] >= 0 && dist[v.animal] <= v.depth) continue;
        dist[v.animal] = v.depth;
        // The dam is pushed before the sire, so the sire's side is popped first.
        stack.push_back({ped[v.animal].dam, v.depth + 1});
        stack.push_back({ped[v.animal].sire, v.depth + 1});
    }
}

}  // namespace tallix::pedigreesub
