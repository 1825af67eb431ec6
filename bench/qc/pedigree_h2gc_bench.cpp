// The pedigree checks and the heritability of gene content at size.
//
//   BM_pedigree_read_floor   a bare read() of the text pedigree of 10^7 animals
//   BM_pedigree_checks       pre-read, loading into the ID table, its index
//                            and table, the missing-parent, sire-dam and loop
//                            checks of the same file
//   BM_h2gc_factorisation    the sub-pedigree, equations, ordering and
//                            factorisation of 20,000 genotyped animals of a
//                            10^6-animal pedigree (qc_h2gc without genotypes),
//                            on the supernodal engine of the factorisation
//                            interface
//   BM_h2gc/<1|0>            the whole fit with 50,000 markers ("pack32"), on
//                            one thread or on all; the per-marker phase is the
//                            difference
//   BM_cholmod_block_solve/<1|0>  CHOLMOD (linked into this benchmark only)
//                            factorising the same coefficient matrix in the
//                            same order (first_phase_s) and solving the 50,000
//                            markers' right-hand sides in blocks of 32; the
//                            matrix and its order are made outside the timing
//
// The simulated pedigree and genotypes of the fit are made outside the timing.
// Every benchmark runs its work in a child process and reports the child's
// peak resident memory. The text pedigree comes from the supernodal
// benchmarks' simulator, written once to TALLIX_QC_PEDIGREE_BENCH (default
// /work/wt/data/qc-pedigree) and kept; the pedigree of the fit is simulated
// below.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "markers/packed_genotypes.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_relationship.h"
#include "sparseop/sparseop.h"
#include "supernodal/bench_cases.h"
#include "child_runs.h"

namespace {

using namespace tallix;

constexpr std::int32_t text_animals = 10000000;
constexpr std::int32_t fit_animals = 1000000, fit_genotyped = 20000, fit_markers = 50000;
constexpr std::int32_t rhs_block = 32;
constexpr double fit_lambda = (1.0 - 0.99) / 0.99;

using bench::child_outcome;
using bench::run_in_child;

// ---- The text pedigree ------------------------------------------------------

const std::string& pedigree_text() {
    static const std::string file = [] {
        const char* dir = std::getenv("TALLIX_QC_PEDIGREE_BENCH");
        const std::filesystem::path root = dir != nullptr ? dir : "/work/wt/data/qc-pedigree";
        std::filesystem::create_directories(root);
        const std::string name = (root / "pedigree10M.txt").string();
        if (std::filesystem::exists(name)) return name;
        const tallix::bench::pedigree ped = tallix::bench::simulate_pedigree(text_animals, 29);
        std::FILE* out = std::fopen(name.c_str(), "wb");
        const auto id = [](std::int32_t a, char* text) {
            if (a == 0) std::snprintf(text, 16, "0");
            else std::snprintf(text, 16, "A%08d", a);
        };
        for (std::int32_t a = 1; a <= text_animals; ++a) {
            char animal[16], sire[16], dam[16];
            id(a, animal);
            id(ped.sire[static_cast<std::size_t>(a)], sire);
            id(ped.dam[static_cast<std::size_t>(a)], dam);
            std::fprintf(out, "%s %s %s\n", animal, sire, dam);
        }
        std::fclose(out);
        return name;
    }();
    return file;
}

// The file is read once before the floor and the checks are timed, so that
// both read it from the page cache.
void BM_pedigree_read_floor(benchmark::State& state) {
    const std::string& file = pedigree_text();
    bench::read_bytes(file);
    run_in_child(state, [&](child_outcome& out) {
        const std::int64_t total = bench::read_bytes(file);
        out.size = static_cast<std::int32_t>(total >> 20);
        return total > 0 ? 0 : 1;
    });
}
BENCHMARK(BM_pedigree_read_floor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_pedigree_checks(benchmark::State& state) {
    const std::string& file = pedigree_text();
    run_in_child(state, [&](child_outcome& out) {
        const std::vector<std::int32_t> columns = {1, 2, 3};
        std::int32_t width = 0, lines = 0, status = 0;
        qc::qc_pedigree_parse_text_quick(file, columns, width, lines, 0, status);
        if (status != 0) return status;
        utilities::Hashtable table;
        const std::int32_t key = (width - 1) / 4 + 1;
        utilities::hashtable_init(table, key, static_cast<std::int32_t>(lines / 0.7), 4, "mem", false);
        qc::qc_pedigree_load(file, table, columns, 4 * key, 0, status, std::nullopt, qc::qc_unknown_parent_zero_negative);
        if (status != 0) return status;
        std::vector<std::int64_t> index(static_cast<std::size_t>(table.nfilled) + 1);
        std::vector<pedigreesub::parents> ped(index.size());
        qc::qc_pedigree_hash_index(table, index);
        qc::qc_pedigree_hash_to_table(table, ped);
        std::int32_t missing = 0, both = 0;
        qc::qc_pedigree_check_missing(table, 0, missing);
        qc::qc_pedigree_check_siredam(table, ped, index, 0, both);
        qc::qc_pedigree_check_loops(table, ped, index, 0, status);
        out.size = lines;
        return status;
    });
}
BENCHMARK(BM_pedigree_checks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- The heritability of gene content ---------------------------------------

struct fit_inputs {
    std::vector<pedigreesub::parents> ped;
    std::vector<std::int32_t> ids, animal_flags, marker_flags;
    dense::matrix<std::uint32_t> genotypes;  // words x genotyped animals
};

// A dairy-like pedigree of 10^6 animals in 20 generations of 50,000: each
// generation's sires are 100 males of the one before, its dams any animal of
// the one before (20% unknown); the first generation founders. The 20,000
// genotyped animals are drawn from the last generation and genotyped at
// 50,000 markers in Hardy-Weinberg proportions at random frequencies, 1%
// missing.
fit_inputs make_fit_inputs(bool with_genotypes) {
    constexpr std::int32_t generation = 50000, bulls = 100;
    fit_inputs in;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    in.ped.resize(static_cast<std::size_t>(fit_animals) + 1);
    for (std::int32_t first = generation + 1; first <= fit_animals; first += generation) {
        const std::int32_t previous = first - generation;
        std::vector<std::int32_t> sires(bulls);
        for (std::int32_t& b : sires) b = previous + static_cast<std::int32_t>(u(random) * generation);
        for (std::int32_t a = first; a < first + generation; ++a) {
            pedigreesub::parents& p = in.ped[static_cast<std::size_t>(a)];
            p.sire = sires[static_cast<std::size_t>(u(random) * bulls)];
            p.dam = u(random) < 0.2 ? 0 : previous + static_cast<std::int32_t>(u(random) * generation);
        }
    }
    const std::int32_t last = fit_animals - generation + 1;
    std::vector<std::int32_t> young(static_cast<std::size_t>(generation));
    for (std::int32_t k = 0; k < generation; ++k) young[static_cast<std::size_t>(k)] = last + k;
    std::shuffle(young.begin(), young.end(), random);
    in.ids.assign(young.begin(), young.begin() + fit_genotyped);
    in.animal_flags.assign(static_cast<std::size_t>(fit_genotyped), 0);
    in.marker_flags.assign(static_cast<std::size_t>(fit_markers), 0);
    if (!with_genotypes) return in;
    in.genotypes = dense::matrix<std::uint32_t>(markers::words_for<std::uint32_t>(fit_markers), fit_genotyped);
    std::vector<double> q(static_cast<std::size_t>(fit_markers));
    for (double& f : q) f = 0.05 + 0.9 * u(random);
    std::vector<std::int8_t> row(static_cast<std::size_t>(fit_markers));
    for (std::int32_t a = 0; a < fit_genotyped; ++a) {
        for (std::size_t m = 0; m < row.size(); ++m) {
            const double x = u(random), f = q[m];
            row[m] = static_cast<std::int8_t>(x < 0.01 ? 5 : x < 0.01 + 0.99 * f * f ? 2 : x < 0.01 + 0.99 * (2 * f - f * f) ? 1 : 0);
        }
        markers::pack_genotypes_32(fit_markers, row, in.genotypes.ref().column(a));
    }
    return in;
}

std::int32_t threads_of(const benchmark::State& state) { return state.range(0) == 1 ? 1 : omp_get_max_threads(); }

// The fits run on the supernodal engine of the factorisation interface.
void use_supernodal_engine() {
    sparseop::set_use_kivra(true);
}

void BM_h2gc_factorisation(benchmark::State& state) {
    run_in_child(state, [&](child_outcome& out) {
        use_supernodal_engine();
        const fit_inputs in = make_fit_inputs(false);
        out.restart();
        double log_det = 0.0;
        std::int32_t status = 0, nsub = 0;
        qc_relationship::qc_h2gc(in.ped, in.marker_flags, in.animal_flags, in.ids, fit_lambda, log_det, {}, {}, {}, status,
                                 nsub);
        out.size = nsub;
        return status;
    });
}
BENCHMARK(BM_h2gc_factorisation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_h2gc(benchmark::State& state) {
    const std::int32_t threads = threads_of(state);
    run_in_child(state, [&](child_outcome& out) {
        use_supernodal_engine();
        const fit_inputs in = make_fit_inputs(true);
        out.restart();
        std::vector<double> mean(static_cast<std::size_t>(fit_markers)), residual(mean.size()), genetic(mean.size());
        double log_det = 0.0;
        std::int32_t status = 0, nsub = 0;
        qc_relationship::h2gc_genotypes g;
        g.pack32 = in.genotypes.ref();
        g.orientation = 'T';
        qc_relationship::qc_h2gc(in.ped, in.marker_flags, in.animal_flags, in.ids, fit_lambda, log_det, mean, residual,
                                 genetic, status, nsub, g, threads);
        out.size = nsub;
        return status;
    });
    state.counters["threads"] = threads;
}
BENCHMARK(BM_h2gc)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#ifdef TALLIX_WITH_CHOLMOD
void BM_cholmod_block_solve(benchmark::State& state) {
    const std::int32_t threads = threads_of(state);
    run_in_child(state, [&](child_outcome& out) {
        const fit_inputs in = make_fit_inputs(true);
        // The coefficient matrix and the order of the fit.
        pedigreesub::subp sub;
        std::int32_t status = 0;
        qc_relationship::qc_h2gc_subpedigree(in.ids, in.ped, sub, status);
        const std::int32_t neq = sub.nsub + 1;
        sparsem::sparse_hashm H;
        sparsem::init_hashm(H, neq);
        qc_relationship::qc_h2gc_equations(in.ids, sub, fit_lambda, H);
        sparsem::sparse_ija C;
        sparsem::CONVERT_HASH_IJA(C, H);
        std::vector<std::int32_t> order(static_cast<std::size_t>(neq));
        use_supernodal_engine();
        sparseop::MORVEL90R4("factorization", C);
        sparseop::MORVEL90R4("perm", C, {.PERM = std::span<std::int32_t>(order)});
        sparseop::MORVEL90R4("reset", C);
        tallix::bench::valued_matrix m;
        m.n = neq;
        m.ia.assign(C.ia.begin(), C.ia.end());
        m.ja.assign(C.ja.begin(), C.ja.end());
        m.a.assign(C.a.begin(), C.a.end());
        out.size = neq;

        out.restart();
        cholmod_common common;
        cholmod_start(&common);
        cholmod_sparse* A = tallix::bench::cholmod_lower_columns(m, common);
        cholmod_factor* L = tallix::bench::cholmod_analyse_in_order(A, order, common);
        cholmod_factorize(A, L, &common);
        out.first_phase = out.elapsed();

        // The markers' right-hand sides in blocks, each thread with its own
        // workspace.
        const auto blocks = (fit_markers + rhs_block - 1) / rhs_block;
#pragma omp parallel num_threads(threads)
        {
            cholmod_common local;
            cholmod_start(&local);
            cholmod_dense* B = cholmod_allocate_dense(neq, rhs_block, neq, CHOLMOD_REAL, &local);
            std::vector<double> g(static_cast<std::size_t>(fit_genotyped));
#pragma omp for schedule(static)
            for (std::int32_t b = 0; b < blocks; ++b) {
                auto* x = static_cast<double*>(B->x);
                for (std::int32_t c = 0; c < rhs_block; ++c) {
                    const std::int32_t j = b * rhs_block + c;
                    for (std::int32_t a = 0; a < fit_genotyped; ++a)
                        g[static_cast<std::size_t>(a)] = markers::get_genotype_32(in.genotypes.ref().column(a), std::min(j, fit_markers - 1) + 1);
                    const double mean = qc_relationship::qc_h2gc_mean_real64(g, in.ids, in.animal_flags);
                    qc_relationship::qc_h2gc_rhs_real64(g, in.ids, sub.iperm, in.animal_flags, mean,
                                                        std::span<double>(x + static_cast<std::size_t>(c) * neq, neq));
                }
                cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &local);
                cholmod_free_dense(&X, &local);
            }
            cholmod_free_dense(&B, &local);
            cholmod_finish(&local);
        }
        cholmod_free_factor(&L, &common);
        cholmod_free_sparse(&A, &common);
        cholmod_finish(&common);
        pedigreesub::free_subp(sub);
        return 0;
    });
    state.counters["threads"] = threads;
}
BENCHMARK(BM_cholmod_block_solve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
#endif

}  // namespace
