// The A-inverse of a simulated pedigree assembled two ways: coordinate by
// coordinate in a hash matrix then converted to compressed rows, against
// sorting the same triplets and compressing them with one scan. Each way then
// takes a quadratic form and a trace of the result. Every run happens in a
// child process, so that its peak resident memory is its own.
//
// Henderson's rules without inbreeding: an animal with both parents known
// adds 2 to its diagonal, -1 to (animal, sire) and (animal, dam), and 1/2 to
// the 2 x 2 block of the parents; one parent known: 4/3, -2/3, 1/3; none: 1.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "common/child_process.h"
#include "platform/console.h"
#include "sparse/sparsem.h"

namespace {

using namespace tallix::sparsem;
using clock_type = std::chrono::steady_clock;

struct parents {
    std::int32_t sire, dam;  // 0: unknown
};

// Animals 1..n in birth order: the first 2% founders, later animals with
// parents drawn from the 20% of animals born just before them (sires from the
// first half of that window, dams from the second), 5% of parents unknown.
std::vector<parents> simulate_pedigree(std::int32_t n) {
    std::mt19937_64 rng(20240601);
    std::vector<parents> ped(static_cast<std::size_t>(n) + 1, parents{0, 0});
    const std::int32_t founders = std::max(4, n / 50);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::int32_t i = founders + 1; i <= n; ++i) {
        const std::int32_t window = std::max(4, (i - 1) / 5);
        const std::int32_t lo = i - window;
        auto pick = [&](std::int32_t from, std::int32_t count) {
            return from + static_cast<std::int32_t>(u(rng) * count);
        };
        const std::int32_t half = window / 2;
        ped[i].sire = u(rng) < 0.05 ? 0 : pick(lo, half);
        ped[i].dam = u(rng) < 0.05 ? 0 : pick(lo + half, window - half);
    }
    return ped;
}

struct triplet {
    std::int32_t i, j;
    double v;
};

// Henderson's contributions of every animal, upper triangle, in pedigree order.
template <class Add>
void henderson(const std::vector<parents>& ped, Add&& add) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    for (std::int32_t a = 1; a <= n; ++a) {
        const std::int32_t known[2] = {ped[a].sire, ped[a].dam};
        const int count = (known[0] > 0) + (known[1] > 0);
        const double delta = count == 2 ? 2.0 : count == 1 ? 4.0 / 3.0 : 1.0;
        add(a, a, delta);
        for (std::int32_t p : known)
            if (p > 0) add(std::min(a, p), std::max(a, p), -delta / 2);
        for (std::int32_t p : known)
            for (std::int32_t q : known)
                if (p > 0 && q > 0 && p <= q) add(p, q, delta / 4);
    }
}

struct run_result {
    double assemble_s = 0, convert_s = 0, quadr_s = 0, trace_s = 0, peak_mb = 0, nnz = 0, quadr = 0;
};

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Quadratic form and trace of the compressed result.
void products(const sparse_ija& C, run_result& r) {
    std::vector<double> x(static_cast<std::size_t>(C.n));
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = 1.0 / (1.0 + static_cast<double>(k % 97));
    tallix::console_capture quiet;  // the thread line of QUADR_IJA
    auto t0 = clock_type::now();
    r.quadr = QUADR_IJA(x, C, x);
    r.quadr_s = seconds_since(t0);
    t0 = clock_type::now();
    benchmark::DoNotOptimize(TRACE_IJA(C, C));
    r.trace_s = seconds_since(t0);
    r.nnz = static_cast<double>(C.nnz);
}

run_result by_hash(const std::vector<parents>& ped) {
    run_result r;
    tallix::console_capture quiet;  // growth lines
    auto t0 = clock_type::now();
    sparse_hashm H;
    init_hashm(H, static_cast<std::int32_t>(ped.size()) - 1);
    henderson(ped, [&](std::int32_t i, std::int32_t j, double v) { add_hashm(v, i, j, H); });
    r.assemble_s = seconds_since(t0);
    t0 = clock_type::now();
    sparse_ija C;
    CONVERT_HASH_IJA(C, H);
    r.convert_s = seconds_since(t0);
    reset_hashm(H);
    products(C, r);
    return r;
}

run_result by_sorting(const std::vector<parents>& ped) {
    run_result r;
    auto t0 = clock_type::now();
    std::vector<triplet> t;
    henderson(ped, [&](std::int32_t i, std::int32_t j, double v) { t.push_back({i, j, v}); });
    r.assemble_s = seconds_since(t0);
    t0 = clock_type::now();
    std::sort(t.begin(), t.end(), [](const triplet& a, const triplet& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
    sparse_ija C;
    C.n = static_cast<std::int32_t>(ped.size()) - 1;
    C.ia.assign(static_cast<std::size_t>(C.n) + 1, 0);
    std::size_t unique = 0;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (k == 0 || t[k].i != t[k - 1].i || t[k].j != t[k - 1].j) ++unique;
    C.ja.reserve(unique);
    C.a.reserve(unique);
    C.ia[0] = 1;
    std::int32_t row = 1;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (k > 0 && t[k].i == t[k - 1].i && t[k].j == t[k - 1].j) {
            C.a.back() += t[k].v;
            continue;
        }
        while (row < t[k].i) C.ia[row++] = static_cast<std::int32_t>(C.ja.size()) + 1;
        C.ja.push_back(t[k].j);
        C.a.push_back(t[k].v);
    }
    while (row <= C.n) C.ia[row++] = static_cast<std::int32_t>(C.ja.size()) + 1;
    C.nnz = static_cast<std::int32_t>(C.ja.size());
    r.convert_s = seconds_since(t0);
    t = {};
    products(C, r);
    return r;
}

template <run_result (*Way)(const std::vector<parents>&)>
void BM_ainverse(benchmark::State& state) {
    const auto ped = simulate_pedigree(static_cast<std::int32_t>(state.range(0)));
    run_result r;
    for (auto _ : state) {
        r = tallix::bench::in_child([&] {
                run_result child = Way(ped);
                child.peak_mb = tallix::bench::peak_resident_mb();
                return child;
            }).value_or(run_result{});
        state.SetIterationTime(r.assemble_s + r.convert_s);
    }
    state.counters["assemble_s"] = r.assemble_s;
    state.counters["convert_s"] = r.convert_s;
    state.counters["quadr_s"] = r.quadr_s;
    state.counters["trace_s"] = r.trace_s;
    state.counters["peak_MB"] = r.peak_mb;
    state.counters["nnz"] = r.nnz;
    state.counters["quadr"] = r.quadr;
}

BENCHMARK_TEMPLATE(BM_ainverse, by_hash)->Arg(1000000)->Arg(10000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_ainverse, by_sorting)->Arg(1000000)->Arg(10000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
