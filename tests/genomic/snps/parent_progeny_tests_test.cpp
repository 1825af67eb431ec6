// The trio conflict table, the pair tests and limits, the message-level
// setter, and the parent search on genotype codes built by the test.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using codes8 = std::vector<std::int8_t>;

// Checks the Mendelian conflict routines on genotype codes built in place: the trio table over
// every code triple, the pair counts with their skip and mark vectors, the conflict limits, the
// message-level setter and the alternate-parent search. Every routine reads shared module state.
// Each test or case therefore first calls reset_genomic_module_state and then sets only the
// options it needs through genomic_opts, genomic_ped and genomic_geno. The trio table is global
// too and is built on first use, so the trio tests reset it before counting. The search tests
// build their state with start_search, open unit 567 for the match file, then read back stdout and
// that file.
TEST(TrioConflictTable, HoldsTheTwelveInconsistenciesOnce) {
    reset_trio_conflict_table();
    // The twelve (sire, dam, progeny) triples of codes 0 to 2 that count as conflicts, for example
    // (2, 0, 0). No triple holds a code from 3 to 5, so those codes never count.
    const std::set<std::tuple<int, int, int>> ones = {{2, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {0, 0, 1},
                                                      {2, 2, 1}, {0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {0, 1, 2}, {0, 2, 2}};
    codes8 sire, dam, progeny;
    // The sire varies fastest, so entry k holds sire s, dam d and progeny p with k = s + 6d + 36p;
    // the triple (2, 0, 0) lands at k = 2.
    for (int p = 0; p <= 5; ++p)
        for (int d = 0; d <= 5; ++d)
            for (int s = 0; s <= 5; ++s) {
                sire.push_back(static_cast<std::int8_t>(s));
                dam.push_back(static_cast<std::int8_t>(d));
                progeny.push_back(static_cast<std::int8_t>(p));
            }
    // Values start at 7 and the total at -1, so any entry the call leaves untouched shows up as a
    // mismatch.
    std::vector<std::int32_t> values(216, 7);
    std::int32_t total = -1;
    // The first count after the reset builds the table and announces it once on stdout.
    EXPECT_EQ(testing::capture_stdout([&] { count_trio_conflicts(sire, dam, progeny, total, values); }),
              " Set trio conflict table\n");
    EXPECT_EQ(total, 12);
    for (std::size_t k = 0; k < 216; ++k) {
        // Each entry must be 1 for a listed triple and 0 for every other, so the call overwrites
        // all 216 values.
        EXPECT_EQ(values[k], ones.count({sire[k], dam[k], progeny[k]})) << int(sire[k]) << int(dam[k]) << int(progeny[k]);
        // Swapping sire and dam reads index d + 6s + 36p; for sire 2, dam 0, progeny 0 that
        // compares entry 2 with entry 12, and both must agree.
        EXPECT_EQ(values[k], values[static_cast<std::size_t>(dam[k] + 6 * sire[k] + 36 * progeny[k])]) << "symmetric";
    }
    // Once the table exists a second call prints nothing and sums the same 12 conflicts.
    EXPECT_EQ(testing::capture_stdout([&] { EXPECT_EQ(trio_conflict_sum(sire, dam, progeny), 12); }), "")
        << "built once";
}

TEST(TrioConflictTable, SkipsAndClearsAndIgnoresCodesOutsideTheTable) {
    reset_trio_conflict_table();
    // Trio 0 is the listed conflict (0, 0, 1). Trio 1 is the same conflict but is marked in skip.
    // Trios 2 and 3 carry sire 7 and dam -1, outside the 0 to 5 table, so only trio 0 counts.
    const codes8 sire = {0, 0, 7, 2}, dam = {0, 0, 0, -1}, progeny = {1, 1, 1, 0};
    const codes8 skip = {0, 1, 0, 0};
    // There are six values for four trios; the entries past the last trio must also come back as
    // 0, not 9.
    std::vector<std::int32_t> values(6, 9);
    std::int32_t total = 0;
    testing::capture_stdout([&] { count_trio_conflicts(sire, dam, progeny, total, values, skip); });
    EXPECT_EQ(total, 1);
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0}));
    // Empty inputs and no value vector bring the total from 1 back to 0 rather than leaving it.
    count_trio_conflicts({}, {}, {}, total);
    EXPECT_EQ(total, 0);
}

TEST(PairTests, OpposingHomozygotesAndMarks) {
    // The parent row is one code longer than the progeny row. Opposing pairs (0, 2) or (2, 0) sit
    // at positions 0, 1 and 7, and the code 5 at position 5 does not count.
    const codes8 progeny = {0, 2, 0, 1, 1, 5, 2, 0}, parent = {2, 0, 1, 1, 2, 0, 2, 2, 0};
    EXPECT_EQ(count_opposing_homozygotes(progeny, parent), 3);
    std::vector<std::int32_t> marks(10, 4);
    std::int32_t count = 0;
    // Skipping position 1 drops one of the three opposing pairs, which leaves positions 0 and 7 as
    // conflicts.
    const codes8 skip = {0, 1, 0, 0, 0, 0, 0, 0};
    count_pair_conflicts(progeny, parent, count, marks, skip);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(marks, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0})) << "cleared past the progeny";
}

// One row of the limit table: by_count chooses the count limit count_limit over the 1 % rate, and
// exceeded is what both limit calls must return for count conflicts out of n.
struct limit_case {
    bool by_count;
    std::int32_t count_limit;
    std::int32_t count, n;
    bool exceeded;
};

TEST(PairTests, ConflictLimits) {
    // Under the rate limit a rate equal to the limit passes. Under the count limit, 1 conflict
    // against a limit of 1 passes and 2 fail, whatever n is.
    const limit_case cases[] = {
        {false, 1, 1, 100, false},  // 1/100 in single precision equals the 1 % limit
        {false, 1, 2, 100, true},   {false, 1, 0, 0, false},  // 0/0 exceeds nothing
        {false, 1, 1, 0, true},     // 1/0 exceeds every limit
        {true, 1, 1, 3, false},     {true, 1, 2, 1000, true}, {true, 0, 0, 0, false},
    };
    for (const limit_case& c : cases) {
        // Each case starts from a reset so that an option set by the previous case cannot leak in.
        reset_genomic_module_state();
        genomic_opts().exclusion_by_count = c.by_count;
        genomic_opts().exclusion_threshold_nb = c.count_limit;
        genomic_opts().exclusion_threshold = sp(1.0f / 100.0f);
        EXPECT_EQ(mendel_rate_exceeded(c.count, c.n), c.exceeded) << c.count << "/" << c.n;
        EXPECT_EQ(mendel_rate_exceeded_kind(c.count, c.n, "other"), c.exceeded);
    }
    reset_genomic_module_state();
    // With the general rate limit raised to 0.5, 2/100 passes the plain check, while the kinds f
    // and full still fail at 1 %.
    genomic_opts().exclusion_threshold = 0.5;
    EXPECT_FALSE(mendel_rate_exceeded(2, 100));
    EXPECT_TRUE(mendel_rate_exceeded_kind(2, 100, "f")) << "the kind f keeps its own 1 % limit";
    EXPECT_TRUE(mendel_rate_exceeded_kind(2, 100, "full"));
}

TEST(MessageLevel, SetterTracesOldAndNew) {
    reset_genomic_module_state();
    // Starting from the reset level 0, the setter prints the old and new levels in fixed-width
    // integer fields before storing the new one.
    EXPECT_EQ(testing::capture_stdout([] { set_msg(3); }),
              " ** Setting MSG - old msg:           0 new msg:           3\n");
    EXPECT_EQ(genomic_opts().msg, 3);
}

// Parent search: pedigree animal 1 is the progeny (genotype row 1, all
// markers 0); animals 2.. are candidates whose codes hold 2 at as many
// markers as the count asked, so that count is their number of opposing
// homozygotes. The pair limit is a count of 10.
struct search_setup {
    // Genotype codes, 100 to a row; zero-based row r belongs to pedigree animal r + 1.
    genotype_code_rows codes;
    // The table the search writes: column 1 receives the assigned parent and column 4 its conflict
    // count.
    new_pedigree_table new_pedigree;
};

search_setup start_search(const std::vector<std::int32_t>& counts) {
    reset_genomic_module_state();
    // A candidate passes only with at most 10 opposing homozygotes, so counts of 11 and 20 never
    // match.
    genomic_opts().exclusion_by_count = true;
    genomic_opts().exclusion_threshold_nb = 10;
    const auto n = static_cast<std::int32_t>(counts.size()) + 1;
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = n;
    ped.ped_cols.assign(4 * static_cast<std::size_t>(n + 1), 0);
    ped.birth_key.assign(static_cast<std::size_t>(n + 1), 0);
    ped.parent_role.assign(static_cast<std::size_t>(n + 1), 0);
    // Sized for positions 0 to n, so the 1-based loop below fits; position 0 gets the identifier
    // "0".
    ped.orig_ids.assign(static_cast<std::size_t>(n + 1) * orig_id_length, ' ');
    ped.set_OrigID(0, "0");
    for (std::int32_t i = 1; i <= n; ++i) {
        ped.ped(i, 1) = i;
        ped.ped(i, 4) = i;
        ped.set_OrigID(i, "ID" + std::to_string(i));
    }
    // One flag per animal, all 0, so no animal is excluded before the search.
    genomic_geno().animal_exclusion.assign(static_cast<std::size_t>(n), 0);
    search_setup s;
    s.codes.markers = 100;
    s.codes.codes.assign(static_cast<std::size_t>(n) * 100, 0);
    // For counts {3, 3, 7} this builds the progeny 1 with 100 zeros and candidates 2, 3 and 4
    // whose first 3, 3 and 7 markers are 2.
    for (std::size_t c = 0; c < counts.size(); ++c)
        for (std::int32_t k = 0; k < counts[c]; ++k) s.codes.codes[(c + 1) * 100 + static_cast<std::size_t>(k)] = 2;
    // Rows 0 to n and 6 columns, every cell starting at the largest int32, the value the cases
    // call unset.
    s.new_pedigree = new_pedigree_table(n + 1, 6, std::numeric_limits<std::int32_t>::max());
    return s;
}

// counts gives each candidate's conflicts in pedigree order; parent and count are the expected
// columns 1 and 4 after the search; last_line is the final line printed.
struct search_case {
    std::string name;
    std::vector<std::int32_t> counts;
    std::int32_t parent, count;
    std::string last_line;
};

class ParentSearch : public ::testing::TestWithParam<search_case> {};

TEST_P(ParentSearch, AssignsTheFewestConflictsAndNoTie) {
    const search_case& c = GetParam();
    testing::scoped_work_dir dir;
    search_setup s = start_search(c.counts);
    s.new_pedigree(1, 1) = 2;  // a parent recorded before the search
    open_unit(567, {.file = "Ambrisels"});
    // Searches for a parent of animal 1 with kind 2; the match lines go to unit 567, which is open
    // on Ambrisels for the call.
    const std::string printed = testing::capture_stdout([&] { search_alternate_parent(1, s.codes, 2, s.new_pedigree); });
    close_unit(567);
    // A tie resets the parent recorded before the search to 0 and leaves the count unset. A count
    // strictly lower than the tied one, found later, assigns instead.
    EXPECT_EQ(s.new_pedigree(1, 1), c.parent);
    EXPECT_EQ(s.new_pedigree(1, 4), c.count);
    // Searching back from size() - 2 passes over the final newline, so the substring starts just
    // after the newline that precedes the last line.
    EXPECT_EQ(printed.substr(printed.rfind('\n', printed.size() - 2) + 1), c.last_line + "\n") << printed;
    // The first 67 characters of the match file are its heading line for progeny 1.
    EXPECT_EQ(testing::read_text_file("Ambrisels").substr(0, 67),
              " Seek for parent:            1           1           0           0\n");
}

// The fill value of the new pedigree table, expected wherever no parent is assigned.
constexpr std::int32_t unset = std::numeric_limits<std::int32_t>::max();
// In TieThenLower, candidate 4 with 2 conflicts beats the two tied at 3 and is assigned with count
// 2. In NoneMatch, 11 and 20 both exceed the limit of 10.
INSTANTIATE_TEST_SUITE_P(
    CountsInPedigreeOrder, ParentSearch,
    ::testing::Values(
        search_case{"TieThenHigher", {3, 3, 7}, 0, unset,
                    "           1 1           2 Parent found but can not be assigned"},
        search_case{"TieOfTwo", {5, 5}, 0, unset, "           1 1           2 Parent found but can not be assigned"},
        search_case{"TieThenLower", {3, 3, 2}, 4, 2, "assign parent  1 4 1 4 2 2 3"},
        search_case{"NoneMatch", {11, 20}, 0, unset, "           1 1           2 Parent NOT found"}),
    [](const ::testing::TestParamInfo<search_case>& info) { return info.param.name; });

TEST(ParentSearch, TieAndKeepLines) {
    testing::scoped_work_dir dir;
    search_setup s = start_search({3, 3, 7});
    open_unit(567, {.file = "Ambrisels"});
    const std::string printed = testing::capture_stdout([&] { search_alternate_parent(1, s.codes, 2, s.new_pedigree); });
    close_unit(567);
    // With no parent recorded, the search prints one line per candidate in pedigree order.
    // Candidate 2 is assigned with 3 conflicts, candidate 3 ties it, and candidate 4 with 7 is
    // reported. The search then ends with no assignment.
    EXPECT_EQ(printed,
              "assign parent  1 2 1 2 2 3 2147483647\n"
              "can not assign parent both same # conflicts 1 3 2 0 3 3\n"
              "other parent assigned with lower nc 1 4 0 0 7 3\n"
              "           1 1           2 Parent found but can not be assigned\n");
}

// With original identifiers: a sire search takes sex codes 0 and 1 and
// candidates born strictly before the progeny when both years are known.
// Candidates 2 (sex 0) and 3 (sex 1) tie on 1 conflict; 4 (a dam), 5 (both
// roles) and 6 (born with the progeny) are passed over; 7 (no year) assigns
// with none; 8 (born after the progeny) would tie with it but is passed over.
TEST(ParentSearch, SexCodesAndBirthYears) {
    testing::scoped_work_dir dir;
    // Candidates 2 to 6 each get one marker coded 2, and candidates 7 and 8 get none, so 7 and 8
    // have no conflicts.
    search_setup s = start_search({1, 1, 1, 1, 1, 0, 0});
    // The printed lines then use the identifiers start_search set, such as ID1, in place of
    // pedigree positions.
    genomic_opts().readOrigId = true;
    genomic_pedigree& ped = genomic_ped();
    // Indexed by pedigree position, entry 0 unused: the progeny is born in 2015, candidates 2 to 5
    // in 2010, 6 in 2015, 7 unknown (0) and 8 in 2020.
    ped.birth_key = {0, 2015, 2010, 2010, 2010, 2010, 2015, 0, 2020};
    // Role codes by position: candidate 3 has 1, 4 has 2, 5 has 3, and every other entry is 0.
    ped.parent_role = {0, 0, 0, 1, 2, 3, 0, 0, 0};
    open_unit(567, {.file = "Ambrisels"});
    const std::string printed = testing::capture_stdout([&] { search_alternate_parent(1, s.codes, 2, s.new_pedigree); });
    close_unit(567);
    // Candidate 7 is assigned because its 0 conflicts are lower than the tie at 1 between 2 and 3.
    EXPECT_EQ(s.new_pedigree(1, 1), 7);
    EXPECT_EQ(s.new_pedigree(1, 4), 0);
    // Each match line gives the candidate's conflict rate over 100 markers, 1/100 = 0.0100, then
    // its birth year and role code. Candidates passed over get no line.
    EXPECT_EQ(testing::read_text_file("Ambrisels"),
              "Seek for parent: 1 ID1 0 0 2015\n"
              "    Match: ID2 0 0 1    0.0100 2010 0\n"
              "    Match: ID3 0 0 1    0.0100 2010 1\n"
              "    Match: ID7 0 0 0    0.0000 0 0\n");
    EXPECT_EQ(printed,
              "assign parent  ID1 ID2 1 2 2 1 2147483647\n"
              "can not assign parent both same # conflicts ID1 ID3 2 0 1 1\n"
              "assign parent  ID1 ID7 1 7 2 0 1\n");
}

}  // namespace
}  // namespace tallix::genomic
