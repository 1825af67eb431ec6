// Readers of the renumbering program's field, table and pedigree files: the
// keyed tables they build, the look-ups of original codes and every stop.
#include "pedigree/renum_readers.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::renum_readers {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::write_text_file;

// Four fields: the trait, a herd effect (table only), the animal (a table
// block and a pedigree file, whose table wins) and a covariable.
constexpr const char* field_file =
    "  field  type  orig  group  column  random  effect  file\n"
    "1 t 5 0 1 * cr *\n"
    "2 c 1 1 2 * cr *\n"
    "3 r 2 2 3 a cr renadd03.ped\n"
    "4 R 3 3 4 * co *\n";
// Each block header gives group, column, level count and effect, and the line after it holds no
// level. The group 2 block at column 3 belongs to the animal field, whose identifiers come from
// the pedigree file instead, so TB_1 and TB_2 are never returned.
constexpr const char* table_file =
    "Effect group 1 at column 2 has 3 levels for effect 1\n"
    "   code   records   level\n"
    "H001 10 1\n"
    "H002 5 2\n"
    "H003 7 3\n"
    "Effect group 2 at column 3 has 2 levels for effect 2\n"
    "   code   records   level\n"
    "TB_1 3 1\n"
    "TB_2 3 2\n";
// Animals 1..4; codes 5, 6 and 7 above the last animal are groups.
constexpr const char* pedigree_file =
    "1 5 6 1 0 2 0 0 0 BULL_X\n"
    "2 5 7 1 0 2 0 0 0 COW_Y\n"
    "3 1 2 0 1 1 0 0 0 CALF_Z\n"
    "4 1 0 0 1 1 0 0 0\n"
    "   AN_IDENTIFIER_OF_EXACTLY_FORTY_CHARS_XXX\n";

// Three effects, one trait: herd (field 2), animal (field 3), covariable
// (field 4, regression: C = 1 with no nesting field).
struct effect_tables {
    // Row e of P1 holds the field number of effect e: herd 2, animal 3, covariable 4. The stop and
    // look-up cases change these entries to 0, 5 or 9, which name no field of the list.
    dense::matrix<std::int32_t> P1 = dense::matrix<std::int32_t>::from_rows({{2}, {3}, {4}});
    dense::matrix<std::int32_t> P2 = dense::matrix<std::int32_t>::from_rows({{0}, {0}, {0}});
    // C = 1 marks the covariable, whose level then reads "reg"; setting T[2] to 2 makes the
    // reading stop with "unknown".
    std::vector<std::int32_t> T = {0, 0, 1};
    std::vector<std::int32_t> C = {0, 0, 1};
    // Only F[1] names a file, and it must match field 3's pedigree file; a blank entry or "FILE"
    // is not compared.
    std::vector<std::string> F = {"", "renadd03.ped", "FILE"};
};

class RenumReaders : public ::testing::Test {
protected:
    // A nullopt argument leaves that file unwritten, for the stop cases that need it absent.
    void write_files(std::optional<std::string> fields = field_file, std::optional<std::string> tables = table_file,
                     std::optional<std::string> pedigree = pedigree_file) {
        if (fields) write_text_file("kestr.fields", *fields);
        if (tables) write_text_file("kestr.tables", *tables);
        if (pedigree) write_text_file("renadd03.ped", *pedigree);
    }
    void read_all(const effect_tables& e) {
        // Three effects; the progress lines show the field file, then the table file, then the
        // pedigree file being read.
        read_original_ids(fields, 3, e.P1, e.P2, e.T, e.F, "kestr.fields", "kestr.tables");
    }
    std::string level(std::int32_t effect, std::int32_t code, bool expect_found = true) {
        // The id starts as 40 '?' and found starts as the opposite of the expected value, so the
        // checks below fail unless the call overwrites both.
        std::string id(40, '?');
        bool found = !expect_found;
        get_orig_level_id(fields, effect, code, 1, tables.P1, tables.P2, tables.C, id, found);
        EXPECT_EQ(found, expect_found) << effect << " " << code;
        EXPECT_EQ(id.size(), 40U);
        // Trailing blanks are cut. An all-blank id gives an empty string, because npos + 1 wraps
        // to 0.
        return std::string(id.substr(0, id.find_last_not_of(' ') + 1));
    }

    testing::scoped_work_dir dir;
    effect_tables tables;
    // Filled by read_all or by the reader calls made directly in each test.
    std::vector<renum_field> fields;
};

TEST_F(RenumReaders, FieldsTablesAndPedigreeIdentifiers) {
    write_files();
    const std::string out = capture_stdout([&] { read_all(tables); });
    EXPECT_EQ(out,
              " Reading original IDs information\n"
              "  Reading the field file: kestr.fields\n"
              "  Reading the table file: kestr.tables\n"
              "  Reading the pedigree file\n"
              "\n");
    // The letters are read as codes: variable t 3, c 2, r and R 1; random * 0 and a 3; effect cr 1
    // and co 2.
    ASSERT_EQ(fields.size(), 4U);
    const struct {
        std::int32_t variable, orig, group, column, random, effect;
        const char* file;
    } expected[] = {
        {3, 5, 0, 1, 0, 1, ""}, {2, 1, 1, 2, 0, 1, ""}, {1, 2, 2, 3, 3, 1, "renadd03.ped"}, {1, 3, 3, 4, 0, 2, ""}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(fields[k].variable_type, expected[k].variable) << k;
        EXPECT_EQ(fields[k].orig_field, expected[k].orig) << k;
        EXPECT_EQ(fields[k].group, expected[k].group) << k;
        EXPECT_EQ(fields[k].column, expected[k].column) << k;
        EXPECT_EQ(fields[k].random_type, expected[k].random) << k;
        EXPECT_EQ(fields[k].effect_type, expected[k].effect) << k;
        EXPECT_EQ(fields[k].file.size(), renum_file_name_length);
        // For a "*" entry the expected prefix is empty, so only the padded length is checked.
        EXPECT_EQ(std::string(fields[k].file.substr(0, std::string_view(expected[k].file).size())), expected[k].file);
    }

    EXPECT_EQ(level(1, 2), "H002");
    // Code 4 is no level of the three-level herd block, so the answer is NA with found false.
    EXPECT_EQ(level(1, 4, false), "NA");
    // The animal's table comes from its pedigree file, groups included.
    EXPECT_EQ(level(2, 1), "BULL_X");
    EXPECT_EQ(level(2, 4), "AN_IDENTIFIER_OF_EXACTLY_FORTY_CHARS_XXX");
    // Codes above the largest animal, 4, are groups named by their offset from it: 5 is UPG@0001
    // and 7 is UPG@0003. No pedigree line names 8.
    EXPECT_EQ(level(2, 5), "UPG@0001");
    EXPECT_EQ(level(2, 7), "UPG@0003");
    EXPECT_EQ(level(2, 8, false), "NA");
    // The covariable's level reads "reg" rather than coming from a table.
    EXPECT_EQ(level(3, 1), "reg");
    // A FILE that is blank or reads "FILE" is never compared with the field file.
    for (const char* file : {"", "FILE  "}) {
        effect_tables unnamed = tables;
        unnamed.F[1] = file;
        // Each call is expected to return without stopping.
        check_pedigree_files(fields, 3, unnamed.P1, unnamed.P2, unnamed.T, unnamed.F);
    }

    std::string id(8, ' ');
    bool found = false;
    // Field 2's level 3 fills the 8-character id left-justified and padded with blanks.
    get_orig_field_id(fields, 2, 3, id, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(id, "H003    ");
    // Field numbers 0, -1 and 5 fall outside the four fields, and id becomes NA padded to its own
    // length.
    for (const std::int32_t k : {0, -1, 5}) {
        get_orig_field_id(fields, k, 1, id, found);
        EXPECT_FALSE(found) << k;
        EXPECT_EQ(id, "NA      ");
    }
    // A field number of 0 for a level is "NA"; one that is no field of the list too.
    effect_tables other = tables;
    other.P1(0, 0) = 0;
    other.P1(1, 0) = 9;
    for (const std::int32_t e : {1, 2}) {
        get_orig_level_id(fields, e, 1, 1, other.P1, other.P2, other.C, id, found);
        EXPECT_FALSE(found) << e;
    }
    // Effect 4 is beyond the three rows of P1, so the call stops instead of returning NA.
    EXPECT_EQ(expect_stop([&] { get_orig_level_id(fields, 4, 1, 1, other.P1, other.P2, other.C, id, found); }),
              "ERROR: get_orig_level_id: effect 4 or trait 1 outside the effect tables\n");
}

TEST_F(RenumReaders, GroupsWithFourOrMoreDigitsAndReadingThatEndsAtABadLine) {
    // Largest animal 2; the parent codes 3 and 10003 above it are the groups
    // UPG@0001 and UPG@10001. The codes between them name no parent: none of
    // them is a group.
    write_text_file("big.ped", "1 10003 0 0 0 0 0 0 0 A\n2 1 3 0 0 0 0 0 0 B\n2 x 0 0 0 0 0 0 0 C\n");
    fields.resize(1);
    fields[0].file = "big.ped";
    capture_stdout([&] { read_pedigree_ids(fields); });
    std::string id(12, ' ');
    bool found = false;
    // Group numbers are the code minus 2, written with at least four digits: 3 gives 0001 and
    // 10003 gives 10001.
    for (const auto& [code, text] : {std::pair{2, "B"}, {3, "UPG@0001"}, {10003, "UPG@10001"}}) {
        get_orig_field_id(fields, 1, code, id, found);
        EXPECT_TRUE(found) << code;
        EXPECT_EQ(id, std::string(text) + std::string(12 - std::string_view(text).size(), ' '));
    }
    // 12 lies between the two group codes, but no line names it, so it is not found.
    get_orig_field_id(fields, 1, 12, id, found);
    EXPECT_FALSE(found);
}

// Damaged files size nothing beyond what they hold: a parent code of 300
// million adds one group, a header promising 300 million levels ends as a
// short table.
TEST_F(RenumReaders, FarCodesAndPromisedLevelsSizeFromWhatIsRead) {
    // With 1 as the largest animal, code 300000000 becomes group 299999999. Only that group is
    // added, so code 2 is not found.
    write_text_file("far.ped", "1 300000000 0 0 0 0 0 0 0 A\n");
    fields.resize(1);
    fields[0].file = "far.ped";
    capture_stdout([&] { read_pedigree_ids(fields); });
    std::string id(13, ' ');
    bool found = false;
    get_orig_field_id(fields, 1, 300000000, id, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(id, "UPG@299999999");
    get_orig_field_id(fields, 1, 2, id, found);
    EXPECT_FALSE(found);

    // A single level line under a header promising 300 million levels stops as a short table.
    write_files(field_file,
                "Effect group 1 at column 2 has 300000000 levels for effect 1\n   code   records   level\nH001 10 1\n");
    // Emptied so that read_all starts from an empty list, as in the first test.
    fields.clear();
    const std::string out = expect_stop([&] { read_all(tables); });
    EXPECT_TRUE(out.ends_with("  Reading the table file: kestr.tables\ntable file too short\n")) << out;
}

TEST_F(RenumReaders, LaterLineOfACodeReplacesTheEarlier) {
    // There are two lines for animal 1, and the later identifier replaces the earlier one.
    write_text_file("twice.ped", "1 0 0 0 0 0 0 0 0 FIRST\n1 0 0 0 0 0 0 0 0 SECOND\n");
    fields.resize(1);
    fields[0].file = "twice.ped";
    read_pedigree_ids(fields);
    std::string id(6, ' ');
    bool found = false;
    get_orig_field_id(fields, 1, 1, id, found);
    EXPECT_EQ(id, "SECOND");
}

TEST_F(RenumReaders, TwoFieldsOfOneGroupAndColumnOnlyTheFirstGetsTheBlock) {
    write_text_file("two.fields", "header\n1 c 1 1 2 * cr *\n2 c 1 1 2 * cr *\n");
    // The line after the block header is blank here, and the level below it still reads.
    write_text_file("one.tables", "Effect group 1 at column 2 has 1 levels for effect 1\n\nH1 1 1\n");
    std::int32_t count = 0;
    count_fields("two.fields", count);
    ASSERT_EQ(count, 2);
    fields.resize(2);
    read_field_file("two.fields", fields);
    read_table_file("one.tables", fields);
    // Both fields have group 1 and column 2. The block goes to the first field, and the second
    // field's table stays uninitialized.
    EXPECT_EQ(fields[0].table.status, utilities::db_accepting_entries);
    EXPECT_EQ(fields[1].table.status, utilities::db_uninitialized);

    // A field file with only its header gives no fields; a block then has no field.
    write_text_file("header.fields", "header\n");
    // count_fields counts the lines after the header line, so a file with only a header gives 0.
    count_fields("header.fields", count);
    EXPECT_EQ(count, 0);
    // An empty field list leaves the block with no field to take it.
    EXPECT_EQ(expect_stop([&] { read_table_file("one.tables", std::span<renum_field>()); }),
              "table not conformable to the field-list\n");
    // The file lists two fields, but the span holds only one.
    EXPECT_EQ(expect_stop([&] { read_field_file("two.fields", std::span(fields).first(1)); }), "Field file too big\n");
}

TEST_F(RenumReaders, FieldListing) {
    write_files();
    fields.resize(4);
    open_spec spec;
    spec.file = "listing";
    ASSERT_EQ(open_unit(33, spec), 0);
    // Passing unit 33 writes a listing of the field file to that unit: a heading, then one line
    // per field.
    read_field_file("kestr.fields", fields, 33);
    close_unit(33);
    EXPECT_EQ(testing::read_text_file("listing"),
              "field     variable  origfield     group    column random    effect     file\n"
              "    1 t                     5         0         1 *         cr         *\n"
              "    2 c                     1         1         2 *         cr         *\n"
              "    3 r                     2         2         3 a         cr         renadd03.ped\n"
              "    4 R                     3         3         4 *         co         *\n");
}

TEST_F(RenumReaders, RecordsOfAFile) {
    // The blank line and the final line without a newline both count, giving 3 records.
    write_text_file("three", "a\n\nc");
    EXPECT_EQ(count_records("three"), 3);
    // A missing file counts as 0 records rather than stopping.
    EXPECT_EQ(count_records("absent"), 0);
    // The message's trailing blanks are dropped before it is printed.
    EXPECT_EQ(expect_stop([] { stop_with_message("message with blanks   "); }), "message with blanks\n");
}

struct stop_case {
    const char* name;
    std::optional<std::string> fields;  // nullopt: the file is not written
    std::optional<std::string> tables;
    std::optional<std::string> pedigree;
    const char* message;
    // Applied to the fixture's tables before reading, so that one entry breaks the case.
    void (*change)(effect_tables&) = nullptr;
};

std::string fields_with(const char* line3) {
    // Only field 3's line varies between cases; the other lines match field_file.
    return std::string("header\n1 t 5 0 1 * cr *\n2 c 1 1 2 * cr *\n") + line3 + "\n4 R 3 3 4 * co *\n";
}

std::string tables_with(const char* header, const char* levels = "H001 10 1\nH002 5 2\nH003 7 3\n") {
    // levels defaults to table_file's three herd levels, so only the header is at fault unless
    // levels is given.
    return std::string(header) + "\n   code   records   level\n" + levels;
}

class RenumReaderStops : public RenumReaders, public ::testing::WithParamInterface<stop_case> {};

TEST_P(RenumReaderStops, MessageOfEachFailure) {
    const stop_case& c = GetParam();
    write_files(c.fields, c.tables, c.pedigree);
    if (c.change) c.change(tables);
    // Each case must stop. The progress lines printed before the message are allowed, so only the
    // end of the output is compared.
    const std::string out = expect_stop([&] { read_all(tables); });
    const std::string message = c.message;
    ASSERT_GE(out.size(), message.size()) << out;
    EXPECT_EQ(out.substr(out.size() - message.size()), message) << out;
}

// The herd block's valid header, reused where only the levels are at fault.
const char* const G1 = "Effect group 1 at column 2 has 3 levels for effect 1";

// The checks are exact: CR in capitals, a lower-case "effect" and a column of "2.0" are all
// rejected. A block of 0 levels stops with internal error 1, a pedigree with no readable line with
// internal error 2, and a zero animal or negative parent code names the line number.
INSTANTIATE_TEST_SUITE_P(
    RenumReaders, RenumReaderStops,
    ::testing::Values(
        stop_case{"NoFieldFile", std::nullopt, table_file, pedigree_file,
                  "  Reading the field file: kestr.fields\nNo field file found\n"},
        stop_case{"NoHeader", "", table_file, pedigree_file, "Invalid field file\n"},
        stop_case{"SevenWords", fields_with("3 r 2 2 3 a cr"), table_file, pedigree_file, "Invalid field file\n"},
        stop_case{"VariableType", fields_with("3 x 2 2 3 a cr renadd03.ped"), table_file, pedigree_file,
                  "Unknown variable type\n"},
        stop_case{"OriginalField", fields_with("3 r 2a 2 3 a cr renadd03.ped"), table_file, pedigree_file,
                  "Invalid original field\n"},
        stop_case{"GroupField", fields_with("3 r 2 g2 3 a cr renadd03.ped"), table_file, pedigree_file,
                  "Invalid group field\n"},
        stop_case{"ColumnField", fields_with("3 r 2 2 c3 a cr renadd03.ped"), table_file, pedigree_file,
                  "Invalid column field\n"},
        stop_case{"RandomType", fields_with("3 r 2 2 3 q cr renadd03.ped"), table_file, pedigree_file,
                  "Unknown random type\n"},
        stop_case{"EffectTypeInCapitals", fields_with("3 r 2 2 3 a CR renadd03.ped"), table_file, pedigree_file,
                  "Unknown effect type\n"},
        stop_case{"PedigreeFileMismatch", field_file, table_file, pedigree_file,
                  " Pedigree file not match between parameter file and kestr.fields\n    renadd03.ped other.ped\n",
                  [](effect_tables& e) { e.F[1] = "other.ped"; }},
        stop_case{"FieldNumberNotInTheList", field_file, table_file, pedigree_file, "unknown\n",
                  [](effect_tables& e) { e.P1(1, 0) = 5; }},
        stop_case{"NestingFieldBelowOne", field_file, table_file, pedigree_file, "unknown\n",
                  [](effect_tables& e) { e.T[2] = 2; }},
        stop_case{"NoTableFile", field_file, std::nullopt, pedigree_file, "no table file\n"},
        stop_case{"EffectInLowerCase", field_file, tables_with("effect group 1 at column 2 has 3 levels for effect 1"),
                  pedigree_file, "invalid table file\n"},
        stop_case{"GroupNumber", field_file, tables_with("Effect group one at column 2 has 3 levels for effect 1"),
                  pedigree_file, "invalid group number\n"},
        stop_case{"ColumnNumber", field_file, tables_with("Effect group 1 at column 2.0 has 3 levels for effect 1"),
                  pedigree_file, "invalid column number\n"},
        stop_case{"LevelNumber", field_file, tables_with("Effect group 1 at column 2 has three levels for effect 1"),
                  pedigree_file, "invalid level number\n"},
        stop_case{"EffectNumber", field_file, tables_with("Effect group 1 at column 2 has 3 levels for effect x"),
                  pedigree_file, "invalid effect number\n"},
        stop_case{"BlockOfNoField", field_file, tables_with("Effect group 1 at column 9 has 3 levels for effect 1"),
                  pedigree_file, "table not conformable to the field-list\n"},
        stop_case{"FileEndsInsideABlock", field_file, tables_with(G1, "H001 10 1\nH002 5 2\n"), pedigree_file,
                  "table file too short\n"},
        stop_case{"LevelsOutOfOrder", field_file, tables_with(G1, "H001 10 1\nH003 7 3\nH002 5 2\n"), pedigree_file,
                  "table not sorted\n"},
        stop_case{"BlockWithoutLevels", field_file,
                  tables_with("Effect group 1 at column 2 has 0 levels for effect 1", ""), pedigree_file,
                  "internal error 1\n"},
        stop_case{"CodeLongerThanTheIdentifier", field_file,
                  tables_with(G1, "H001 10 1\nH0020000000000000000000000000000000000002 5 2\nH003 7 3\n"),
                  pedigree_file,
                  " insert_el_char: field \"orig\"  value: \"H0020000000000000000000000000000000000002\" greater than "
                  "field size:           40\n"},
        stop_case{"NoPedigreeFile", field_file, table_file, std::nullopt,
                  "  Reading the pedigree file\npedigree file not found: renadd03.ped\n"},
        stop_case{"EmptyPedigree", field_file, table_file, "", "empty pedigree: renadd03.ped\n"},
        stop_case{"NoReadablePedigreeLine", field_file, table_file, "1 5 6 x 0 2 0 0 0 BULL_X\n", "internal error 2\n"},
        stop_case{"AnimalCodeZero", field_file, table_file, "1 5 6 1 0 2 0 0 0 A\n0 5 6 1 0 2 0 0 0 B\n",
                  "ERROR: read_pedigree_ids: invalid code in pedigree line 2 of renadd03.ped\n"},
        stop_case{"NegativeParentCode", field_file, table_file, "1 -5 6 1 0 2 0 0 0 A\n",
                  "ERROR: read_pedigree_ids: invalid code in pedigree line 1 of renadd03.ped\n"}),
    [](const ::testing::TestParamInfo<stop_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tallix::renum_readers
