// Caller-held copies of the solver state and the state file: what a copy
// holds at each status, round trips, the file's bytes, the units it can use,
// and damaged files refused with the solver unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "driver_fixtures.h"
#include "platform/units.h"
#include "support/testing.h"
#include "supernodal/driver/state_copies.h"

namespace tallix::kivrapak {
namespace {

using testing::csr_matrix;
using testing::framed;
using testing::framed_value;
using testing::same_state;
using testing::take_snapshot;

// Adds nothing to testing::StateTest; the tests move the solver through its stages with reach()
// below.
class StateCopies : public testing::StateTest {};

// The three points reach() can leave the solver at: just initialised, after an ordering only, or
// after testing::factorise_matrix.
enum class stage { init, ordered, factorised };

// Brings a fresh solver to the stage with the band matrix of n equations.
void reach(stage s, std::int32_t n = 9, std::int32_t d = 256) {
    // Starting every stage from kivra_init lets one test call reach() again and again, each time
    // discarding what the previous stage or loop pass left.
    kivra_init();
    const csr_matrix m = testing::band_matrix(n);
    std::int32_t info = 0;
    // Only the ordered stage calls kivra_order, with method 1; the factorised stage hands the
    // matrix and d to testing::factorise_matrix and takes its info.
    if (s == stage::ordered) kivra_order(m.n, m.ia, m.ja, 1, info);
    if (s == stage::factorised) info = testing::factorise_matrix(m, d);
    // Being an ASSERT inside a void helper, a failure here only returns from reach(), and the
    // calling test goes on to fail on its own checks; at the init stage info simply stays 0.
    ASSERT_EQ(info, 0);
}

TEST_F(StateCopies, SaveAndLoadCarryTheStateOfEachStage) {
    // One stage, and how many of the copy's arrays for_each_saved_array must find present there:
    // none at init, two after an ordering, ten after a factorisation.
    struct row {
        stage at;
        std::int32_t present;  // arrays present in the copy
    };
    for (const row& r : {row{stage::init, 0}, row{stage::ordered, 2}, row{stage::factorised, 10}}) {
        // Nine equations with d = 2 for every stage.
        reach(r.at, 9, 2);
        const auto before = take_snapshot();
        kivra_state copy;
        // info starts at -1 so the check below proves the save wrote 0.
        std::int32_t info = -1;
        kivra_save_state(copy, info);
        EXPECT_EQ(info, 0);
        std::int32_t present = 0;
        // present() is summed over every array the copy holds, so the count also catches an array
        // that should have stayed absent.
        for_each_saved_array([&](const auto& array) { present += array.present(); }, copy);
        EXPECT_EQ(present, r.present);
        // A copy taken from a solver that has already been called carries first_call as false4;
        // the freed copy in the next test carries true4.
        EXPECT_EQ(copy.first_call, false4);
        EXPECT_TRUE(same_state(take_snapshot(), before)) << "saving changes nothing";

        // The solver is then refilled with an ordering of another, four-equation matrix by method
        // 8, so the load has to replace that state rather than merge into it.
        kivra_init();
        std::int32_t ordered_info = 0;
        const csr_matrix other = testing::band_matrix(4);
        kivra_order(other.n, other.ia, other.ja, 8, ordered_info);
        kivra_load_state(copy, info);
        EXPECT_EQ(info, 0);
        EXPECT_TRUE(same_state(take_snapshot(), before)) << "EXIDIAG rebuilt, nothing of the other matrix left";
        // Loading from the same copy again must give the same state, so a load neither consumes
        // nor alters the copy.
        kivra_load_state(copy, info);
        EXPECT_TRUE(same_state(take_snapshot(), before)) << "loading twice, the copy unchanged";
    }
}

TEST_F(StateCopies, AFreedCopyLoadsAsASolverNeverUsed) {
    reach(stage::factorised);
    kivra_state copy;
    std::int32_t info = -1;
    kivra_save_state(copy, info);
    // Freeing resets the copy as well as releasing its arrays: every array absent, first_call
    // true4, status STAT_INIT and the nsplit and amdpre_factor values checked below.
    kivra_free_state(copy);
    for_each_saved_array([](const auto& array) { EXPECT_FALSE(array.present()); }, copy);
    EXPECT_EQ(copy.first_call, true4);
    EXPECT_EQ(copy.IPAR(ipar::status), STAT_INIT);
    EXPECT_EQ(copy.IPAR(ipar::nsplit), 2147483647);
    EXPECT_EQ(copy.RPAR(rpar::amdpre_factor), 1.0);

    // Loading the freed copy turns the live solver back into one never used: ELNZ and EXIDIAG go
    // away and first_call is set again.
    kivra_load_state(copy, info);
    const kivra_module_state& st = solver_state();
    EXPECT_FALSE(st.ELNZ.present());
    EXPECT_FALSE(st.EXIDIAG.present());
    EXPECT_EQ(st.status(), STAT_INIT);
    EXPECT_TRUE(is_set(st.first_call));
}

TEST_F(StateCopies, ASaveReplacesWhatTheCopyHeld) {
    reach(stage::factorised);
    kivra_state copy;
    std::int32_t info = -1;
    kivra_save_state(copy, info);
    // The second save into the same copy follows an ordering only, so the factorisation arrays
    // held from the first save must be dropped, not kept beside the new perm.
    reach(stage::ordered);
    kivra_save_state(copy, info);
    EXPECT_TRUE(copy.perm.present());
    EXPECT_FALSE(copy.ELNZ.present());
    EXPECT_FALSE(copy.snode.present());
}

TEST_F(StateCopies, AnArrayOfNoElementsStaysPresent) {
    // A diagonal matrix: one supernode per column, no rows below any.
    const csr_matrix m = testing::from_rows({{{1, 2.0}}, {{2, 3.0}}, {{3, 4.0}}});
    // With one supernode per column, BSUB ends up allocated but with zero entries.
    ASSERT_EQ(testing::factorise_matrix(m), 0);
    ASSERT_TRUE(solver_state().BSUB.present());
    ASSERT_EQ(solver_state().BSUB.size(), 0);
    kivra_state copy;
    std::int32_t info = -1;
    kivra_save_state(copy, info);
    // A present array of size 0 differs from an absent one; both the copy and the load must keep
    // that difference.
    EXPECT_TRUE(copy.BSUB.present());
    // Reinitialising first means BSUB's presence after the load can only come from the copy.
    kivra_init();
    kivra_load_state(copy, info);
    EXPECT_TRUE(solver_state().BSUB.present());
    EXPECT_EQ(solver_state().BSUB.size(), 0);
}

// ---- The state file ----------------------------------------------------------------

class StateFile : public testing::StateTest {
protected:
    tallix::testing::scoped_work_dir dir;
};

// Reads the whole file into a string so the tests can compare it byte for byte.
std::string file_bytes(const std::string& name) { return tallix::testing::read_text_file(name); }

// The 14 records of a file whose arrays are all absent, before the tables.
std::string expected_head(const std::vector<std::vector<std::int32_t>>& int_arrays) {
    // The tag record: the version text framed as 16 bytes, 24 with the 8 bytes of framing.
    std::string bytes = framed(kivra_version_text, 16);
    // Each of the ten arrays gives a record with its element count, then a data record only when
    // the count is nonzero; an absent array costs just its count record.
    for (std::size_t k = 0; k < 10; ++k) {
        const std::vector<std::int32_t> data = k < int_arrays.size() ? int_arrays[k] : std::vector<std::int32_t>{};
        bytes += framed_value(static_cast<std::int32_t>(data.size()));
        if (!data.empty()) bytes += framed(data);
    }
    return bytes;
}

// IPAR and RPAR as 128 entries each, then first_call, taken from the live solver so the
// expectation follows whatever the save wrote from it.
std::string expected_tail() {
    const kivra_module_state& st = solver_state();
    return framed(st.IPAR.entry.data(), 128) + framed(st.RPAR.entry.data(), 128) + framed_value(st.first_call);
}

TEST_F(StateFile, BytesAtInitAndAfterOrdering) {
    reach(stage::init);
    std::int32_t info = -1;
    // Unit 12 is not connected beforehand, so the routine opens it itself and the bytes end up in
    // fort.12.
    kivra_save_file(12, info);
    ASSERT_EQ(info, 0);
    EXPECT_FALSE(unit_opened(12)) << "a unit the routine opened is closed again";
    std::string bytes = file_bytes("fort.12");
    // 2220 = 24 (tag) + 10 x 12 (4-byte counts plus 8 framing) + 1032 (IPAR, 128 x 8) + 1032
    // (RPAR, 128 x 8) + 12 (the 4-byte flag).
    EXPECT_EQ(bytes.size(), 2220u);
    EXPECT_EQ(bytes, expected_head({}) + expected_tail());

    const csr_matrix m = testing::from_rows({{{1, 4.0}, {3, 1.0}}, {{2, 4.0}}, {{3, 4.0}}});
    // Method 8 leaves the first two saved arrays as 1,2,3; each adds a data record of 3 x 4 + 8 =
    // 20 bytes, hence 2260.
    kivra_order(m.n, m.ia, m.ja, 8, info);
    kivra_save_file(12, info);
    bytes = file_bytes("fort.12");
    EXPECT_EQ(bytes.size(), 2260u);
    EXPECT_EQ(bytes, expected_head({{1, 2, 3}, {1, 2, 3}}) + expected_tail());
}

TEST_F(StateFile, RoundTripRestoresTheFactorisation) {
    // The same round trip on eleven equations with d = 2 and with d = 256.
    for (const std::int32_t d : {2, 256}) {
        reach(stage::factorised, 11, d);
        const auto saved = take_snapshot();
        double logdet = 0.0;
        std::int32_t info = -1;
        // The log-determinant is taken before saving and again after loading, so the restored
        // factor is used, not only compared.
        kivra_logdet(logdet, info);
        kivra_save_file(20, info);
        ASSERT_EQ(info, 0);
        kivra_init();
        kivra_load_file(20, info);
        ASSERT_EQ(info, 0);
        EXPECT_TRUE(same_state(take_snapshot(), saved)) << "d = " << d;
        double again = 1.0;
        kivra_logdet(again, info);
        // Exact equality: the loaded factor must reproduce the same value bit for bit.
        EXPECT_EQ(again, logdet);
    }
}

TEST_F(StateFile, AFactorTypeOtherThanCholeskyOrLdlIsRefused) {
    reach(stage::factorised);
    // The factor type is changed directly in IPAR after factorising.
    solver_state().IPAR(ipar::factor_type) = 3;
    std::int32_t info = -1;
    kivra_save_file(22, info);
    // The save does not object to the value; the refusal comes on the load side.
    ASSERT_EQ(info, 0);
    kivra_init();
    const auto before = take_snapshot();
    kivra_load_file(22, info);
    // Info 11 answers the factor type, and the freshly initialised solver must be left exactly as
    // it was.
    EXPECT_EQ(info, 11);
    EXPECT_TRUE(same_state(take_snapshot(), before));
}

TEST_F(StateFile, LoadingKeepsTheArraysTheFileLeavesOut) {
    reach(stage::ordered, 9);
    std::int32_t info = -1;
    // The file records the ordered state, with the factorisation arrays absent.
    kivra_save_file(21, info);
    const auto ordered = take_snapshot();
    // reach() reinitialises and factorises the same nine equations, giving the full factorisation
    // the load is compared with.
    reach(stage::factorised, 9);
    const auto factorised = take_snapshot();
    // The load takes perm and the tables from the file and leaves in place each array the file
    // records as absent.
    kivra_load_file(21, info);
    ASSERT_EQ(info, 0);
    const auto loaded = take_snapshot();
    EXPECT_TRUE(testing::same_array(loaded.saved.perm, ordered.saved.perm));
    EXPECT_TRUE(testing::same_array(loaded.saved.ELNZ, factorised.saved.ELNZ));
    EXPECT_TRUE(testing::same_array(loaded.saved.snode, factorised.saved.snode));
    EXPECT_EQ(loaded.saved.IPAR(ipar::status), STAT_ORD);
    // The kept structure does not describe the loaded table's supernodes.
    EXPECT_FALSE(loaded.EXIDIAG.present());
}

TEST_F(StateFile, UnitsThatCannotServeAnswerWithoutTouchingAnything) {
    reach(stage::factorised);
    const auto before = take_snapshot();
    // Unit 30 is connected by the test to text.dat, without the unformatted form the next test
    // asks for, and one line is written to it.
    open_spec text;
    text.file = "text.dat";
    ASSERT_EQ(open_unit(30, text), 0);
    ASSERT_EQ(write_line(30, "kept"), 0);
    // Unit 0, a negative unit and a unit already connected this way are each refused: 14 for
    // saving, 15 for loading.
    for (const std::int32_t unit : {0, -1, 30}) {
        std::int32_t info = -1;
        kivra_save_file(unit, info);
        EXPECT_EQ(info, 14) << unit;
        kivra_load_file(unit, info);
        EXPECT_EQ(info, 15) << unit;
    }
    std::int32_t info = -1;
    // Unit 31 is not connected and no fort.31 exists; the load fails and must not create the file.
    kivra_load_file(31, info);
    EXPECT_EQ(info, 15);
    EXPECT_FALSE(std::filesystem::exists("fort.31"));
    EXPECT_FALSE(std::filesystem::exists("fort.0"));
    // After closing unit 30, text.dat must hold only the test's line, so neither routine wrote to
    // it.
    close_unit(30);
    EXPECT_EQ(file_bytes("text.dat"), "kept\n");
    EXPECT_TRUE(same_state(take_snapshot(), before));
}

TEST_F(StateFile, AConnectedUnitIsRewoundAndStaysConnected) {
    open_spec spec;
    spec.file = "state.bin";
    // The caller connects unit 40 itself, unformatted, before any state exists.
    spec.form = file_form::unformatted;
    ASSERT_EQ(open_unit(40, spec), 0);
    reach(stage::factorised);
    std::int32_t info = -1;
    kivra_save_file(40, info);
    kivra_save_file(40, info);  // overwrites from the start
    ASSERT_EQ(info, 0);
    // A unit the caller connected stays connected after saving, unlike the unit the routine opened
    // for itself in the first file test.
    EXPECT_TRUE(unit_opened(40));
    const auto saved = take_snapshot();
    kivra_init();
    // The saves left unit 40 after what they wrote; the load reads the state from its start, as
    // the test's name says, and keeps the unit open.
    kivra_load_file(40, info);
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(unit_opened(40));
    EXPECT_TRUE(same_state(take_snapshot(), saved));
    close_unit(40);
}

// Offsets and lengths of the records of a framed file.
std::vector<std::pair<std::size_t, std::int32_t>> records_of(const std::string& bytes) {
    std::vector<std::pair<std::size_t, std::int32_t>> records;
    // Each record is a 4-byte length, that many bytes, and 8 bytes of framing in all, so the next
    // one starts length + 8 further on; the walk stops once fewer than 4 bytes remain.
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        std::int32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        // The offset kept is that of the leading length, so data starts 4 bytes later. Example:
        // the 16-byte tag at 0 puts the next record at 24.
        records.emplace_back(at, length);
        at += static_cast<std::size_t>(length) + 8;
    }
    return records;
}

TEST_F(StateFile, DamagedFilesAreRefusedWithTheSolverUnchanged) {
    reach(stage::factorised, 9);
    std::int32_t info = -1;
    kivra_save_file(50, info);
    const std::string good = file_bytes("fort.50");
    const auto records = records_of(good);
    ASSERT_EQ(records.size(), 24u);  // tag, 10 lengths, 10 data records, IPAR, RPAR, flag
    // The length record of ELNZ: it announces nLNZ, its data record follows.
    const std::int64_t nlnz = solver_state().IPAR(ipar::nlnz);
    // count_at reads the 4-byte value held in record k's data, that is, an array's element count.
    const auto count_at = [&](std::size_t k) {
        std::int32_t count = 0;
        std::memcpy(&count, good.data() + records[k].first + 4, 4);
        return count;
    };
    std::size_t elnz = 0;
    while (!(records[elnz].second == 4 && count_at(elnz) == nlnz && records[elnz + 1].second == 8 * nlnz)) ++elnz;
    const std::int32_t elnz_count = count_at(elnz);

    // with_count rewrites the count in one count record and leaves its data record alone, so the
    // file stays well framed but inconsistent.
    const auto with_count = [&](std::size_t length_record, std::int32_t count) {
        std::string bad = good;
        std::memcpy(bad.data() + records[length_record].first + 4, &count, 4);
        return bad;
    };
    struct damage {
        const char* what;
        std::string bytes;
    };
    std::string wrong_tag = good;
    // Offset 6 lies within the tag's text, which starts at 4, so only the version text differs.
    wrong_tag[6] = '4';
    // Cuts: the tag alone is its 24 bytes, cutting inside ELNZ keeps its length and 36 bytes of
    // data, dropping the last record removes the flag. Counts: ELNZ one off either way, perm
    // announced as the largest int32.
    const std::vector<damage> cases = {
        {"empty file", ""},
        {"tag only", good.substr(0, 24)},
        {"cut inside ELNZ", good.substr(0, records[elnz + 1].first + 40)},
        {"flag missing", good.substr(0, records.back().first)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"other tag", wrong_tag},
        {"ELNZ announced longer than its data", with_count(elnz, elnz_count + 1)},
        {"ELNZ announced shorter than its data", with_count(elnz, elnz_count - 1)},
        {"perm announced beyond the file", with_count(1, std::numeric_limits<std::int32_t>::max())},
    };
    // A six-equation factorisation, unlike the file's nine, so any part of a refused file taken in
    // would show in the snapshot.
    reach(stage::factorised, 6);
    const auto before = take_snapshot();
    for (const damage& c : cases) {
        // A unit the routine opens itself reads fort.51, so writing the bytes there feeds them to
        // the load.
        tallix::testing::write_text_file("fort.51", c.bytes);
        info = -1;
        kivra_load_file(51, info);
        EXPECT_EQ(info, 15) << c.what;
        // The routine closes the unit it opened even when it refuses the file.
        EXPECT_FALSE(unit_opened(51)) << c.what;
        EXPECT_TRUE(same_state(take_snapshot(), before)) << c.what;
    }
}

// Well-framed files whose arrays do not describe what their status says is
// done: every index array is checked against n, the partition and the row
// lists before the solver takes anything (info 15, the solver unchanged),
// so that no later step reads or writes outside the arrays.
TEST_F(StateFile, ArraysThatDoNotDescribeTheStateAreRefusedWithTheSolverUnchanged) {
    reach(stage::factorised, 9);
    const kivra_module_state& st = solver_state();
    std::int32_t info = -1;
    // Saved from a nine-equation factorisation; every case patches one value of these bytes.
    kivra_save_file(52, info);
    ASSERT_EQ(info, 0);
    const std::string good = file_bytes("fort.52");
    const auto records = records_of(good);
    ASSERT_EQ(records.size(), 24u);
    // The data records: perm 2, iperm 4, snode 6, sol2snode 8, snode_parent
    // 10, EXTLNZ 12, XBSUB 14, BSUB 16, then IPAR 21.
    const auto patched = [&](std::size_t record, std::size_t element, auto value) {
        std::string bad = good;
        std::memcpy(bad.data() + records[record].first + 4 + element * sizeof value, &value, sizeof value);
        return bad;
    };
    // IPAR entries are 64-bit; the counts are used as their low 32 bits.
    const std::int32_t neq = low32(st.IPAR(ipar::neq)), ns = low32(st.IPAR(ipar::ns));
    ASSERT_GE(ns, 2);
    // A supernode with two rows or more, and a value for its last row that
    // lies beyond its parent's columns but is no row of the parent.
    std::int32_t s = 1;
    while (s < ns && st.XBSUB[s] - st.XBSUB[s - 1] < 2) ++s;
    ASSERT_LT(s, ns);
    // XBSUB holds 1-based starts into BSUB, so XBSUB[s] - 2 is the 0-based position of supernode
    // s's last row. Example: rows at positions 4 to 6 have XBSUB[s] = 7, giving 5.
    const std::int64_t last = st.XBSUB[s] - 2;
    // Supernode numbers are 1-based, so this is the parent of s.
    const std::int32_t parent = st.snode_parent[s - 1];
    std::int32_t stray = 0;
    // Candidates start past both s's last row, keeping BSUB ascending, and the parent's last
    // column, snode[parent] - 1; the first one missing from the parent's row list is taken.
    for (std::int32_t r = std::max(st.BSUB[last], st.snode[parent] - 1) + 1; r <= neq && stray == 0; ++r) {
        bool in_parent = false;
        // The parent's rows sit at 1-based positions XBSUB[parent - 1] to XBSUB[parent] - 1.
        for (std::int64_t q = st.XBSUB[parent - 1]; q < st.XBSUB[parent]; ++q) in_parent |= st.BSUB[q - 1] == r;
        if (!in_parent) stray = r;
    }
    struct damage {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one rule: an entry outside 1..n, a repeated perm value, a partition not
    // rising to n + 1, a column given to the wrong supernode, a supernode with rows below made a
    // root, a wrong block length, decreasing starts, BSUB rows inside the supernode or out of
    // order, IPAR counts unlike the arrays. IPAR indices are 1-based, hence the - 1.
    std::vector<damage> cases = {
        {"perm beyond n", patched(2, 0, neq + 1)},
        {"perm 0", patched(2, 3, 0)},
        {"perm not a permutation", patched(2, 1, st.perm[0])},
        {"iperm beyond n", patched(4, 2, 1000)},
        {"snode not increasing", patched(6, 1, st.snode[0])},
        {"snode not ending at n + 1", patched(6, static_cast<std::size_t>(ns), neq)},
        {"sol2snode naming another supernode", patched(8, 0, 2)},
        {"snode_parent not the supernode of the first row", patched(10, static_cast<std::size_t>(s - 1), 0)},
        {"EXTLNZ not the block lengths", patched(12, 1, st.EXTLNZ[1] + 1)},
        {"XBSUB decreasing", patched(14, 1, std::int64_t{0})},
        {"BSUB beyond n", patched(16, static_cast<std::size_t>(last), neq + 1)},
        {"BSUB within the supernode", patched(16, static_cast<std::size_t>(st.XBSUB[s - 1] - 1), st.snode[s - 1])},
        {"BSUB not ascending", patched(16, static_cast<std::size_t>(last), st.BSUB[last - 1])},
        {"neq other than the arrays", patched(21, ipar::neq - 1, std::int64_t{neq - 1})},
        {"ns other than the arrays", patched(21, ipar::ns - 1, std::int64_t{ns - 1})},
        {"panel size 0", patched(21, ipar::panel_size - 1, std::int64_t{0})},
        {"nLNZ beyond ELNZ", patched(21, ipar::nlnz - 1, st.IPAR(ipar::nlnz) + 1)},
    };
    // Added only when such a row exists; stray stays 0 when every candidate is a row of the parent
    // or none is left.
    if (stray != 0) cases.push_back({"a row that is no row of the parent", patched(16, static_cast<std::size_t>(last), stray)});
    // Again a six-equation state that any accepted part of a file would change.
    reach(stage::factorised, 6);
    const auto before = take_snapshot();
    for (const damage& c : cases) {
        tallix::testing::write_text_file("fort.53", c.bytes);
        info = -1;
        kivra_load_file(53, info);
        EXPECT_EQ(info, 15) << c.what;
        EXPECT_TRUE(same_state(take_snapshot(), before)) << c.what;
    }
    // The sound file still loads.
    tallix::testing::write_text_file("fort.53", good);
    // The unpatched file loads, so each refusal above came from its patch and not from the unit or
    // the framing.
    kivra_load_file(53, info);
    EXPECT_EQ(info, 0);
}

TEST_F(StateFile, AnArrayBeyondTheLengthRecordIsRefusedBeforeAnythingIsWritten) {
    reach(stage::factorised);
    // 2^31 marks: a length record of 32 bits cannot announce them. The
    // array is never touched, so its pages are never used.
    ASSERT_TRUE(solver_state().iszero.allocate(std::int64_t{1} << 31));
    std::int32_t info = -1;
    // The save fails with 14 before it opens the unit: no fort.60 is created.
    kivra_save_file(60, info);
    EXPECT_EQ(info, 14);
    EXPECT_FALSE(std::filesystem::exists("fort.60"));
    // Releasing the array keeps the allocation from outliving the test.
    solver_state().iszero.release();
}

}  // namespace
}  // namespace tallix::kivrapak
