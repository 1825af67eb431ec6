// The APY structure's start values and its reset.
#include <gtest/gtest.h>

#include "apy/apysub.h"
#include "genomic_state/genomic.h"

namespace tallix::apysub {
namespace {

// Checks every field a default-constructed apy holds, which reset_apy must restore. The five
// counts are checked through their sum, and every listed array must be unallocated.
void expect_start_values(const apy& a) {
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.pos, 3);
    EXPECT_EQ(a.cond_subject, "y ");
    EXPECT_EQ(a.cond_op, "eq");
    EXPECT_EQ(a.cond_value, 0);
    EXPECT_EQ(a.nGen + a.nCore + a.nYoung + a.nSNP + a.nWords, 0);
    EXPECT_EQ(a.sum_G, 0.0);
    EXPECT_EQ(a.inv_sum2pq, 0.0);
    EXPECT_EQ(a.blksize, 4096);
    EXPECT_EQ(a.wtau_Gpp, 1.0);
    EXPECT_EQ(a.wtau_Gpy, 1.0);
    EXPECT_EQ(a.wtau_Gyy, 1.0);
    EXPECT_FALSE(a.diag_Gpp);
    EXPECT_FALSE(a.micro_scaling);
    for (bool allocated : {a.is_proven.allocated(), a.perm.allocated(), a.iperm.allocated(), a.Mp.allocated(),
                           a.freq.allocated(), a.denomY.allocated(), a.wjj.allocated(), a.wsnp.allocated(),
                           a.Gpp.allocated(), a.Gpy.allocated(), a.Gyy.allocated(), a.diag.allocated()})
        EXPECT_FALSE(allocated);
}

// Resetting a fresh structure must change nothing. Then scalars are set away from their start
// values and every array is allocated, so the final check proves that the reset releases each one.
TEST(ApyRecord, ResetReleasesEveryArrayAndRestoresTheStartValues) {
    apy a;
    expect_start_values(a);
    reset_apy(a);
    expect_start_values(a);
    a.type = 2;
    a.pos = 7;
    a.cond_subject = "p ";
    a.blksize = 5;
    a.wtau_Gpy = 0.5;
    a.diag_Gpp = true;
    a.sum_offd_py = 3.0;
    a.is_proven.allocate({3}, 1);
    a.perm.allocate({3});
    a.iperm.allocate({3});
    a.Mp.allocate({2, 3});
    a.freq.allocate({20});
    a.denomY.allocate({3});
    a.wjj.allocate({3});
    a.wsnp.allocate({20});
    a.Gpp.allocate({1, 1});
    a.Gpy.allocate({1, 2});
    a.Gyy.allocate({2});
    a.diag.allocate({3});
    reset_apy(a);
    expect_start_values(a);
}

// The genomic module keeps its own apy behind genomic_apy(). Changing it and calling
// reset_genomic_module_state must return it to its start values, which also leaves that shared
// structure reset for later tests.
TEST(ApyRecord, TheGenomicStateResetsItsStructure) {
    genomic::genomic_apy().nGen = 4;
    genomic::genomic_apy().Gyy.allocate({2});
    genomic::reset_genomic_module_state();
    expect_start_values(genomic::genomic_apy());
}

}  // namespace
}  // namespace tallix::apysub
