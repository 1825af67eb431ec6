// The column-form update steps against a dense update of the target, in
// each storage form, with both DAXPYs; the update-list walk and the
// relative-index look-ups.
#include "supernodal_variants/column_updates.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "supernodal/sx2_storage.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using vec = std::vector<std::int32_t>;

// A target J (columns first .. first + w - 1, off-diagonal rows `below`)
// and an updater F of width u whose remaining rows `rho` lie in J's
// structure; F's rows before them are `earlier`. One array holds F's block
// and then J's (ordinary, or panel-packed with panel size d when below is
// empty and d < w).
struct update_setup {
    // First column and width of J; columns first .. first + w - 1 form its diagonal block.
    std::int32_t first, w;
    // i() counts the leading rho rows that fall inside J's columns, so rho must be ascending.
    vec below, rho, earlier;
    // u is F's width; the panel size d = 256 is lowered to 2 where a test wants several panels.
    std::int32_t u = 2, d = 256;

    std::int32_t m() const { return static_cast<std::int32_t>(below.size()); }
    std::int32_t h() const { return w + m(); }
    std::int32_t r() const { return static_cast<std::int32_t>(rho.size()); }
    // Counts the J columns that F updates, that is the rho rows below first + w. For first 10, w 4
    // and rho {12, 13, 15} it gives 2.
    std::int32_t i() const {
        std::int32_t k = 0;
        while (k < r() && rho[k] < first + w) ++k;
        return k;
    }
    std::int32_t m_F() const { return static_cast<std::int32_t>(earlier.size() + rho.size()); }
    std::int32_t np() const { return static_cast<std::int32_t>(sx2::panel_count(w, d)); }
    bool panel() const { return sx2::is_panel_packed(w, m(), d); }
    // F is stored as a u-by-u top block followed by u columns of its m_F remaining rows with
    // leading dimension m_F, so its length is u * (u + m_F).
    std::int64_t F_length() const { return std::int64_t{u} * (u + m_F()); }
    // Gives the 1-based position of F's first rho row in column 0, past the u * u top block and
    // the earlier rows. With u 2 and earlier {3, 7} it is 7.
    std::int64_t start() const { return std::int64_t{u} * u + static_cast<std::int64_t>(earlier.size()) + 1; }

    // Relative index of a row of J (its last row 0).
    std::int32_t relative(std::int32_t row) const {
        // Diagonal-block rows count down from h - 1: with first 10, w 4 and h 7, row 12 gives 4.
        // Rows below come last, with row below[t] giving m - 1 - t, so row 20 of {15, 17, 20}
        // gives 0. A row outside J gives -1.
        if (row < first + w) return h() - 1 - (row - first);
        for (std::int32_t t = 0; t < m(); ++t)
            if (below[t] == row) return m() - 1 - t;
        return -1;
    }
    // Returns the relative indices of rho in order; because rho ascends, they descend.
    vec gathered() const {
        vec q;
        for (const std::int32_t row : rho) q.push_back(relative(row));
        return q;
    }
    // Offset of J's element (row, column c) in its block.
    std::int64_t offset(std::int32_t row, std::int32_t col) const {
        const std::int64_t c = col - first;
        // Diagonal-block rows go through the sx2 layout with panel size d; rows below go through
        // its row layout.
        if (row < first + w) return sx2::offset(row - first, c, w, m(), d);
        for (std::int32_t t = 0; t < m(); ++t)
            if (below[t] == row) return sx2::row_offset(t, c, w, m());
        return -1;
    }

    std::vector<double> values(std::uint32_t seed) const {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> v(-1.0, 1.0);
        // One array holds F and then J's block, all filled with seeded values in [-1, 1).
        std::vector<double> all(static_cast<std::size_t>(F_length() + sx2::block_length(w, m(), d)));
        for (double& x : all) x = v(gen);
        return all;
    }
    // J after the update, computed densely.
    std::vector<double> updated(std::vector<double> all) const {
        // F(k, j) reads rho row k of F's column j, using start() and the leading dimension m_F.
        const auto F = [&](std::int32_t k, std::int32_t j) { return all[start() - 1 + k + std::int64_t{j} * m_F()]; };
        // Dense oracle: for each of the i() updated columns rho[k], every rho row t from k on
        // loses the dot product of F rows t and k. The result is written at J's own offset, so
        // only the lower triangle changes.
        for (std::int32_t k = 0; k < i(); ++k)
            for (std::int32_t t = k; t < r(); ++t) {
                double s = 0.0;
                for (std::int32_t j = 0; j < u; ++j) s += F(t, j) * F(k, j);
                all[F_length() + offset(rho[t], rho[k])] -= s;
            }
        return all;
    }
};

void expect_same(const std::vector<double>& got, const std::vector<double>& want, const std::string& where) {
    ASSERT_EQ(got.size(), want.size());
    // The absolute tolerance is 1e-14 because values lie in [-1, 1) and each entry takes a single
    // dot product of length u.
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-14) << where << " at " << k;
}

// Every update test runs once with each DAXPY.
const axpy_fn daxpys[] = {package_daxpy, library_daxpy};

TEST(ColumnUpdates, PanelPackedTargets) {
    // J: columns 10..14, panel size 2 (three panels); F's rows unbroken or not.
    for (const vec& rho : {vec{12, 13, 14}, vec{11, 13, 14}})
        for (const axpy_fn axpy : daxpys) {
            update_setup s{10, 5, {}, rho, {3, 7}};
            // Panel size 2 on width 5 with no rows below makes J panel-packed with three panels.
            s.d = 2;
            ASSERT_TRUE(s.panel());
            const std::vector<double> start = s.values(1);
            const std::vector<double> want = s.updated(start);
            const std::span<const double> F(start.data(), static_cast<std::size_t>(s.F_length()));
            const vec q = s.gathered();
            // F's rows are unbroken in J when their relative indices are consecutive. rho {12, 13,
            // 14} gives q {2, 1, 0}, a span of 3 = r; {11, 13, 14} gives {3, 1, 0}, a span of 4.
            const bool unbroken = q.front() - q.back() + 1 == s.r();
            std::vector<std::int32_t> diagpos(5);
            // Diagonal positions of J's five columns, used by the indexed forms.
            set_panel_diagonal_indices(5, s.np(), 2, diagpos);
            // Workspace for the scattered forms; every routine must hand it back all zero.
            std::vector<double> scatter(8, 0.0);
            // Form 0 reaches J through its panel geometry (np, d) and form 1 through diagpos, each
            // starting from the same values.
            for (int form = 0; form < 2; ++form) {
                std::vector<double> all = start;
                const std::span<double> block(all.data() + s.F_length(), all.size() - s.F_length());
                if (unbroken && form == 0)
                    update_contiguous_panel(s.r(), s.u, s.i(), s.start(), s.w, s.m_F(), F, block, s.np(), 2, q, axpy);
                if (unbroken && form == 1)
                    update_contiguous_indexed(s.r(), s.u, s.i(), s.start(), s.w, s.m_F(), diagpos, F, block, q, axpy);
                if (!unbroken && form == 0)
                    scatter_update_to_panel(s.r(), s.u, s.i(), s.start(), s.w, s.m_F(), F, block, s.np(), 2, q, scatter,
                                            axpy);
                if (!unbroken && form == 1)
                    gather_update_panel(s.r(), s.u, s.i(), s.start(), s.w, s.m_F(), diagpos, F, block, q, scatter,
                                        axpy);
                expect_same(all, want, unbroken ? "unbroken" : "scattered");
                EXPECT_EQ(scatter, std::vector<double>(8, 0.0));
            }
        }
}

TEST(ColumnUpdates, OrdinaryTargetsThroughThePackedTrapezoid) {
    // J: columns 10..13, rows 15, 17, 20 below (h = 7).
    for (const vec& rho : {vec{12, 13, 15}, vec{11, 12, 17, 20}})
        for (const axpy_fn axpy : daxpys) {
            // J has four columns and three rows below, so h = 7 and it is not panel-packed. rho
            // {12, 13, 15} gives q {4, 3, 2}, which is unbroken; {11, 12, 17, 20} gives {5, 4, 1,
            // 0}, which is scattered.
            const update_setup s{10, 4, {15, 17, 20}, rho, {2, 8}};
            const std::vector<double> start = s.values(2);
            const std::span<const double> F(start.data(), static_cast<std::size_t>(s.F_length()));
            const vec q = s.gathered();
            const bool unbroken = q.front() - q.back() + 1 == s.r();
            std::vector<double> all = start;
            const std::span<double> block(all.data() + s.F_length(), all.size() - s.F_length());
            // K is the packed trapezoid length w(w + 1)/2 + m*w, here 10 + 12 = 22.
            const std::int64_t h = s.h(), K = std::int64_t{s.w} * (s.w + 1) / 2 + std::int64_t{s.m()} * s.w;
            std::vector<double> trapezoid(static_cast<std::size_t>(K), 0.0), scatter(8, 0.0);
            if (unbroken) {
                // c0 is J's column for the first rho row, and diagonal is that column's packed
                // diagonal position. For q[0] = 4, c0 = 2 and diagonal = 2 * 13 / 2 = 13, just
                // past columns of 7 and 6 words; the routine gets h - c0 = 5 rows from there.
                const std::int64_t c0 = h - 1 - q[0], diagonal = c0 * (2 * h - c0 + 1) / 2;
                update_contiguous_packed(s.r(), s.u, s.i(), s.start(), s.m_F(), 1.0, F,
                                         std::span<double>(trapezoid).subspan(diagonal),
                                         static_cast<std::int32_t>(h - c0), scatter, axpy);
            } else {
                gather_update_packed(s.r(), s.u, s.i(), s.start(), s.w, s.m(), s.m_F(), F, trapezoid, q, scatter, axpy);
            }
            EXPECT_EQ(scatter, std::vector<double>(8, 0.0));
            // The accumulated trapezoid is taken from J's block, and the check below expects the
            // trapezoid to be left all zero.
            subtract_packed_update(s.w, s.m(), block, trapezoid);
            expect_same(all, s.updated(start), unbroken ? "unbroken" : "scattered");
            EXPECT_EQ(trapezoid, std::vector<double>(trapezoid.size(), 0.0));
        }
}

TEST(ColumnUpdates, PackedUpdateTakesTheSignOfAlpha) {
    // One updater column (1, 2) into a trapezoid of 3 words: column 0 gets
    // (1, 2) * 1 and column 1 gets 2 * 2.
    const std::vector<double> F = {1.0, 2.0};
    for (const double alpha : {1.0, -1.0}) {
        std::vector<double> target = {10.0, 10.0, 10.0}, scatter(2, 0.0);
        // The arguments are r 2, u 1, i 2, start 1, m_F 2 and column height 2. Positive alpha adds
        // the products and -1 subtracts them.
        update_contiguous_packed(2, 1, 2, 1, 2, alpha, F, target, 2, scatter, package_daxpy);
        EXPECT_EQ(target, (std::vector<double>{10.0 + alpha, 10.0 + 2 * alpha, 10.0 + 4 * alpha}));
        EXPECT_EQ(scatter, (std::vector<double>{0.0, 0.0}));
    }
}

TEST(ColumnUpdates, ContiguousColumnsInOneArray) {
    // Source columns 1, 2 (4 values each, the last three are rows rho 1..3)
    // and target columns 3 (rows rho 1..3) and 4 (rows rho 2..3).
    std::vector<double> values = {9, 1, 2, 3, 9, 4, 5, 6, 20, 21, 22, 30, 31};
    // diagpos gives each column's 1-based start in values and lengths its entry count; the leading
    // 9s sit above each source column's rho rows.
    const vec diagpos = {1, 5, 9, 12}, lengths = {4, 4, 3, 2};
    for (const axpy_fn axpy : daxpys) {
        std::vector<double> v = values;
        // Column 3 loses 1*(1,2,3) + 4*(4,5,6). Column 4, over rho rows 2..3, loses 2*(2,3) +
        // 5*(5,6), so for example 30 - 4 - 25.
        update_contiguous_columns(3, 1, 3, 2, 2, diagpos, v, lengths, axpy);
        const std::vector<double> want = {9, 1,           2,           3,           9,           4,          5,
                                          6, 20 - 1 - 16, 21 - 2 - 20, 22 - 3 - 24, 30 - 4 - 25, 31 - 6 - 30};
        EXPECT_EQ(v, want);
    }
}

TEST(ColumnUpdates, UpdateListWalk) {
    // Supernodes: 1 = {1} rows 5, 6, 9; 2 = {2} row 6; 3 = {5, 6} (the
    // target J, columns up to 6) row 9; 4 = {9}; columns 3, 4, 7, 8 belong to
    // supernodes 3 and 4 in this sketch only through sol2snode.
    const vec sol2snode = {1, 2, 3, 3, 3, 3, 4, 4, 4};
    const std::vector<std::int64_t> XBSUB = {1, 4, 5, 6, 6};
    const vec BSUB = {5, 6, 9, 6, 9};
    // link holds list heads and next pointers: link[2] = 1 starts J's list, link[0] = 2 follows
    // it, and 0 ends it. remaining counts the rows each supernode has left: 3 for supernode 1 and
    // 1 for supernode 2.
    vec link = {2, 0, 1, 0}, remaining = {3, 1, 0, 0};  // J's list: 1, then 2
    vec updaters(4, 0), after(4, -1);
    std::int32_t count = -1;
    // J ends at column 6, so supernode 1 keeps only row 9 and supernode 2 keeps nothing; after
    // records those counts. Supernode 1 is relinked onto the list of the supernode that owns row
    // 9, while supernode 2 joins no list.
    advance_update_list(3, link, remaining, count, updaters, after, sol2snode, XBSUB, BSUB, 6);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(vec(updaters.begin(), updaters.begin() + 2), (vec{1, 2}));
    EXPECT_EQ(vec(after.begin(), after.begin() + 2), (vec{1, 0}));
    EXPECT_EQ(remaining, (vec{1, 0, 0, 0}));
    EXPECT_EQ(link[3], 1);  // supernode 1 waits for supernode 4 (row 9)
    EXPECT_EQ(link[0], 0);
    // An empty list changes nothing.
    const vec link_before = link, remaining_before = remaining;
    // Supernode 2's list head link[1] is 0, so the walk finds nothing.
    advance_update_list(2, link, remaining, count, updaters, after, sol2snode, XBSUB, BSUB, 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(link, link_before);
    EXPECT_EQ(remaining, remaining_before);
}

TEST(ColumnUpdates, RelativeIndices) {
    vec gathered(3);
    vec map(9, 0);
    map[3] = 7;
    map[5] = 8;
    map[8] = 9;
    // Three rows starting at list position 2, namely rows 4, 6 and 9, are looked up in the 1-based
    // map.
    gather_relative_indices(2, 3, vec{1, 4, 6, 9}, map, gathered);
    EXPECT_EQ(gathered, (vec{7, 8, 9}));

    vec ridx(2, 0);
    // Each row gets its 1-based position in {3, 5, 7}; in the next call, row 4 is absent and the
    // call stops with an error.
    set_relative_indices(2, vec{7, 3}, 3, vec{3, 5, 7}, ridx);
    EXPECT_EQ(ridx, (vec{3, 1}));
    EXPECT_EQ(::tallix::testing::expect_stop([&] {
                  set_relative_indices(1, vec{4}, 3, vec{3, 5, 7}, ridx);
              }),
              "ERROR: set_relative_indices() ridx is not determined.\n");

    vec ridx1(4, -1);
    // Rows inside columns 10..12 get row - 10 + 1. Other rows get 3 plus their position in {15,
    // 17}, so 15 and 17 become 4 and 5.
    set_relative_indices1(4, vec{12, 10, 15, 17}, 10, 3, 2, vec{15, 17}, ridx1);
    EXPECT_EQ(ridx1, (vec{3, 1, 4, 5}));
    ridx1.assign(1, -1);
    set_relative_indices1(1, vec{16}, 10, 3, 0, vec{}, ridx1);  // no list: kept
    EXPECT_EQ(ridx1, (vec{-1}));
    EXPECT_EQ(::tallix::testing::expect_stop([&] {
                  set_relative_indices1(1, vec{16}, 10, 3, 2, vec{15, 17}, ridx1);
              }),
              "ERROR: set_relative_indices1() ridx is not determined.\n");
}

}  // namespace
}  // namespace tallix::kivrapak
