// Products of a matrix over the genotyped animals with the equations of the
// random group, in the three storages.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "dense/blas_wrappers.h"
#include "dense/matrix_ops.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/conditional_relationships.h"
#include "genomic/hinv_blocks/random_group.h"
#include "model/model_desc.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

using hinv_detail::random_group;

// Up to this many members and traits the densem product takes one DGEMV each.
constexpr std::int32_t few_columns = 4;

// Stores a present msg as the library's message level; returns the level.
std::int32_t store_level(std::optional<std::int32_t> msg) {
    if (msg) genomic_opts().msg = *msg;
    return genomic_opts().msg;
}

// The opening of the three products after their name line: the n = 0 stop
// and the group checks.
random_group open_adelta(std::string_view routine, std::int32_t n, std::span<double> y, std::span<const double> x,
                         std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                         std::int32_t ntr) {
    if (n == 0) stop(std::string(routine).append(": n=0"));
    const random_group group{routine, eff, ngroup, ntr, offset, model::current_model()};
    if (group.combinations() > 0) group.check();
    hinv_detail::check_same_size(routine, "lengths of y and x", std::ssize(y), std::ssize(x));
    return group;
}

// The genotyped animals' checks of the dense members.
void check_genotyped(const random_group& group, std::int32_t n, std::span<const double> x) {
    const genomic_genotypes& geno = genomic_geno();
    hinv_detail::check_same_size(group.routine, "order of the matrix and nGen", n, geno.nGen);
    hinv_detail::check_same_size(group.routine, "genotyped animals listed and nGen", std::ssize(geno.genId), geno.nGen);
    group.check_equations(hinv_detail::largest_level(geno.genId), std::ssize(x), "x");
}

// For each member i and trait t in turn: product(xg, w) with xg the
// genotyped animals' x, then y += w at their equations.
template <class Product>
void per_combination(const random_group& group, std::span<double> y, std::span<const double> x, Product&& product) {
    const std::vector<std::int32_t>& genId = genomic_geno().genId;
    std::vector<double> xg(genId.size()), w(genId.size());
    for (std::int32_t i = 1; i <= group.ngroup; ++i)
        for (std::int32_t t = 1; t <= group.ntr; ++t) {
            for (std::size_t k = 0; k < genId.size(); ++k)
                xg[k] = x[static_cast<std::size_t>(group.equation(i, genId[k], t) - 1)];
            product(xg, w);
            for (std::size_t k = 0; k < genId.size(); ++k)
                y[static_cast<std::size_t>(group.equation(i, genId[k], t) - 1)] += w[k];
        }
}

// A stored row or column of a hash slot as a pedigree animal; stops unless
// it is a whole number in 1..2^31 - 1.
std::int32_t animal_of(double stored, const random_group& group) {
    if (!(stored >= 1.0 && stored <= std::numeric_limits<std::int32_t>::max()) || stored != std::floor(stored))
        stop(free_line_of(std::string(group.routine).append(": stored row or column not an animal"), stored));
    return static_cast<std::int32_t>(stored);
}

}  // namespace

void ADelta_times_y_densem(const sparsem::densem& M, std::span<double> y, std::span<const double> x,
                           std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                           std::int32_t ntr, std::optional<std::int32_t> msg) {
    constexpr std::string_view routine = "ADelta_times_y_densem";
    if (store_level(msg) >= 1) print(routine, M.n);
    const random_group group = open_adelta(routine, M.n, y, x, eff, offset, ngroup, ntr);
    if (group.combinations() == 0) return;
    check_genotyped(group, M.n, x);
    // All members and traits at once: W = M X, one column each.
    const std::vector<std::int32_t>& genId = genomic_geno().genId;
    const auto n = static_cast<std::int64_t>(genId.size());
    const std::int32_t k = group.combinations();
    dense::matrix<double> X(n, k), W(n, k);
    for (std::int32_t r = 1; r <= k; ++r)
        for (std::int64_t a = 0; a < n; ++a)
            X(a, r - 1) = x[static_cast<std::size_t>(group.equation(group.member(r), genId[a], group.trait(r)) - 1)];
    // A few columns go faster one matrix-vector product each (a matrix
    // product packs M first); more share one pass over M.
    if (k <= few_columns) {
        for (std::int32_t r = 0; r < k; ++r)
            dense::blas::gemv('N', M.n, M.n, 1.0, M.a.data(), M.n, &X(0, r), 1, 0.0, &W(0, r), 1);
    } else {
        dense::INTERFACE_BLAS_DGEMM('N', 'N', M.n, k, M.n, 1.0, M.a.data(), M.n, X.data(),
                                    static_cast<std::int32_t>(X.ld()), 0.0, W.data(), static_cast<std::int32_t>(W.ld()));
    }
    for (std::int32_t r = 1; r <= k; ++r)
        for (std::int64_t a = 0; a < n; ++a)
            y[static_cast<std::size_t>(group.equation(group.member(r), genId[a], group.trait(r)) - 1)] += W(a, r - 1);
}

void ADelta_times_y_dense_symm(const sparsem::dense_symm& M, std::span<double> y, std::span<const double> x,
                               std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                               std::int32_t ntr, std::optional<std::int32_t> msg) {
    constexpr std::string_view routine = "ADelta_times_y_dense_symm";
    if (store_level(msg) >= 1) print(routine, M.n);
    const random_group group = open_adelta(routine, M.n, y, x, eff, offset, ngroup, ntr);
    if (group.combinations() == 0) return;
    check_genotyped(group, M.n, x);
    per_combination(group, y, x, [&](std::span<const double> xg, std::span<double> w) {
        const std::vector<double> p = dense::matvec_packed_r8(M.a, xg);
        std::copy(p.begin(), p.end(), w.begin());
    });
}

void ADelta_times_y_sparse_hashm(const sparsem::sparse_hashm& M, std::span<double> y, std::span<const double> x,
                                 std::int32_t eff, std::span<const std::int32_t> offset, std::int32_t ngroup,
                                 std::int32_t ntr, std::optional<std::int32_t> msg) {
    constexpr std::string_view routine = "ADelta_times_y_sparse_hashm";
    if (store_level(msg) >= 1) {
        const std::int32_t first_offset =
            eff >= 1 && eff <= std::ssize(offset) ? offset[static_cast<std::size_t>(eff - 1)] : 0;
        print(routine, M.n, M.hash_size, eff, first_offset);
    }
    const random_group group = open_adelta(routine, M.n, y, x, eff, offset, ngroup, ntr);
    if (group.combinations() == 0) return;
    const std::span<const double> table(M.table);
    // First every stored animal checked against the equations, then the sums.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int64_t s = 0; s < M.hash_size && 3 * s + 2 < std::ssize(table); ++s) {
            const double r = table[static_cast<std::size_t>(3 * s)], c = table[static_cast<std::size_t>(3 * s + 1)];
            if (r == 0.0 || c == 0.0) continue;
            const std::int32_t row = animal_of(r, group), col = animal_of(c, group);
            if (pass == 0) {
                group.check_equations(std::max(row, col), std::ssize(x), "x");
                continue;
            }
            const double v = table[static_cast<std::size_t>(3 * s + 2)];
            for (std::int32_t i = 1; i <= group.ngroup; ++i)
                for (std::int32_t t = 1; t <= group.ntr; ++t) {
                    const std::int64_t K = group.equation(i, row, t), L = group.equation(i, col, t);
                    const auto k0 = static_cast<std::size_t>(K - 1), l0 = static_cast<std::size_t>(L - 1);
                    if (K == L) {
                        y[k0] += v * x[k0];
                    } else if (K < L) {
                        y[k0] += v * x[l0];
                        y[l0] += v * x[k0];
                    }
                }
        }
    }
}

}  // namespace tallix::genomic
