// Quasi-dense AMD, approximate minimum fill, AMD after splitting off dense
// rows and the METIS placeholders: permutations worked by hand, width
// twins, printed lines.
#include <gtest/gtest.h>

#include <numeric>

#include "order_fixtures.h"
#include "supernodal/ordering/orderings.h"
#include "support/testing.h"

namespace tallix::kivrapak {
namespace {

using testing::pattern;
using perm_t = std::vector<std::int32_t>;

using order4_fn = int (*)(std::int32_t, std::span<std::int32_t>, std::span<const std::int32_t>,
                          std::span<std::int32_t>, std::span<std::int32_t>);
using order8_fn = int (*)(std::int32_t, std::span<std::int64_t>, std::span<const std::int32_t>,
                          std::span<std::int32_t>, std::span<std::int32_t>);

// A method name paired with its 4-byte and 8-byte pointer entries; tests below pick QAMD as entry
// 1 and AMF as entry 2.
struct entry_method {
    const char* name;
    order4_fn order4;
    order8_fn order8;
};
const entry_method entry_methods[] = {{"AMD", amd_order, amd_order8}, {"QAMD", qamd_order, qamd_order8},
                          {"AMF", amf_order, amf_order8}};

// Runs one table entry at 4-byte width, tagging each failure with the method's name.
perm_t run4(const entry_method& m, const pattern& p) {
    auto g = testing::ordering_graph(p);
    perm_t perm(p.n), iperm(p.n);
    EXPECT_EQ(m.order4(p.n, g.ptr, g.adj, perm, iperm), 0) << m.name;
    EXPECT_TRUE(testing::is_permutation_pair(p.n, perm, iperm)) << m.name;
    return perm;
}

// The 8-byte twin of run4, on the graph built with int64 pointers.
perm_t run8(const entry_method& m, const pattern& p) {
    auto g = testing::ordering_graph8(p);
    perm_t perm(p.n), iperm(p.n);
    EXPECT_EQ(m.order8(p.n, g.ptr, g.adj, perm, iperm), 0) << m.name;
    EXPECT_TRUE(testing::is_permutation_pair(p.n, perm, iperm)) << m.name;
    return perm;
}

// Inclusive at both ends, counting down when first is above last: range(11, 1) is 11,10,...,1 and
// range(5, 5) is {5}.
perm_t range(std::int32_t first, std::int32_t last) {
    perm_t v;
    if (first <= last)
        for (std::int32_t k = first; k <= last; ++k) v.push_back(k);
    else
        for (std::int32_t k = first; k >= last; --k) v.push_back(k);
    return v;
}

// Concatenates the parts in the order given.
perm_t join(std::initializer_list<perm_t> parts) {
    perm_t v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Vertex 1 joined to 2..11; 12..24 isolated. Fewer edges than vertices make
// the average length 0 and the dense limit 2, so all of 1..11 start
// quasi-dense; the restart brings them back with exact degrees, and vertex 1
// becomes fully dense after the first leaf.
pattern quasi_dense_star() {
    // Only 10 edges for 24 vertices, which is what puts the average list length at 0.
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    for (std::int32_t j = 2; j <= 11; ++j) e.emplace_back(1, j);
    return testing::from_edges(24, e);
}

struct qamd_exact_case {
    const char* method_name;
    pattern p;
    perm_t perm;
};

TEST(QamdAmf, ExactPermutationsOnSmallGraphs) {
    const std::vector<qamd_exact_case> cases = {
        {"QAMD", testing::star_graph(100, 1), range(100, 1)},
        {"QAMD", testing::path_graph(5), {5, 4, 3, 1, 2}},
        {"QAMD", quasi_dense_star(), join({range(12, 24), range(2, 11), {1}})},
        {"AMD", quasi_dense_star(), join({range(12, 24), range(11, 1)})},
        {"QAMD", testing::from_edges(5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}}), {5, 4, 2, 3, 1}},
        {"AMF", testing::path_graph(5), {5, 4, 3, 1, 2}},
        {"AMF", testing::from_edges(5, {{2, 4}}), {1, 3, 5, 2, 4}},
        {"QAMD", testing::from_edges(5, {{2, 4}}), {1, 3, 5, 2, 4}},
        {"QAMD", testing::from_edges(1, {}), {1}},
    };
    for (const auto& c : cases) {
        for (const auto& m : entry_methods) {
            // Cases run only under the method whose name they carry; a name found in no table
            // entry would run nothing.
            if (std::string_view(m.name) != c.method_name) continue;
            EXPECT_EQ(run4(m, c.p), c.perm) << c.method_name << " n=" << c.p.n;
            EXPECT_EQ(run8(m, c.p), c.perm) << c.method_name << " n=" << c.p.n;
        }
    }
}

TEST(QamdAmf, BothWidthsGiveIdenticalPermutations) {
    for (const auto& m : entry_methods) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            // Seeds 1 to 10 give 191 to 560 vertices, 2 to 7 neighbours each, and 0 to 3 dense
            // rows, each joined to about 30% of all vertices.
            const pattern p = testing::random_graph(150 + 41 * seed, 2.0 + seed % 6, seed, seed % 4, 0.3);
            EXPECT_EQ(run4(m, p), run8(m, p)) << m.name << " seed " << seed;
        }
        // A 15 by 19 grid adds a structured case for each method.
        const pattern grid = testing::grid_graph(15, 19);
        EXPECT_EQ(run4(m, grid), run8(m, grid)) << m.name;
    }
}

// A dense row among a sparse graph: it is set aside and placed last.
TEST(QamdAmf, ArrowMatrixPutsTheDenseRowLast) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    // Vertex 7 is joined to all 39 others.
    for (std::int32_t j = 1; j <= 40; ++j)
        if (j != 7) e.emplace_back(7, j);
    // Path edges touching 7 (6-7 and 7-8) are skipped, so the rest is two paths, 1 to 6 and 8 to
    // 40.
    for (std::int32_t j = 1; j < 40; ++j)
        if (j != 7 && j + 1 != 7) e.emplace_back(j, j + 1);
    const pattern p = testing::from_edges(40, e);
    // Only the last position is checked, and only for QAMD.
    EXPECT_EQ(run4(entry_methods[1], p).back(), 7);
}

TEST(Amdpre, DenseRowsGoLastInReverseOrderOfDetection) {
    // Each case gives a density factor for amdpre_order and the number of dense rows it must
    // report.
    struct dense_case {
        const char* name;
        pattern p;
        double factor;
        perm_t perm;
        std::int32_t ndense;
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> two;
    // Vertices 1 and 2 each reach all of 3 to 10 and each other, a degree of 9 against 2 for the
    // rest.
    for (std::int32_t j = 3; j <= 10; ++j) two.insert(two.end(), {{1, j}, {2, j}});
    two.emplace_back(1, 2);
    const std::vector<dense_case> cases = {
        {"star of 5, centre 1", testing::star_graph(5, 1), 1.0, {2, 3, 4, 5, 1}, 1},
        {"two dense rows", testing::from_edges(10, two), 1.0, join({range(3, 10), {1, 2}}), 2},
        {"no dense row: plain AMD", testing::path_graph(5), 1.0, {5, 4, 3, 1, 2}, 0},
    };
    for (const auto& c : cases) {
        // int_kind selects the width used inside amdpre_order; the caller's arrays are the same
        // 4-byte ones for both values.
        for (std::int32_t int_kind : {4, 8}) {
            auto g = testing::ordering_graph(c.p);
            perm_t perm(c.p.n), iperm(c.p.n);
            std::int32_t ndense = -1;
            EXPECT_EQ(amdpre_order(c.p.n, c.p.ia, c.p.ja, g.ptr, g.adj, perm, iperm, c.factor, &ndense, 0, int_kind),
                      0);
            EXPECT_EQ(perm, c.perm) << c.name << " int_kind " << int_kind;
            EXPECT_EQ(ndense, c.ndense) << c.name;
            EXPECT_TRUE(testing::is_permutation_pair(c.p.n, perm, iperm)) << c.name;
        }
    }
}

TEST(Amdpre, PrintsTheStatisticsBlock) {
    const pattern p = testing::star_graph(5, 1);
    auto g = testing::ordering_graph(p);
    perm_t perm(5), iperm(5);
    // The same call as the cases above except for -3 in place of 0 before int_kind, and no ndense
    // pointer.
    const std::string out = tallix::testing::capture_stdout(
        [&] { amdpre_order(5, p.ia, p.ja, g.ptr, g.adj, perm, iperm, 1.0, nullptr, -3, 4); });
    // The star's centre is the one dense row. The four leaves it leaves have no edges between
    // them, so nnz is 0 and pfree stays at 1.
    EXPECT_EQ(out,
              " found a reduced graph\n"
              " Statistics for reduced graph: int(4)\n"
              "ndense  =          1\n"
              "nsparse =          4\n"
              "n       =          4\n"
              "nnz     =          0\n"
              "pfree   =          1\n"
              "iwlen   =          9\n");
}

TEST(Amdpre, SplitAndMergeAsSeparateSteps) {
    std::vector<std::pair<std::int32_t, std::int32_t>> e;
    // Vertex 5 is joined to 1, 2, 3, 4 and 6 to 9 (j equal to 5 stands in for 1); with 2-3 it has
    // degree 8 against at most 2 for the others.
    for (std::int32_t j = 2; j <= 9; ++j) e.emplace_back(5, j == 5 ? 1 : j);
    e.emplace_back(2, 3);
    const pattern p = testing::from_edges(9, e);
    auto g4 = testing::ordering_graph(p);
    auto g8 = testing::ordering_graph8(p);
    perm_t new_index(9), dense_list(9), new_index8(9), dense_list8(9);
    std::int32_t nd = 0, ns = 0, nd8 = 0, ns8 = 0;
    split_dense_rows(9, p.ia, p.ja, g4.ptr, g4.adj, new_index, dense_list, 1.0, &nd, &ns);
    split_dense_rows8(9, p.ia, p.ja, g8.ptr, g8.adj, new_index8, dense_list8, 1.0, &nd8, &ns8);
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(ns, 8);
    // new_index gives each old vertex its number in the reduced graph, 0 for the dense vertex 5: 1
    // to 4 keep their numbers and 6 to 9 become 5 to 8.
    EXPECT_EQ(new_index, (perm_t{1, 2, 3, 4, 0, 5, 6, 7, 8}));
    EXPECT_EQ(dense_list[0], 5);
    EXPECT_EQ(new_index8, new_index);
    // Reduced graph: only 2-3 is left, in new numbers 2-3.
    EXPECT_EQ(std::vector<std::int32_t>(g4.ptr.begin(), g4.ptr.begin() + 9), (perm_t{1, 1, 2, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(std::vector<std::int64_t>(g8.ptr.begin(), g8.ptr.begin() + 9),
              (std::vector<std::int64_t>{1, 1, 2, 3, 3, 3, 3, 3, 3}));
    perm_t perm(9), iperm = {8, 7, 6, 5, 4, 3, 2, 1, 0};  // reduced order reversed
    merge_dense_order(9, new_index, dense_list, perm, iperm, nd, ns);
    // The sparse vertices come back in their old numbers, reduced order reversed (new 8 to 1 as
    // old 9 to 6 and 4 to 1), with the dense vertex 5 placed last.
    EXPECT_EQ(perm, (perm_t{9, 8, 7, 6, 4, 3, 2, 1, 5}));
}

TEST(Amdpre, Method11StopsAfterItsNotice) {
    const pattern p = testing::path_graph(3);
    auto g = testing::ordering_graph(p);
    perm_t perm(3, 5), iperm(3, 5);
    const std::string out = tallix::testing::expect_stop([&] { amdpre0_order(3, g.ptr, g.adj, perm, iperm); });
    EXPECT_EQ(out, " original amdpre:\n Not supported in this version.\n");
    // The first entries, set to 5 beforehand, are zeroed before the stop.
    EXPECT_EQ(perm[0], 0);
    EXPECT_EQ(iperm[0], 0);
}

TEST(Metis, PlaceholdersReturnIdentities) {
    const pattern p = testing::path_graph(3);
    auto g = testing::ordering_graph(p);
    perm_t perm(3), iperm(3);
    // The 4-byte placeholder prints a caution and returns the identity pair.
    EXPECT_EQ(tallix::testing::capture_stdout([&] { metis_order(3, g.ptr, g.adj, perm, iperm); }),
              " Caution: You actually use a dummy subroutine for METIS_NodeND.\n");
    EXPECT_EQ(perm, (perm_t{1, 2, 3}));
    EXPECT_EQ(iperm, (perm_t{1, 2, 3}));

    std::vector<std::int64_t> p8(3, 0), ip8(3, 0);
    EXPECT_EQ(tallix::testing::capture_stdout([&] { METIS_NodeND8(3, {}, {}, p8, ip8); }),
              " ERROR: METIS_NodeND8 is not implemented yet.\n");
    // The 8-byte placeholder prints an error yet still writes the identity.
    EXPECT_EQ(p8, (std::vector<std::int64_t>{1, 2, 3}));
    std::int64_t count = 0;
    EXPECT_EQ(tallix::testing::capture_stdout([&] { GENMMD8(0, {}, {}, {}, {}, 0, &count); }),
              " ERROR: GENMMD8 is not implemented yet.\n");
    // With n zero the GENMMD8 placeholder prints its error and sets the count to 1.
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace tallix::kivrapak

namespace tallix::kivrapak {
namespace {

using kernel_input = testing::kernel_input<std::int64_t>;

// Runs the 8-byte QAMD kernel with a total of n, dense mode 2 and dense parameter 1. It copies
// pfree and the compression count back because workspace() copies those values into w instead of
// sharing them.
int run_qamd_kernel(kernel_input& k, std::int64_t& n_compress) {
    auto w = k.workspace();
    const int status = qamd_kernel8({.total = k.n, .dense_mode = 2, .dense_param = 1}, k.n, w, k.work, k.deg_head);
    k.pfree = w.pfree;
    n_compress = w.n_compress;
    return status;
}

// The AMF kernel at 8 bytes with the 2n second argument that matches its 2n+2 list heads, and with
// k.work as its fill-score array.
int run_amf_kernel(kernel_input& k, std::int64_t& n_compress) {
    auto w = k.workspace();
    const int status = amf_kernel8(k.n, 2 * k.n, w, k.work, k.deg_head);
    k.pfree = w.pfree;
    n_compress = w.n_compress;
    return status;
}

// A workspace with room for one element forces compressions; sizes given
// explicitly as 1 order like unit sizes.
TEST(QamdAmfKernels, CompressionAndGivenSizesKeepTheOrder) {
    const pattern p = testing::random_graph(250, 5.0, 21, 2, 0.3);
    for (const bool amf : {false, true}) {
        const perm_t expected = run4(entry_methods[amf ? 2 : 1], p);
        // AMF needs 2n+2 list heads and QAMD needs n.
        const std::size_t heads = amf ? 2 * 250 + 2 : 250;
        // tight has 250 spare words, sized has 500. sized replaces the -1 that kernel_input puts
        // in sv_size[0] with 1, so every size is stated explicitly as 1.
        kernel_input tight(p, 250, heads), sized(p, 2 * 250, heads);
        sized.sv_size[0] = 1;
        std::int64_t compress_tight = 0, compress_sized = 0;
        EXPECT_EQ(amf ? run_amf_kernel(tight, compress_tight) : run_qamd_kernel(tight, compress_tight), 0);
        EXPECT_EQ(amf ? run_amf_kernel(sized, compress_sized) : run_qamd_kernel(sized, compress_sized), 0);
        // Only the tight workspace must compress; either way, both orders must match the entry's.
        EXPECT_GT(compress_tight, 0) << (amf ? "AMF" : "QAMD");
        EXPECT_EQ(tight.order(), expected) << (amf ? "AMF" : "QAMD");
        EXPECT_EQ(sized.order(), expected) << (amf ? "AMF" : "QAMD");
    }
}

// Halo variables (negative list lengths) are never pivots: they take the
// last positions together.
TEST(QamdAmfKernels, AmfOrdersHaloVariablesLast) {
    const pattern p = testing::random_graph(60, 4.0, 5);
    kernel_input k(p, 2 * 60, 2 * 60 + 2);
    // Vertices 7 and 13, held 0-based at indices 6 and 12, get negative list lengths.
    k.node_len[6] = -k.node_len[6];
    // An empty list cannot be negated into a negative length, so a non-zero negative value is
    // given instead.
    k.node_len[12] = k.node_len[12] == 0 ? -61 : -k.node_len[12];
    std::int64_t n_compress = 0;
    ASSERT_EQ(run_amf_kernel(k, n_compress), 0);
    // The kernel leaves the inverse permutation in elem_len.
    perm_t perm = k.order(), iperm(k.elem_len.begin(), k.elem_len.end());
    EXPECT_TRUE(testing::is_permutation_pair(60, perm, iperm));
    // The two halo variables may come in either order, so the last two positions are sorted before
    // the check.
    std::sort(perm.begin() + 58, perm.end());
    EXPECT_EQ(perm[58], 7);
    EXPECT_EQ(perm[59], 13);
}

// A pointer array whose workspace cannot be held in 4-byte positions is
// refused before anything is allocated or written.
TEST(QamdAmfKernels, EntriesRefuseAWorkspaceTheirWidthCannotHold) {
    const std::vector<order4_fn> entries = {amd_order, qamd_order, amf_order};
    for (const auto entry : entries) {
        // The lists would run from 1 to 1999999999, and that workspace cannot be held in 4-byte
        // positions.
        std::vector<std::int32_t> xadj = {1, 2, 2000000000}, adj = {2, 1};
        perm_t perm(2, 0), iperm(2, 0);
        EXPECT_EQ(entry(2, xadj, adj, perm, iperm), info_order_overflow);
        // The refused call leaves perm at its zeros.
        EXPECT_EQ(perm, (perm_t{0, 0}));
    }
}

}  // namespace
}  // namespace tallix::kivrapak
