// Inbreeding of a simulated national pedigree (simulated_pedigree.h) by
// each method that finishes in reasonable time, on one thread and on all
// threads, with peak memory; the renumbering of the driver apart; and a
// plain loop over the same arrays (each animal's parents' F read, its
// Mendelian factor written) as the memory-traffic floor. The methods run on
// the pedigree as the driver hands it to them (renumbered within family
// with lap). Every run happens in a child process, so that its peak
// resident memory is its own; the parent never opens a parallel region.
//
// The recursive methods (4 and 7) cost twice as much for every generation of
// depth and are left out; the modified Colleau method runs on 10^6 animals
// and Tier's method on 10^5 only.
#include <benchmark/benchmark.h>


#include <chrono>
#include <map>

#include "common/child_process.h"
#include "pedigree/pedigreesub.h"
#include "platform/console.h"
#include "simulated_pedigree.h"

namespace {

using namespace tallix::pedigreesub;
using clock_type = std::chrono::steady_clock;

struct run_result {
    double seconds = 0, peak_mb = 0, added_mb = 0, mean_F = 0;
};

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Runs fn in a child process: the whole peak resident memory, which counts
// the prepared pedigrees the child shares with the parent, and the memory
// the run added to it.
template <class Fn>
run_result in_child(Fn&& fn) {
    return tallix::bench::in_child([&] {
               const double at_start = tallix::bench::peak_resident_mb();
               run_result r = fn();
               r.peak_mb = tallix::bench::peak_resident_mb();
               r.added_mb = r.peak_mb - at_start;
               return r;
           })
        .value_or(run_result{});
}

// The simulated pedigree of n animals in birth order and as the driver
// renumbers it, with generation numbers, made once per size.
struct prepared {
    std::vector<parents> born;
    std::vector<parents> renumbered;
    std::vector<std::int32_t> gen;  // in the renumbered order
};
const prepared& pedigree_of(std::int32_t n) {
    static std::map<std::int32_t, prepared> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    prepared p;
    p.born = tallix::pedigreesub::bench::simulated_pedigree(n);
    std::vector<std::int32_t> ptr(static_cast<std::size_t>(n) + 2), list(2 * static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> gen(static_cast<std::size_t>(n) + 1), newid(gen.size());
    std::int32_t stall = 0, count = 0;
    build_progeny_index(n, p.born, ptr, list);
    sort_by_generation(n, p.born, ptr, list, gen, stall);
    renumber_within_family_lap(n, p.born, gen, newid, count);
    p.renumbered.resize(gen.size());
    apply_renumbering(n, newid, p.born, p.renumbered);
    p.gen.assign(gen.size(), 0);
    for (std::int32_t i = 1; i <= n; ++i) p.gen[newid[i]] = gen[i];
    return made.emplace(n, std::move(p)).first->second;
}

double mean_of(const std::vector<double>& F) {
    double s = 0;
    for (std::size_t i = 1; i < F.size(); ++i) s += F[i];
    return F.size() > 1 ? s / static_cast<double>(F.size() - 1) : 0.0;
}

void report(benchmark::State& state, const run_result& r) {
    state.counters["seconds"] = r.seconds;
    state.counters["ns_per_animal"] = r.seconds * 1e9 / static_cast<double>(state.range(0));
    state.counters["peak_MB"] = r.peak_mb;
    state.counters["added_MB"] = r.added_mb;
    state.counters["mean_F"] = r.mean_F;
}

// Runs work (which times itself) in a child process for each iteration.
template <class Work>
void run_in_child(benchmark::State& state, Work&& work) {
    run_result r;
    for (auto _ : state) {
        r = in_child(work);
        state.SetIterationTime(r.seconds);
    }
    report(state, r);
}

// The seconds of step() and the mean of F after it.
template <class Step>
run_result timed(const std::vector<double>& F, Step&& step) {
    const auto t0 = clock_type::now();
    step();
    run_result out;
    out.seconds = seconds_since(t0);
    out.mean_F = mean_of(F);
    return out;
}

// The memory-traffic floor: one pass over the pedigree reading the
// parents' F and writing each animal's factor and F.
void BM_plain_loop_floor(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const prepared& p = pedigree_of(n);
    run_in_child(state, [&] {
        std::vector<double> F(p.renumbered.size(), 0.0), D(p.renumbered.size(), 0.0);
        F[0] = -1.0;
        return timed(F, [&] {
            for (std::int32_t i = 1; i <= n; ++i) {
                const parents q = p.renumbered[i];
                D[i] = 0.5 - 0.25 * (F[q.sire] + F[q.dam]);
                F[i] = 0.01 * D[i];
            }
            benchmark::DoNotOptimize(D.data());
        });
    });
}

// The driver's renumbering: progeny index, generation sort, renumbering
// within family with lap, rewriting.
void BM_driver_renumbering(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const prepared& p = pedigree_of(n);
    run_in_child(state, [&] {
        return timed({}, [&] {
            std::vector<std::int32_t> ptr(static_cast<std::size_t>(n) + 2), list(2 * static_cast<std::size_t>(n) + 1);
            std::vector<std::int32_t> gen(static_cast<std::size_t>(n) + 1), newid(gen.size());
            std::int32_t stall = 0, count = 0;
            build_progeny_index(n, p.born, ptr, list);
            sort_by_generation(n, p.born, ptr, list, gen, stall);
            renumber_within_family_lap(n, p.born, gen, newid, count);
            std::vector<parents> renumbered(gen.size());
            apply_renumbering(n, newid, p.born, renumbered);
            benchmark::DoNotOptimize(renumbered.data());
        });
    });
}

// One method on the renumbered pedigree; range(1) is the method, range(2)
// the thread count of method 6.
void BM_method(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto method = static_cast<std::int32_t>(state.range(1));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    const prepared& p = pedigree_of(n);
    run_in_child(state, [&] {
        std::vector<parents> ped = p.renumbered;
        std::vector<double> F(ped.size(), 0.0);
        std::int32_t status = 0;
        tallix::console_capture quiet;
        return timed(F, [&] {
            switch (method) {
                case 1:
                    inbreeding_ml(n, ped, F, status);
                    break;
                case 2:
                    inbreeding_ml_modified(n, ped, F, status);
                    break;
                case 3:
                    inbreeding_colleau_modified(n, ped, F, status);
                    break;
                case 5:
                    inbreeding_tier(n, ped, F, status);
                    break;
                case 6:
                    HYBRID_INBREEDING_SOLVER_STANDARD(n, ped, p.gen, F, status, 0, threads, 0);
                    break;
                default:
                    break;
            }
        });
    });
}

// The whole driver (renumbering and method 2) from the birth-ordered pedigree.
void BM_driver_modified_ml(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const prepared& p = pedigree_of(n);
    run_in_child(state, [&] {
        std::vector<double> F(p.born.size(), 0.0);
        std::int32_t info = 0;
        inbreeding_options o;
        o.method = 2;
        return timed(F, [&] { compute_inbreeding(p.born, F, info, o); });
    });
}

constexpr std::int64_t million = 1000000;
constexpr std::int64_t ten_million = 10000000;

void method_args(benchmark::internal::Benchmark* b) {
    for (const std::int64_t n : {million, ten_million}) {
        for (const std::int64_t method : {1, 2}) b->Args({n, method, 1});
        for (const std::int64_t threads : {1, 2, 4, 8}) b->Args({n, 6, threads});
    }
    // One Colleau column per sire over the reduced pedigree of parents costs
    // sires x parents: tens of thousands of sires make it quadratic.
    b->Args({million, 3, 1});
    // Tier's pair lists outgrow reasonable time from 10^6 animals on.
    b->Args({100000, 5, 1});
}

BENCHMARK(BM_plain_loop_floor)
    ->Arg(million)
    ->Arg(ten_million)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_driver_renumbering)
    ->Arg(million)
    ->Arg(ten_million)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_method)
    ->Apply(method_args)
    ->ArgNames({"n", "method", "threads"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_driver_modified_ml)
    ->Arg(million)
    ->Arg(ten_million)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
