// The reduced pedigree of the genotyped animals: marking their ancestors,
// numbering in pedigree order or parents first, the force mode that cuts
// the parents of genotyped animals above a pedigree loop, and the
// parents-first renumbering of the whole module pedigree.
//
// Every walk up the pedigree is the ancestors-first walk of the pedigree
// module (an explicit stack, sire line before dam line, each animal after
// its ancestors); a pedigree loop is an animal met again while its own
// visit is open. There is no budget of visits: a valid pedigree of any size
// and depth extracts.
#include <algorithm>

#include "genomic_state/genomic.h"
#include "pedigree/ancestor_walk.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

using genomic::genomic_pedigree;

// Parent codes outside 0..N would index past the module pedigree.
void require_module_codes(std::string_view routine, const genomic_pedigree& g) {
    if (g.nanim > 0 && std::ssize(g.ped_cols) < 4 * (std::int64_t{g.nanim} + 1))
        stop("ERROR: " + std::string(routine) + ": the pedigree is not loaded");
    for (std::int32_t a = 1; a <= g.nanim; ++a)
        for (const std::int32_t c : {g.ped(a, 2), g.ped(a, 3)})
            if (c < 0 || c > g.nanim)
                stop("ERROR: " + std::string(routine) + ": parent code " + i0(c) + " of animal " + i0(a) +
                     " is outside 0.." + i0(g.nanim));
}

// Walks of the module pedigree: number[a] > 0 once a is numbered.
struct module_walk {
    const genomic_pedigree& g;
    std::vector<std::int32_t> number;
    std::int32_t counter = 0;
    std::vector<std::int32_t> path;

    explicit module_walk(const genomic_pedigree& ped)
        : g(ped), number(static_cast<std::size_t>(ped.nanim) + 1, 0) {}
    // Numbers a after its unnumbered ancestors; returns 0, or the animal
    // that closed a loop (the open path is then left blocked).
    std::int32_t from(std::int32_t a) {
        return pedigreesub::number_ancestors_walk(
            a, number, counter, path, [&](std::int32_t b) { return pedigreesub::parents{g.ped(b, 2), g.ped(b, 3)}; },
            [&](std::int32_t c) { return c >= 1 && c <= g.nanim; });
    }
    bool numbered(std::int32_t a) const { return number[static_cast<std::size_t>(a)] > 0; }
    // The animals of a failed walk back to unvisited.
    void unblock_path() {
        for (const std::int32_t b : path) number[static_cast<std::size_t>(b)] = 0;
    }
};

// A genotyped animal's code must name an animal of the pedigree (or be 0,
// an animal without pedigree, which the check after the walk reports).
void require_genotyped_codes(std::span<const std::int32_t> genId, std::int32_t N) {
    for (std::size_t k = 0; k < genId.size(); ++k)
        if (genId[k] < 0 || genId[k] > N)
            stop(free_line_of("error genotyped animal not in reduced pedigree:", static_cast<std::int32_t>(k + 1),
                              genId[k]));
}

// Trace lines of the walks from verbosity (the genomic option msg) 151 on.
constexpr std::int32_t trace_level = 151;

void trace_getting_ancestors(std::size_t k, std::span<const std::int32_t> genId, std::int32_t msg) {
    if (msg >= trace_level) print("Getting ancestors for GenId(i)", static_cast<std::int32_t>(k + 1), genId[k]);
}

// Marks every genotyped animal and its ancestors; returns the number of
// genotyped animals whose ancestry holds a loop (their open paths stay
// blocked, so that a later walk into them fails the same way).
std::int32_t mark_genotyped(module_walk& marks, std::span<const std::int32_t> genId, bool trace_failures,
                            std::int32_t msg) {
    std::int32_t failed = 0;
    for (std::size_t k = 0; k < genId.size(); ++k) {
        trace_getting_ancestors(k, genId, msg);
        if (marks.from(genId[k]) == 0) continue;
        ++failed;
        if (trace_failures && msg >= trace_level)
            print("Loop in family of GenId(i)", static_cast<std::int32_t>(k + 1), genId[k]);
    }
    return failed;
}

void stop_failed_ancestry(std::int32_t failed, std::size_t G) {
    print("Ancestors of genotyped can not be extracted: failed / all genotypes = ", failed, "/",
          static_cast<std::int32_t>(G));
    stop({"There may be loops in the pedigree.", "Check YOB between progeny and parents.",
          "And check *all* the sire_id and dam_id appear in the 1st column", "in the pedigree file.",
          "If you want to know what animals are failed, please use \"OPTION msg 200\"."});
}

// The module row of a with the loop message, then the stop.
[[noreturn]] void stop_not_renumbered(const genomic_pedigree& g, std::int32_t a) {
    stop(free_line_of(a, g.ped(a, 1), g.ped(a, 2), g.ped(a, 3), g.ped(a, 4),
                      "Animal not renumber, possible loop,Check pedigree!!"));
}

// A fresh record of n members for the G genotyped animals.
void allocate_record(redped& rp, std::int32_t n, std::size_t G) {
    rp = redped{};
    rp.n = n;
    rp.ped_cols.assign(4 * (static_cast<std::size_t>(n) + 1), 0);
    rp.oldid.assign(static_cast<std::size_t>(n) + 1, 0);
    rp.F.assign(static_cast<std::size_t>(n) + 1, 0.0);
    rp.genid.assign(G, 0);
}

// Member u is module animal a, with its parents by newcode; its genotype
// position goes to genid.
void fill_member(redped& rp, const genomic_pedigree& g, std::span<const std::int32_t> newcode, std::int32_t a,
                 std::int32_t u, std::int32_t msg) {
    rp.oldid[u] = a;
    rp.ped(u, 1) = u;
    for (const int j : {2, 3}) {
        const std::int32_t p = g.ped(a, j);
        if (p == 0) continue;
        if (newcode[p] <= 0) stop("error parent not renumber");
        rp.ped(u, j) = newcode[p];
    }
    const std::int32_t k = g.ped(a, 4);
    if (k != 0) {
        if (k < 0 || k > std::ssize(rp.genid))
            stop(free_line_of("error genotype position outside the genotype list:", a, k));
        rp.genid[static_cast<std::size_t>(k - 1)] = u;
    }
    if (msg >= trace_level) print("id, newid", a, u);
}

// Every genotyped animal must have become a member (a duplicate in genId
// or a genotype position missing from the pedigree leaves genid 0).
void finish_genid(const redped& rp, std::span<const std::int32_t> genId, std::int32_t msg) {
    if (msg >= trace_level)
        for (std::size_t k = 0; k < genId.size(); ++k) print("genId(i) redped%genid(i)", genId[k], rp.genid[k]);
    for (std::size_t k = 0; k < genId.size(); ++k)
        if (rp.genid[k] == 0)
            stop(free_line_of("error genotyped animal not in reduced pedigree:", static_cast<std::int32_t>(k + 1),
                              genId[k]));
}

// The genotyped animals and all their ancestors marked, after the checks of
// the codes; a loop above a genotyped animal stops with the failure lines.
module_walk marked_genotyped(std::string_view routine, bool trace_failures, std::int32_t msg) {
    const genomic_pedigree& g = genomic::genomic_ped();
    const std::span<const std::int32_t> genId = detail::genotype_list();
    require_module_codes(routine, g);
    require_genotyped_codes(genId, g.nanim);
    module_walk marks(g);
    if (const std::int32_t failed = mark_genotyped(marks, genId, trace_failures, msg); failed > 0)
        stop_failed_ancestry(failed, genId.size());
    return marks;
}

void print_extracted(std::int32_t n, std::int32_t N, std::string_view label, double seconds) {
    print_formatted("(a,i0,a,i0,a,f10.4)",
                    {"    Extracting subset of: ", n, " pedigrees from: ", N, label, seconds});
}

}  // namespace

void extract_redped(redped& rp) {
    const double t0 = cpu_seconds();
    const std::int32_t msg = genomic::genomic_opts().msg;
    const genomic_pedigree& g = genomic::genomic_ped();
    const std::span<const std::int32_t> genId = detail::genotype_list();
    const std::int32_t N = g.nanim;
    const module_walk marks = marked_genotyped("extract_redped", false, msg);

    allocate_record(rp, marks.counter, genId.size());
    std::vector<std::int32_t> newcode(static_cast<std::size_t>(N) + 1, 0);
    std::int32_t u = 0;
    for (std::int32_t a = 1; a <= N; ++a) {
        if (!marks.numbered(a)) continue;
        newcode[a] = ++u;
        fill_member(rp, g, newcode, a, u, msg);
    }
    finish_genid(rp, genId, msg);
    print_extracted(rp.n, N, " ...elapsed time: ", cpu_seconds() - t0);
}

void extract_genotyped_ancestors(redped& rp) {
    const double t0 = cpu_seconds();
    const std::int32_t msg = genomic::genomic_opts().msg;
    const genomic_pedigree& g = genomic::genomic_ped();
    const std::span<const std::int32_t> genId = detail::genotype_list();
    const std::int32_t N = g.nanim;
    const module_walk marks = marked_genotyped("extract_genotyped_ancestors", true, msg);

    allocate_record(rp, marks.counter, genId.size());
    if (msg >= 1) write_line(stdout_unit, "   Renumber parents first !!");
    // Parents first: for a = 1..N in order, each marked animal after its
    // unnumbered ancestors (sire line, then dam line).
    module_walk numbering(g);
    for (std::int32_t a = 1; a <= N; ++a)
        if (marks.numbered(a) && numbering.from(a) != 0) stop_not_renumbered(g, a);
    for (std::int32_t a = 1; a <= N; ++a) {
        if (!marks.numbered(a)) continue;
        fill_member(rp, g, numbering.number, a, numbering.number[a], msg);
    }
    finish_genid(rp, genId, msg);
    print_extracted(rp.n, N, " elapsed time: ", cpu_seconds() - t0);
}

void extract_redped_force(redped& rp) {
    const genomic::genomic_options& options = genomic::genomic_opts();
    if (!options.force_extract_pedigree) {
        extract_genotyped_ancestors(rp);
        return;
    }
    write_line(stdout_unit, "Force-extraction mode: Remove the parents if a genotyped animal has looped pedigree.");
    genomic_pedigree& g = genomic::genomic_ped();
    const std::span<const std::int32_t> genId = detail::genotype_list();
    require_module_codes("extract_redped_force", g);
    require_genotyped_codes(genId, g.nanim);

    // The cut lasts for the extraction only, whatever way it ends.
    struct restore_on_exit {
        genomic_pedigree& g;
        std::vector<std::int32_t> saved;
        ~restore_on_exit() { g.ped_cols = std::move(saved); }
    } restore{g, g.ped_cols};

    module_walk marks(g);
    std::int32_t failed = 0;
    for (std::size_t k = 0; k < genId.size(); ++k) {
        trace_getting_ancestors(k, genId, options.msg);
        if (marks.from(genId[k]) == 0) continue;
        ++failed;
        print("Loop in family of GenId(i)", static_cast<std::int32_t>(k + 1), genId[k], "; Its parents will be \"0\".");
        g.ped(genId[k], 2) = 0;
        g.ped(genId[k], 3) = 0;
        marks.unblock_path();  // walks after the cut go through this animal again
    }
    if (failed > 0) {
        write_line(stdout_unit, "*** WARINING ***");
        print("Ancestors of genotyped can not be extracted: failed / all genotypes = ", failed, "/",
              static_cast<std::int32_t>(genId.size()));
        write_line(stdout_unit, "There are loops in the pedigree.");
        write_line(stdout_unit, "The animals in the loops will have unknown parents. It will result in incorrect A22.");
    }
    extract_genotyped_ancestors(rp);
}

void RenumParenFirst(std::span<std::int32_t> perm) {
    const genomic_pedigree& g = genomic::genomic_ped();
    const std::int32_t N = g.nanim;
    if (std::ssize(perm) != std::int64_t{N} + 1) stop("RenumParenFirst, size does not match");
    std::fill(perm.begin(), perm.end(), 0);
    if (genomic::genomic_opts().msg >= 1) write_line(stdout_unit, "   Renumber parents first !!");
    module_walk numbering(g);
    for (std::int32_t a = 1; a <= N; ++a)
        if (numbering.from(a) != 0) stop_not_renumbered(g, a);
    for (std::int32_t a = 1; a <= N; ++a) perm[numbering.number[a]] = a;
}

}  // namespace tallix::a22matrix
