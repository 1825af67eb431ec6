// The blocked G builders (in memory, new block files, updated block files)
// against the blocks of compute_apyg and the dense G, and the decoding of
// their animals.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "apy_fixtures.h"
#include "apy/apysub.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::apysub {
namespace {

// Installed by SetUp through reset_apysub_state; it returns the same value on every call, and the
// phase test expects every elapsed time to print as 0.0.
std::int32_t halted_clock() { return 5; }

// 11 animals (5 core), 40 markers, missing genotypes.
struct blocked_case {
    // Markers are rows and animals are columns. About 15% of the entries are coded 5, which the
    // fixtures treat as missing; seed 33 makes the table the same on every run.
    dense::matrix<std::int32_t> g = fixtures::random_genotypes(40, 11, 0.15, 33);
    // Animals 1, 4, 5, 7 and 10 are core, so nCore is 5 and nYoung is 6. Gpp then has 5x5 = 25
    // entries, Gpy has 5x6 = 30, and Gyy holds the 6 young diagonal values.
    std::vector<bool> core = {true, false, false, true, true, false, true, false, false, true, false};
    // record_of orders the columns of Mp by position, core first. It also fills freq, wjj and
    // inv_sum2pq from all 40 markers and leaves the three blocks zero.
    apy a = fixtures::record_of(g, core);
};

// The packed genotypes of markers first..first+count-1 by position.
dense::matrix<std::uint32_t> packed_markers(const apy& a, const dense::matrix<std::int32_t>& g, std::int32_t first,
                                            std::int32_t count) {
    // Column k-1 of part holds the animal at position k: iperm(k) is that animal's index in g.
    // Here iperm(2) = 4, so column 1 takes g's column 3.
    dense::matrix<std::int32_t> part(count, a.nGen);
    for (std::int32_t k = 1; k <= a.nGen; ++k)
        for (std::int32_t m = 0; m < count; ++m) part(m, k - 1) = g(first - 1 + m, a.iperm(k) - 1);
    // Each 32-bit word holds 16 markers, so a column needs 3 words for 40 markers, 2 for 23 and 2
    // for 17.
    return fixtures::pack_table<std::uint32_t>(part);
}

// The inputs for markers first_marker..first_marker+markers-1 only. Mp must hold exactly those
// markers, and nWords is taken from its row count.
blocked_apyg_inputs inputs_of(const apy& a, const dense::matrix<std::uint32_t>& Mp, std::int32_t first_marker,
                              std::int32_t markers, std::int32_t width) {
    blocked_apyg_inputs in;
    in.nCore = a.nCore;
    in.nYoung = a.nYoung;
    in.nSNP = markers;
    in.nWords = static_cast<std::int32_t>(Mp.rows());
    in.Mp = Mp;
    // The frequencies are 1-based, hence the first_marker - 1 offset: (24, 17) selects
    // freq(24..40).
    in.freq = std::span<const double>(a.freq.data()).subspan(first_marker - 1, markers);
    // c and the factors come from all 40 markers, not from this range. That is why contributions
    // from disjoint marker ranges add up to the full blocks.
    in.c = a.inv_sum2pq;
    in.factors = a.wjj.data();
    in.block_width = width;
    in.verbosity = 0;
    return in;
}

class ApyBlocked : public ::testing::Test {
protected:
    // TearDown calls reset_apysub_state without a clock, so halted_clock does not outlive the
    // fixture.
    void SetUp() override { reset_apysub_state(&halted_clock); }
    void TearDown() override { reset_apysub_state(); }
};

TEST_F(ApyBlocked, InMemoryEqualsTheRecordBuilderAndTheDenseStatistics) {
    blocked_case s;
    // A copy, so s.a keeps its zero blocks while compute_apyg fills the reference's blocks; that
    // call's output is captured only to keep the log quiet.
    apy reference = s.a;
    testing::capture_stdout([&] { compute_apyg(reference); });
    const dense::matrix<std::uint32_t> Mp = packed_markers(s.a, s.g, 1, 40);
    // The dense G is indexed by position: entries 0..4 are core and 5..10 are young.
    const dense::matrix<double> G = fixtures::dense_g(s.a, s.g);
    // The widths cover 0, 1, exactly nCore (5), and one larger than any dimension here. Every
    // width must give the same blocks.
    for (std::int32_t width : {0, 1, 5, 2048}) {
        // Gpp and Gpy are column-major; Gyy is the young diagonal only.
        std::vector<double> Gpp(25, 0.0), Gpy(30, 0.0), Gyy(6, 0.0);
        blocked_apyg_inputs in = inputs_of(s.a, Mp, 1, 40, width);
        in.threads = 4;
        blocked_apyg_statistics st;
        const std::string out = testing::capture_stdout([&] { st = COMPUTE_DENSE_APYG(in, Gpp, Gpy, Gyy); });
        // Only the lower triangle (i >= j, index i + 5j) of Gpp is compared, since the reference
        // is checked there alone.
        for (std::int32_t j = 0; j < 5; ++j)
            for (std::int32_t i = j; i < 5; ++i) EXPECT_NEAR(Gpp[i + 5 * j], reference.Gpp(i + 1, j + 1), 1e-13);
        for (std::size_t k = 0; k < Gpy.size(); ++k) EXPECT_NEAR(Gpy[k], reference.Gpy.data()[k], 1e-13) << width;
        for (std::size_t k = 0; k < Gyy.size(); ++k) EXPECT_NEAR(Gyy[k], reference.Gyy.data()[k], 1e-13) << width;
        // The statistics of the contribution, from the dense G.
        double dp = 0, dy = 0, sp = 0, sy = 0, all = 0;
        for (std::int32_t i = 0; i < 11; ++i)
            for (std::int32_t j = 0; j < 11; ++j) {
                all += G(i, j);
                if (i < 5 && j < 5) (i == j ? dp : sp) += G(i, j);
                if (i >= 5 && j >= 5) (i == j ? dy : sy) += G(i, j);
            }
        EXPECT_NEAR(st.diag_sums[0], dp, 1e-12);
        // Index 1 is the core-young block, which contains no diagonal entries, so its diagonal sum
        // is exactly 0.
        EXPECT_EQ(st.diag_sums[1], 0.0);
        EXPECT_NEAR(st.diag_sums[2], dy, 1e-12);
        EXPECT_NEAR(st.offd_sums[0], sp, 1e-12);
        EXPECT_NEAR(st.offd_sums[1], all - dp - dy - sp - sy, 1e-12);
        EXPECT_NEAR(st.offd_sums[2], sy, 1e-12);
        // The averages run over all 11 diagonal entries and all 11 x 10 = 110 off-diagonal
        // entries.
        EXPECT_NEAR(st.avg_diag, (dp + dy) / 11, 1e-13);
        EXPECT_NEAR(st.avg_offd, (all - dp - dy) / 110, 1e-13);
        // At verbosity 0 only the line with Dy twice.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    }
}

TEST_F(ApyBlocked, PhaseLinesAtVerbosityOne) {
    blocked_case s;
    const dense::matrix<std::uint32_t> Mp = packed_markers(s.a, s.g, 1, 40);
    std::vector<double> Gpp(25, 0.0), Gpy(30, 0.0), Gyy(6, 0.0);
    blocked_apyg_inputs in = inputs_of(s.a, Mp, 1, 40, 4);
    in.verbosity = 1;
    const std::string out = testing::capture_stdout([&] { COMPUTE_DENSE_APYG(in, Gpp, Gpy, Gyy); });
    // rfind from size()-2 finds the newline that ends the next-to-last line, so the final line is
    // cut off and only the six phase lines are compared.
    EXPECT_EQ(out.substr(0, out.rfind('\n', out.size() - 2) + 1),
              "   decoding Zp\n"
              "     elapsed time =      0.0\n"
              "   computing Gpp = Zp*Zp'\n"
              "     elapsed time =      0.0\n"
              "   decoding Zy' and computing Gpy & Gyy\n"
              "     elapsed time =      0.0 (expansion:     0.0 + dgemm:     0.0)\n");
}

// Three units for stream access on the block files.
struct block_units {
    // Units 31, 32 and 33 carry Gpp, Gpy and Gyy, in that order, for the builders.
    apy_block_units units{31, 32, 33};
    // Each file is opened for unformatted stream access. With file_status::replace, each file
    // starts empty.
    explicit block_units(file_status status) {
        for (const auto& [unit, name] : {std::pair{31, "Gpp.bin"}, {32, "Gpy.bin"}, {33, "Gyy.bin"}})
            EXPECT_EQ(open_unit(unit, {.file = name,
                                       .form = file_form::unformatted,
                                       .access = file_access::stream,
                                       .status = status}),
                      0);
    }
    // Closing on destruction lets each loop pass or test reopen the same unit numbers.
    ~block_units() {
        for (const int unit : {31, 32, 33}) close_unit(unit);
    }
    // Reads n doubles, passing the same third argument 1 that the writes use. A nonzero status
    // fails the current test without stopping it.
    std::vector<double> values(int unit, std::size_t n) {
        std::vector<double> v(n);
        EXPECT_EQ(stream_read(unit, std::as_writable_bytes(std::span(v)), 1), 0);
        return v;
    }
};

TEST_F(ApyBlocked, BlockFilesNewThenUpdatedOnOtherMarkers) {
    testing::scoped_work_dir dir;
    blocked_case s;
    apy reference = s.a;
    testing::capture_stdout([&] { compute_apyg(reference); });
    // Markers 1..23 and 24..40 together cover all 40, so the two passes must rebuild the reference
    // blocks.
    const dense::matrix<std::uint32_t> first = packed_markers(s.a, s.g, 1, 23);
    const dense::matrix<std::uint32_t> second = packed_markers(s.a, s.g, 24, 17);
    for (std::int32_t width : {5, 2048}) {
        block_units files(file_status::replace);
        testing::capture_stdout([&] {
            COMPUTE_NEWFILE_APYG(inputs_of(s.a, first, 1, 23, width), files.units);
            // With beta 1.0 the contribution of markers 24..40 is added to the values left in the
            // files by the new-file pass. The width here is 3, independent of the loop width.
            COMPUTE_UPDATEDFILE_APYG(inputs_of(s.a, second, 24, 17, 3), 1.0, files.units);
        });
        const std::vector<double> Gpp = files.values(31, 25), Gpy = files.values(32, 30), Gyy = files.values(33, 6);
        for (std::int32_t j = 0; j < 5; ++j)
            for (std::int32_t i = 0; i < 5; ++i) {
                if (i >= j) {
                    EXPECT_NEAR(Gpp[i + 5 * j], reference.Gpp(i + 1, j + 1), 1e-13) << width;
                } else {
                    EXPECT_EQ(Gpp[i + 5 * j], 0.0);  // a new file holds 0 above the diagonal
                }
            }
        for (std::size_t k = 0; k < Gpy.size(); ++k) EXPECT_NEAR(Gpy[k], reference.Gpy.data()[k], 1e-13) << width;
        for (std::size_t k = 0; k < Gyy.size(); ++k) EXPECT_NEAR(Gyy[k], reference.Gyy.data()[k], 1e-13) << width;
        // 30 doubles of 8 bytes: the update rewrites the file with the block's size and nothing
        // beyond it.
        EXPECT_EQ(inquire_file("Gpy.bin").size, 8 * 30);
    }
}

// The files are filled with known old values. The update with beta 2 must then give new + 2 x old
// wherever it writes.
TEST_F(ApyBlocked, AnUpdateWeighsTheOldValuesByBeta) {
    testing::scoped_work_dir dir;
    blocked_case s;
    const dense::matrix<std::uint32_t> Mp = packed_markers(s.a, s.g, 1, 40);
    block_units files(file_status::replace);
    std::vector<double> old_pp(25), old_py(30), old_yy(6);
    for (std::size_t k = 0; k < 25; ++k) old_pp[k] = 0.5 + static_cast<double>(k);
    for (std::size_t k = 0; k < 30; ++k) old_py[k] = -1.0 + 0.25 * static_cast<double>(k);
    // NaN in Gyy shows whether the old value is multiplied in or skipped.
    old_yy.assign(6, std::numeric_limits<double>::quiet_NaN());
    for (const auto& [unit, v] : {std::pair{31, &old_pp}, {32, &old_py}, {33, &old_yy}})
        ASSERT_EQ(stream_write(unit, std::as_bytes(std::span(*v)), 1), 0);
    std::vector<double> Gpp(25, 0.0), Gpy(30, 0.0), Gyy(6, 0.0);
    testing::capture_stdout([&] {
        // The dense builder, run on the same markers, gives the fresh contribution that the update
        // is expected to add.
        COMPUTE_DENSE_APYG(inputs_of(s.a, Mp, 1, 40, 4), Gpp, Gpy, Gyy);
        COMPUTE_UPDATEDFILE_APYG(inputs_of(s.a, Mp, 1, 40, 4), 2.0, files.units);
    });
    const std::vector<double> pp = files.values(31, 25), py = files.values(32, 30);
    for (std::int32_t j = 0; j < 5; ++j)
        for (std::int32_t i = 0; i < 5; ++i) {
            if (i >= j) {
                EXPECT_NEAR(pp[i + 5 * j], Gpp[i + 5 * j] + 2.0 * old_pp[i + 5 * j], 1e-12);
            } else {
                // Above the diagonal the update leaves Gpp.bin as it was, so the old values
                // survive bit for bit.
                EXPECT_EQ(pp[i + 5 * j], old_pp[i + 5 * j]);
            }
        }
    for (std::size_t k = 0; k < 30; ++k) EXPECT_NEAR(py[k], Gpy[k] + 2.0 * old_py[k], 1e-12);
    for (const double g : files.values(33, 6)) EXPECT_TRUE(std::isnan(g));  // 2 x NaN stays NaN

    // Gyy.bin is filled with NaN again before the next update.
    const std::vector<double> zero_yy(6, std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(stream_write(33, std::as_bytes(std::span(zero_yy)), 1), 0);
    // With beta 0 the old contents must not reach the result at all.
    testing::capture_stdout([&] { COMPUTE_UPDATEDFILE_APYG(inputs_of(s.a, Mp, 1, 40, 4), 0.0, files.units); });
    const std::vector<double> yy = files.values(33, 6);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(yy[k], Gyy[k], 1e-13);  // beta 0 replaces even a NaN
}

TEST_F(ApyBlocked, AFailedTransferNamesTheRoutineAndTheFile) {
    testing::scoped_work_dir dir;
    blocked_case s;
    const dense::matrix<std::uint32_t> Mp = packed_markers(s.a, s.g, 1, 40);
    block_units files(file_status::replace);  // empty files: nothing to read
    // Empty files make the update fail on reading. The stop message names Gpp.bin, the file of
    // unit 31.
    EXPECT_EQ(testing::expect_stop([&] { COMPUTE_UPDATEDFILE_APYG(inputs_of(s.a, Mp, 1, 40, 4), 1.0, files.units); }),
              "ERROR: COMPUTE_UPDATEDFILE_APYG: failed to read Gpp.bin\n");
}

TEST_F(ApyBlocked, DecodingOfTheCoreAndTheYoungAnimals) {
    blocked_case s;
    const dense::matrix<std::uint32_t> Mp = packed_markers(s.a, s.g, 1, 40);
    std::vector<double> centre(40), ones(40, 1.0);
    for (std::int32_t m = 0; m < 40; ++m) centre[m] = 2.0 * s.a.freq(m + 1);
    dense::matrix<double> want(40, 5);
    std::vector<double> want_sum(40, 0.0);
    double ssq = 0.0;
    // A run with the first argument 1 serves as the reference. The thread counts -1, 0 and 4 below
    // must reproduce it exactly, not just nearly.
    DO_DECODE_ZP(1, 5, 40, 3, Mp, s.a.wjj.data(), centre, want, want_sum, ssq);
    for (const int threads : {-1, 0, 4}) {
        // Filled with -1 so that any entry the decoder skips would show up in the comparison.
        dense::matrix<double> Z(40, 5, -1.0);
        std::vector<double> sum(40, 7.0);  // replaced
        double square = 1.0;  // added to
        // The trailing unit weights must give the same result as the unweighted call above.
        DO_DECODE_ZP(threads, 5, 40, 3, Mp, s.a.wjj.data(), centre, Z, sum, square, ones);
        EXPECT_EQ(Z, want) << threads;
        EXPECT_EQ(sum, want_sum) << threads;
        EXPECT_NEAR(square, 1.0 + ssq, 1e-13) << threads;
    }
    // n = 0: the matrix untouched, the sums 0, the square sum unchanged.
    dense::matrix<double> untouched(40, 1, 3.0);
    std::vector<double> sum(40, 7.0);
    double square = 2.0;
    DO_DECODE_ZP(2, 0, 40, 3, Mp, s.a.wjj.data(), centre, untouched, sum, square);
    EXPECT_EQ(untouched, dense::matrix<double>(40, 1, 3.0));
    EXPECT_EQ(sum, std::vector<double>(40, 0.0));
    EXPECT_EQ(square, 2.0);

    // Young animals 2 and 3 (positions 7 and 8): the diagonal entries first +
    // k, the columns and factors of position offset + first + k.
    dense::matrix<double> Zy(40, 2);
    // diag[1] starts as NaN, which the first call must overwrite. diag[0] and diag[3] must stay
    // 9.0.
    std::vector<double> diag = {9.0, std::numeric_limits<double>::quiet_NaN(), 4.0, 9.0}, colsum(40, 0.0);
    double diag_sum = 0.5;
    // The 0.0 argument lets the new diagonal values replace the old ones. Each entry becomes 0.5
    // times the decoded row's sum of squares, and each is added to diag_sum.
    DO_DECODE_ZY(2, 2, 5, 40, 3, Mp, 0.5, s.a.wjj.data(), centre, Zy, 0.0, diag, colsum, diag_sum);
    std::vector<double> row(40);
    double s7 = 0.0, s8 = 0.0;
    // Position 7 is column 6 of Mp: 3 words starting at 6 * Mp.rows(), decoded with wjj(7). s7
    // receives that row's sum of squares.
    decode_center_row32(std::span(Mp.data() + 6 * Mp.rows(), 3), 3, 40, make_code_factors(s.a.wjj(7)), centre, row, s7);
    for (std::int32_t m = 0; m < 40; ++m) EXPECT_EQ(Zy(m, 0), row[m]);
    decode_center_row32(std::span(Mp.data() + 7 * Mp.rows(), 3), 3, 40, make_code_factors(s.a.wjj(8)), centre, row, s8);
    EXPECT_EQ(diag, (std::vector<double>{9.0, 0.5 * s7, 0.5 * s8, 9.0}));
    EXPECT_EQ(diag_sum, 0.5 + 0.5 * s7 + 0.5 * s8);
    // Only position 7 is decoded this time. The argument 1.0 adds its value to the entry already
    // in diag[1].
    DO_DECODE_ZY(2, 1, 5, 40, 3, Mp, 0.5, s.a.wjj.data(), centre, Zy, 1.0, diag, colsum, diag_sum);
    EXPECT_EQ(diag[1], 0.5 * s7 + 0.5 * s7);
}

}  // namespace
}  // namespace tallix::apysub
