/*
 * Checks the pedigree step, the genotyped-parent links built from it, and the exclusion and skip
 * lists. Each test writes its inputs into a scoped work directory, builds a qc_state from
 * command-line options with `loaded` (or `parsed` for dry runs), then runs a step and inspects
 * state fields and captured stdout. Where genotyped parents are checked, qc_pedigree_step runs
 * before qc_marker_pedigree_consistency in the same capture. The helpers links_of, entry_of and
 * marks turn the state's tables into plain values that can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qc_program/crevol_runs.h"
#include "qc_program/qc_input_steps.h"
#include "support/testing.h"
#include "utilities/hashtable.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;
using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using testing::loaded;

// Sire and dam of each genotyped animal in `genotyped_parents`.
std::vector<std::pair<std::int32_t, std::int32_t>> links_of(const qc_state& s) {
    // Row 0 of the table holds sires and row 1 dams, one column per genotyped animal. The optional
    // must already hold a table, because it is dereferenced directly.
    std::vector<std::pair<std::int32_t, std::int32_t>> links;
    for (std::int64_t i = 0; i < s.n_animals; ++i)
        links.emplace_back((*s.genotyped_parents)(0, i), (*s.genotyped_parents)(1, i));
    return links;
}

using links = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Three genotyped animals with six genotype codes each, so the marker lists below cover markers 1
// to 6.
const std::string three_genotyped = "  A1 012120\n  A2 112010\n  A3 210021\n";

// ---------------------------------------------------------------------------
// Pedigree step
// ---------------------------------------------------------------------------

TEST(PedigreeStep, ALoopAboveTheGenotypedAnimalsIsNamedByNumbers) {
    // The scoped directory keeps every file written here, including the .dot output, out of other
    // tests.
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "  A1 0121\n  A2 1120\n");
    write_text_file("xref.txt", "1 A1\n2 A2\n");
    // Animals 5 and 6 are each other's sire.
    write_text_file("ped.txt", "1 0 0\n2 0 0\n3 1 2\n4 3 0\n5 6 0\n6 5 0\n");
    qc_state s = loaded({"--snpfile", "geno.txt", "--xrefid", "xref.txt", "--pedfile", "ped.txt"});
    // A loop stops the run, so the output is taken through expect_stop.
    const std::string out = expect_stop([&] { qc_pedigree_step(s); });
    // All six pedigree lines are loaded before the loop is found.
    EXPECT_EQ(s.n_pedigree_animals, 6);
    EXPECT_NE(out.find("An animal is recongized as its ancestor."), std::string::npos) << out;
    // The loop report uses pedigree numbers only, so no genotype ID such as A1 appears.
    EXPECT_EQ(out.find("A1"), std::string::npos) << out;
    // Only the two edges of the 5-6 cycle are written; animals 1 to 4 are not part of it.
    EXPECT_EQ(read_text_file("qc_pedigree_loop.dot"), "digraph pedigreeloop{\n  6 -> 5\n  5 -> 6\n}\n");
}

TEST(PedigreeStep, CharacterIdsFollowTheGenotypedAnimals) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", three_genotyped);
    // S1 and D1 have no line of their own: reported, and the run goes on.
    write_text_file("ped.txt", "A1 S1 D1\nA2 S1 D1\nA3 A1 A2\nX9 0 0\n");
    qc_state s = loaded({"--snpfile", "geno.txt", "--pedfile", "ped.txt"});
    const std::string out = capture_stdout([&] {
        qc_pedigree_step(s);
        qc_marker_pedigree_consistency(s);
    });
    // A1, A2, A3 keep entries 1..3; S1, D1 and X9 come after them.
    EXPECT_EQ(s.n_pedigree_animals, 6);
    const auto& ped = *s.pedigree_table;
    // A3 is entry 3, and its parents A1 and A2 are entries 1 and 2.
    EXPECT_EQ(ped[3].sire, 1);
    EXPECT_EQ(ped[3].dam, 2);
    // A1's sire S1 has no line of its own and gets an entry after the genotyped animals.
    EXPECT_GT(ped[1].sire, 3);
    // A1 and A2 share sire S1 and dam D1, so their parent records compare equal.
    EXPECT_EQ(ped[1], ped[2]);
    // The diagnosis banner must come before the sire-dam check.
    EXPECT_NE(out.find("\n>>> Diagnosis\n\n* Checking sire-dam"), std::string::npos) << out;
    // Only A3 has genotyped parents; S1 and D1 have no genotypes, so A1 and A2 link to 0.
    EXPECT_EQ(links_of(s), (links{{0, 0}, {0, 0}, {1, 2}}));
    // With character IDs the cross-reference is built from the pedigree entries of the genotyped
    // animals.
    EXPECT_EQ(*s.xrefid, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_NE(out.find("   format                      = general character IDs\n"
                       "   number of genotypes         = 3\n"
                       "   genotyped not in pedigree   = 0 (0.0 % of genotyped animals)\n"
                       "   genotyped w/unknwon parent  = 0 (0.0 % of genotyped animals)\n"),
              std::string::npos)
        << out;
    // The .dot file is still written when there is no loop, holding only a comment line.
    EXPECT_EQ(read_text_file("qc_pedigree_loop.dot"), "digraph pedigreeloop{\n// no loops found.\n}\n");
}

// No --snpfile is given, so only the pedigree checks run; B and C each appear as both sire and
// dam.
TEST(PedigreeStep, ASireUsedAsDamWarnsAndHaltsOnlyWhenAsked) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("ped.txt", "B 0 0\nC 0 0\nA1 B C\nA2 C B\n");
    const std::string siredam = "  Some parents appear in the both sire and dam field.\n";
    qc_state warned = loaded({"--pedfile", "ped.txt"});
    const std::string out = capture_stdout([&] { qc_pedigree_step(warned); });
    EXPECT_NE(out.find(siredam), std::string::npos) << out;
    // A warning alone lets the step go on to the loop check.
    EXPECT_NE(out.find("* Checking loops in pedigree"), std::string::npos);
    qc_state halted = loaded({"--pedfile", "ped.txt", "--halt-on-warning"});
    // The same input with --halt-on-warning stops at the sire-dam warning.
    const std::string halt = expect_stop([&] { qc_pedigree_step(halted); });
    EXPECT_NE(halt.find(siredam), std::string::npos);
    EXPECT_TRUE(halt.ends_with("\nProgram halted.\n\n"));
}

// The entry number of an ID in the ID table (known parents take entries
// in the order they are met, so the animals' numbers vary).
std::size_t entry_of(const utilities::Hashtable& t, const std::string& id) {
    // Each slot occupies keylen key words followed by datalen data words, in one flat int32 array.
    const std::int64_t row = t.keylen + t.datalen;
    for (std::int64_t slot = 0; slot < t.nentry; ++slot) {
        const std::int32_t* words = &t.table[static_cast<std::size_t>(slot * row)];
        // Each key word holds four characters, so the buffer is sized to four times keylen.
        std::string text(4 * static_cast<std::size_t>(t.keylen), ' ');
        utilities::words4_to_str(static_cast<std::int32_t>(text.size()), {words, static_cast<std::size_t>(t.keylen)},
                                 text);
        // Slots whose first data word is not positive are skipped; that word is the entry number.
        // Trailing padding spaces are trimmed before comparing.
        if (words[t.keylen] > 0 && text.substr(0, text.find_last_not_of(' ') + 1) == id)
            return static_cast<std::size_t>(words[t.keylen]);
    }
    // A non-fatal failure; 0 is returned so the caller can go on.
    ADD_FAILURE() << id << " not in the ID table";
    return 0;
}

struct upg_case {
    std::string definition;                  // the option's value
    // true means that parent is expected to be stored as 0.
    std::vector<std::pair<bool, bool>> unknown;  // per animal X1..X3: sire, dam unknown
};

class UnknownParents : public ::testing::TestWithParam<upg_case> {};

TEST_P(UnknownParents, EachConventionNamesItsUnknownParents) {
    tallix::testing::scoped_work_dir dir;
    // X1 has "0" and "-3", X2 has "-" and "00", and X3 has "A-1" and "-". Under zero+negative,
    // "00" is still a known animal and "A-1" is not a negative number. So X2 keeps its dam and X3
    // keeps its sire.
    write_text_file("ped.txt", "X1 0 -3\nX2 - 00\nX3 A-1 -\n");
    qc_state s = loaded({"--pedfile", "ped.txt", "--upg", GetParam().definition});
    capture_stdout([&] { qc_pedigree_step(s); });
    for (std::size_t a = 1; a <= 3; ++a) {
        // Entry numbers depend on the order in which parents are met, so each animal is looked up
        // by its ID.
        const pedigreesub::parents& p = (*s.pedigree_table)[entry_of(s.id_table, "X" + std::to_string(a))];
        EXPECT_EQ(std::make_pair(p.sire == 0, p.dam == 0), GetParam().unknown[a - 1])
            << GetParam().definition << " X" << a;
    }
}

// "zero+negative": 0, a lone minus and minus digits; "negative": a lone
// minus and minus digits (0 is an animal); "zero": 0 only.
INSTANTIATE_TEST_SUITE_P(Table, UnknownParents,
                         ::testing::Values(upg_case{"zero+negative", {{true, true}, {true, false}, {false, true}}},
                                           upg_case{"negative", {{false, true}, {true, false}, {false, true}}},
                                           upg_case{"zero", {{true, false}, {false, false}, {false, false}}}));

TEST(PedigreeStep, ADryRunDescribesEachMode) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("ped.txt", "1 0 0\n");
    write_text_file("geno.txt", "  A1 0121\n");
    write_text_file("xref.txt", "1 A1\n");
    // `parsed` reads no files, so the dry run can only describe the steps.
    qc_state hashed = testing::parsed({"--pedfile", "ped.txt", "--dry-run"});
    EXPECT_EQ(capture_stdout([&] { qc_pedigree_step(hashed); }),
              "\nPedigree reads and checks:\n"
              "  (Dry run) Load pedigree data to a hash table in memory.\n"
              "  (Dry run) Check parents not found in the \"animal\" colum.\n"
              "  (Dry run) Check if sires/dams apper in the both columns.\n"
              "  (Dry run) Check pedigree loops (cyclic references).\n");
    // A dry run leaves the pedigree table unset.
    EXPECT_FALSE(hashed.pedigree_table);
    // With --snpfile and --xrefid the integer-table mode is used, and the check for parents
    // missing from the animal column is not listed.
    qc_state renumbered = testing::parsed({"--pedfile", "ped.txt", "--snpfile", "geno.txt", "--xrefid", "xref.txt",
                                           "--dry-run"});
    EXPECT_EQ(capture_stdout([&] { qc_pedigree_step(renumbered); }),
              "\nPedigree reads and checks:\n"
              "  (Dry run) Load pedigree data to an integer table in memory.\n"
              "  (Dry run) Check if sires/dams apper in the both columns.\n"
              "  (Dry run) Check pedigree loops (cyclic references).\n");
}

// ---------------------------------------------------------------------------
// Genotyped parents
// ---------------------------------------------------------------------------

TEST(GenotypedParents, FromXrefIdNumbers) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", three_genotyped);
    write_text_file("ped.txt", "1 0 0\n2 0 0\n3 1 2\n4 0 0\n5 3 4\n6 5 3\n");
    // One cross-reference file, the links it should produce, and the report line expected after
    // the shared header.
    struct xref_case {
        std::string xrefid;
        links expected;
        std::string report;
    };
    // Genotyped: A1 = 3 (parents 1, 2 not genotyped), A2 = 5 (sire 3 = A1),
    // A3 = 6 (sire 5 = A2, dam 3 = A1). A number above the pedigree gives
    // the error line and no parents. With A2 = 1 (unknown parents), A1's
    // sire is A2 and A3's sire 5 is not genotyped.
    const xref_case cases[] = {
        {"3 A1\n5 A2\n6 A3\n", {{0, 0}, {1, 0}, {2, 1}},
         "   genotyped w/unknwon parent  = 0 (0.0% of genotyped animals)\n"},
        {"3 A1\n5 A2\n9 A3\n", {{0, 0}, {1, 0}, {0, 0}},
         "   [Error]   Invalid genotyped ID in XrefID\n   genotyped w/unknwon parent  = 0 (0.0% of genotyped animals)\n"},
        {"3 A1\n1 A2\n6 A3\n", {{2, 0}, {0, 0}, {0, 1}},
         "   genotyped w/unknwon parent  = 1 (33.3% of genotyped animals)\n"},
    };
    // Each case rewrites xref.txt and reloads a fresh state, so no case sees another's tables.
    for (const xref_case& c : cases) {
        write_text_file("xref.txt", c.xrefid);
        qc_state s = loaded({"--snpfile", "geno.txt", "--xrefid", "xref.txt", "--pedfile", "ped.txt"});
        const std::string out = capture_stdout([&] {
            qc_pedigree_step(s);
            qc_marker_pedigree_consistency(s);
        });
        EXPECT_EQ(links_of(s), c.expected) << c.xrefid;
        // In this format the percentages have no space before "%", unlike the character-ID report.
        EXPECT_NE(out.find("   format                      = sequential (renumbered) integer IDs\n"
                           "   number of genotypes         = 3\n" +
                           c.report),
                  std::string::npos)
            << out;
    }
}

TEST(GenotypedParents, AnimalsOutsideTheCharacterPedigreeAreCountedAndLogged) {
    tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", three_genotyped);
    // A2 has no line, A1 has unknown parents, and A3's dam Z is only named as a parent.
    write_text_file("ped.txt", "A1 0 0\nA3 A1 Z\n");
    qc_state s = loaded({"--snpfile", "geno.txt", "--pedfile", "ped.txt"});
    const std::string out = capture_stdout([&] {
        qc_pedigree_step(s);
        qc_marker_pedigree_consistency(s);
    });
    // A2 has no line (counted in both lines); A1 has unknown parents; A3's
    // dam Z has no genotypes.
    EXPECT_NE(out.find("   [Warning] see the log file for details.\n"
                       "   genotyped not in pedigree   = 1 (33.3 % of genotyped animals)\n"
                       "   genotyped w/unknwon parent  = 2 (66.7 % of genotyped animals)\n"
                       "   NOTE: More than 50% of genotyped animals have missing pedigree.\n"),
              std::string::npos)
        << out;
    // The line about A2 goes only to the log, never to stdout.
    EXPECT_EQ(out.find("genotyped animal A2 not found"), std::string::npos);  // the log's only
    // A3's sire A1 is genotyped animal 1, and Z, having no genotypes, gives 0.
    EXPECT_EQ(links_of(s), (links{{0, 0}, {0, 0}, {1, 0}}));
}

TEST(GenotypedParents, HidingRemovedAnimalsTwiceChangesNothingMore) {
    // Built by hand with no files, so no work directory is needed.
    qc_state s;
    s.n_animals = 3;
    // Two rows by three columns, all starting at 0 (no known parent).
    s.genotyped_parents.emplace(2, 3, 0);
    auto& g = *s.genotyped_parents;
    g(0, 1) = 1;  // animal 2: sire 1
    g(0, 2) = 2;  // animal 3: sire 2, dam 1
    g(1, 2) = 1;
    // -1 marks animals 1 and 2 as unqualified; animal 3 stays qualified.
    s.animal_unqualified = std::vector<std::int32_t>{-1, -1, 0};
    qc_mask_removed_parents(s);
    // A reference to an unqualified parent becomes its negated number: sire 1 gives -1, sire 2
    // gives -2, dam 1 gives -1. The zeros stay 0.
    EXPECT_EQ(links_of(s), (links{{0, 0}, {-1, 0}, {-2, -1}}));
    // Values that are already negative are left as they are, so a second pass gives the same
    // links.
    qc_mask_removed_parents(s);
    EXPECT_EQ(links_of(s), (links{{0, 0}, {-1, 0}, {-2, -1}}));
}

// ---------------------------------------------------------------------------
// Exclusion and skip lists
// ---------------------------------------------------------------------------

// Flags as 0/1 per entry.
std::vector<int> marks(const std::optional<std::vector<std::int32_t>>& flags) {
    std::vector<int> m;
    // An unset optional gives an empty vector; only bit 0 of each flag is kept.
    if (flags)
        for (const std::int32_t f : *flags) m.push_back(f & 1);
    return m;
}

class Lists : public ::testing::Test {
protected:
    // dir_ is a member and is built before this body runs, so these files land in the scoped
    // directory.
    Lists() {
        write_text_file("geno.txt", three_genotyped);
        write_text_file("xref.txt", "7 A1\n8 A2\n9 A3\n");
        // Columns are marker number, chromosome and position: markers 1-2 on chromosome 1, 3-4 on
        // 2 and 5-6 on 3.
        write_text_file("map.txt", "1 1 100\n2 1 200\n3 2 100\n4 2 200\n5 3 100\n6 3 200\n");
        // The header row makes the first column be read as marker names m1 to m6.
        write_text_file("headed.txt", "SNP_ID CHR POS\nm1 1 100\nm2 1 200\nm3 2 100\nm4 2 200\nm5 3 100\nm6 3 200\n");
    }
    static std::string run(qc_state& s) {
        return capture_stdout([&] { qc_additional_file_checks(s); });
    }
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(Lists, MarkersByPositionMapLineOrNameAndByChromosome) {
    // Without a map each line is a marker position, so the list marks markers 2 and 5.
    write_text_file("positions.txt", "2\n5\n5\n");
    // Against a headerless map each line gives a marker number and chromosome: marker 3 on
    // chromosome 2 and marker 6 on 3.
    write_text_file("pairs.txt", "3 2\n6 3\n");
    write_text_file("names.txt", "m4\n");
    // Positions without a map: marker 5 listed twice is counted twice.
    qc_state by_position = loaded({"--snpfile", "geno.txt", "--exclude-marker-list", "positions.txt"});
    const std::string out = run(by_position);
    EXPECT_EQ(marks(by_position.exclude_marker_entries), (std::vector<int>{0, 1, 0, 0, 1, 0}));
    EXPECT_NE(out.find("   Marker list for exclusion   = \"positions.txt\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   The markers will be excluded from the subsequent quality control.\n"
                       "   Read markers                = 3\n"),
              std::string::npos)
        << out;
    // A map without header: the map line's two leading integers; skipped
    // chromosome 1 adds its markers to the same array.
    qc_state by_map_line = loaded({"--snpfile", "geno.txt", "--mapfile", "map.txt", "--skip-marker-list",
                                   "pairs.txt", "--skip-chr", "1"});
    const std::string map_out = run(by_map_line);
    // Markers 1 and 2 come from --skip-chr 1, and markers 3 and 6 come from the list.
    EXPECT_EQ(marks(by_map_line.skip_marker_entries), (std::vector<int>{1, 1, 1, 0, 0, 1}));
    EXPECT_NE(map_out.find("   Chromosomes for skipping QC = \" 1\"\n   Finding markers on the specified chromosomes\n"),
              std::string::npos)
        << map_out;
    // A map with header: names; excluded chromosome 3.
    qc_state by_name = loaded({"--snpfile", "geno.txt", "--mapfile", "headed.txt", "--exclude-marker-list",
                               "names.txt", "--exclude-chr", "3"});
    run(by_name);
    // m4 comes from the name list, and markers 5 and 6 come from chromosome 3.
    EXPECT_EQ(marks(by_name.exclude_marker_entries), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    EXPECT_FALSE(by_name.skip_marker_entries);
}

TEST_F(Lists, AnimalsByIdOrInTheXrefIdForm) {
    // NOBODY is not genotyped, so only A3 is read and marked.
    write_text_file("ids.txt", "A3\nNOBODY\n");
    // In the cross-reference form the number 8 with A2 marks the second genotyped animal.
    write_text_file("xref_list.txt", "8 A2\n");
    qc_state by_id = loaded({"--snpfile", "geno.txt", "--skip-animal-list", "ids.txt"});
    const std::string out = run(by_id);
    EXPECT_EQ(marks(by_id.skip_animal_entries), (std::vector<int>{0, 0, 1}));
    EXPECT_NE(out.find("   Animal list for skipping QC = \"ids.txt\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   Read animals                = 1\n"), std::string::npos) << out;
    EXPECT_FALSE(by_id.exclude_marker_entries);
    qc_state by_xref = loaded({"--snpfile", "geno.txt", "--xrefid", "xref.txt", "--exclude-animal-list",
                               "xref_list.txt"});
    run(by_xref);
    EXPECT_EQ(marks(by_xref.exclude_animal_entries), (std::vector<int>{0, 1, 0}));
}

TEST_F(Lists, AnEntryInBothListsStops) {
    write_text_file("m_excl.txt", "2\n");
    write_text_file("m_skip.txt", "2\n3\n");
    // In the map form this lists markers 2 and 3; marker 2 sits on chromosome 1.
    write_text_file("m_skip_map.txt", "2 1\n3 2\n");
    write_text_file("a_excl.txt", "A1\n");
    write_text_file("a_skip.txt", "A1\n");
    // Marker 2 appears in both lists, which stops the run.
    qc_state markers = loaded({"--snpfile", "geno.txt", "--exclude-marker-list", "m_excl.txt", "--skip-marker-list",
                               "m_skip.txt"});
    EXPECT_NE(expect_stop([&] { qc_additional_file_checks(markers); })
                  .find("Some markers are defined both in \"exclude\" and \"skip\" lists.\n"),
              std::string::npos);
    qc_state animals = loaded({"--snpfile", "geno.txt", "--exclude-animal-list", "a_excl.txt", "--skip-animal-list",
                               "a_skip.txt"});
    EXPECT_NE(expect_stop([&] { qc_additional_file_checks(animals); })
                  .find("Some animals are defined both in \"exclude\" and \"skip\" lists.\n"),
              std::string::npos);
    // A marker excluded by chromosome alone is not compared with the skips.
    qc_state by_chromosome = loaded({"--snpfile", "geno.txt", "--mapfile", "map.txt", "--exclude-chr", "1",
                                     "--skip-marker-list", "m_skip_map.txt"});
    run(by_chromosome);
    // Marker 2 is still skipped even though chromosome 1 excludes it, and the run does not stop.
    EXPECT_EQ(marks(by_chromosome.skip_marker_entries), (std::vector<int>{0, 1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace tallix::qc_args
