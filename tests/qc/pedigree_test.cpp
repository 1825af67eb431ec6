/*
 * Tests the pedigree checks of the quality-control code: unknown-parent conventions, the quick and
 * integer text parsers, loading identifiers into a hash table, and the checks for missing parents,
 * sires used as dams and loops. Most tests write a small file, capture standard output and compare
 * the exact report and status. load_text runs the load, then qc_pedigree_hash_index and
 * qc_pedigree_hash_to_table, sizing both outputs from the table's filled count. loop_check opens
 * unit 36 for the loop graph before the check, closes it afterwards and returns what was written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/units.h"
#include "qc/qc_pedigree.h"
#include "support/testing.h"

namespace tallix::qc {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using utilities::Hashtable;

// These are the field positions passed for animal, sire and dam; the parse tests show that a list
// holding 0 or 51 gives status -2.
const std::vector<std::int32_t> first_three = {1, 2, 3};

class PedigreeChecks : public ::testing::Test {
protected:
    // Each test holds this for its whole run, and all files are named relative to it, such as
    // ped.txt and qc.log.
    tallix::testing::scoped_work_dir dir_;
};

// The entry of an identifier in an ID table of key length 2 (8 characters).
std::int32_t entry_of(const Hashtable& table, const std::string& id) {
    // The key is keylen 32-bit words; the identifier is padded with spaces to 4*keylen characters
    // before packing, so with keylen 2 "A" becomes "A" followed by seven spaces.
    std::vector<std::int32_t> key(static_cast<std::size_t>(table.keylen));
    utilities::str_to_words4(4 * table.keylen, id + std::string(4 * table.keylen - id.size(), ' '), key);
    std::int32_t entry = 0;
    std::int64_t slot = 0;
    // The slot that was found is discarded; only the entry number the loader assigned is returned.
    utilities::hashtable_find(key, table, entry, slot);
    return entry;
}

// A pedigree file loaded into a fresh ID table and turned into its index and
// integer table.
struct loaded_pedigree {
    Hashtable table;
    // After hashing, index[e] locates entry e's row in table.table; the last loop of
    // LoadingLinesParentsFirstAndDuplicates checks that the row has six words and holds e in its
    // third word.
    std::vector<std::int64_t> index;
    // Parents by entry number, with 0 for an unknown parent; element 0 is unused, so entry numbers
    // index it directly.
    std::vector<pedigreesub::parents> ped;
    std::int32_t status = 0;
    std::string output;
};

// The default width of 8 cuts identifiers to the 8 characters a key of length 2 holds, and slots
// sets the starting table size; LoadingIntoAGrowingTable passes 2 to force growth.
loaded_pedigree load_text(const std::string& text, unknown_parent_test test = nullptr, std::int32_t width = 8,
                          std::int32_t slots = 64) {
    write_text_file("ped.txt", text);
    loaded_pedigree p;
    utilities::hashtable_init(p.table, 2, slots, 4, "mem", false);
    p.output = capture_stdout([&] { qc_pedigree_load("ped.txt", p.table, first_three, width, 1, p.status, std::nullopt, test); });
    // The arrays get nfilled + 1 elements, so entries 1..nfilled index them directly.
    p.index.assign(static_cast<std::size_t>(p.table.nfilled) + 1, 0);
    p.ped.assign(static_cast<std::size_t>(p.table.nfilled) + 1, {});
    qc_pedigree_hash_index(p.table, p.index);
    qc_pedigree_hash_to_table(p.table, p.ped);
    return p;
}

// The cases show that zero_negative treats "0", a dash or a negative integer as unknown. negative
// also treats an all-blank field as unknown but not "0". zero accepts only "0". Fields such as
// "00", "05", "A-1" and "-3a" are known under every convention.
TEST(UnknownParents, TheThreeConventions) {
    struct convention_case {
        std::string id;
        bool zero_negative, negative, zero;
    };
    const std::vector<convention_case> cases = {
        {"0", true, false, true},     {"-", true, true, false},     {"-3", true, true, false},
        {"-120", true, true, false},  {"        ", false, true, false}, {"00", false, false, false},
        {"05", false, false, false},  {"A-1", false, false, false},  {"-3a", false, false, false},
    };
    for (const auto& c : cases) {
        // Each identifier is padded to the 8-character field the loader passes; std::min keeps the
        // unsigned subtraction from wrapping for identifiers longer than 8.
        const std::string field = c.id + std::string(8 - std::min<std::size_t>(8, c.id.size()), ' ');
        EXPECT_EQ(qc_unknown_parent_zero_negative(field, 8), c.zero_negative) << c.id;
        EXPECT_EQ(qc_unknown_parent_negative(field, 8), c.negative) << c.id;
        EXPECT_EQ(qc_unknown_parent_zero(field, 8), c.zero) << c.id;
    }
}

TEST_F(PedigreeChecks, QuickParseMeasuresTheWidestIdentifier) {
    write_text_file("ped.txt", "ABCDEFGHIJKLMNO 0 0\nab c d e\nabc\tdef ghi\n");
    std::int32_t width = 0, lines = 0, status = 9;
    EXPECT_EQ(capture_stdout([&] { qc_pedigree_parse_text_quick("ped.txt", first_three, width, lines, 1, status); }),
              "   pedigree file = ped.txt\n   [Error]   Line         3: too few number of fields = 2\n"
              "   maximum width of ID = 15\n");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(width, 15);
    // An empty file resets width and lines to 0 and leaves status at 0.
    write_text_file("empty.txt", "");
    qc_pedigree_parse_text_quick("empty.txt", first_three, width, lines, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(width, 0);
    write_text_file("blank.txt", "a b c\n\n");
    qc_pedigree_parse_text_quick("blank.txt", first_three, width, lines, 0, status);
    EXPECT_EQ(status, 2);
    // -1 means the file could not be opened.
    qc_pedigree_parse_text_quick("none.txt", first_three, width, lines, 0, status);
    EXPECT_EQ(status, -1);
    // A field list holding 0 gives -2.
    qc_pedigree_parse_text_quick("ped.txt", std::vector<std::int32_t>{1, 0, 3}, width, lines, 0, status);
    EXPECT_EQ(status, -2);
}

TEST_F(PedigreeChecks, IntegerParseReportsEveryNonIntegerLine) {
    write_text_file("ped.txt", "5 0 0\n-5 0 0\n7 abc 3\n12a 1 1\n1.5 1 1\n99999999999 1 1\n2 1 1\n");
    std::int32_t largest = 0, lines = 0, status = 0;
    const std::string out =
        capture_stdout([&] { qc_pedigree_parse_text_integer("ped.txt", first_three, largest, lines, 1, status); });
    EXPECT_EQ(out,
              "   pedigree file = ped.txt\n"
              "   [Error]   Line         3: non integer ID = abc\n"
              "   [Error]   Line         4: non integer ID = 12a\n"
              "   [Error]   Line         5: non integer ID = 1.5\n"
              "   [Error]   Line         6: non integer ID = 99999999999\n"
              "   maximum width of ID = 11\n");
    EXPECT_EQ(status, 6);
    EXPECT_EQ(largest, 7);
    EXPECT_EQ(lines, 7);

    // A file the caller holds open is read from its start and left open.
    open_spec spec;
    spec.file = "ped.txt";
    ASSERT_EQ(open_unit(33, spec), 0);
    std::string line;
    read_line(33, line);
    qc_pedigree_parse_text_integer("ped.txt", first_three, largest, lines, 0, status);
    EXPECT_EQ(lines, 7);
    EXPECT_TRUE(unit_opened(33));
    close_unit(33);
    // A field position of 51 is rejected with -2, just like 0.
    qc_pedigree_parse_text_integer("ped.txt", std::vector<std::int32_t>{1, 2, 51}, largest, lines, 0, status);
    EXPECT_EQ(status, -2);
}

// For the line "A 0 -3", A is entry 2's predecessor, entry 1. Under the zero convention -3 is
// stored as dam entry 2. Under zero_negative both parents are unknown. Under the negative
// convention "0" becomes sire entry 2 and -3 is unknown. nullptr gives the same result as the zero
// convention.
TEST_F(PedigreeChecks, UnknownParentConventionsWhenLoading) {
    struct load_case {
        unknown_parent_test test;
        std::int32_t sire_entry, dam_entry;  // 0 unknown, else the entry
    };
    for (const auto& c : std::vector<load_case>{{qc_unknown_parent_zero, 0, 2},
                                                {qc_unknown_parent_zero_negative, 0, 0},
                                                {qc_unknown_parent_negative, 2, 0},
                                                {nullptr, 0, 2}}) {
        const loaded_pedigree p = load_text("A 0 -3\n", c.test);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.ped[1].sire, c.sire_entry);
        EXPECT_EQ(p.ped[1].dam, c.dam_entry);
    }
}

TEST_F(PedigreeChecks, LoadingLinesParentsFirstAndDuplicates) {
    // S is a sire before its own line; A's second line with two known
    // parents is a duplicate and replaces them; C's second line follows one
    // with an unknown parent; line 5 has too few fields and is passed over.
    const loaded_pedigree p = load_text("A S D\nS 0 0\nA S X\nC 0 D\nshort 1\nC S D\nDAM 0 0\n");
    EXPECT_EQ(p.status, 5);
    EXPECT_NE(p.output.find("   [Error]   Line         3: Animal already stored (duplicated line) = A\n"), std::string::npos)
        << p.output;
    EXPECT_NE(p.output.find("   [Error]   Line         5: too few number of fields = 2\n"), std::string::npos);
    EXPECT_EQ(p.output.find("Line         6"), std::string::npos);
    EXPECT_NE(p.output.find("   number of lines = 7\n   hash table mamory usage = .0 MB\n"), std::string::npos);
    const std::int32_t a = entry_of(p.table, "A"), s = entry_of(p.table, "S"), x = entry_of(p.table, "X"),
                       d = entry_of(p.table, "D"), c = entry_of(p.table, "C");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(p.ped[static_cast<std::size_t>(a)], (pedigreesub::parents{s, x}));
    EXPECT_EQ(p.ped[static_cast<std::size_t>(c)], (pedigreesub::parents{s, d}));
    // D appears only as a parent, so its own parents stay unknown.
    EXPECT_EQ(p.ped[static_cast<std::size_t>(d)], (pedigreesub::parents{0, 0}));
    // For every entry e, the row that index[e] points to holds e in its third word.
    for (std::int32_t e = 1; e < static_cast<std::int32_t>(p.index.size()); ++e)
        EXPECT_EQ(p.table.table[static_cast<std::size_t>((p.index[static_cast<std::size_t>(e)] - 1) * 6 + 2)], e);
}

// A table of two slots grows many times while it loads, some of them on a
// parent's insertion: every animal keeps its own parents.
TEST_F(PedigreeChecks, LoadingIntoAGrowingTable) {
    // Animal a is "N<a>", its sire N<a/2> (none for the first two), its dam "M<a>".
    const auto name = [](char letter, int a) {
        std::ostringstream text;
        text << letter << a;
        return text.str();
    };
    std::ostringstream text;
    // Each sire N<a/2> already has a line of its own, but each dam M<a> is new, so most lines
    // insert twice: once for the animal and once for the dam.
    for (int a = 1; a <= 40; ++a) text << name('N', a) << ' ' << (a > 2 ? name('N', a / 2) : "0") << ' ' << name('M', a) << '\n';
    const loaded_pedigree grown = load_text(text.str(), nullptr, 8, 2);
    EXPECT_EQ(grown.status, 0);
    // nentry ending above 64 after starting from 2 slots shows that the table was enlarged during
    // the load.
    EXPECT_GT(grown.table.nentry, 64);
    for (int a = 1; a <= 40; ++a) {
        const std::int32_t e = entry_of(grown.table, name('N', a));
        const pedigreesub::parents expected{a > 2 ? entry_of(grown.table, name('N', a / 2)) : 0,
                                            entry_of(grown.table, name('M', a))};
        // Every dam was inserted, so a dam entry of 0 would mean it was lost during growth.
        EXPECT_GT(expected.dam, 0);
        EXPECT_EQ(grown.ped[static_cast<std::size_t>(e)], expected) << "N" << a;
    }
}

// Passing unit 34 as the log sends the warnings for identifiers starting with 0 (animal 0A and
// sire 01) to qc.log, and the screen check shows they are not printed there.
TEST_F(PedigreeChecks, WarningsOfLeadingZerosGoToTheLogOnly) {
    write_text_file("ped.txt", "0A 01 0\nLONGNAME1 LONGNAME2 0\n");
    Hashtable table;
    utilities::hashtable_init(table, 2, 64);
    open_spec spec;
    spec.file = "qc.log";
    ASSERT_EQ(open_unit(34, spec), 0);
    std::int32_t status = 9;
    const std::string screen =
        capture_stdout([&] { qc_pedigree_load("ped.txt", table, first_three, 8, 1, status, 34, qc_unknown_parent_zero); });
    close_unit(34);
    const std::string log = read_text_file("qc.log");
    EXPECT_EQ(screen.find("starting with 0"), std::string::npos);
    EXPECT_NE(log.find("   [Warning] Line         1: animal ID starting with 0 = 0A\n"
                       "   [Warning] Line         1: sire ID starting with 0 = 01\n"),
              std::string::npos)
        << log;
    // Cut to 8 characters, the two long identifiers are one entry.
    EXPECT_EQ(table.nfilled, 3);
}

TEST_F(PedigreeChecks, IntegerLoading) {
    struct integer_case {
        std::string text;
        bool zero_above_n;
        std::int32_t status;
        std::vector<pedigreesub::parents> ped;  // entries 1..4
        std::string report;
    };
    const std::vector<integer_case> cases = {
        {"1 0 0\n2 0 0\n3 1 5\n4 1 2\n", true, 0, {{0, 0}, {0, 0}, {1, 0}, {1, 2}}, ""},
        {"1 0 0\n2 0 0\n3 1 5\n4 1 2\n", false, 0, {{0, 0}, {0, 0}, {1, 5}, {1, 2}}, ""},
        {"1 0 0\n5 0 0\n3 1 2\n", true, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, ": 0 or negative animal ID = 5\n"},
        {"1 0 0\n2 x 0\n", true, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, ": non-integer sire ID = x\n"},
        {"1 0 0\n2 0 000000000001\n", true, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         ": non-integer dam ID = 000000000001\n"},
        {"1 0 0\n2 0 -1\n", true, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, ": negative dam ID = -1\n"},
        {"1 0\n2 0 1\n", true, 1, {{0, 0}, {0, 1}, {0, 0}, {0, 0}}, ": too few number of fields = 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text_file("ped.txt", c.text);
        // Every entry is prefilled with {9, 9}, so the expected tables show that the loader
        // overwrote all of entries 1..4, with zeros wherever no parents were stored.
        std::vector<pedigreesub::parents> ped(5, {9, 9});
        std::int32_t status = 9;
        const std::string out = capture_stdout(
            [&] { qc_pedigree_load_integer("ped.txt", ped, first_three, 1, status, std::nullopt, c.zero_above_n); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(std::vector<pedigreesub::parents>(ped.begin() + 1, ped.end()), c.ped);
        if (!c.report.empty()) {
            EXPECT_NE(out.find(c.report), std::string::npos) << out;
        }
    }
}

TEST_F(PedigreeChecks, MissingParentsFiftyOnTheScreen) {
    std::string text;
    // Sixty animals, each with a sire P<i> that has no line of its own.
    for (int i = 1; i <= 60; ++i) text.append("K").append(std::to_string(i)).append(" P").append(std::to_string(i)).append(" 0\n");
    write_text_file("ped.txt", text);
    Hashtable table;
    utilities::hashtable_init(table, 2, 256, 4, "mem");
    std::int32_t status = 0, count = 0;
    // This load runs at verbosity 0, and its output is discarded.
    capture_stdout([&] { qc_pedigree_load("ped.txt", table, first_three, 8, 0, status); });
    open_spec spec;
    spec.file = "qc.log";
    ASSERT_EQ(open_unit(35, spec), 0);
    const std::string screen = capture_stdout([&] { qc_pedigree_check_missing(table, 1, count, 35); });
    close_unit(35);
    EXPECT_EQ(count, 60);
    const auto occurrences = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The count and the log hold all 60 warnings, but the screen stops after 50 and prints the
    // notice once.
    EXPECT_EQ(occurrences(screen, " Warning parent not present as animal = P"), 50u);
    EXPECT_EQ(occurrences(read_text_file("qc.log"), " Warning parent not present as animal = P"), 60u);
    EXPECT_EQ(occurrences(screen, " ...I won't print more warnings about this, check the log file\n"), 1u);
}

TEST_F(PedigreeChecks, SiresThatServeAsDams) {
    const loaded_pedigree p = load_text("A X Y\nB Y X\nC X Y\nD Z Z\nE 0 0\nF 0 0\n");
    std::int32_t count = 0;
    const std::string out = capture_stdout([&] { qc_pedigree_check_siredam(p.table, p.ped, p.index, 1, count); });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out.substr(out.find(" warnings")),
              " warnings on sd out limited to 50 lines, check your log file\n"
              "   [Warning]   sire found as dam = Y\n"
              "   [Warning]   dam found as sire = X\n"
              "   [Warning]   dam found as sire = Z\n"
              "   elapsed time                = .0 sec.\n");
    // Renumbered animals are named by their numbers; 0 is never reported.
    const std::vector<pedigreesub::parents> numbers = {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}};
    Hashtable none;
    const std::string by_number = capture_stdout([&] { qc_pedigree_check_siredam(none, numbers, {}, 1, count); });
    // With an empty table and index, animals are named by number. Entry 1 is sire of entry 4 and
    // dam of entry 5, so it is reported once.
    EXPECT_EQ(count, 1);
    EXPECT_NE(by_number.find("   [Warning]   dam found as sire = 1\n"), std::string::npos);
}

// The file is opened on unit 36 with replace, so each call starts a fresh graph; the screen output
// is returned through screen.
std::string loop_check(const loaded_pedigree& p, std::int32_t& status, std::string& screen) {
    open_spec spec;
    spec.file = "loops.dot";
    spec.status = file_status::replace;
    EXPECT_EQ(open_unit(36, spec), 0);
    screen = capture_stdout([&] { qc_pedigree_check_loops(p.table, p.ped, p.index, 1, status, std::nullopt, 36); });
    close_unit(36);
    return read_text_file("loops.dot");
}

TEST_F(PedigreeChecks, LoopsAndTheirGraph) {
    std::int32_t status = 9;
    std::string screen;
    // A and B are each other's ancestors, so status is 1. The graph draws each problematic
    // animal's known parents as edges from parent to child, including the founder F. The list
    // gives each such animal's own line.
    EXPECT_EQ(loop_check(load_text("F 0 0\nA F B\nB A 0\n"), status, screen),
              "digraph pedigreeloop{\n  F -> A\n  B -> A\n  A -> B\n}\n");
    EXPECT_EQ(status, 1);
    EXPECT_NE(screen.find(" Loops found - Problematic animals:\n  A F B\n  B A 0\n"), std::string::npos) << screen;

    // No founder reaches this loop.
    EXPECT_EQ(loop_check(load_text("A B 0\nB A 0\n"), status, screen), "digraph pedigreeloop{\n  B -> A\n  A -> B\n}\n");
    EXPECT_EQ(status, 1);

    // Identifiers containing ';' or '"' are quoted in the graph, with the inner quote escaped.
    EXPECT_EQ(loop_check(load_text("x;y q\"r 0\nq\"r x;y 0\n"), status, screen),
              "digraph pedigreeloop{\n  \"q\\\"r\" -> \"x;y\"\n  \"x;y\" -> \"q\\\"r\"\n}\n");

    EXPECT_EQ(loop_check(load_text("F 0 0\nA F 0\nB A F\n"), status, screen),
              "digraph pedigreeloop{\n// no loops found.\n}\n");
    EXPECT_EQ(status, 0);
}

TEST_F(PedigreeChecks, AChainOfAMillionGenerationsHasNoLoop) {
    loaded_pedigree chain;
    chain.ped.resize(1000001);
    // Each animal i has sire i-1, making an ancestry a million generations deep. The table and
    // index are empty, and the check must still report no loop.
    for (std::size_t i = 2; i < chain.ped.size(); ++i) chain.ped[i] = {static_cast<std::int32_t>(i - 1), 0};
    std::int32_t status = 9;
    std::string screen;
    EXPECT_EQ(loop_check(chain, status, screen), "digraph pedigreeloop{\n// no loops found.\n}\n");
    EXPECT_EQ(status, 0);
}

// Random pedigrees with loops closed among their animals: the problematic
// animals are those the fixed point "placed when both parents are placed"
// (unknown parents placed) leaves out, found here by sweeping until nothing
// changes.
TEST_F(PedigreeChecks, TheProblematicAnimalsAreThoseNoAncestryPlaces) {
    // A fixed seed makes every trial reproducible.
    std::mt19937 random(17);
    int with_loops = 0;
    for (int trial = 0; trial < 20; ++trial) {
        loaded_pedigree p;
        const std::int32_t n = 300;
        p.ped.resize(static_cast<std::size_t>(n) + 1);
        for (std::int32_t i = 2; i <= n; ++i) {
            // Parents are drawn from 0..i-1, so before rewiring every parent comes earlier and no
            // loop can exist; 0 is an unknown parent.
            std::uniform_int_distribution<std::int32_t> earlier(0, i - 1);
            p.ped[static_cast<std::size_t>(i)] = {earlier(random), earlier(random)};
        }
        // A few early animals (ancestors of many) given a late dam: most of
        // these close a loop.
        std::uniform_int_distribution<std::int32_t> early(1, 20), late(200, n);
        // trial % 4 rewires 0 to 3 early animals, so some trials have no loop at all.
        for (int k = 0; k < trial % 4; ++k) p.ped[static_cast<std::size_t>(early(random))].dam = late(random);
        std::vector<bool> placed(static_cast<std::size_t>(n) + 1, false);
        // Unknown parent 0 counts as placed, so founders are placed in the first sweep.
        placed[0] = true;
        for (bool changed = true; changed;) {
            changed = false;
            for (std::int32_t i = 1; i <= n; ++i) {
                const auto [s, d] = p.ped[static_cast<std::size_t>(i)];
                if (!placed[static_cast<std::size_t>(i)] && placed[static_cast<std::size_t>(s)] &&
                    placed[static_cast<std::size_t>(d)])
                    placed[static_cast<std::size_t>(i)] = changed = true;
            }
        }
        std::string expected;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (placed[static_cast<std::size_t>(i)]) continue;
            const auto [s, d] = p.ped[static_cast<std::size_t>(i)];
            // Each expected line matches the report's layout: two spaces, then the animal, sire
            // and dam numbers, for example "  5 2 0".
            expected += "  " + std::to_string(i) + " " + std::to_string(s) + " " + std::to_string(d) + "\n";
        }
        std::int32_t status = 9;
        std::string screen;
        loop_check(p, status, screen);
        EXPECT_EQ(status, expected.empty() ? 0 : 1);
        // status is 0 or 1 here, so this counts the trials that had loops.
        with_loops += status;
        const std::size_t from = screen.find(" Loops found - Problematic animals:\n");
        const std::string listed =
            from == std::string::npos ? "" : screen.substr(from + 36, expected.size());
        EXPECT_EQ(listed, expected) << "trial " << trial;
    }
    // At least half of the trials must find loops, so the comparison is not mostly against empty
    // lists.
    EXPECT_GE(with_loops, 10);
}

TEST_F(PedigreeChecks, PrintingAShortenedTable) {
    std::vector<pedigreesub::parents> ped(11);
    for (std::int32_t i = 1; i <= 10; ++i) ped[static_cast<std::size_t>(i)] = {i - 1, 0};
    // With 3 and 2, the first three and the last two of the 10 rows are printed around a single
    // skip line.
    EXPECT_EQ(capture_stdout([&] { qc_pedigree_print(ped, 3, 2); }),
              "Pedigree with 10 entries:\n       1       0       0\n       2       1       0\n       3       2       0\n"
              " skip...\n       9       8       0\n      10       9       0\n");
    // 5 and 5 cover all 10 rows, so the output is the heading plus 10 rows (11 line feeds) with no
    // skip line.
    const std::string all = capture_stdout([&] { qc_pedigree_print(ped, 5, 5); });
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 11);
    EXPECT_EQ(all.find(" skip..."), std::string::npos);
}

}  // namespace
}  // namespace tallix::qc
