// Allele frequencies and scaling denominators from packed genotypes, against
// sums over the genotype tables.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"

namespace tallix::apysub {
namespace {

// Mean of the called genotypes over 2, the count widened through float.
std::vector<double> frequencies_of(const dense::matrix<std::int32_t>& g) {
    // Frequencies start at 0, so a marker with no called genotype keeps 0, as marker 2 does in
    // SmallCases.
    std::vector<double> p(static_cast<std::size_t>(g.rows()), 0.0);
    for (std::int64_t m = 0; m < g.rows(); ++m) {
        double s = 0.0;
        std::int32_t n = 0;
        for (std::int64_t a = 0; a < g.cols(); ++a)
            if (g(m, a) <= 2) {
                s += g(m, a);
                ++n;
            }
        // The count goes through float before the division, so the reference rounds the same way
        // as the kernels it is compared with exactly. For example, marker 1 of SmallCases,
        // {0,1,2,5}, gives s=3 and n=3, so 1.5/3 = 0.5, and marker 3, {2,2,2,0}, gives 3/4 = 0.75.
        if (n > 0) p[m] = (s * 0.5) / static_cast<float>(n);
    }
    return p;
}

// Each animal's sum of 2p(1-p) over its called markers, in marker order.
std::vector<double> denominators_of(const dense::matrix<std::int32_t>& g, const std::vector<double>& p,
                                    std::int64_t& missing) {
    // There is one denominator per animal, that is per column of g, using the frequencies from
    // frequencies_of.
    std::vector<double> d(static_cast<std::size_t>(g.cols()), 0.0);
    missing = 0;
    for (std::int64_t a = 0; a < g.cols(); ++a) {
        double s = 0.0;
        for (std::int64_t m = 0; m < g.rows(); ++m) {
            const bool called = g(m, a) <= 2;
            // An uncalled marker adds an explicit 0.0 term instead of being skipped. The kernels'
            // results are compared to these sums with EXPECT_EQ, so the form and order of each
            // addition matter.
            s = s + ((2.0 * p[m]) * (1.0 - p[m])) * (called ? 1.0 : 0.0);
            missing += !called;
        }
        // The floor keeps a denominator positive when an animal has no called markers, or only
        // markers with p of 0 or 1. Such an animal gets exactly 1e-8.
        d[a] = std::max(s, 1e-8);
    }
    return d;
}

// Sets the OpenMP thread count for one scope and restores the previous maximum on destruction, so
// a loop iteration cannot leak its count into later tests.
struct thread_count {
    explicit thread_count(int n) : saved(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~thread_count() { omp_set_num_threads(saved); }
    int saved;
};

TEST(ApyFrequencies, SmallCases) {
    // Marker 1: 0, 1, 2 and a missing genotype; marker 2 missing everywhere;
    // marker 3: 2, 2, 2, 0.
    const dense::matrix<std::int32_t> g =
        dense::matrix<std::int32_t>::from_rows({{0, 1, 2, 5}, {5, 5, 5, 5}, {2, 2, 2, 0}});
    const dense::matrix<std::uint32_t> Mp = fixtures::pack_table<std::uint32_t>(g);
    std::vector<double> freq(4, -1.0);
    COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(4, 3, 99, Mp, freq);
    // freq holds one element more than nSNP, so these checks show whether a kernel writes past the
    // last marker.
    EXPECT_EQ(freq, (std::vector<double>{0.5, 0.0, 0.75, -1.0}));  // the element after nSNP kept
    const dense::matrix<std::uint64_t> Mp64 = fixtures::pack_table<std::uint64_t>(g);
    COMPUTE_FREQ_WITH_PACKED_GENOTYPES64(4, 3, 0, Mp64, freq);
    EXPECT_EQ(freq, (std::vector<double>{0.5, 0.0, 0.75, 0.0}));  // the 64-bit twin clears it

    std::fill(freq.begin(), freq.end(), -1.0);
    // With no animals, every marker's frequency is 0, and the element after nSNP still keeps its
    // -1.
    COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(0, 3, 1, Mp, freq);
    EXPECT_EQ(freq, (std::vector<double>{0.0, 0.0, 0.0, -1.0}));
    // With no markers, freq still shows what the previous call left in it.
    COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(4, 0, 1, Mp, freq);
    EXPECT_EQ(freq, (std::vector<double>{0.0, 0.0, 0.0, -1.0}));
}

TEST(ApyFrequencies, BitsAfterTheLastMarkerAreIgnored) {
    const dense::matrix<std::int32_t> g = fixtures::random_genotypes(17, 40, 0.1, 3);
    dense::matrix<std::uint32_t> Mp = fixtures::pack_table<std::uint32_t>(g);
    const std::vector<double> want = frequencies_of(g);
    std::int64_t want_missing = 0;
    const std::vector<double> want_d = denominators_of(g, want, want_missing);
    // Marker 17 is the only marker in the second word. Filling the word's unused pairs must leave
    // the frequencies, the denominators and the missing count unchanged.
    for (std::int64_t a = 0; a < Mp.cols(); ++a) Mp(1, a) |= 0xAAAAAAA8;  // pairs 2..16 of word 2 hold code 10
    std::vector<double> freq(17);
    COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(40, 17, 2, Mp, freq);
    EXPECT_EQ(freq, want);
    std::vector<double> d(40);
    // missing starts at -1 so that the equality check shows the kernel resets the count rather
    // than adding to it.
    std::int64_t missing = -1;
    COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(40, 17, 2, 5, Mp, freq, d, 0.0, missing);
    EXPECT_EQ(d, want_d);
    EXPECT_EQ(missing, want_missing);
}

TEST(ApyDenominators, SmallCases) {
    // One animal, markers with p 0.5 and 0.1, called at the first only.
    const dense::matrix<std::int32_t> g = dense::matrix<std::int32_t>::from_rows({{1}, {5}});
    const dense::matrix<std::uint32_t> Mp = fixtures::pack_table<std::uint32_t>(g);
    std::vector<double> d(3, -1.0);
    std::int64_t missing = -1;
    // Marker 1 is called with p 0.5, giving 2*0.5*0.5 = 0.5. Marker 2 is uncalled and counts as
    // the one missing genotype. The two entries after nGen come back as 0.0 in place of -1.
    COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(1, 2, 1, 5, Mp, std::vector<double>{0.5, 0.1}, d, 7.0, missing);
    EXPECT_EQ(d, (std::vector<double>{0.5, 0.0, 0.0}));
    EXPECT_EQ(missing, 1);

    // Every genotype missing; markers with p 0 and 1 add nothing either way.
    const dense::matrix<std::int32_t> h = dense::matrix<std::int32_t>::from_rows({{5, 0}, {5, 2}, {5, 1}});
    const dense::matrix<std::uint64_t> Mh = fixtures::pack_table<std::uint64_t>(h);
    // Animal 1 has nothing called, so it gets the 1e-8 floor. Animal 2 gets 2*0*1 + 2*1*0 +
    // 2*0.25*0.75 = 0.375.
    COMPUTE_DENOMY_WITH_PACKED_GENOTYPES64(2, 3, 1, 5, Mh, std::vector<double>{0.0, 1.0, 0.25}, d, 0.0, missing);
    EXPECT_EQ(d, (std::vector<double>{1e-8, 0.375, 0.0}));
    EXPECT_EQ(missing, 3);

    // With no markers, both animals take the floor.
    COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(2, 0, 1, 5, Mp, std::vector<double>{}, d, 0.0, missing);
    EXPECT_EQ(d, (std::vector<double>{1e-8, 1e-8, 0.0}));
    EXPECT_EQ(missing, 0);
    // With no animals, the whole vector is zeroed, including the earlier 1e-8 values.
    COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(0, 2, 1, 5, Mp, std::vector<double>{0.5, 0.1}, d, 0.0, missing);
    EXPECT_EQ(d, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(missing, 0);

    EXPECT_EQ(make_code_factors(0.8), (std::array<double, 4>{0.0, 0.8, 0.8, 0.8}));
}

TEST(ApyFrequencies, ManyAnimalsGiveTheSameBitsOnOneAndFourThreads) {
    const std::int32_t nGen = 5001, nSNP = 70;
    const dense::matrix<std::int32_t> g = fixtures::random_genotypes(nSNP, nGen, 0.05, 11);
    const std::vector<double> want = frequencies_of(g);
    std::int64_t want_missing = 0;
    const std::vector<double> want_d = denominators_of(g, want, want_missing);
    const dense::matrix<std::uint32_t> Mp = fixtures::pack_table<std::uint32_t>(g);
    const dense::matrix<std::uint64_t> Mp64 = fixtures::pack_table<std::uint64_t>(g);
    // team goes out of scope at the end of each pass, so the thread count is restored before the
    // next one.
    for (int threads : {1, 4}) {
        const thread_count team(threads);
        std::vector<double> freq(nSNP), d(nGen);
        std::int64_t missing = 0;
        COMPUTE_FREQ_WITH_PACKED_GENOTYPES32(nGen, nSNP, 5, Mp, freq);
        EXPECT_EQ(freq, want) << threads;
        COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(nGen, nSNP, 5, 5, Mp, freq, d, 0.0, missing);
        EXPECT_EQ(d, want_d) << threads;
        EXPECT_EQ(missing, want_missing) << threads;
        COMPUTE_FREQ_WITH_PACKED_GENOTYPES64(nGen, nSNP, 3, Mp64, freq);
        EXPECT_EQ(freq, want) << threads;
        COMPUTE_DENOMY_WITH_PACKED_GENOTYPES64(nGen, nSNP, 3, 5, Mp64, freq, d, 0.0, missing);
        EXPECT_EQ(d, want_d) << threads;
    }
}

}  // namespace
}  // namespace tallix::apysub
