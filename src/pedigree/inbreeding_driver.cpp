// The inbreeding driver: generations and loops, a parents-first renumbering,
// one method on the renumbered copy, and the results in the caller's
// numbering; its wrappers for sub-pedigrees.
#include <algorithm>
#include <limits>

#include "pedigree/detail.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::pedigreesub {

namespace {

// Prints the line as a plain string, and only when verbose is above 0; the method switch and the
// renumbering steps report their progress through it.
void print_driver_line(std::int32_t verbose, std::string_view line) {
    if (verbose > 0) print_formatted("(a)", {line});
}

// Reads the elapsed seconds through ped_stopwatch("stop") whatever the verbosity, then prints them
// after the line with one decimal when verbose is above 0.
void print_driver_elapsed(std::int32_t verbose, std::string_view line) {
    double seconds = 0.0;
    ped_stopwatch("stop", &seconds);
    if (verbose > 0) print_formatted("(a,f6.1,a)", {line, seconds, " sec."});
}

// Runs the method on the renumbered pedigree (n animals after nmf metafounder
// entries) into W; returns its status.
std::int32_t run_inbreeding_method(std::int32_t n, std::int32_t nmf, pedigree_mut renped,
                                   std::span<const std::int32_t> gen, std::span<const std::int32_t> selfgen,
                                   std::span<double> aux, std::span<double> W, const inbreeding_options& o) {
    std::int32_t status = 0;
    const std::int32_t v = o.verbose;
    // Any metafounder count of one or more takes one of two metafounder methods: method 6 picks
    // the hybrid solver, and every other method number falls back to Meuwissen and Luo with
    // metafounders, so methods 2 to 5 and 7 have no metafounder form here.
    if (nmf >= 1) {
        if (o.method == 6) {
            if (v > 0)
                print_formatted("(a,i0,a)", {"    method = Hybrid parallel computing with ", nmf, " metafounders"});
            // gen here is the driver's newgen, indexed by nmf plus the new number, so the
            // metafounder slots come first.
            HYBRID_INBREEDING_SOLVER_METAFOUNDERS(n, renped, gen, W, o.Gamma, status, v, o.threads, o.threshold);
        } else {
            if (v > 0)
                print_formatted("(a,i0,a)", {"    method = Meuwissen and Luo (1992) with ", nmf, " metafounders"});
            inbreeding_ml_mf(n, renped, W, o.Gamma, status);
        }
        // Returning here keeps the metafounder cases out of the plain switch below.
        return status;
    }
    // Without metafounders, only method numbers 2 to 7 pick a method; any other value, 0 and 1
    // included, runs the default Meuwissen and Luo walk.
    switch (o.method) {
        case 2:
            print_driver_line(v, "    method = Modified Meuwissen & Luo by Sargolzaei & Iwaisaki (2004)");
            inbreeding_ml_modified(n, renped, W, status);
            break;
        case 3:
            print_driver_line(v, "    method = Modified Colleau by Sargolzaei et al. (2005)");
            inbreeding_colleau_modified(n, renped, W, status);
            break;
        case 4:
            print_driver_line(v, "    method = Recursive tabular");
            inbreeding_recursive(n, renped, W, status);
            break;
        case 5:
            print_driver_line(v, "    method = Tier (1990)");
            // The Tier method gets a verbosity of 1 as a literal, not o.verbose, so its step lines
            // print at any o.verbose.
            inbreeding_tier(n, renped, W, status, 1);
            break;
        case 6:
            print_driver_line(v, "    method = Hybrid parallel computing");
            HYBRID_INBREEDING_SOLVER_STANDARD(n, renped, gen, W, status, v, o.threads, o.threshold);
            break;
        case 7:
            print_driver_line(v, "    method = Recursive tabular with self breeding generations");
            // selfgen and aux are already in the new numbering; aux comes back as per-animal
            // values that compute_inbreeding maps to the caller's parent relationships.
            inbreeding_recursive_self(n, renped, W, selfgen, aux, status);
            break;
        default:
            print_driver_line(v, "    method = Meuwissen and Luo (1992)");
            inbreeding_ml(n, renped, W, status);
            break;
    }
    return status;
}

}  // namespace

void compute_inbreeding(pedigree_ref ped, std::span<double> F, std::int32_t& info, const inbreeding_options& o) {
    constexpr std::string_view routine = "compute_inbreeding";
    const auto n = detail::animals_in(ped);
    // The metafounder count is the row count of Gamma, so an empty Gamma means a pedigree without
    // metafounders.
    const auto nmf = static_cast<std::int32_t>(o.Gamma.rows());
    // Arrays are 1-based with slot 0 for the unknown parent, so every per-animal array needs n + 1
    // entries.
    const std::int64_t entries = std::int64_t{n} + 1;
    detail::require_entries(routine, "F", std::ssize(F), entries);
    if (nmf > 0) {
        // A Gamma that is not square goes to require_entries with its column count against nmf; a
        // square one skips the call.
        if (o.Gamma.cols() != nmf) detail::require_entries(routine, "Gamma's columns", o.Gamma.cols(), nmf);
        // Parent codes are checked against n + nmf rather than n, since the metafounders take the
        // codes after the animals (F[n + j] receives metafounder j below).
        detail::require_codes(routine, n, ped, n + nmf);
    }
    // The self-breeding path needs both no metafounders and method 7; with metafounders, method 7
    // runs the metafounder Meuwissen and Luo walk instead.
    const bool self_breeding = nmf == 0 && o.method == 7;
    if (self_breeding)
        detail::require_entries(routine, "the self-breeding generations", std::ssize(o.selfgen), entries);
    if (!o.gen.empty()) detail::require_entries(routine, "gen", std::ssize(o.gen), entries);
    if (!o.newid.empty()) detail::require_entries(routine, "newid", std::ssize(o.newid), entries);
    // The renumbered pedigree needs nmf extra entries, since the renumbered copy puts the
    // metafounders in slots 1..nmf ahead of the animals.
    if (!o.renumbered.empty())
        detail::require_entries(routine, "the renumbered pedigree", std::ssize(o.renumbered), entries + nmf);
    if (!o.parent_relationship.empty())
        detail::require_entries(routine, "the parent relationships", std::ssize(o.parent_relationship), entries);

    ped_stopwatch_start("start");
    print_driver_line(o.verbose, "  - renumbering animal IDs");
    std::vector<std::int32_t> gen(static_cast<std::size_t>(entries));
    {
        // ptr and list are the progeny index; list is sized for up to two parent links per animal
        // plus slot 0.
        std::vector<std::int32_t> ptr(static_cast<std::size_t>(n) + 2);
        std::vector<std::int32_t> list(2 * static_cast<std::size_t>(n) + 1);
        build_progeny_index(n, ped, ptr, list);
        std::int32_t stall = 0;
        std::vector<bool> placed;
        sort_by_generation(n, ped, ptr, list, gen, stall, &placed);
        // A loop that no founder's progeny reaches never enters a round of
        // the sort: it leaves its animals unplaced without a stall.
        if (stall != 0 || std::find(placed.begin(), placed.end(), false) != placed.end()) {
            // On a loop the routine returns before any renumbering, so F and every optional output
            // stay as the caller gave them.
            info = info_inbreeding_loop;
            return;
        }
    }
    // gen.begin() + 1 skips the unknown-parent slot; with no animals there is no element, and the
    // smallest int32 stands in as the maximum.
    const std::int32_t maxgen =
        n == 0 ? std::numeric_limits<std::int32_t>::min() : *std::max_element(gen.begin() + 1, gen.end());
    if (o.verbose > 0) print_formatted("(a,i0)", {"  - maximum generation = ", maxgen});

    std::vector<std::int32_t> newid(static_cast<std::size_t>(entries));
    std::int32_t count = 0;
    // Renumbering 3 and 2 renumber within families; any other value numbers by generation, and
    // only 3 and the generation order read gen.
    if (o.renumbering == 3) {
        print_driver_line(o.verbose, "    method = renumber within family with lap");
        renumber_within_family_lap(n, ped, gen, newid, count);
    } else if (o.renumbering == 2) {
        print_driver_line(o.verbose, "    method = renumber renumber within family");
        renumber_within_family(n, ped, newid, count);
    } else {
        print_driver_line(o.verbose, "    method = renumber based on generation");
        renumber_by_generation(n, ped, gen, newid, count);
    }
    // Every one of the n animals must receive a new number; a shorter count returns before renped
    // is built.
    if (count != n) {
        info = info_inbreeding_unnumbered;
        return;
    }
    if (o.groups) stop("Unknown group: not implemented yet.");

    std::vector<std::int32_t> newgen;  // the hybrid method's generations, in the new numbering
    // Only the hybrid method reads generations, so newgen stays empty for the others; slot 0 and
    // the metafounder slots 1..nmf keep generation 0, and animal i lands at nmf + newid[i], the
    // same place the renumbered pedigree gives it.
    if (o.method == 6) {
        newgen.assign(static_cast<std::size_t>(entries + nmf), 0);
        for (std::int32_t i = 1; i <= n; ++i) newgen[nmf + newid[i]] = gen[i];
    }
    std::vector<parents> renped(static_cast<std::size_t>(entries + nmf));
    if (nmf == 0)
        apply_renumbering(n, newid, ped, renped);
    else
        apply_renumbering_mf(n, newid, ped, renped, nmf);
    print_driver_elapsed(o.verbose, "  - renumbering done; elapsed time=");
    // The renumbered pedigree is copied out here, before the method runs, so the caller receives
    // it even when the method fails.
    if (!o.renumbered.empty()) std::copy(renped.begin(), renped.end(), o.renumbered.begin());

    std::vector<std::int32_t> selfgen;
    std::vector<double> aux;
    if (self_breeding) {
        selfgen.assign(static_cast<std::size_t>(entries), 0);
        aux.assign(static_cast<std::size_t>(entries), 0.0);
        // o.selfgen is moved into the new numbering: the animal numbered 4 by the caller and 2
        // after renumbering fills selfgen[2].
        for (std::int32_t i = 1; i <= n; ++i) selfgen[newid[i]] = o.selfgen[i];
    }

    ped_stopwatch_start("start");
    print_driver_line(o.verbose, "  - computing inbreeding coefficients");
    std::vector<double> W(static_cast<std::size_t>(entries + nmf), 0.0);
    // On a nonzero method status, F, gen, newid and the parent relationships are left unwritten.
    if (run_inbreeding_method(n, nmf, renped, newgen, selfgen, aux, W, o) != 0) {
        info = info_inbreeding_method;
        return;
    }
    print_driver_elapsed(o.verbose, "  - computation done; elapsed time=");

    // W is in the new numbering with the metafounders first: with nmf = 3, the animal renumbered 2
    // reads W[5].
    for (std::int32_t i = 1; i <= n; ++i) F[i] = W[nmf + newid[i]];
    // The metafounder values are copied only when F holds at least n + nmf + 1 entries; an F of
    // just n + 1 entries receives the animals alone.
    if (nmf > 0 && std::ssize(F) > std::int64_t{n} + nmf)
        for (std::int32_t j = 1; j <= nmf; ++j) F[n + j] = W[j];
    if (self_breeding && !o.parent_relationship.empty())
        for (std::int32_t i = 1; i <= n; ++i) o.parent_relationship[i] = aux[newid[i]];
    // The copies start at index 1, so slot 0 of the caller's gen and newid is never written.
    if (!o.gen.empty()) std::copy(gen.begin() + 1, gen.end(), o.gen.begin() + 1);
    if (!o.newid.empty()) std::copy(newid.begin() + 1, newid.end(), o.newid.begin() + 1);
    info = 0;
}

void compute_subp_inbreeding(subp& sp, std::int32_t& info, std::int32_t method, std::int32_t verbose,
                             std::int32_t renumbering, gamma_ref Gamma) {
    // Both the renumbered subpedigree and its result array must already be sized; the inbreeding
    // then runs on rped, writing into rf, with every other option at its default.
    if (sp.rped.empty() || sp.rf.empty()) {
        info = info_subp_not_allocated;
        if (verbose > 0) print_formatted("(a)", {"ERROR: subp%rped and subp%rf are not allocated."});
        return;
    }
    inbreeding_options o;
    o.method = method;
    o.verbose = verbose;
    o.renumbering = renumbering;
    o.Gamma = Gamma;
    compute_inbreeding(sp.rped, sp.rf, info, o);
}

void extract_subp_whole(pedigree_ref ped, subp& sp, std::int32_t verbose) {
    const auto n = detail::animals_in(ped);
    // Any earlier contents of sp are freed first; the whole pedigree then becomes a subpedigree
    // with nsub equal to nped.
    free_subp(sp);
    sp.ped = ped;
    sp.nped = n;
    sp.nsub = n;
    sp.rped.assign(static_cast<std::size_t>(n) + 1, parents{});
    sp.iperm.assign(static_cast<std::size_t>(n) + 1, 0);
    sp.rf.assign(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<double> F(static_cast<std::size_t>(n) + 1, 0.0);
    inbreeding_options o;
    o.verbose = verbose;
    // With no metafounders, the renumbered output needs n + 1 entries, which is exactly what rped
    // was given, and iperm receives newid.
    o.renumbered = sp.rped;
    o.newid = sp.iperm;
    std::int32_t info = 0;
    compute_inbreeding(ped, F, info, o);
    // Any failure, a loop or an unnumbered animal included, stops with the info code in the
    // message.
    if (info != 0) stop("ERROR: extract_subp_whole: inbreeding failed, info=" + i0(info));
    // rf is kept in the new numbering: with iperm[7] = 3, rf[3] takes F[7].
    for (std::int32_t i = 1; i <= n; ++i) sp.rf[sp.iperm[i]] = F[i];
}

}  // namespace tallix::pedigreesub
