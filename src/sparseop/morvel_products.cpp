// Products with the Cholesky factor of the compact package, Lc = U' D^(1/2),
// so that P A P' = Lc Lc' on the kept pivots: y = Lc x (task 100), x :=
// inv(Lc)' x (tasks 90-93), x := inv(Lc) x (tasks 95-98) and inv(Lc) on m
// right-hand sides held by equation (tasks 115-118). A kept pivot enters
// every product whatever its size; a dropped one gives 0 in its component
// and passes nothing on.
#include <cmath>
#include <vector>

#include "platform/freefmt.h"
#include "sparseop/morvel_detail.h"

namespace tallix::sparseop::morvel_detail {
namespace {

// y := Lc x.
void morvel_mult_factor(const factor_view& f, real_words x, real_words y) {
    for (std::int32_t k = 1; k <= f.n; ++k) y(k) = 0.0;
    for (std::int32_t k = 1; k <= f.n; ++k) {
        const double dk = f.diag(k);
        if (dk == 0.0) continue;
        const double root_d = 1.0 / std::sqrt(dk);  // sqrt(d(k))
        const double xk = x(k);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) y(row.column(p)) += (-root_d * f.u(p)) * xk;
        y(k) += xk * root_d;
    }
}

// x := inv(Lc)' x = D^(-1/2) inv(U) x, backward.
void morvel_mult_inv_factor_t(const factor_view& f, real_words x) {
    for (std::int32_t k = f.n; k >= 1; --k) {
        double s = std::sqrt(static_cast<double>(f.diag(k))) * x(k);
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) s += f.u(p) * x(row.column(p));
        x(k) = s;
    }
}

// x := inv(Lc) x = D^(-1/2) inv(U') x, forward; the unscaled value is passed on.
void morvel_mult_inv_factor(const factor_view& f, real_words x) {
    for (std::int32_t k = 1; k <= f.n; ++k) {
        const double t = x(k);
        if (t == 0.0) continue;
        const double dk = f.diag(k);
        if (dk == 0.0) {
            x(k) = 0.0;
            continue;
        }
        x(k) = std::sqrt(dk) * t;
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) x(row.column(p)) += f.u(p) * t;
    }
}

// The same on m right-hand sides stored by equation (block k holds the m
// values of equation k), from equation `first` on; earlier blocks are left.
void morvel_mult_inv_factor_block(std::int32_t m, std::int32_t first, const factor_view& f, real_words x) {
    std::vector<double> temp(static_cast<std::size_t>(m));
    auto at = [&](std::int32_t k, std::int32_t r) { return x(static_cast<std::int64_t>(k - 1) * m + r); };
    for (std::int32_t k = first; k <= f.n; ++k) {
        for (std::int32_t r = 1; r <= m; ++r) temp[r - 1] = at(k, r);
        const double dk = f.diag(k);
        if (dk == 0.0) {
            for (std::int32_t r = 1; r <= m; ++r) at(k, r) = 0.0;
            continue;
        }
        const double root = std::sqrt(dk);
        for (std::int32_t r = 1; r <= m; ++r) at(k, r) *= root;
        const auto row = f.row(k);
        for (std::int32_t p = row.first; p < row.last; ++p) {
            const std::int32_t col = row.column(p);
            const double value = f.u(p);
            for (std::int32_t r = 1; r <= m; ++r) at(col, r) += value * temp[r - 1];
        }
    }
}

// Block index(i) of dst = block i of src (m reals a block).
void morvel_permute_blocks(std::int32_t m, std::int32_t n, real_words src, real_words dst, int_words index) {
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int64_t from = static_cast<std::int64_t>(i - 1) * m, to = static_cast<std::int64_t>(index(i) - 1) * m;
        for (std::int32_t r = 1; r <= m; ++r) dst(to + r) = src(from + r);
    }
}

void morvel_copy_block(std::int64_t count, real_words src, real_words dst) {
    for (std::int64_t i = 1; i <= count; ++i) dst(i) = src(i);
}

real_words words_of(std::span<double> v) { return real_words(reinterpret_cast<std::byte*>(v.data())); }

}  // namespace

task_end task_product(task_context& c) {
    const std::int32_t task = c.args.task;
    const std::int64_t x = odd(c.factor_layout().end), y = odd(x + 2 * c.n);
    c.nneed = static_cast<std::int32_t>(task == 100 ? odd(y + 2 * c.n) : x + 2 * c.n);
    const factor_view f = c.factor();
    const real_words v = words_of(c.args.v), xv = c.w.reals(x);
    if (task == 100) {
        morvel_permute(c.n, v, xv, f.iperm);
        morvel_mult_factor(f, xv, c.w.reals(y));
        morvel_permute(c.n, c.w.reals(y), v, f.perm);
        return task_end::counted;
    }
    const std::int32_t offset = task >= 95 ? task - 95 : task - 90;
    if (offset <= 1) morvel_permute(c.n, v, xv, f.iperm);
    else morvel_copy_block(c.n, v, xv);
    if (task >= 95) morvel_mult_inv_factor(f, xv);
    else morvel_mult_inv_factor_t(f, xv);
    if (offset % 2 == 0) morvel_permute(c.n, xv, v, f.perm);
    else morvel_copy_block(c.n, xv, v);
    return task_end::counted;
}

task_end task_block_product(task_context& c) {
    const std::int32_t offset = c.args.task - 115;
    const std::int32_t m = c.args.aux[0];
    const std::int32_t first = std::max(1, c.args.aux[1]);
    print(m, c.args.aux[1]);
    const std::int64_t x = odd(c.factor_layout().end);
    if (!c.work_check(x + 2 * static_cast<std::int64_t>(m) * c.n)) return task_end::uncounted;
    const factor_view f = c.factor();
    const real_words v = words_of(c.args.v), xv = c.w.reals(x);
    const std::int64_t values = static_cast<std::int64_t>(m) * c.n;
    if (offset <= 1) {
        print("xperm");
        morvel_permute_blocks(m, c.n, v, xv, f.iperm);
    } else {
        print("xnoperm");
        morvel_copy_block(values, v, xv);
    }
    morvel_mult_inv_factor_block(m, first, f, xv);
    if (offset % 2 == 0) {
        morvel_permute_blocks(m, c.n, xv, v, f.perm);
    } else {
        print("xnoperm");
        morvel_copy_block(values, xv, v);
    }
    return task_end::counted;
}

}  // namespace tallix::sparseop::morvel_detail
