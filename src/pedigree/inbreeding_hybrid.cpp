// Hybrid parallel inbreeding, with and without metafounders: the animals of
// the first generations (up to a threshold) by the tabular recursion, each
// independently; every later generation as one parallel block of
// Meuwissen and Luo walks, since the animals of one generation have all
// their ancestors in earlier ones. Each thread keeps its own heap of
// waiting ancestors and array of path coefficients (left zero by every
// walk); the parents and Mendelian factors are shared. Each iteration writes
// only F and D of its own animal, so the result depends neither on the
// thread count nor on the schedule. A generation whose walks are too few or
// too short to pay for a barrier runs on the calling thread.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "dense/thread_rule.h"
#include "pedigree/detail.h"
#include "pedigree/ml_walk.h"
#include "platform/format.h"

namespace tallix::pedigreesub {

namespace {

// Walks are handed out in chunks as threads free up: the walks of one
// generation differ widely in cost.
constexpr std::int64_t walk_chunk = 64;

// Ancestors a walk must visit, per thread, before a generation pays for its
// barrier.
constexpr std::int64_t parallel_visits_per_thread = 32768;

// The generations the walks take, from `first` on. Only an animal with both
// parents known walks; in generation g its walk visits about g ancestors or
// more (a path back to generation 0, as far as its shares stay above 0). A
// generation is wide when its walks fill more than one chunk and at least
// parallel_visits_per_thread visits per thread by that count; any other runs
// on the calling thread, with the same bits, since the barrier of a parallel
// generation would cost more than its walks gain (a pedigree of many thin or
// cheap generations would run slower on threads than on one).
struct walked_generations {
    std::int32_t first;
    std::int32_t threads;
    std::vector<std::int64_t> walking;  // [g]: animals of generation g with both parents known

    walked_generations(const detail::generation_buckets& buckets, std::span<const detail::shared_record> records,
                       std::int32_t first_walked, std::int32_t team)
        : first(first_walked), threads(team), walking(static_cast<std::size_t>(buckets.maxgen) + 1, 0) {
        for (std::int32_t g = first; g <= buckets.maxgen; ++g)
            for (const std::int32_t i : buckets.of(g)) {
                const parents p = records[static_cast<std::size_t>(i)].p;
                if (p.sire != 0 && p.dam != 0) ++walking[static_cast<std::size_t>(g)];
            }
    }
    bool wide(std::int32_t g) const {
        const std::int64_t walks = walking[static_cast<std::size_t>(g)];
        return threads > 1 && walks > walk_chunk && walks * g >= parallel_visits_per_thread * threads;
    }
};

// One thread's heap of waiting ancestors and path coefficients (left zero by
// every walk), made by that thread at its first walk. The heap never holds
// more than the entries; only the part a walk uses is ever touched.
struct walk_space {
    std::unique_ptr<std::int32_t[]> heap;
    std::vector<double> x;
    void reserve(std::int32_t entries) {
        if (heap) return;
        heap = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(entries) + 1);
        x.assign(static_cast<std::size_t>(entries) + 1, 0.0);
    }
};

// The shared solver: entries 1..nmf are metafounders (nmf = 0 without), the
// animals follow. gen, ped and F cover entries 0..nmf+n.
void hybrid_solver(std::string_view routine, std::int32_t n, std::int32_t nmf, pedigree_mut ped,
                   std::span<const std::int32_t> gen, std::span<double> F, gamma_ref Gamma, std::int32_t& status,
                   std::int32_t verbose, std::int32_t threads, std::int32_t threshold) {
    const std::int32_t entries = nmf + n;
    detail::require_entries(routine, "the pedigree", std::ssize(ped), std::int64_t{entries} + 1);
    detail::require_entries(routine, "gen", std::ssize(gen), std::int64_t{entries} + 1);
    detail::require_entries(routine, "F", std::ssize(F), std::int64_t{entries} + 1);
    if (nmf > 0) detail::require_codes(routine, entries, ped, entries);
    status = 0;
    const dense::matrix<double> L = nmf > 0 ? chol_lower_tol_r8(Gamma, 1e-10) : dense::matrix<double>();
    if (threads < 1) threads = dense::default_team_size();
    if (verbose > 0) print_formatted("(a,i0)", {"    number of threads = ", threads});

    std::fill(F.begin(), F.begin() + entries + 1, -1.0);
    for (std::int32_t p = 1; p <= nmf; ++p) F[p] = Gamma(p - 1, p - 1) - 1.0;
    detail::order_parents_descending(ped, entries);

    const std::int32_t maxgen = entries == 0 ? std::numeric_limits<std::int32_t>::min()
                                             : *std::max_element(gen.begin() + 1, gen.begin() + entries + 1);
    if (verbose > 0) print_formatted("(a,i0,a,i0,a)", {"    total ", n, " animals with ", maxgen, " generations"});
    const auto early = static_cast<std::int32_t>(
        std::count_if(gen.begin() + 1, gen.begin() + entries + 1, [&](std::int32_t g) { return g <= threshold; }));
    if (verbose > 0)
        print_formatted("(a,i0,a,i0,a)",
                        {"    recursive method for ", early, " animals within ", threshold, " generation"});

    // The teams, within the threads the thread rule leaves free now: the
    // walks keep their own rule of visits per thread; the recursion, some
    // 2^(threshold+1) visits an animal, takes the rule's count for them.
    const std::int32_t team = std::min(threads, dense::available_threads());
    const std::int32_t recursion_team =
        std::min(team, dense::loop_threads(std::ldexp(static_cast<double>(early), std::clamp(threshold, 0, 60) + 1)));

    // The first generations by the recursion.
    ped_stopwatch_start("start");
    const pedigree_ref animals = ped.first(static_cast<std::size_t>(entries) + 1);
#pragma omp parallel for num_threads(recursion_team) schedule(static) if (recursion_team > 1)
    for (std::int32_t k = nmf + 1; k <= entries; ++k) {
        if (gen[k] > threshold) continue;
        F[k] = (nmf > 0 ? recursive_relationship_mf_first(k, k, animals, nmf, Gamma)
                        : recursive_relationship(k, k, animals)) -
               1.0;
    }
    double seconds = 0.0;
    ped_stopwatch("end", &seconds);
    if (verbose > 0) print_formatted("(a,f8.1)", {"    elapsed time = ", seconds});

    // Parents and D of every entry in shared records; D of the first
    // generations now, the others as their walks run.
    std::vector<detail::shared_record> records(static_cast<std::size_t>(entries) + 1);
    for (std::int32_t k = 1; k <= entries; ++k) {
        records[k].p = ped[k];
        if (gen[k] <= threshold) records[k].D = detail::mendelian_factor(F.data(), ped[k]);
    }

    // Later generations by walks, one generation after another.
    const detail::generation_buckets buckets = detail::bucket_by_generation(entries, gen);
    const std::int32_t line_level = nmf > 0 ? 2 : 1;
    const walked_generations walked(buckets, records, std::max(threshold + 1, 0), team);
    std::vector<walk_space> spaces(static_cast<std::size_t>(threads));
    // Walk k of generation g in the space of thread `team_member` (0 on the
    // calling thread outside a parallel region).
    const auto walk_generation_part = [&](std::int32_t g, std::int64_t k, int team_member) {
        walk_space& w = spaces[static_cast<std::size_t>(team_member)];
        w.reserve(entries);
        const std::int32_t i = buckets.of(g)[static_cast<std::size_t>(k)];
        F[i] = detail::ml_walk(i, detail::shared_records{records.data(), w.x.data()}, F.data(), w.heap.get(), nmf,
                               L.data(), L.ld());
    };
    const auto end_generation = [&](std::int32_t g) {
        double elapsed = 0.0;
        ped_stopwatch("end", &elapsed);
        if (verbose >= line_level)
            print_formatted("(a,i0,a,i0,a,f8.1)",
                            {"    Meuwissen and Luo for ", static_cast<std::int32_t>(buckets.of(g).size()),
                             " animals in generation ", g, "; elapsed time = ", elapsed});
    };
    for (std::int32_t g = walked.first; g <= buckets.maxgen;) {
        ped_stopwatch_start("start");
        if (!walked.wide(g)) {
            const auto l = static_cast<std::int64_t>(buckets.of(g).size());
            for (std::int64_t k = 0; k < l; ++k) walk_generation_part(g, k, 0);
            end_generation(g);
            ++g;
            continue;
        }
        // A run of wide generations in one parallel region: one barrier per
        // generation, the timing line printed by the calling thread while the
        // others start on the next generation.
        std::int32_t last = g;
        while (last < buckets.maxgen && walked.wide(last + 1)) ++last;
#pragma omp parallel num_threads(team)
        for (std::int32_t h = g; h <= last; ++h) {
            const auto l = static_cast<std::int64_t>(buckets.of(h).size());
#pragma omp for schedule(dynamic, walk_chunk)
            for (std::int64_t k = 0; k < l; ++k) walk_generation_part(h, k, omp_get_thread_num());
            if (omp_get_thread_num() == 0) {
                end_generation(h);
                if (h < last) ped_stopwatch_start("start");
            }
        }
        g = last + 1;
    }
    status = 0;
    F[0] = 0.0;
}

}  // namespace

void HYBRID_INBREEDING_SOLVER_STANDARD(std::int32_t n, pedigree_mut ped, std::span<const std::int32_t> gen,
                                       std::span<double> F, std::int32_t& status, std::int32_t verbose,
                                       std::int32_t threads, std::int32_t threshold) {
    hybrid_solver("HYBRID_INBREEDING_SOLVER_STANDARD", n, 0, ped, gen, F, {}, status, verbose, threads, threshold);
}

// A negative threshold would hand the metafounders (generation 0) to the
// walk, which knows no rule for them: the recursion always takes generation 0.
void HYBRID_INBREEDING_SOLVER_METAFOUNDERS(std::int32_t n, pedigree_mut ped, std::span<const std::int32_t> gen,
                                           std::span<double> F, gamma_ref Gamma, std::int32_t& status,
                                           std::int32_t verbose, std::int32_t threads, std::int32_t threshold) {
    hybrid_solver("HYBRID_INBREEDING_SOLVER_METAFOUNDERS", n, static_cast<std::int32_t>(Gamma.rows()), ped, gen, F,
                  Gamma, status, verbose, threads, std::max(threshold, 0));
}

}  // namespace tallix::pedigreesub
