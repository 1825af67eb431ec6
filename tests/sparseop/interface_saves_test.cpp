// Saving and restoring the factorisation in memory and in files on the
// compact engine (round trips, restores that find nothing, files of another
// kind, order or length refused), and the dump of a matrix.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/freefmt.h"
#include "platform/units.h"
#include "reference.h"
#include "sparseop/sparseop.h"
#include "support/testing.h"

namespace tallix::sparseop {
namespace {

using testing::upper_rows;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::read_text_file;
using tallix::testing::scoped_work_dir;
using tallix::testing::write_text_file;

class Saves : public ::testing::Test {
protected:
    void SetUp() override { reset_morvel90_state(); }
    void TearDown() override { reset_morvel90_state(); }
    scoped_work_dir dir;
    sparse_ija A = upper_rows(testing::random_spd(20, 1));
    sparse_ija B = upper_rows(testing::random_spd(20, 2, 0.3));
    std::vector<double> b = std::vector<double>(20, 1.0);

    std::vector<double> solve(sparse_ija& M) {
        std::vector<double> x(20);
        MORVEL90R4("solve", M, {.RS8 = b, .SOL8 = x});
        return x;
    }
    // Statistics lines show whether a numeric factorisation ran.
    std::int64_t factorisations(sparse_ija& M) {
        const std::string out = capture_stdout([&] { MORVEL90R4("stat", M); });
        const std::string label = "      NO. OF CALLS NUM FACT   =";
        return std::stoll(out.substr(out.find(label) + label.size(), 25));
    }
};

TEST_F(Saves, MemoryRoundTripAcrossAResetAndAnotherMatrix) {
    const auto xa = solve(A);
    MORVEL90R4("smemory", A);
    MORVEL90R4("reset", A);
    const auto xb = solve(B);
    EXPECT_NE(xb, xa);
    const std::int64_t before = factorisations(A);
    std::int32_t rank = 0;
    MORVEL90R4("lmemory", A, {.RANK = &rank});
    EXPECT_EQ(solve(A), xa);
    EXPECT_EQ(factorisations(A), before - 1);  // the counters of the save come back, nothing refactorised
    EXPECT_EQ(rank, 20);
    // The copy is consumed.
    EXPECT_EQ(capture_stdout([&] { MORVEL90R4("lme", A); }), " MORVEL90: no intermediate results\n");
    EXPECT_EQ(solve(A), xa);
}

TEST_F(Saves, RestoreThatFindsNothingLeavesTheFactorisation) {
    const auto xb = solve(B);
    EXPECT_EQ(capture_stdout([&] { MORVEL90R4("lme", B); }), " MORVEL90: no intermediate results\n");
    EXPECT_EQ(solve(B), xb);
    MORVEL90R4("reset", B);
    capture_stdout([&] { MORVEL90R4("lme", B); });
    EXPECT_EQ(solve(B), xb);  // nothing there: factorised afresh, no stale state claimed
}

TEST_F(Saves, MemoryRestoreOfAnotherOrderIsRefused) {
    solve(A);
    MORVEL90R4("sme", A);
    sparse_ija small = upper_rows(testing::random_spd(5, 3));
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lme", small); }), " MORVEL90: saved factorization has another order\n");
}

TEST_F(Saves, MemoryRestoreAfterAFileSaveOfASmallerFactor) {
    const auto xa = solve(A);
    MORVEL90R4("sme", A);  // the copy of A's factor
    MORVEL90R4("reset", A);
    sparse_ija tiny = upper_rows(testing::random_spd(20, 4, 0.0));
    MORVEL90R4("sfi", tiny);  // records a smaller work size
    MORVEL90R4("lme", A);
    EXPECT_EQ(solve(A), xa);
}

TEST_F(Saves, FileRoundTripDeletesTheFile) {
    const auto xa = solve(A);
    MORVEL90R4("sfile", A);
    ASSERT_TRUE(std::filesystem::exists("morvel90.fac"));
    MORVEL90R4("reset", A);
    solve(B);
    const std::int64_t before = factorisations(A);
    MORVEL90R4("lfile", A);
    EXPECT_FALSE(std::filesystem::exists("morvel90.fac"));
    EXPECT_EQ(solve(A), xa);
    EXPECT_EQ(factorisations(A), before - 1);  // the counters of the save come back
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", A); }),
              " MORVEL90: no intermediate results\n" + free_line_of("morvel: unknown error flag: ", 1) + "\n");
}

TEST_F(Saves, FileOfTheExpectedSizeHoldsOneValueARecord) {
    sparse_ija C = upper_rows(dense::matrix<double>::from_rows({{4, 1, 1}, {1, 4, 1}, {1, 1, 4}}));
    MORVEL90R4("sfi", C);
    EXPECT_EQ(std::filesystem::file_size("morvel90.fac"), 1136u);  // 78 records
}

TEST_F(Saves, CallersUnitIsLeftAtItsStart) {
    const auto xa = solve(A);
    open_unit(40, {.file = "mine.bin", .form = file_form::unformatted, .status = file_status::replace});
    MORVEL90R4("sfi", A, {.UNIT = 40});
    MORVEL90R4("reset", A);
    solve(B);
    MORVEL90R4("lfi", A, {.UNIT = 40});
    EXPECT_EQ(solve(A), xa);
    MORVEL90R4("lfi", A, {.UNIT = 40});  // as often as the caller likes
    EXPECT_EQ(solve(A), xa);
    EXPECT_TRUE(unit_opened(40));
    close_unit(40);
    EXPECT_FALSE(std::filesystem::exists("morvel90.fac"));
}

// A file that is not a compact factorisation of this matrix is refused and
// kept, and leaves nothing half loaded.
TEST_F(Saves, FilesOfAnotherKindOrderOrLengthAreRefused) {
    solve(A);
    MORVEL90R4("sfi", A);
    const std::string saved = read_text_file("morvel90.fac");
    sparse_ija small = upper_rows(testing::random_spd(12, 3));
    const std::string refused = " MORVEL90: factor file does not fit the matrix\n";
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", small); }), refused);
    EXPECT_TRUE(std::filesystem::exists("morvel90.fac"));

    write_text_file("morvel90.fac", saved.substr(0, saved.size() - 12));  // the last record cut off
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", A); }), refused);

    // A state file of the supernodal solver starts with a 16-byte tag record.
    std::string other(4, '\0');
    other[0] = 16;
    other += "1.1.5           " + other;
    write_text_file("morvel90.fac", other + saved);
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", A); }), refused);

    write_text_file("morvel90.fac", saved + saved.substr(saved.size() - 12));  // a record left over
    EXPECT_EQ(expect_stop([&] { MORVEL90R4("lfi", A); }), refused);
}

// The address space of the process held to what it uses now and `more`
// bytes, for the life of the object.
class address_space_limit {
public:
    explicit address_space_limit(rlim_t more) {
        getrlimit(RLIMIT_AS, &old_);
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        rlimit low = old_;
        low.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + more;
        setrlimit(RLIMIT_AS, &low);
    }
    ~address_space_limit() { setrlimit(RLIMIT_AS, &old_); }
    address_space_limit(const address_space_limit&) = delete;
    address_space_limit& operator=(const address_space_limit&) = delete;

private:
    rlimit old_{};
};

// Counts that announce more than the file holds are refused from what its
// records hold: nothing is sized from them, so the refusal comes within an
// address space far below what they announce (4 GB from a file of 2 KB).
TEST_F(Saves, CountsBeyondTheRecordsAreRefusedWithinWhatTheFileHolds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#else
    solve(A);
    MORVEL90R4("sfi", A);
    std::string bytes = read_text_file("morvel90.fac");
    const std::int32_t maxu = 1 << 29;
    std::memcpy(bytes.data() + 16 + 4, &maxu, 4);  // the second record: word 1 of the package state, maxu
    write_text_file("morvel90.fac", bytes);
    std::string out;
    {
        const address_space_limit limit(rlim_t{1} << 30);
        out = expect_stop([&] { MORVEL90R4("lfi", A); });
    }
    EXPECT_EQ(out, " MORVEL90: factor file does not fit the matrix\n");
#endif
}

// A restore stands in for the numeric factorisation: RANK tells the rank of
// the factor it brings back, not that of the matrix factorised in between,
// also in a process that has factorised nothing.
TEST_F(Saves, RestoresBringBackTheRankOfTheirFactor) {
    auto dense = testing::random_spd(20, 5);
    for (std::int32_t k = 0; k < 20; ++k) dense(3, k) = dense(k, 3) = 0.0;
    sparse_ija singular = upper_rows(dense);
    std::int32_t rank = 0;
    for (const char* save : {"sme", "sfi"}) {
        MORVEL90R4(save, A);
        MORVEL90R4("fac", singular, {.RANK = &rank});
        ASSERT_EQ(rank, 19);
        MORVEL90R4(save[1] == 'm' ? "lme" : "lfi", A, {.RANK = &rank});
        EXPECT_EQ(rank, 20) << save;
    }
    MORVEL90R4("fac", singular);
    MORVEL90R4("sfi", singular);
    reset_morvel90_state();
    MORVEL90R4("lfi", singular, {.RANK = &rank});
    EXPECT_EQ(rank, 19);
}

// A file of the interface that a full disk cuts short stops the run instead
// of passing for saved.
TEST_F(Saves, FilesThatCannotBeWrittenToTheirEndStopTheRun) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const struct {
        const char* operation;
        std::int32_t unit;
        std::string file, written;
    } cases[] = {{"sfi", 0, "morvel90.fac", "morvel90.fac"},
                 {"sfi", 41, "fort.41", "unit 41"},  // the caller's unit, opened on fort.41
                 {"dump", 0, "xx_ija4.bin", "xx_ija4.bin"},
                 {"fac", 0, "morvel90.ord", "morvel90.ord"}};
    for (const auto& c : cases) {
        reset_morvel90_state();
        std::filesystem::remove(c.file);  // a save orders first
        std::filesystem::create_symlink("/dev/full", c.file);
        const std::string out = expect_stop([&] { MORVEL90R4(c.operation, A, {.UNIT = c.unit}); });
        EXPECT_EQ(out.substr(0, out.rfind(' ') + 1), "ERROR: write to " + c.written + " failed with status ")
            << c.file;
        std::filesystem::remove(c.file);
    }
}

TEST_F(Saves, FileOfAnotherProcessIsReadIntoAWorkVectorOfItsSize) {
    const auto xa = solve(A);
    MORVEL90R4("sfi", A);
    reset_morvel90_state();  // a new process: no work size recorded
    MORVEL90R4("lfi", A);
    EXPECT_EQ(solve(A), xa);
}

TEST_F(Saves, OwnFilesLeaveTheCallersUnit99Alone) {
    open_unit(99, {.file = "callers.txt", .status = file_status::replace});
    write_line(99, "kept");
    const auto xa = solve(A);
    MORVEL90R4("sfi", A);
    MORVEL90R4("lfi", A);
    MORVEL90R4("dump", A);
    EXPECT_EQ(solve(A), xa);
    EXPECT_EQ(inquire_unit(99).name, "callers.txt");
    close_unit(99);
    EXPECT_EQ(read_text_file("callers.txt"), "kept\n");
    EXPECT_TRUE(std::filesystem::exists("morvel90.ord"));
}

TEST_F(Saves, DumpWritesTheMatrixAndItsRightHandSide) {
    sparse_ija M = upper_rows(dense::matrix<double>::from_rows({{4, 2}, {2, 3}}));
    EXPECT_EQ(capture_stdout([&] { MORVEL90R4("dump", M); }), "");
    EXPECT_EQ(std::filesystem::file_size("xx_ija4.bin"), 116u);
    const std::string plain = read_text_file("xx_ija4.bin");
    EXPECT_EQ(plain.substr(4, 4), "ija4");
    EXPECT_EQ(plain[16 + 20], 0);  // no right-hand side
    const std::vector<double> rs8 = {1, 2};
    const std::vector<float> rs4 = {1, 2};
    EXPECT_EQ(capture_stdout([&] { MORVEL90R4("dump", M, {.RS = rs4, .VERBOSE = 1, .RS8 = rs8, .UNIT = 7}); }),
              " morvel90: dump ija to \"xx_ija4.bin\"\n");
    const std::string with = read_text_file("xx_ija4.bin");
    EXPECT_EQ(with.size(), 116u + 8 + 16);
    EXPECT_EQ(with[16 + 20], 8);
    EXPECT_FALSE(std::filesystem::exists("fort.7"));
}

}  // namespace
}  // namespace tallix::sparseop
