/*
 * Checks the qc_state record: the values a default-constructed record holds, which optional arrays
 * qc_init_state and qc_free_state release and which they keep, and how qc_init_secondary_state
 * picks a log unit and marks flag code 0 as checked. It also checks that genotype_store::allocate
 * reports a size that cannot be allocated as an empty optional instead of stopping. Each test
 * builds a state, calls one function and inspects its fields directly.
 */
#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/units.h"
#include "qc_program/qc_args.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

TEST(QcState, ANewRecordHoldsTheDefaults) {
    const qc_state s;
    EXPECT_EQ(s.marker_file_compression, "plain");
    EXPECT_EQ(s.marker_file_format, "text");
    EXPECT_EQ(s.marker_storage, "pack32");
    EXPECT_EQ(s.log_unit, 9);
    EXPECT_EQ(s.screen_level, 1);
    EXPECT_EQ(s.upg_definition, "zero+negat");
    EXPECT_EQ(s.id_table.nentry, -1);
    EXPECT_EQ(s.id_table.storage, "fil");
    // Every entry of both cleanup flag arrays starts true, whatever the arrays' length.
    for (const bool f : s.cleanup_marker_flags) EXPECT_TRUE(f);
    for (const bool f : s.cleanup_animal_flags) EXPECT_TRUE(f);
    EXPECT_EQ(s.hwe_pvalue, 9.999999717180685e-10);
    EXPECT_EQ(s.exclusion_threshold_snp, 0.10000000149011612);
    EXPECT_EQ(s.h2gc_bounds[0], 0.9800000190734863);
    // These thresholds are compared through a three-decimal fixed-point format, so only their
    // rounded text is pinned.
    EXPECT_EQ(fmt("(F5.3)", s.crm_threshold), "0.900");
    EXPECT_EQ(fmt("(F5.3)", s.identity_threshold), "0.990");
    EXPECT_FALSE(s.genotypes_pack32 || s.xrefid || s.pedigree_table || s.genotyped_parents || s.id_table_index);
}

TEST(QcState, PreparingForAMarkerFileReleasesItsArraysAndKeepsTheRest) {
    qc_state s;
    s.marker_file = "g.txt";
    s.n_markers = 5;
    s.xrefid.emplace(3, 1);
    s.genotypes_int8 = genotype_store<std::int8_t>::allocate(5, 3);
    s.marker_flags.emplace(5, 0);
    s.pedigree_table.emplace(4);
    s.animal_unqualified.emplace(3, -1);
    // qc_init_state drops the marker-file arrays (cross-reference, genotypes, marker flags) but
    // keeps the pedigree table, the animal marks and scalar fields such as the file name and
    // marker count.
    qc_init_state(s);
    EXPECT_FALSE(s.xrefid || s.genotypes_int8 || s.marker_flags);
    EXPECT_TRUE(s.pedigree_table && s.animal_unqualified);
    EXPECT_EQ(s.marker_file, "g.txt");
    EXPECT_EQ(s.n_markers, 5);
    // qc_free_state then releases the pedigree table but keeps animal_unqualified, and a second
    // call leaves it in place as well.
    qc_free_state(s);
    EXPECT_FALSE(s.pedigree_table.has_value());
    EXPECT_TRUE(s.animal_unqualified.has_value());
    qc_free_state(s);
    EXPECT_TRUE(s.animal_unqualified.has_value());
}

TEST(QcState, ASecondaryRecordTakesAFreeLogUnitAndMarksCodeZeroChecked) {
    tallix::testing::scoped_work_dir dir;
    qc_state s;
    // A code set before the call must survive, so the call only adds code 0.
    s.marker_flag_checked[3] = true;
    // Unit 9 is the default; with nothing open, the call takes unit 10.
    qc_init_secondary_state(s);
    EXPECT_EQ(s.log_unit, 10);
    EXPECT_TRUE(s.marker_flag_checked[0] && s.animal_flag_checked[0] && s.marker_flag_checked[3]);
    EXPECT_FALSE(s.marker_flag_checked[1]);
    open_spec spec;
    spec.file = "busy";
    // Once unit 10 is open on a file, the next call has to move on to 11; the unit stays busy
    // until close_unit at the end.
    ASSERT_EQ(open_unit(10, spec), 0);
    qc_init_secondary_state(s);
    EXPECT_EQ(s.log_unit, 11);
    close_unit(10);
}

TEST(QcState, AGenotypeStoreTooLargeForMemoryIsReportedNotStopped) {
    // 2^40 by 2^20 doubles is 2^60 values, or 2^63 bytes, which cannot be allocated, so allocate
    // returns an empty optional.
    EXPECT_FALSE(genotype_store<double>::allocate(std::int64_t{1} << 40, std::int64_t{1} << 20).has_value());
    const std::optional<genotype_store<std::uint32_t>> small = genotype_store<std::uint32_t>::allocate(2, 3);
    ASSERT_TRUE(small.has_value());
    // The store keeps rows times columns values in one flat vector, so 2 by 3 gives 6.
    EXPECT_EQ(small->values.size(), 6U);
}

}  // namespace
}  // namespace tallix::qc_args
