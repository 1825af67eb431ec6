// Numeric factorisation of the compact package (task 40): the permuted
// matrix, its values loaded into the factor's pattern, a row-by-row
// left-looking sparse Cholesky factorisation that drops every pivot it
// cannot trust, and the conversion to U' D U. Also the solve (task 50), the
// determinants (tasks 54 and 55) and the export of the factor.
#include <cmath>

#include "sparseop/matrix_print.h"
#include "sparseop/morvel_detail.h"
#include "utilities/sortmat.h"

namespace tallix::sparseop::morvel_detail {
namespace {

// The strict upper triangle of P A P' by rows (row = the smaller position of
// a pair) into pstart/pcol/pval; the diagonal into diag. `diag` is cleared
// first, so that a row without a stored diagonal has the pivot 0.
void morvel_permute_matrix(const sparse_ija& A, int_words pstart, int_words pcol, real_words pval, real_words diag,
                           int_words iperm, int_words count) {
    const std::int32_t n = A.n;
    for (std::int32_t k = 1; k <= n; ++k) {
        count(k) = 0;
        diag(k) = 0.0;
    }
    auto entries = [&](auto&& visit) {
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t e = A.ia[i - 1]; e < A.ia[i]; ++e) visit(iperm(i), iperm(A.ja[e - 1]), A.a[e - 1]);
    };
    entries([&](std::int32_t p, std::int32_t q, double) {
        if (p != q) count(std::min(p, q)) += 1;
    });
    pstart(1) = 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        pstart(k + 1) = pstart(k) + count(k);
        count(k) = 0;
    }
    entries([&](std::int32_t p, std::int32_t q, double value) {
        if (p == q) {
            diag(p) = value;
            return;
        }
        const std::int32_t row = std::min(p, q);
        const std::int32_t at = pstart(row) + count(row);
        count(row) += 1;
        pcol(at) = std::max(p, q);
        pval(at) = value;
    });
}

// The permuted values at the factor's positions; fill starts at 0 and a
// repeated column keeps its later value.
void morvel_load_factor(const factor_view& f, int_words pstart, int_words pcol, real_words pval, real_words temp) {
    for (std::int32_t k = 1; k <= f.n; ++k) temp(k) = 0.0;
    for (std::int32_t k = 1; k <= f.n; ++k) {
        for (std::int32_t e = pstart(k), stop = pstart(k + 1); e < stop; ++e) temp(pcol(e)) = pval(e);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t c = row.column(p);
            f.u(p) = temp(c);
            temp(c) = 0.0;
        }
    }
}

// Row-by-row left-looking Cholesky: rows of U are columns of the lower
// factor. Row j's elements that still update later rows are reached through
// linked lists by column: link(k) heads the list of rows whose next element
// lies in column k, first(j) is that element's position. A pivot is kept
// when the diagonal before elimination is at least pivot_floor and the
// updated pivot at least that diagonal times tol; otherwise its row of U
// becomes zero and updates nothing. Returns the pivots kept.
std::int32_t morvel_cholesky(const factor_view& f, int_words link, int_words first, real_words temp, double tol) {
    const std::int32_t n = f.n;
    for (std::int32_t k = 1; k <= n; ++k) {
        link(k) = 0;
        temp(k) = 0.0;
    }
    std::int32_t rank = 0;
    auto insert = [&](std::int32_t row, std::int32_t column) {
        link(row) = link(column);
        link(column) = row;
    };
    for (std::int32_t k = 1; k <= n; ++k) {
        double sum = 0.0;
        for (std::int32_t j = link(k); j != 0;) {
            const std::int32_t next = link(j);
            const std::int32_t p = first(j);
            const double v = f.u(p);  // U(j, k) of the Cholesky factor
            const auto row = f.row(j);
            if (p + 1 < row.last) {
                first(j) = p + 1;
                insert(j, row.column(p + 1));
                for (std::int32_t q = p + 1; q < row.last; ++q) temp(row.column(q)) += f.u(q) * v;
            }
            sum += v * v;
            j = next;
        }
        const double c = f.diag(k);
        const double d = c - sum;
        double e = 0.0;
        if (c >= pivot_floor && d >= c * tol) {
            const double root = std::sqrt(d);
            f.diag(k) = root;
            e = 1.0 / root;
            ++rank;
        } else {
            f.diag(k) = 0.0;
        }
        const auto row = f.row(k);
        if (row.last > row.first) {
            first(k) = row.first;
            insert(k, row.column(row.first));
            for (std::int32_t p = row.first; p < row.last; ++p) {
                const std::int32_t col = row.column(p);
                f.u(p) = e != 0.0 ? (f.u(p) - temp(col)) * e : 0.0;
                temp(col) = 0.0;
            }
        }
    }
    return rank;
}

// The stored form: diag(k) = 1/d(k) and u = -U for every kept pivot, however
// small or large; a dropped pivot keeps diag 0 and its zero row.
void morvel_to_ldl(const factor_view& f) {
    for (std::int32_t k = 1; k <= f.n; ++k) {
        const double b = f.diag(k);
        if (b == 0.0) continue;
        for (std::int32_t p = f.u_start(k), stop = f.u_start(k + 1); p < stop; ++p) f.u(p) = -f.u(p) / b;
        f.diag(k) = 1.0 / (b * b);
    }
}

}  // namespace

void morvel_permute(std::int32_t n, real_words x, real_words y, int_words index) {
    for (std::int32_t i = 1; i <= n; ++i) y(index(i)) = x(i);
}

void morvel_solve(const factor_view& f, real_words x) {
    const std::int32_t n = f.n;
    for (std::int32_t k = 1; k <= n; ++k) {
        const double t = x(k);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) x(row.column(p)) += f.u(p) * t;
    }
    for (std::int32_t k = 1; k <= n; ++k) x(k) *= f.diag(k);
    for (std::int32_t k = n; k >= 1; --k) {
        double s = x(k);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) s += f.u(p) * x(row.column(p));
        x(k) = s;
    }
}

void morvel_export_factor(const factor_view& f, std::span<std::int32_t> ia, std::span<std::int32_t> ja,
                          std::span<double> a) {
    std::int32_t at = 0;
    ia[0] = 1;
    for (std::int32_t k = 1; k <= f.n; ++k) {
        const double dk = f.diag(k);
        ja[at] = k;
        a[at++] = dk != 0.0 ? 1.0 / dk : 0.0;
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t col = row.column(p);
            ja[at] = col;
            a[at++] = f.diag(col) != 0.0 && dk != 0.0 ? -static_cast<double>(f.u(p)) : 0.0;
        }
        ia[k] = at + 1;
    }
}

task_end task_numeric(task_context& c) {
    const std::int64_t n = c.n, nze = c.nze;
    const numeric_areas at = numeric_layout(n, nze, c.factor_layout());
    if (!c.structure_ok(true)) return task_end::counted;
    if (!c.work_check(at.stage1_need())) return task_end::uncounted;
    const float started = utilities::cpu_seconds();
    const factor_view f = c.factor();
    // Stage 1; count shares the words of the real vector, which it leaves
    // before the load.
    morvel_permute_matrix(*c.args.A, c.w.ints(at.pstart), c.w.ints(at.pcol), c.w.reals(at.pval), f.diag, f.iperm,
                          c.w.ints(at.t));
    morvel_load_factor(f, c.w.ints(at.pstart), c.w.ints(at.pcol), c.w.reals(at.pval), c.w.reals(at.t));
    // Stage 2.
    if (!c.work_check(at.stage2_need())) return task_end::uncounted;
    c.rank = morvel_cholesky(f, c.w.ints(at.link), c.w.ints(at.first), c.w.reals(at.temp), pivot_tol);
    morvel_to_ldl(f);
    const matrix_print print = print_of(*c.args.A);
    c.state.set_count(morvel_package_state::factored_entries, static_cast<std::int32_t>(print.entries));
    c.state.words[morvel_package_state::factored_pattern] = print.pattern;
    c.state.words[morvel_package_state::factored_values] = print.values;
    c.state.add_real(morvel_package_state::calls_factor, 1.0);
    c.state.add_real(morvel_package_state::time_numeric, static_cast<double>(utilities::cpu_seconds() - started));
    return task_end::counted;
}

task_end task_solve(task_context& c) {
    const std::int64_t x = odd(c.factor_layout().end);
    c.nneed = static_cast<std::int32_t>(x + 2 * c.n);
    const float started = utilities::cpu_seconds();
    const factor_view f = c.factor();
    const real_words v(reinterpret_cast<std::byte*>(c.args.v.data()));
    morvel_permute(c.n, v, c.w.reals(x), f.iperm);
    morvel_solve(f, c.w.reals(x));
    morvel_permute(c.n, c.w.reals(x), v, f.perm);
    c.state.add_real(morvel_package_state::calls_solve, 1.0);
    c.state.add_real(morvel_package_state::time_solve, static_cast<double>(utilities::cpu_seconds() - started));
    return task_end::counted;
}

task_end task_determinant(task_context& c) {
    const factor_view f = c.factor();
    double result = c.args.task == 54 ? 1.0 : 0.0;
    for (std::int32_t k = 1; k <= c.n; ++k) {
        const double dk = f.diag(k);
        if (dk == 0.0) continue;
        if (c.args.task == 54) result /= dk;
        else result -= std::log(dk);
    }
    c.args.v[0] = result;
    c.state.add_real(morvel_package_state::calls_det, 1.0);
    return task_end::counted;
}

}  // namespace tallix::sparseop::morvel_detail
