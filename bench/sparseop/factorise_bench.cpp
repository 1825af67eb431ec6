// The factorisation interface against CHOLMOD on the same matrices with the
// same elimination order, in the same run: factorise (ordering, symbolic and
// numeric), the numeric factorisation again on new values, the
// log-determinant, one solve and the sparse inverse. Matrices: the A-inverse
// of a simulated pedigree (Henderson's rules), an animal-model MME (a
// herd-year-season effect and the animal effect) and an H-inverse-like
// matrix (an A-inverse with a dense block for the youngest animals, as the
// genomic block of single-step evaluations).
//
// Each engine runs in a child process of its own, so that the peak resident
// memory reported is its own. The supernodal engine runs through the
// interface and through its dispatcher directly. CHOLMOD receives the
// compact engine's
// elimination order (CHOLMOD_GIVEN, no postordering) and runs both its
// supernodal LL' and its simplicial LDL' factorisation; it has no sparse
// inverse.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "common/child_process.h"
#include "platform/console.h"
#include "sparseop/sparseop.h"
#include "supernodal/driver/dispatcher.h"

#ifdef TALLIX_BENCH_CHOLMOD
#include <cholmod.h>
#endif

namespace {

using namespace tallix::sparseop;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

struct parents {
    std::int32_t sire, dam;
};

// Animals 1..n born in 10 generations over herds of about 500 animals: a
// dam from the animal's own herd in the previous generation, a sire from the
// 0.5% of animals of the previous generation kept as bulls for all herds
// (artificial insemination); 5% of parents unknown, the first generation
// founders.
std::vector<parents> simulate_pedigree(std::int32_t n) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<parents> ped(static_cast<std::size_t>(n) + 1, parents{0, 0});
    const std::int32_t generations = 10, per_generation = std::max(1, n / generations);
    const std::int32_t herds = std::max(1, n / 500), bulls = std::max(2, per_generation / 200);
    auto pick = [&](std::int32_t count) { return static_cast<std::int32_t>(u(rng) * count); };
    auto generation_of = [&](std::int32_t a) { return std::min(generations - 1, (a - 1) / per_generation); };
    auto first_of = [&](std::int32_t g) { return g * per_generation + 1; };
    for (std::int32_t a = first_of(1); a <= n; ++a) {
        const std::int32_t g = generation_of(a), herd = (a - 1) % herds;
        const std::int32_t previous = first_of(g - 1);
        ped[a].sire = u(rng) < 0.05 ? 0 : previous + pick(bulls);
        // A dam of the same herd in the previous generation.
        const std::int32_t in_herd = std::max(1, per_generation / herds);
        const std::int32_t dam = previous + herd + herds * pick(in_herd);
        ped[a].dam = u(rng) < 0.05 || dam >= first_of(g) ? 0 : dam;
    }
    return ped;
}

// Upper-triangle assembly: rows of (column, value) merged into compressed
// rows, each row's diagonal first.
class upper_builder {
public:
    explicit upper_builder(std::int32_t n) : rows_(static_cast<std::size_t>(n) + 1) {}
    void add(std::int32_t i, std::int32_t j, double v) {
        if (i > j) std::swap(i, j);
        rows_[i].push_back({j, v});
    }
    sparse_ija build() {
        sparse_ija A;
        A.n = static_cast<std::int32_t>(rows_.size()) - 1;
        A.ia.push_back(1);
        for (std::int32_t i = 1; i <= A.n; ++i) {
            auto& row = rows_[i];
            std::sort(row.begin(), row.end(), [](const entry& a, const entry& b) { return a.col < b.col; });
            double diag = 0.0;
            std::size_t first = A.ja.size();
            A.ja.push_back(i);
            A.a.push_back(0.0);
            for (std::size_t k = 0; k < row.size(); ++k) {
                if (row[k].col == i) {
                    diag += row[k].value;
                } else if (A.ja.size() > first + 1 && A.ja.back() == row[k].col) {
                    A.a.back() += row[k].value;
                } else {
                    A.ja.push_back(row[k].col);
                    A.a.push_back(row[k].value);
                }
            }
            A.a[first] = diag;
            row = {};
            A.ia.push_back(static_cast<std::int32_t>(A.ja.size()) + 1);
        }
        A.nnz = static_cast<std::int32_t>(A.ja.size());
        return A;
    }

private:
    struct entry {
        std::int32_t col;
        double value;
    };
    std::vector<std::vector<entry>> rows_;
};

// Henderson's contributions of every animal (no inbreeding), times alpha,
// at offset + animal.
void add_ainverse(upper_builder& b, const std::vector<parents>& ped, std::int32_t offset, double alpha) {
    const auto n = static_cast<std::int32_t>(ped.size()) - 1;
    for (std::int32_t a = 1; a <= n; ++a) {
        const std::int32_t known[2] = {ped[a].sire, ped[a].dam};
        const int count = (known[0] > 0) + (known[1] > 0);
        const double delta = alpha * (count == 2 ? 2.0 : count == 1 ? 4.0 / 3.0 : 1.0);
        b.add(offset + a, offset + a, delta);
        for (std::int32_t p : known)
            if (p > 0) b.add(offset + a, offset + p, -delta / 2);
        for (std::int32_t p : known)
            for (std::int32_t q : known)
                if (p > 0 && q > 0 && p <= q) b.add(offset + p, offset + q, delta / 4);
    }
}

enum matrix_kind { ainverse = 0, mme = 1, hinverse = 2 };

sparse_ija make_matrix(matrix_kind kind, std::int32_t animals) {
    const auto ped = simulate_pedigree(animals);
    if (kind == ainverse) {
        upper_builder b(animals);
        add_ainverse(b, ped, 0, 1.0);
        return b.build();
    }
    if (kind == mme) {
        // Herd-year-season levels first, then the animals; 60% of the
        // animals have one record; variance ratio 2.
        const std::int32_t hys = std::max(10, animals / 50);
        upper_builder b(hys + animals);
        std::mt19937_64 rng(7);
        for (std::int32_t a = 1; a <= animals; ++a) {
            if (rng() % 10 >= 6) continue;
            const auto h = static_cast<std::int32_t>(1 + rng() % static_cast<std::uint64_t>(hys));
            b.add(h, h, 1.0);
            b.add(h, hys + a, 1.0);
            b.add(hys + a, hys + a, 1.0);
        }
        add_ainverse(b, ped, hys, 2.0);
        return b.build();
    }
    // The youngest `genotyped` animals get a dense block: a small positive
    // definite perturbation, as G-inverse minus A22-inverse adds.
    const std::int32_t genotyped = std::min(animals, 3000);
    upper_builder b(animals);
    add_ainverse(b, ped, 0, 1.0);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-0.01, 0.01);
    const std::int32_t first = animals - genotyped + 1;
    for (std::int32_t i = first; i <= animals; ++i) {
        b.add(i, i, 0.5);
        for (std::int32_t j = i + 1; j <= animals; ++j) b.add(i, j, u(rng) / genotyped);
    }
    return b.build();
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

struct run_result {
    double factor_s = 0, refactor_s = 0, ldet_s = 0, solve_s = 0, inverse_s = 0, peak_mb = 0;
    double ldet = 0, factor_nnz = 0;
    bool ran = false;
};

// Runs fn in a child process; its timings, peak resident memory and the
// elimination order it left in `order` come back.
template <class Fn>
run_result in_child(Fn&& fn, std::vector<std::int32_t>* order = nullptr) {
    std::vector<std::int32_t> perm;
    const run_result r = tallix::bench::in_child(
                             [&](std::vector<std::int32_t>& back) {
                                 run_result child = fn(back);
                                 child.peak_mb = tallix::bench::peak_resident_mb();
                                 return child;
                             },
                             perm)
                             .value_or(run_result{});
    if (order != nullptr) *order = std::move(perm);
    return r;
}

// Through the interface, on the engine the flag selects.
run_result interface_run(sparse_ija A, bool supernodal, std::vector<std::int32_t>& perm) {
    run_result r;
    set_use_kivra(supernodal);
    tallix::console_capture quiet;
    const std::int32_t n = A.n;
    auto t0 = clock_type::now();
    MORVEL90R4("factorization", A);
    r.factor_s = seconds_since(t0);
    t0 = clock_type::now();
    MORVEL90R4("factorization", A);
    r.refactor_s = seconds_since(t0);
    t0 = clock_type::now();
    MORVEL90R4("ldet", A, {.DET = &r.ldet});
    r.ldet_s = seconds_since(t0);
    std::vector<double> b(static_cast<std::size_t>(n), 1.0), x(static_cast<std::size_t>(n));
    t0 = clock_type::now();
    MORVEL90R4("solve", A, {.RS8 = b, .SOL8 = x});
    r.solve_s = seconds_since(t0);
    perm.assign(static_cast<std::size_t>(n), 0);
    MORVEL90R4("perm", A, {.PERM = perm});
    sparse_ija F;
    MORVEL90R4("export", A, {.factija = &F});
    r.factor_nnz = F.nnz;
    F = {};
    t0 = clock_type::now();
    MORVEL90R4("inverse", A);
    r.inverse_s = seconds_since(t0);
    r.ran = true;
    return r;
}

// The supernodal solver called directly through its dispatcher, the same
// steps as interface_run, for the cost of the interface itself.
run_result kivra_direct_run(sparse_ija A, std::vector<std::int32_t>&) {
    run_result r;
    using tallix::kivrapak::KIVRAPAK;
    using tallix::kivrapak::kivra_task;
    std::int32_t info = 0;
    const std::int32_t verbose = 0;
    tallix::kivrapak::kivrapak_args<std::int32_t> step;
    step.n = &A.n;
    step.ia = std::span<const std::int32_t>(A.ia);
    step.ja = std::span<const std::int32_t>(A.ja);
    step.a = std::span<double>(A.a);
    step.verbose = &verbose;
    step.info = &info;
    auto t0 = clock_type::now();
    for (const kivra_task task : {kivra_task::order, kivra_task::symbolic, kivra_task::numeric}) KIVRAPAK(task, step);
    r.factor_s = seconds_since(t0);
    t0 = clock_type::now();
    KIVRAPAK(kivra_task::numeric, step);
    r.refactor_s = seconds_since(t0);
    auto logdet = step;
    logdet.rout = &r.ldet;
    t0 = clock_type::now();
    KIVRAPAK(kivra_task::log_determinant, logdet);
    r.ldet_s = seconds_since(t0);
    std::vector<double> b(static_cast<std::size_t>(A.n), 1.0);
    auto solve = step;
    solve.b = std::span<const double>(b);
    solve.x = std::span<double>(b);
    t0 = clock_type::now();
    KIVRAPAK(kivra_task::solve, solve);
    r.solve_s = seconds_since(t0);
    t0 = clock_type::now();
    KIVRAPAK(kivra_task::spinv_61, step);
    r.inverse_s = seconds_since(t0);
    r.ran = info == 0;
    return r;
}

#ifdef TALLIX_BENCH_CHOLMOD
// CHOLMOD on the same matrix (the upper rows are the columns of the lower
// triangle) with the given order.
run_result cholmod_run(const sparse_ija& A, const std::vector<std::int32_t>& perm, bool supernodal,
                       std::vector<std::int32_t>&) {
    run_result r;
    cholmod_common c;
    cholmod_start(&c);
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_GIVEN;
    c.postorder = 0;
    c.supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
    const std::size_t n = static_cast<std::size_t>(A.n), nnz = A.ja.size();
    cholmod_sparse* M = cholmod_allocate_sparse(n, n, nnz, 1, 1, -1, CHOLMOD_REAL, &c);
    auto* p = static_cast<int*>(M->p);
    auto* i = static_cast<int*>(M->i);
    auto* x = static_cast<double*>(M->x);
    for (std::size_t k = 0; k <= n; ++k) p[k] = A.ia[k] - 1;
    for (std::size_t k = 0; k < nnz; ++k) {
        i[k] = A.ja[k] - 1;
        x[k] = A.a[k];
    }
    std::vector<int> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = perm[k] - 1;
    auto t0 = clock_type::now();
    cholmod_factor* L = cholmod_analyze_p(M, order.data(), nullptr, 0, &c);
    cholmod_factorize(M, L, &c);
    r.factor_s = seconds_since(t0);
    t0 = clock_type::now();
    cholmod_factorize(M, L, &c);
    r.refactor_s = seconds_since(t0);
    t0 = clock_type::now();
    double ldet = 0.0;
    if (L->is_super) {
        const auto* super = static_cast<const int*>(L->super);
        const auto* pi = static_cast<const int*>(L->pi);
        const auto* px = static_cast<const int*>(L->px);
        const auto* lx = static_cast<const double*>(L->x);
        for (std::size_t s = 0; s < L->nsuper; ++s) {
            const int ncols = super[s + 1] - super[s], nrows = pi[s + 1] - pi[s];
            for (int j = 0; j < ncols; ++j) ldet += 2.0 * std::log(lx[px[s] + j * nrows + j]);
        }
    } else {
        const auto* lp = static_cast<const int*>(L->p);
        const auto* lx = static_cast<const double*>(L->x);
        for (std::size_t j = 0; j < n; ++j) ldet += std::log(lx[lp[j]]);
    }
    r.ldet = ldet;
    r.ldet_s = seconds_since(t0);
    cholmod_dense* b = cholmod_ones(n, 1, CHOLMOD_REAL, &c);
    t0 = clock_type::now();
    cholmod_dense* sol = cholmod_solve(CHOLMOD_A, L, b, &c);
    r.solve_s = seconds_since(t0);
    r.factor_nnz = static_cast<double>(c.lnz);  // diagonal included
    cholmod_free_dense(&sol, &c);
    cholmod_free_dense(&b, &c);
    cholmod_free_factor(&L, &c);
    cholmod_free_sparse(&M, &c);
    cholmod_finish(&c);
    r.ran = true;
    return r;
}
#endif

void report(benchmark::State& state, const char* prefix, const run_result& r) {
    const std::string p(prefix);
    state.counters[p + "factor_s"] = r.factor_s;
    state.counters[p + "refactor_s"] = r.refactor_s;
    state.counters[p + "ldet_s"] = r.ldet_s;
    state.counters[p + "solve_s"] = r.solve_s;
    state.counters[p + "peak_MB"] = r.peak_mb;
}

// One matrix, every engine in the same run: the compact engine, the
// supernodal engine when present, CHOLMOD supernodal and simplicial.
void BM_factorise(benchmark::State& state) {
    const auto kind = static_cast<matrix_kind>(state.range(0));
    const auto animals = static_cast<std::int32_t>(state.range(1));
    const sparse_ija A = make_matrix(kind, animals);
    for (auto _ : state) {
        std::vector<std::int32_t> perm;
        const run_result compact = in_child([&](auto& order) { return interface_run(A, false, order); }, &perm);
        state.SetIterationTime(compact.factor_s);
        report(state, "compact_", compact);
        state.counters["compact_inverse_s"] = compact.inverse_s;
        state.counters["factor_nnz"] = compact.factor_nnz;
        const run_result kivra = in_child([&](auto& order) { return interface_run(A, true, order); });
        if (kivra.ran) {
            const run_result direct = in_child([&](auto& order) { return kivra_direct_run(A, order); });
            report(state, "kivra_", kivra);
            report(state, "kivra_direct_", direct);
            state.counters["kivra_inverse_s"] = kivra.inverse_s;
            state.counters["ratio_interface_vs_direct"] =
                (kivra.factor_s + kivra.ldet_s + kivra.solve_s + kivra.inverse_s) /
                (direct.factor_s + direct.ldet_s + direct.solve_s + direct.inverse_s);
        }
#ifdef TALLIX_BENCH_CHOLMOD
        const run_result super = in_child([&](auto& order) { return cholmod_run(A, perm, true, order); });
        const run_result simple = in_child([&](auto& order) { return cholmod_run(A, perm, false, order); });
        report(state, "cholmod_super_", super);
        report(state, "cholmod_ldl_", simple);
        state.counters["cholmod_factor_nnz"] = super.factor_nnz;
        state.counters["ldet_difference"] = std::abs(super.ldet - compact.ldet);
        state.counters["ratio_numeric_vs_super"] = compact.refactor_s / super.refactor_s;
        state.counters["ratio_numeric_vs_ldl"] = compact.refactor_s / simple.refactor_s;
#endif
    }
    state.counters["n"] = A.n;
    state.counters["nnz"] = A.nnz;
    state.counters["threads"] = omp_get_max_threads();
}

BENCHMARK(BM_factorise)
    ->ArgNames({"matrix", "animals"})
    ->Args({ainverse, 100000})
    ->Args({ainverse, 1000000})
    ->Args({mme, 100000})
    ->Args({hinverse, 100000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
