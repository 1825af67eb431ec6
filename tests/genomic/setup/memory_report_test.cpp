// The memory report of the genomic state: the empty state, one array of each
// kind on its own line with its size worked out here from its element size,
// the APY lines that appear only with the blocked APY, and the total.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/memory_report.h"
#include "genomic/setup/setup_driver.h"
#include "hinverse/genomic_a22i.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Clears the three global state groups before and after each test, so arrays placed by one test
// never show up in another test's report.
class MemoryReport : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Also called between the cases of EachArrayOnItsLine, so each case starts from the empty
    // report.
    static void clear() {
        reset_genomic_module_state();
        reset_genomic_a22i();
        reset_genomic_state();
    }
};

// "%10.3f" of bytes / 1024^3, as the report's f10.3 field.
std::string gb_field(double bytes) {
    char text[64];
    // Bytes in GiB with three decimals in a 10-wide field; 8,000,000 bytes give 0.00745, printed
    // as "     0.007".
    std::snprintf(text, sizeof text, "%10.3f", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

// Builds an allocated-array line: the label, the GB field, " GB ", the element count right-aligned
// in 12 characters, then " elements".
std::string size_line(const std::string& label, double bytes, long long elements) {
    char count[32];
    std::snprintf(count, sizeof count, "%12lld", elements);
    return label + gb_field(bytes) + " GB " + count + " elements\n";
}

// With nothing allocated, every dense, sparse and APY line reads "not allocated" and the misc
// lines and the total read 0.000. The comparison is on the whole output, so any extra line fails.
const std::string empty_report =
    "   dense A:       not allocated\n"
    "   dense A22:     not allocated\n"
    "   dense GmA22:   not allocated\n"
    "   dense Xeye:    not allocated\n"
    "   dense Gpcg:    not allocated\n"
    "   dense Gi:      not allocated\n"
    "   dense A22i:    not allocated\n"
    "   dense GimA22i: not allocated\n"
    "   sparse Ai11f:  not allocated\n"
    "   sparse Ai21:   not allocated\n"
    "   sparse Ai22:   not allocated\n"
    "   Apy:           not allocated\n"
    "   misc int:           0.000 GB \n"
    "   misc real:          0.000 GB \n"
    "   misc char:          0.000 GB \n"
    "   misc type:          0.000 GB \n"
    "\n"
    " * Total usage         0.000 GB \n";

TEST_F(MemoryReport, NothingAllocated) {
    EXPECT_EQ(testing::capture_stdout(print_memory_report), empty_report);
}

// Order 1000 gives 1,000,000 elements and, at 8 bytes each, 8,000,000 bytes, printed as 0.007 GB.
// The total equals this, so nothing else is counted.
TEST_F(MemoryReport, DenseMatrixOfOrder1000) {
    sparsem::init_densem(genomic_mats().A, 1000);
    const std::string out = testing::capture_stdout(print_memory_report);
    EXPECT_NE(out.find("   dense A:            0.007 GB      1000000 elements\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" * Total usage         0.007 GB \n"), std::string::npos) << out;
}

struct placed_array {
    const char* what;
    std::function<void()> place;
    std::string line;   // the report line it shows on
    double bytes;       // what it adds to the total
};

TEST_F(MemoryReport, EachArrayOnItsLine) {
    // n = 131072, so n reals of 8 bytes make 1 MiB and sizes stay large enough to show in three
    // decimals.
    constexpr std::int32_t n = 1 << 17;  // 1 MiB of reals
    const std::vector<placed_array> cases = {
        {"sparse component: reals, row starts and columns", [] {
             // 2n nonzeros: 8 * 2n bytes of reals plus 4 * (n + 1 + 2n) bytes of row starts and
             // columns, 3,670,020 bytes in all. The element count shown is 2n = 262144.
             sparse_ija& s = genomic_a22i().Ai21;
             s.n = n;
             s.ia.assign(n + 1, 1);
             s.ja.assign(2 * n, 1);
             s.a.assign(2 * n, 0.0);
         },
         size_line("   sparse Ai21:   ", 8.0 * 2 * n + 4.0 * (n + 1 + 2 * n), 2 * n), 8.0 * 2 * n + 4.0 * (n + 1 + 2 * n)},
        {"integer arrays of the pedigree, genotypes and components; not the group codes", [] {
             genomic_ped().ped_cols.assign(4 * n, 0);
             genomic_geno().genId.assign(n, 0);
             genomic_a22i().iperm.assign(n, 0);
             // The group codes are set but the expected misc int covers only 4n pedigree columns
             // plus n genotype ids plus n permutation entries, 6n integers of 4 bytes.
             genomic_ped().group_codes.assign(n, 0);
         },
         "   misc int:      " + gb_field(4.0 * 6 * n) + " GB \n", 4.0 * 6 * n},
        {"real arrays: Z, frequencies and the A22-inverse diagonal", [] {
             genomic_geno().Z = dense::matrix<double>(1024, 512);
             genomic_geno().freq.assign(n, 0.0);
             genomic_a22i().A22iD.assign(n, 0.0);
         },
         "   misc real:     " + gb_field(8.0 * (1024 * 512 + 2 * n)) + " GB \n", 8.0 * (1024 * 512 + 2 * n)},
        {"texts: marker names, equation flags and identifiers", [] {
             genomic_geno().snp_names.assign(n, std::string(10, 'x'));
             genomic_mats().eqGenStatus.assign(n, '2');
             // Characters count one byte each: 10n for the marker names, n for the flags and 25n
             // for the identifiers, 36n in total.
             genomic_ped().orig_ids.assign(25 * n, ' ');
         },
         "   misc char:     " + gb_field(36.0 * n) + " GB \n", 36.0 * n},
        {"reduced pedigree: its pedigree columns, codes and inbreeding", [] {
             a22matrix::redped& rp = genomic_redped();
             rp.ped_cols.assign(4 * n, 0);
             rp.oldid.assign(n, 0);
             rp.genid.assign(n, 0);
             // The reduced pedigree counts together: 6n integers at 4 bytes plus n inbreeding
             // reals at 8 bytes.
             rp.F.assign(n, 0.0);
         },
         "   misc type:     " + gb_field(4.0 * 6 * n + 8.0 * n) + " GB \n", 4.0 * 6 * n + 8.0 * n},
    };
    for (const placed_array& c : cases) {
        clear();
        c.place();
        const std::string out = testing::capture_stdout(print_memory_report);
        EXPECT_NE(out.find(c.line), std::string::npos) << c.what << "\n" << out;
        // Because clear() runs first, the total must equal this case's bytes alone.
        EXPECT_NE(out.find(" * Total usage    " + gb_field(c.bytes) + " GB \n"), std::string::npos) << c.what << "\n" << out;
    }
}

// The reset frees what the report marks as freed and keeps the marker names.
TEST_F(MemoryReport, ResetKeepsOnlyTheMarkerNames) {
    genomic_geno().snp_names.assign(1 << 17, std::string(8, 'x'));
    genomic_mats().eqGenStatus.assign(1 << 17, '1');
    genomic_redped().F.assign(1 << 17, 0.0);
    genomic_ped().ped_cols.assign(1 << 17, 0);
    // After the reset, misc char still holds 8 bytes for each of the 2^17 marker names, while the
    // flags, inbreeding and pedigree columns show zero. The four lines must be adjacent, in this
    // order.
    reset_genomic_state();
    const std::string out = testing::capture_stdout(print_memory_report);
    EXPECT_NE(out.find("   misc int:           0.000 GB \n"
                       "   misc real:          0.000 GB \n"
                       "   misc char:     " + gb_field(8.0 * (1 << 17)) + " GB \n"
                       "   misc type:          0.000 GB \n"),
              std::string::npos)
        << out;
}

TEST_F(MemoryReport, ApyLinesOnlyForTheBlockedApy) {
    apysub::apy& a = genomic_apy();
    a.Gpp.allocate({512, 512});
    a.Gyy.allocate({1 << 20});
    a.Mp.allocate({1024, 1024});
    a.freq.allocate({1 << 16});
    a.wsnp.allocate({1 << 16});
    a.perm.allocate({1 << 18});
    a.iperm.allocate({1 << 18});

    // With type 1 the single "not allocated" line is shown although the arrays are allocated.
    a.type = 1;
    EXPECT_NE(testing::capture_stdout(print_memory_report).find("   Apy:           not allocated\n"), std::string::npos);

    a.type = 2;
    // With type 2, six APY lines sit between the sparse Ai22 line and misc int. Gpy is unallocated
    // and shows 0.000. Mp uses 4-byte elements, freq and wsnp share one real line, and perm and
    // iperm share one int line.
    const std::string expected_apy = "   Apy Gpp:       " + gb_field(8.0 * 512 * 512) + " GB \n" +
                                     "   Apy Gpy:       " + gb_field(0.0) + " GB \n" +
                                     "   Apy Gyy:       " + gb_field(8.0 * (1 << 20)) + " GB \n" +
                                     "   Apy Mp:        " + gb_field(4.0 * 1024 * 1024) + " GB \n" +
                                     "   Apy misc real: " + gb_field(8.0 * 2 * (1 << 16)) + " GB \n" +
                                     "   Apy misc int:  " + gb_field(4.0 * 2 * (1 << 18)) + " GB \n" +
                                     "   misc int:";
    // 2 MiB + 8 MiB + 4 MiB + 1 MiB + 2 MiB = 17 MiB, about 0.0166 GiB, printed as 0.017.
    const double total = 8.0 * 512 * 512 + 8.0 * (1 << 20) + 4.0 * 1024 * 1024 + 8.0 * 2 * (1 << 16) + 4.0 * 2 * (1 << 18);
    const std::string out = testing::capture_stdout(print_memory_report);
    EXPECT_NE(out.find("   sparse Ai22:   not allocated\n" + expected_apy), std::string::npos) << out;
    EXPECT_NE(out.find(" * Total usage    " + gb_field(total) + " GB \n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tallix::genomic
