// The APY block files: the inverse on the files against the in-memory
// kernels and the dense APY inverse, and the shift, scaling and printout
// against the same arithmetic in memory.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "apy_fixtures.h"
#include "dense/blas_timing.h"
#include "apy/apysub.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// The clock always returns 3, so every elapsed time prints as 0.0.
std::int32_t idle_clock() { return 3; }

// The blocks of G in core-first order (G itself by position).
struct g_blocks {
    std::int32_t nCore, nYoung;
    std::vector<double> Gpp, Gpy, Gyy;
};
// Gpp is copied whole, column by column, and Gpy column by column as nCore x nYoung. Only the
// young animals' diagonal goes into Gyy, and off-diagonal young entries are dropped. For 12
// animals with 4 core this gives 16, 32 and 8 values.
g_blocks cut(const dense::matrix<double>& G, std::int32_t nCore) {
    const auto n = static_cast<std::int32_t>(G.rows());
    g_blocks b{nCore, n - nCore, {}, {}, {}};
    for (std::int32_t j = 0; j < nCore; ++j)
        for (std::int32_t i = 0; i < nCore; ++i) b.Gpp.push_back(G(i, j));
    for (std::int32_t j = nCore; j < n; ++j) {
        for (std::int32_t i = 0; i < nCore; ++i) b.Gpy.push_back(G(i, j));
        b.Gyy.push_back(G(j, j));
    }
    return b;
}

// The three block files on units 41..43, stream access, read-write.
class ApyBlockFiles : public ::testing::Test {
protected:
    testing::scoped_work_dir dir;
    apy_block_units units{41, 42, 43};
    void SetUp() override {
        // The fixed clock is installed for the test, and TearDown resets the module without it.
        reset_apysub_state(&idle_clock);
        dense::reset_blas_timing_states();
        // Status replace truncates the files, so each test starts from empty block files.
        for (const auto& [unit, name] : {std::pair{41, "pp"}, {42, "py"}, {43, "yy"}})
            ASSERT_EQ(open_unit(unit, {.file = name,
                                       .form = file_form::unformatted,
                                       .access = file_access::stream,
                                       .status = file_status::replace}),
                      0);
    }
    void TearDown() override {
        for (const int unit : {41, 42, 43}) close_unit(unit);
        reset_apysub_state();
    }
    // store and stored pass the same final argument, so a later store rewrites the input that the
    // kernel reads, and stored reads back what the kernel wrote.
    void store(const g_blocks& b) {
        ASSERT_EQ(stream_write(units.Gpp, std::as_bytes(std::span(b.Gpp)), 1), 0);
        ASSERT_EQ(stream_write(units.Gpy, std::as_bytes(std::span(b.Gpy)), 1), 0);
        ASSERT_EQ(stream_write(units.Gyy, std::as_bytes(std::span(b.Gyy)), 1), 0);
    }
    // Buffers are sized from the block shapes, so the sizes given must match what the routine left
    // on the files.
    g_blocks stored(std::int32_t nCore, std::int32_t nYoung) {
        g_blocks b{nCore, nYoung, std::vector<double>(static_cast<std::size_t>(nCore) * nCore),
                   std::vector<double>(static_cast<std::size_t>(nCore) * nYoung),
                   std::vector<double>(static_cast<std::size_t>(nYoung))};
        EXPECT_EQ(stream_read(units.Gpp, std::as_writable_bytes(std::span(b.Gpp)), 1), 0);
        EXPECT_EQ(stream_read(units.Gpy, std::as_writable_bytes(std::span(b.Gpy)), 1), 0);
        EXPECT_EQ(stream_read(units.Gyy, std::as_writable_bytes(std::span(b.Gyy)), 1), 0);
        return b;
    }
};

void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << k;
}

TEST_F(ApyBlockFiles, TheInverseOnFilesEqualsTheKernelsAndTheDenseInverse) {
    const dense::matrix<double> G = fixtures::positive_definite_g(12, 17);  // by position: 4 core, 8 young
    const g_blocks input = cut(G, 4);
    g_blocks memory = input, plain = input;
    testing::capture_stdout([&] {
        // Both in-memory kernels run on their own copies; their printout is captured only to keep
        // it off the console.
        apy_inverse_kernel_v1(4, 8, memory.Gpp, memory.Gpy, memory.Gyy, 3);
        apy_inverse_kernel(4, 8, plain.Gpp, plain.Gpy, plain.Gyy);
    });
    store(input);
    const std::string out = testing::capture_stdout([&] { apy_inverse_kernel_v1_files(4, 8, units, 3); });
    // The printout must begin with these lines, which carry the block size 3 and the 0.0 elapsed
    // time from the fixed clock.
    EXPECT_EQ(out.find(" Kernel of APY-inverse [v1] with files; block size = 3\n"
                       "  ... reading Gpp and Gyy\n"
                       "     elapsed time =      0.0\n"),
              0u)
        << out;
    const g_blocks files = stored(4, 8);
    expect_near(files.Gpp, memory.Gpp, 1e-10);  // both triangles: the upper one inv(Gpp) in both
    expect_near(files.Gpy, memory.Gpy, 1e-10);
    expect_near(files.Gyy, memory.Gyy, 1e-10);
    // The plain kernel is compared on Gpy and Gyy only, not on Gpp.
    expect_near(plain.Gpy, memory.Gpy, 1e-10);
    expect_near(plain.Gyy, memory.Gyy, 1e-10);

    // The same G in index order, the core animals at indices 2, 5, 9, 12.
    const std::vector<bool> core = {false, true, false, false, true, false, false, false, true, false, false, true};
    const apy a = fixtures::split_of(core);
    dense::matrix<double> by_index(12, 12), Gi(12, 12, 0.0);
    for (std::int32_t j = 1; j <= 12; ++j)
        for (std::int32_t i = 1; i <= 12; ++i) by_index(i - 1, j - 1) = G(a.perm(i) - 1, a.perm(j) - 1);
    testing::capture_stdout([&] { apy_inverse_dense(Gi, by_index, a); });
    for (std::int32_t j = 1; j <= 12; ++j)
        for (std::int32_t i = 1; i <= 12; ++i) {
            // p and q are the larger and smaller positions. Both core reads the lower triangle of
            // Gpp; one core reads Gpy(q, p - 4); the same young animal reads Gyy; two different
            // young animals give 0. Example: positions 6 and 2 read Gpy[1 + 4 * 1] = Gpy[5].
            const std::int32_t p = std::max(a.perm(i), a.perm(j)), q = std::min(a.perm(i), a.perm(j));
            const double want = q <= 4 && p <= 4 ? memory.Gpp[(p - 1) + 4 * (q - 1)]
                                : q <= 4     ? memory.Gpy[(q - 1) + 4 * (p - 5)]
                                : p == q     ? memory.Gyy[p - 5]
                                             : 0.0;
            EXPECT_NEAR(Gi(i - 1, j - 1), want, 1e-10) << i << " " << j;
        }
}

TEST_F(ApyBlockFiles, NonPositiveTermsAndEdgeCases) {
    // Gpp = I; m = Gyy - |Gpy(:, j)|^2 = 1.0, 1.0, -0.2.
    const g_blocks input{2, 3, {1.0, 0.0, 0.0, 1.0}, {0.5, 0.5, 0.5, 0.0, 0.0, 0.5}, {1.5, 1.25, 0.05}};
    store(input);
    // Without a replacement value the negative third term stops the run, which reports the animal
    // and the value.
    EXPECT_NE(testing::expect_stop([&] { apy_inverse_kernel_v1_files(2, 3, units, 2, 0); })
                  .find("zero or negative Mendelian sampling=         3 -2.0000E-01\n"
                        "This is most likely caused by the MKL library 11.3 used with compiler release 15.0.3\n"),
              std::string::npos);
    store(input);
    // The extra arguments 1 and 0.5 replace the bad term with 0.5, so the stored Gyy for that
    // animal is 1 / 0.5 = 2.0.
    const std::string out = testing::capture_stdout([&] { apy_inverse_kernel_v1_files(2, 3, units, 2, 0, 1, 0.5); });
    EXPECT_NE(out.find("gyy replaced with   5.0000E-01\n"), std::string::npos);
    EXPECT_EQ(stored(2, 3).Gyy[2], 2.0);

    // No young animal: Gpp inverted, no pass over Gpy.
    const g_blocks core_only{2, 0, {4.0, 0.0, 0.0, 16.0}, {}, {}};
    store(core_only);
    // A block size far above the matrix size is accepted.
    testing::capture_stdout([&] { apy_inverse_kernel_v1_files(2, 0, units, 4096, 0); });
    // The inverse of the diagonal Gpp is 1/4 and 1/16.
    EXPECT_EQ(stored(2, 0).Gpp, (std::vector<double>{0.25, 0.0, 0.0, 0.0625}));
    // Each file routine rejects a block size of 0 or -1 before doing any work.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { apy_inverse_kernel_v1_files(2, 3, units, 0); }, [&] { apy_files_shift(2, 3, units, 0, 1.0, 0.0); },
             [&] { apy_files_scale(2, 3, units, -1, 1.0, 2.0); }, [&] { print_apy_files(2, 3, units, 0, 1); }})
        EXPECT_NE(testing::expect_stop(call).find("ERROR: invalid APY block size:"), std::string::npos);
}

TEST_F(ApyBlockFiles, ShiftAndScaleAsTheArithmeticInMemory) {
    const g_blocks input{2, 3, {1.0, 0.5, 7.0, 2.0}, {0.25, -0.5, 1.0, 0.0, 2.0, -1.0}, {3.0, 4.0, 5.0}};
    struct row {
        bool shift;
        double a, b;
    };
    // Expected arithmetic: shift adds a to the Gpp diagonal and to Gyy, and adds b to every Gpp
    // and Gpy entry. Scale maps every entry g to g * b + a, including the upper triangle of Gpp.
    for (const row& r : {row{true, 0.125, 0.0}, row{true, 0.0, 0.25}, row{true, 0.125, 0.25}, row{false, 0.0, 2.0},
                         row{false, 0.5, 3.0}}) {
        g_blocks want = input;
        for (std::int32_t j = 0; j < 2; ++j)
            for (std::int32_t i = 0; i < 2; ++i) {
                double& g = want.Gpp[i + 2 * j];
                g = r.shift ? g + (i == j ? r.a : 0.0) + r.b : g * r.b + r.a;
            }
        for (double& g : want.Gpy) g = r.shift ? g + r.b : g * r.b + r.a;
        for (double& g : want.Gyy) g = r.shift ? g + r.a : g * r.b + r.a;
        store(input);
        const std::string out = testing::capture_stdout([&] {
            if (r.shift) apy_files_shift(2, 3, units, 2, r.a, r.b);
            else apy_files_scale(2, 3, units, 2, r.a, r.b);
        });
        const g_blocks got = stored(2, 3);
        EXPECT_EQ(got.Gpp, want.Gpp) << r.shift << r.a << r.b;
        EXPECT_EQ(got.Gpy, want.Gpy) << r.shift << r.a << r.b;
        EXPECT_EQ(got.Gyy, want.Gyy) << r.shift << r.a << r.b;
        // The Gpy pass is skipped only by a shift whose b is 0.
        EXPECT_EQ(out.find("  ... reading, scaling, and writing Gpy\n") != std::string::npos, !r.shift || r.b != 0.0);
    }
    store(input);
    // A shift by 0, 0 and a scale by 0, 1 print nothing and leave Gpp and Gyy as stored.
    EXPECT_EQ(testing::capture_stdout([&] {
                  apy_files_shift(2, 3, units, 2, 0.0, 0.0);
                  apy_files_scale(2, 3, units, 2, 0.0, 1.0);
              }),
              "");
    const g_blocks untouched = stored(2, 3);
    EXPECT_EQ(untouched.Gpp, input.Gpp);
    EXPECT_EQ(untouched.Gyy, input.Gyy);
}

TEST_F(ApyBlockFiles, Printout) {
    store({1, 2, {1.0}, {0.5, -0.25}, {2.0, 3.0}});
    // With a final argument of 1, each young animal's Gpy column gets its own block heading. With
    // 2, both columns print on one Gpy row. Gyy always prints with one more digit than Gpp.
    EXPECT_EQ(testing::capture_stdout([&] { print_apy_files(1, 2, units, 1, 1); }),
              "Gpp\n  1.0000E+00\nGyy\n  2.00000E+00\n  3.00000E+00\n"
              "Gpy block\n  5.0000E-01\nGpy block\n -2.5000E-01\n");
    EXPECT_EQ(testing::capture_stdout([&] { print_apy_files(1, 2, units, 1, 2); }),
              "Gpp\n  1.0000E+00\nGyy\n  2.00000E+00\n  3.00000E+00\nGpy\n  5.0000E-01 -2.5000E-01\n");
}

}  // namespace
}  // namespace tallix::apysub
