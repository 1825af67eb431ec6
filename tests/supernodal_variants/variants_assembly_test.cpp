// The extend-add routines of the multifrontal factorisation against a
// dense front: every named routine on every storage form of the update
// and of the target, split against unsplit, the pops of the update stack,
// relative indices, packing copies and the sorted-key assembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "support/testing.h"
#include "supernodal/sx2_storage.h"
#include "supernodal_variants/assembly.h"
#include "supernodal_variants/stack_factor.h"

namespace tallix::kivrapak {
namespace {

using vec = std::vector<std::int32_t>;
using dvec = std::vector<double>;

// A lower triangle of order n held dense (column-major, ld n), the oracle.
struct dense_tri {
    // Element (r, c) is 1-based and read column-major with leading dimension n; the tests fill and
    // compare only r >= c.
    std::int32_t n = 0;
    dvec v;
    double& operator()(std::int32_t r, std::int32_t c) { return v[(c - 1) * std::size_t(n) + r - 1]; }
    double operator()(std::int32_t r, std::int32_t c) const { return v[(c - 1) * std::size_t(n) + r - 1]; }
};

// Only the lower triangle gets values; the strict upper part stays zero.
dense_tri random_tri(std::int32_t n, std::mt19937& gen) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    dense_tri t{n, dvec(std::size_t(n) * n, 0.0)};
    for (std::int32_t c = 1; c <= n; ++c)
        for (std::int32_t r = c; r <= n; ++r) t(r, c) = value(gen);
    return t;
}

// The storage forms of a triangle of order n: position (0-based) of (a, b).
struct tri_form {
    const char* name;
    // at maps a 1-based (a, b) with a >= b to a 0-based position for order n; length gives the
    // form's word count.
    std::function<std::int64_t(std::int32_t n, std::int32_t a, std::int32_t b)> at;
    std::function<std::int64_t(std::int32_t n)> length;
};
// Panel size used for every panel-packed triangle in these tests.
constexpr std::int32_t tri_panel_d = 2;
// At least one panel, so a triangle of order 0 still counts as one panel.
std::int64_t tri_panels(std::int32_t n) { return std::max<std::int64_t>(sx2::panel_count(n, tri_panel_d), 1); }
// Column-packed lower triangle, where column b starts after columns of n, n - 1, ... words. For n
// 3, (2, 2) is at 1 + 1 * 4 / 2 = 3, right after column 1's three entries.
const tri_form packed_tri{"packed_tri", [](auto n, auto a, auto b) { return a - 1 + std::int64_t(b - 1) * (2 * n - b) / 2; },
                  [](auto n) { return std::int64_t(n) * (n + 1) / 2; }};
// Dense n by n with leading dimension n; the strict upper words exist but are never filled.
const tri_form full_tri{"full_tri", [](auto n, auto a, auto b) { return std::int64_t(b - 1) * n + a - 1; },
                [](auto n) { return std::int64_t(n) * n; }};
// Panel-packed through sx2, with its length taken for tri_panels(n) * d rows so the last panel is
// padded out.
const tri_form panel_tri{"panel_tri", [](auto n, auto a, auto b) { return sx2::panel_offset(a - 1, b - 1, tri_panels(n), tri_panel_d); },
                 [](auto n) { return sx2::block_length(tri_panels(n) * tri_panel_d, 0, tri_panel_d); }};

// Words outside the lower triangle, including panel padding, stay zero.
dvec store_tri(const dense_tri& t, const tri_form& f) {
    dvec x(static_cast<std::size_t>(f.length(t.n)), 0.0);
    for (std::int32_t c = 1; c <= t.n; ++c)
        for (std::int32_t r = c; r <= t.n; ++r) x[f.at(t.n, r, c)] = t(r, c);
    return x;
}
dense_tri load_tri(const dvec& x, std::int32_t n, const tri_form& f) {
    dense_tri t{n, dvec(std::size_t(n) * n, 0.0)};
    for (std::int32_t c = 1; c <= n; ++c)
        for (std::int32_t r = c; r <= n; ++r) t(r, c) = x[f.at(n, r, c)];
    return t;
}
// Diagonal positions (1-based) of a panel-packed triangle: its indexed view.
vec tri_diagonals(std::int32_t n) {
    // D is sized at least 1, so an empty update still passes a pointer into storage.
    vec D(std::max(n, 1));
    set_panel_diagonal_indices(n, static_cast<std::int32_t>(tri_panels(n)), tri_panel_d, D);
    return D;
}
// Confirms that a routine consumed its update, since every lower-triangle word must then be zero.
bool all_zero_below(const dvec& x, std::int32_t n, const tri_form& f) {
    for (std::int32_t c = 1; c <= n; ++c)
        for (std::int32_t r = c; r <= n; ++r)
            if (x[f.at(n, r, c)] != 0.0) return false;
    return true;
}

// A random front (w, m) and an update of order mc with ascending ridx.
struct ea_scenario {
    std::int32_t w, m, mc;
    vec ridx;
    dense_tri front, update;
};
// ridx picks mc distinct positions of the w + m front at random and sorts them.
ea_scenario make_ea_scenario(std::int32_t w, std::int32_t m, std::int32_t mc, std::uint32_t seed) {
    std::mt19937 gen(seed);
    vec positions(w + m);
    std::iota(positions.begin(), positions.end(), 1);
    std::shuffle(positions.begin(), positions.end(), gen);
    vec ridx(positions.begin(), positions.begin() + mc);
    std::sort(ridx.begin(), ridx.end());
    return {w, m, mc, ridx, random_tri(w + m, gen), random_tri(mc, gen)};
}
// Dense oracle: update element (a, b) is added at front element (ridx[a], ridx[b]). Ascending ridx
// with a >= b keeps every target in the lower triangle.
dense_tri expected_front(const ea_scenario& sc) {
    dense_tri f = sc.front;
    for (std::int32_t b = 1; b <= sc.mc; ++b)
        for (std::int32_t a = b; a <= sc.mc; ++a) f(sc.ridx[a - 1], sc.ridx[b - 1]) += sc.update(a, b);
    return f;
}

// The front as the routines take it: L11 (ld w), L21 (ld m), U in form uf.
struct front_blocks {
    dvec L11, L21, U;
};
// Columns 1..w of the front go to L11 (w by w, ld w) and L21 (m by w, ld m). The trailing m by m
// part goes to U in form uf, which gets one word more than that form's length.
front_blocks split_front(const ea_scenario& sc, const tri_form& uf) {
    const std::int32_t w = sc.w, m = sc.m;
    front_blocks b{dvec(std::size_t(w) * w), dvec(std::size_t(m) * w), dvec(static_cast<std::size_t>(uf.length(m)) + 1)};
    for (std::int32_t c = 1; c <= w + m; ++c)
        for (std::int32_t r = c; r <= w + m; ++r) {
            if (c > w) b.U[uf.at(m, r - w, c - w)] = sc.front(r, c);
            else if (r > w) b.L21[(c - 1) * std::size_t(m) + r - w - 1] = sc.front(r, c);
            else b.L11[(c - 1) * std::size_t(w) + r - 1] = sc.front(r, c);
        }
    return b;
}
// Reverses split_front into a dense front for comparison.
dense_tri join_front(const front_blocks& b, std::int32_t w, std::int32_t m, const tri_form& uf) {
    dense_tri f{w + m, dvec(std::size_t(w + m) * (w + m), 0.0)};
    for (std::int32_t c = 1; c <= w + m; ++c)
        for (std::int32_t r = c; r <= w + m; ++r) {
            if (c > w) f(r, c) = b.U[uf.at(m, r - w, c - w)];
            else if (r > w) f(r, c) = b.L21[(c - 1) * std::size_t(m) + r - w - 1];
            else f(r, c) = b.L11[(c - 1) * std::size_t(w) + r - 1];
        }
    return f;
}
void expect_same_front(const dense_tri& got, const dense_tri& want, const std::string& where) {
    // Each front element receives at most one update value because ridx entries are distinct, so a
    // near-exact comparison applies.
    for (std::int32_t c = 1; c <= want.n; ++c)
        for (std::int32_t r = c; r <= want.n; ++r) ASSERT_DOUBLE_EQ(got(r, c), want(r, c)) << where << " (" << r << "," << c << ")";
}

// A front routine: the update's form, U's form, and the call.
struct front_routine {
    const char* name;
    // source is the form W is stored in and target_u is U's form; call also receives DW and DU,
    // the diagonal positions of the update and of U, for the indexed routines.
    const tri_form* source;
    const tri_form* target_u;
    std::function<void(const ea_scenario&, front_blocks&, double* W, const vec& DW, const vec& DU)> call;
};

// Each routine is paired with the forms it reads and writes; the extend_add_general entries choose
// their layouts through its leading flags.
const std::vector<front_routine> front_routines = {
    {"extend_add_to_front", &packed_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         extend_add_to_front(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), s.mc, s.ridx.data(), W);
     }},
    {"extend_add_to_front_split", &packed_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         extend_add_to_front_split(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), s.mc, s.ridx.data(), W);
     }},
    {"extend_add_full_to_front", &full_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         extend_add_full_to_front(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), s.mc, s.ridx.data(), W);
     }},
    {"extend_add_indexed_to_front", &panel_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto& DW, auto&) {
         extend_add_indexed_to_front(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), s.mc, s.ridx.data(), W,
                                     DW.data());
     }},
    {"extend_add_panel_to_front", &panel_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         extend_add_panel_to_front(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), tri_panels(s.mc), tri_panel_d, s.mc,
                                   s.ridx.data(), W);
     }},
    {"extend_add_to_front_panel", &packed_tri, &panel_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         extend_add_to_front_panel(s.w, s.m, tri_panels(s.m), tri_panel_d, b.L11.data(), b.L21.data(), b.U.data(), s.mc,
                                   s.ridx.data(), W);
     }},
    {"extend_add_to_front_indexed", &packed_tri, &panel_tri,
     [](auto& s, auto& b, double* W, auto&, auto& DU) {
         extend_add_to_front_indexed(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), DU.data(), s.mc,
                                     s.ridx.data(), W);
     }},
    {"extend_add_to_front_indexed_split", &packed_tri, &panel_tri,
     [](auto& s, auto& b, double* W, auto&, auto& DU) {
         extend_add_to_front_indexed_split(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), DU.data(), s.mc,
                                           s.ridx.data(), W);
     }},
    {"add_pending_to_front", &full_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         add_pending_to_front(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), s.mc, s.ridx.data(), W);
     }},
    {"add_pending_pp_to_front", &panel_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto& DW, auto&) {
         add_pending_pp_to_front(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), s.mc, s.ridx.data(), W,
                                 DW.data());
     }},
    {"add_pending_to_front_pp", &full_tri, &panel_tri,
     [](auto& s, auto& b, double* W, auto&, auto& DU) {
         add_pending_to_front_pp(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), DU.data(), s.mc, s.ridx.data(),
                                 W);
     }},
    {"add_pending_pp_to_front_pp", &panel_tri, &panel_tri,
     [](auto& s, auto& b, double* W, auto& DW, auto& DU) {
         add_pending_pp_to_front_pp(s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), DU.data(), s.mc,
                                    s.ridx.data(), W, DW.data());
     }},
    {"extend_add_general dense U", &full_tri, &full_tri,
     [](auto& s, auto& b, double* W, auto&, auto&) {
         // All four flags false: dense U and a full update, with no diagonal arrays.
         extend_add_general(false, false, false, false, s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), nullptr,
                            nullptr, s.mc, W, s.ridx.data(), nullptr);
     }},
    {"extend_add_general indexed U and update", &panel_tri, &panel_tri,
     [](auto& s, auto& b, double* W, auto& DW, auto& DU) {
         // Last two flags true, with DU and DW passed: this case is named indexed U and update,
         // and both are panel_tri.
         extend_add_general(false, false, true, true, s.w, s.m, b.L11.data(), b.L21.data(), b.U.data(), nullptr,
                            DU.data(), s.mc, W, s.ridx.data(), DW.data());
     }},
};

// (w, m, mc): all rows in L11, all in U, mixed, an empty update.
const std::vector<std::array<std::int32_t, 3>> front_shapes = {{4, 0, 3}, {1, 5, 4}, {3, 4, 5}, {5, 6, 11}, {3, 3, 0}, {2, 3, 1}};

TEST(ExtendAdd, EveryFrontRoutineMatchesTheDenseFront) {
    for (const auto& r : front_routines) {
        for (std::size_t k = 0; k < front_shapes.size(); ++k) {
            // Shapes: {4,0,3} has no U, {1,5,4} is mostly U, {3,4,5} is mixed, {5,6,11} has an
            // update as large as the front, {3,3,0} an empty update and {2,3,1} a single element.
            const auto [w, m, mc] = front_shapes[k];
            // target_u is only ever full_tri or panel_tri, so a leading 'p' means panel_tri; with
            // m = 0 there is no U to panel-pack.
            if (*r.target_u->name == 'p' && m == 0) continue;  // a panel-packed U needs rows
            // The seed depends only on the shape, so every routine sees the same scenario for that
            // shape.
            const ea_scenario sc = make_ea_scenario(w, m, mc, 17 + static_cast<std::uint32_t>(k));
            front_blocks b = split_front(sc, *r.target_u);
            dvec W = store_tri(sc.update, *r.source);
            // W carries one zero word past its form's length.
            W.push_back(0.0);
            // DW and DU are built even when unused, so every call gets the same arguments.
            const vec DW = tri_diagonals(mc), DU = tri_diagonals(m);
            r.call(sc, b, W.data(), DW, DU);
            const std::string where = std::string(r.name) + " shape " + std::to_string(k);
            expect_same_front(join_front(b, w, m, *r.target_u), expected_front(sc), where);
            // Each routine must leave the consumed update zero in its lower triangle.
            EXPECT_TRUE(all_zero_below(W, mc, *r.source)) << where;
            // Only row 1 of columns 2..mc is checked.
            if (r.source == &full_tri) {  // the strict upper part is left alone
                for (std::int32_t c = 2; c <= mc; ++c) EXPECT_EQ(W[(c - 1) * mc], 0.0) << where;
            }
        }
    }
}

// Triangle targets: a front without off-diagonal rows held panel-packed or
// through its diagonal positions.
TEST(ExtendAdd, TriangleRoutinesMatchTheDenseTriangle) {
    // Here the target is one panel-packed triangle T of order n (w = n, m = 0), and D holds T's
    // diagonal positions for the indexed calls.
    struct triangle_routine {
        const char* name;
        const tri_form* source;
        std::function<void(std::int32_t n, dvec& T, const vec& D, const ea_scenario&, double* W, const vec& DW)> call;
    };
    const std::vector<triangle_routine> routines = {
        {"extend_add_to_panel", &packed_tri,
         [](auto n, auto& T, auto&, auto& s, double* W, auto&) {
             extend_add_to_panel(tri_panels(n), tri_panel_d, T.data(), s.mc, s.ridx.data(), W);
         }},
        {"extend_add_full_to_panel", &full_tri,
         [](auto n, auto& T, auto&, auto& s, double* W, auto&) {
             extend_add_full_to_panel(tri_panels(n), tri_panel_d, T.data(), s.mc, s.ridx.data(), W);
         }},
        {"extend_add_panel_to_panel", &panel_tri,
         [](auto n, auto& T, auto&, auto& s, double* W, auto&) {
             extend_add_panel_to_panel(tri_panels(n), tri_panel_d, T.data(), s.mc, tri_panels(s.mc), tri_panel_d, s.ridx.data(), W);
         }},
        {"extend_add_to_indexed", &packed_tri,
         [](auto, auto& T, auto& D, auto& s, double* W, auto&) {
             extend_add_to_indexed(T.data(), D.data(), s.mc, s.ridx.data(), W);
         }},
        {"extend_add_indexed_to_indexed", &panel_tri,
         [](auto, auto& T, auto& D, auto& s, double* W, auto& DW) {
             extend_add_indexed_to_indexed(T.data(), D.data(), s.mc, s.ridx.data(), W, DW.data());
         }},
        {"add_pending_to_panel", &full_tri,
         [](auto, auto& T, auto& D, auto& s, double* W, auto&) {
             add_pending_to_panel(T.data(), D.data(), s.mc, s.ridx.data(), W);
         }},
        {"add_pending_pp_to_panel", &panel_tri,
         [](auto, auto& T, auto& D, auto& s, double* W, auto& DW) {
             add_pending_pp_to_panel(T.data(), D.data(), s.mc, s.ridx.data(), W, DW.data());
         }},
        {"extend_add_general single indexed", &full_tri,
         [](auto, auto& T, auto& D, auto& s, double* W, auto&) {
             // Named single indexed: the first two flags true, T with its diagonal positions D,
             // and no L21 or U.
             extend_add_general(true, true, false, false, 0, 0, T.data(), nullptr, nullptr, D.data(), nullptr, s.mc,
                                W, s.ridx.data(), nullptr);
         }},
    };
    for (const auto& r : routines)
        for (const std::int32_t n : {1, 5, 6}) {
            // mc = max(1, n - 2), so n 1 gives an update covering the whole triangle while 5 and 6
            // leave rows out; the seed changes with n.
            const ea_scenario sc = make_ea_scenario(n, 0, std::max(1, n - 2), 5 + static_cast<std::uint32_t>(n));
            dvec T = store_tri(sc.front, panel_tri);
            dvec W = store_tri(sc.update, *r.source);
            // T is passed with both its geometry and tri_diagonals(n), and each routine takes what
            // it needs.
            r.call(n, T, tri_diagonals(n), sc, W.data(), tri_diagonals(sc.mc));
            expect_same_front(load_tri(T, n, panel_tri), expected_front(sc), std::string(r.name) + " n " + std::to_string(n));
            EXPECT_TRUE(all_zero_below(W, sc.mc, *r.source)) << r.name;
        }
}

TEST(ExtendAdd, GeneralRefusesASingleDenseTarget) {
    // Flags (true, false, ...), a single target without diagonal positions, must stop with the
    // message below.
    const std::string out = tallix::testing::expect_stop([] {
        extend_add_general(true, false, false, false, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                           nullptr, nullptr);
    });
    EXPECT_EQ(out, "ERROR: extend_add_general() layout not supported.\n");
}

TEST(RelativeIndices, PlacesChildRowsInTheParentFront) {
    // Parent: columns 10..12, rows 15, 18, 20.
    const vec prow = {15, 18, 20};
    struct rcase {
        vec crow, ridx;
    };
    // Child rows inside columns 10..12 map to row - 10 + 1, and rows below map to 3 plus their
    // position in prow, so 15, 18, 20 become 4, 5, 6. An empty child gives an empty result.
    for (const auto& c : std::vector<rcase>{{{10, 12, 15, 20}, {1, 3, 4, 6}}, {{12, 18}, {3, 5}}, {{15}, {4}}, {{}, {}}}) {
        vec ridx(c.crow.size());
        set_relative_indices2(static_cast<std::int32_t>(c.crow.size()), c.crow.data(), 10, 3, 3, prow.data(), ridx.data());
        EXPECT_EQ(ridx, c.ridx);
    }
    // Rejected inputs: 13 lies past the columns and is not a listed row, 16 is not listed, {12,
    // 11} descends and {15, 15} repeats a row.
    for (const vec& bad : {vec{13}, vec{16}, vec{12, 11}, vec{15, 15}}) {
        vec ridx(bad.size());
        const std::string out = tallix::testing::expect_stop([&] {
            set_relative_indices2(static_cast<std::int32_t>(bad.size()), bad.data(), 10, 3, 3, prow.data(), ridx.data());
        });
        EXPECT_EQ(out, "ERROR: set_relative_indices2() ridx is not determined.\n");
    }
    // From the factor's structure: child 1 {1} rows (2, 4), parent 2 {2, 3} row (4).
    const std::vector<std::int64_t> XBSUB = {1, 3, 4};
    const vec BSUB = {2, 4, 4}, snode = {1, 2, 4};
    vec ridx(2);
    set_relative_indices2_snode(XBSUB, BSUB, snode, 2, 1, ridx.data());
    EXPECT_EQ(ridx, (vec{1, 3}));
}

// Three entries for s = 5 above one for s = 7: the pops take exactly the
// three, and every form of target receives their sum.
TEST(UpdateStack, PopsConsumeTheEntriesOfTheTarget) {
    // The front has 2 columns and 3 rows, so every update's ridx lies in 1..5.
    const std::int32_t w = 2, m = 3;
    std::mt19937 gen(3);
    // Entries sit at indices 1..4, and index 0 is not used.
    std::vector<update_entry> stack(5);
    vec idx;
    dvec val;
    std::vector<std::pair<vec, dense_tri>> updates;
    for (const std::int32_t target : {7, 5, 5, 5}) {
        // The k-th entry pushed has order k, so entry 1 (target 7) holds one element and entries
        // 2..4 hold orders 2, 3 and 4.
        const std::int32_t mc = 1 + static_cast<std::int32_t>(updates.size());
        const ea_scenario sc = make_ea_scenario(w, m, mc, 40 + mc);
        const std::int64_t top = static_cast<std::int64_t>(updates.size()) + 1;
        // Each entry records its target and inclusive 1-based ranges into idx and val; val holds
        // the packed update of mc(mc + 1)/2 words.
        stack[top] = {target, std::int64_t(idx.size()) + 1, std::int64_t(idx.size()) + mc, std::int64_t(val.size()) + 1,
                      std::int64_t(val.size()) + std::int64_t(mc) * (mc + 1) / 2};
        idx.insert(idx.end(), sc.ridx.begin(), sc.ridx.end());
        const dvec packed_values = store_tri(sc.update, packed_tri);
        val.insert(val.end(), packed_values.begin(), packed_values.end());
        updates.emplace_back(sc.ridx, sc.update);
    }
    ea_scenario base = make_ea_scenario(w, m, 0, 99);
    dense_tri want = base.front;
    // The expected front adds updates 1..3 only, skipping the one for target 7.
    for (std::size_t k = 1; k < updates.size(); ++k)
        for (std::int32_t b = 1; b <= updates[k].second.n; ++b)
            for (std::int32_t a = b; a <= updates[k].second.n; ++a)
                want(updates[k].first[a - 1], updates[k].first[b - 1]) += updates[k].second(a, b);
    using pop_call = std::function<void(std::int32_t&, dvec&, front_blocks&, std::int32_t s)>;
    const std::vector<std::pair<const char*, pop_call>> pops = {
        {"pop_updates_to_front",
         [&](auto& top, auto& v, auto& b, auto s) {
             pop_updates_to_front(w, m, top, stack.data(), idx.data(), v.data(), s, b.L11.data(), b.L21.data(), b.U.data());
         }},
        {"pop_extend_add_to_front",
         [&](auto& top, auto& v, auto& b, auto s) {
             pop_extend_add_to_front(w, m, top, stack.data(), idx.data(), v.data(), s, b.L11.data(), b.L21.data(),
                                     b.U.data());
         }},
        {"pop_sort_assemble_to_front",
         [&](auto& top, auto& v, auto& b, auto s) {
             // Keys are built for every entry in push order, so they run parallel to val word for
             // word.
             vec keys;
             for (std::size_t k = 0; k < updates.size(); ++k) {
                 vec kk(updates[k].first.size() * (updates[k].first.size() + 1) / 2);
                 front_position_keys(static_cast<std::int32_t>(updates[k].first.size()), w + m, w,
                                     updates[k].first.data(), kk.data());
                 keys.insert(keys.end(), kk.begin(), kk.end());
             }
             pop_sort_assemble_to_front(w, m, top, stack.data(), idx.data(), v.data(), keys.data(), s, b.L11.data(),
                                        b.L21.data(), b.U.data());
         }},
    };
    for (const auto& [name, pop] : pops) {
        front_blocks b = split_front(base, full_tri);
        // Each routine starts from its own copy of the values.
        dvec v = val;
        std::int32_t top = 0;
        // An empty stack (top 0) stays empty.
        pop(top, v, b, 5);
        EXPECT_EQ(top, 0) << name;
        top = 4;
        pop(top, v, b, 7);  // a foreign top entry
        EXPECT_EQ(top, 4) << name;
        // Entries 4, 3 and 2 are now popped and summed into the front, which leaves the target-7
        // entry on top.
        pop(top, v, b, 5);
        EXPECT_EQ(top, 1) << name;
        expect_same_front(join_front(b, w, m, full_tri), want, name);
    }
    // Into a panel target through its diagonal positions and its geometry.
    for (const bool by_geometry : {false, true}) {
        const std::int32_t n = w + m;
        const ea_scenario tri = make_ea_scenario(n, 0, 0, 98);
        dvec T = store_tri(tri.front, panel_tri), v = val;
        std::int32_t top = 4;
        // Both routines reach the same panel triangle: one through its panel count and size, the
        // other through diagonal positions with w and m set to 0.
        if (by_geometry) pop_extend_add_to_panel(top, stack.data(), idx.data(), v.data(), 5, tri_panels(n), tri_panel_d, T.data());
        else pop_updates_to_panel(top, stack.data(), idx.data(), v.data(), 5, 0, 0, T.data(), tri_diagonals(n).data());
        EXPECT_EQ(top, 1);
        dense_tri t_want = tri.front;
        for (std::size_t k = 1; k < updates.size(); ++k)
            for (std::int32_t b = 1; b <= updates[k].second.n; ++b)
                for (std::int32_t a = b; a <= updates[k].second.n; ++a)
                    t_want(updates[k].first[a - 1], updates[k].first[b - 1]) += updates[k].second(a, b);
        expect_same_front(load_tri(T, n, panel_tri), t_want, by_geometry ? "pop_extend_add_to_panel" : "pop_updates_to_panel");
    }
}

// ---- Packing ------------------------------------------------------------------------

TEST(Packing, EveryFormGivesTheSamePackedCopy) {
    std::mt19937 gen(8);
    for (const std::int32_t n : {1, 4, 5}) {
        const dense_tri t = random_tri(n, gen);
        const dvec want = store_tri(t, packed_tri);
        const dvec A = store_tri(t, full_tri), P = store_tri(t, panel_tri);
        const vec D = tri_diagonals(n);
        // blas_copy takes a dcopy-style argument list but ignores both strides, copying count
        // contiguous values.
        auto blas_copy = [](const int* cnt, const double* x, const int*, double* y, const int*) { std::copy(x, x + *cnt, y); };
        // Copies start at column j1, and words of earlier columns must keep the -7 fill.
        for (const std::int32_t j1 : {1, n}) {
            dvec base(want.size(), -7.0), expect = base;
            for (std::int32_t c = j1; c <= n; ++c)
                for (std::int32_t r = c; r <= n; ++r) expect[packed_tri.at(n, r, c)] = t(r, c);
            dvec a1 = base, a2 = base, a3 = base, a4 = base;
            copy_full_to_packed(j1, n, A.data(), a1.data());
            copy_full_to_packed_blas(j1, n, A.data(), a2.data(), blas_copy);
            copy_panel_to_packed(j1, n, tri_panels(n), tri_panel_d, P.data(), a3.data());
            copy_indexed_to_packed_blas(j1, n, P.data(), D.data(), a4.data(), blas_copy);
            for (const auto* got : {&a1, &a2, &a3, &a4}) EXPECT_EQ(*got, expect) << "n " << n << " j1 " << j1;
        }
        dvec A2 = A, P2 = P, m1(want.size()), m2(want.size()), m3(want.size());
        // The move variants also clear the source's lower triangle, as checked below.
        move_full_to_packed(n, A2.data(), m1.data());
        move_indexed_to_packed(1, n, P2.data(), D.data(), m2.data());
        EXPECT_EQ(m1, want);
        EXPECT_EQ(m2, want);
        EXPECT_TRUE(all_zero_below(A2, n, full_tri));
        for (std::int32_t c = 2; c <= n; ++c) EXPECT_EQ(A2[(c - 1) * n], A[(c - 1) * n]);  // upper part kept
        EXPECT_TRUE(all_zero_below(P2, n, panel_tri));
        dvec A3 = A;
        // pack_update gives the same packed copy of the full triangle.
        pack_update(n, A3.data(), m3.data());
        EXPECT_EQ(m3, want);
    }
    std::int32_t sizes[4] = {0, 0, 0, 0};
    const vec p = {1, 3, 4};
    const std::vector<std::int64_t> q = {1, 11, 15};
    // For two entries, consecutive differences of p and of q are written in pairs: (3 - 1, 11 -
    // 1), then (4 - 3, 15 - 11).
    pointer_differences(2, p.data(), q.data(), sizes);
    EXPECT_EQ(std::vector<std::int32_t>(sizes, sizes + 4), (vec{2, 10, 1, 4}));
}

TEST(Packing, DiagonalCopies) {
    dvec A(24);
    std::iota(A.begin(), A.end(), 1.0);
    dvec diag(5);
    // A holds 1..24, so each value equals its 1-based position. Panel 1 has columns of 6 words
    // with diagonals at 1 and 8, panel 2 starts at 13 with height 4 (diagonals 13 and 18), and
    // panel 3 starts at 21.
    copy_panel_diagonal(5, A.data(), diag.data(), 3, 2);
    EXPECT_EQ(diag, (dvec{1, 8, 13, 18, 21}));
    // Dense order 3 with leading dimension 3 puts diagonals n + 1 apart: 1, 5, 9.
    copy_block_diagonal(3, A.data(), diag.data());
    EXPECT_EQ(dvec(diag.begin(), diag.begin() + 3), (dvec{1, 5, 9}));
    std::int64_t a = 3, b = 9;
    exchange_offsets(a, b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 3);
}

// ---- Sorted keys --------------------------------------------------------------------

TEST(SortedKeys, KeysAndCoordinates) {
    const vec ridx = {1, 2, 3};
    vec keys(6);
    // Gives keys for the 6 elements of an order-3 update, column by column, into a front of order
    // 3 with w 1; the one element that lands in L11 gets a negative key.
    front_position_keys(3, 3, 1, ridx.data(), keys.data());
    EXPECT_EQ(keys, (vec{-1, 2, 3, 4, 5, 6}));
    packed_position_keys(3, 3, ridx.data(), keys.data());
    EXPECT_EQ(keys, (vec{1, 2, 3, 5, 6, 8}));
    vec ij(12);
    // The six (row, column) pairs run column by column through an order-3 lower triangle.
    packed_coordinates(1, 2, ij.data());
    EXPECT_EQ(ij, (vec{1, 1, 2, 1, 3, 1, 2, 2, 3, 2, 3, 3}));
}

TEST(SortedKeys, SortCarriesTheValues) {
    std::mt19937 gen(11);
    // Lengths run from empty to 5000; spread 3 forces many equal keys, while spread one million
    // gives few.
    for (const std::int32_t n : {0, 1, 21, 22, 200, 5000}) {
        for (const std::int32_t spread : {3, 1000000}) {
            std::uniform_int_distribution<std::int32_t> key(-spread, spread);
            vec keys(n);
            for (auto& k : keys) k = key(gen);
            // Values start equal to their keys, so after sorting each value must still match the
            // key beside it.
            dvec values(keys.begin(), keys.end());  // each value remembers its key
            sort_i4_with_r8(n, keys.data(), values.data());
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << n;
            for (std::int32_t i = 0; i < n; ++i) ASSERT_EQ(values[i], keys[i]);
        }
    }
}

TEST(SortedKeys, SummedRunsReachEachElementOnce) {
    const std::int32_t w = 2, m = 2;
    // (1,1) of L11 twice, (3,1) of L21, (4,3) of U three times.
    vec keys = {-1, 3, -1, 9, 9, 9};
    dvec values = {1, 2, 3, 4, 5, 6};
    // After sorting, values 1 and 3 share key -1, value 2 stands alone, and 4, 5, 6 share key 9.
    // The targets start at zero, so 1 + 3 = 4 and 4 + 5 + 6 = 15 show that each run is summed once
    // into one element.
    sort_i4_with_r8(6, keys.data(), values.data());
    dvec L11(4), L21(4), U(4);
    assemble_sorted_to_front(w, m, L11.data(), L21.data(), U.data(), 6, keys.data(), values.data());
    EXPECT_EQ(L11, (dvec{4, 0, 0, 0}));
    EXPECT_EQ(L21, (dvec{2, 0, 0, 0}));
    // U is m by m with leading dimension 2, so front element (4, 3) is U's (2, 1), at index 1.
    EXPECT_EQ(U, (dvec{0, 15, 0, 0}));
}

// ---- Panel-packed update matrices ----------------------------------------------------

TEST(PanelUpdates, StorageSize) {
    struct scase {
        std::int32_t m, d, thr, np;
        std::int64_t size;
    };
    // For m below thr the storage is a dense m*m (16 for m 4), and m 0 still reports 1 word. At or
    // above thr, np = ceil(m / d) panels take d * d * np(np + 1)/2 words: 65536 for one panel, and
    // 65536 * 10 = 655360 for m 1000 with four panels.
    for (const auto& c : std::vector<scase>{{0, 256, 5, 0, 1}, {4, 256, 5, 0, 16}, {5, 256, 5, 1, 65536},
                                            {1000, 256, 1, 4, 655360}}) {
        std::int32_t np = -1;
        std::int64_t size = -1;
        update_storage_size(c.m, c.d, c.thr, np, size);
        EXPECT_EQ(np, c.np);
        EXPECT_EQ(size, c.size);
    }
}

TEST(PanelUpdates, PanelSyrkMatchesDenseAndSparesTheSpareStorage) {
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // The cases include k 0, where only the beta scaling remains, n 7 with d 3, which pads to 9,
    // and a single panel exactly as wide as n.
    for (const auto& [n, k, d, beta] : std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, double>>{
             {5, 3, 2, 1.0}, {7, 5, 3, 0.5}, {4, 0, 2, 1.0}, {6, 7, 6, 2.0}}) {
        const std::int32_t np = static_cast<std::int32_t>(sx2::panel_count(n, d));
        // A has at least one column, so its storage is not empty when k is 0.
        dvec A(std::size_t(n) * std::max(k, 1));
        for (auto& a : A) a = value(gen);
        dvec C(static_cast<std::size_t>(sx2::block_length(std::int64_t(np) * d, 0, d)));
        for (auto& c : C) c = value(gen);
        dvec got = C;
        // Computes C := beta * C - A * A^T over the lower triangle in panel storage.
        panel_syrk(n, k, -1.0, A.data(), n, beta, got.data(), d, np);
        for (std::int32_t c = 0; c < np * d; ++c)
            for (std::int32_t r = c; r < np * d; ++r) {
                const auto at = sx2::panel_offset(r, c, np, d);
                double want = beta * C[at];
                // Entries past n, in the panel padding, are only scaled by beta.
                if (r < n && c < n)
                    for (std::int32_t j = 0; j < k; ++j) want -= A[j * std::size_t(n) + r] * A[j * std::size_t(n) + c];
                EXPECT_NEAR(got[at], want, 1e-13) << n << " (" << r << "," << c << ")";
            }
    }
}

}  // namespace
}  // namespace tallix::kivrapak
