// Copy, clearing and flattening of the model description.
#include <gtest/gtest.h>

#include <vector>

#include "model/model_snapshot.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Two traits, three effects, with distinct numbers everywhere.
void fill_model() {
    reset_model();
    model_desc& m = current_model();
    m.allocate(2, 3);
    m.missing_value = -9;
    m.obs_pos.data() = {4, 5};
    m.weight_pos.data() = {6, 7};
    for (std::int32_t e = 1; e <= 3; ++e) {
        for (std::int32_t t = 1; t <= 2; ++t) {
            // Values built as 10*e+t and 100*e+t name their effect and trait, so the packed order
            // can be read off: 11, 21, 31 are trait 1 of effects 1 to 3.
            m.effect_pos(e, t) = 10 * e + t;
            m.nested_pos(e, t) = 100 * e + t;
        }
        m.nlev(e) = 1000 + e;
        m.effect_type(e) = e % 2;
    }
    m.random_group(3) = 1;
    m.residual_var.data() = {1.0, 0.5, 0.5, 2.0};
}

class ModelSnapshot : public ::testing::Test {
protected:
    void SetUp() override { fill_model(); }
    void TearDown() override { reset_model(); }
};

TEST_F(ModelSnapshot, CopyClearAndCopyAgain) {
    model_desc_copy copy;
    // Fills the copy from the current model.
    copy_model_desc(copy);
    EXPECT_EQ(copy.ntrait, 2);
    EXPECT_EQ(copy.nlev.data(), current_model().nlev.data());
    // The copy holds a 70 by 70 block for each of the 3 effects, whatever the number of traits.
    EXPECT_EQ(copy.random_var.size(), 3 * 70 * 70);
    EXPECT_FALSE(copy.aux_list.allocated());
    current_model().nlev(1) = 7;  // a copy, not a view
    EXPECT_EQ(copy.nlev(1), 1001);
    // Clearing sets counts to 0 and file names to 250 blanks and releases the arrays, so the copy
    // can be filled again afterwards.
    clear_model_desc_copy(copy);
    EXPECT_EQ(copy.ntrait, 0);
    EXPECT_EQ(copy.parfile, std::string(250, ' '));
    EXPECT_FALSE(copy.nlev.allocated());
    EXPECT_FALSE(copy.random_var.allocated());
    copy_model_desc(copy);
    EXPECT_EQ(copy.nlev(1), 7);
}

TEST_F(ModelSnapshot, PackedLayout) {
    std::int32_t int_size = 0;
    std::int32_t real_size = 0;
    // With only the size pointers given, nothing is packed. 29 = 4 scalars + 2 observation + 2
    // weight positions + 6 effect + 6 nested positions + 3 each of levels, effect types and random
    // groups; the 8 reals are the 4 residual values followed by 4 zeros.
    pack_model_desc(&int_size, &real_size);
    EXPECT_EQ(int_size, 29);
    EXPECT_EQ(real_size, 8);
    std::vector<std::int32_t> ints(29, -1);
    std::vector<double> reals(8, -1.0);
    pack_model_desc(nullptr, nullptr, ints, reals);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{2, 3, -9, 0, 4, 5, 6, 0,          // T E missing aux obs weights
                                               11, 21, 31, 12, 22, 32,           // effect_pos trait by trait
                                               101, 201, 301, 102, 202, 302,     // nested_pos
                                               1001, 1002, 1003, 1, 0, 1, 0, 0, 1}));
    // Effect positions follow the 8 leading values trait by trait: 8 + (2 - 1) * 3 + 3 = 14.
    EXPECT_EQ(ints[13], 32);  // effect_pos(3, 2) at position 14
    EXPECT_EQ(reals, (std::vector<double>{1.0, 0.5, 0.5, 2.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST_F(ModelSnapshot, OddAuxCountPacksTheAuxList) {
    model_desc& m = current_model();
    // With an aux count of 3 the packed count slot reads 1, and the two aux_list values take slots
    // 6 and 7, where the weight positions stood.
    m.aux_count = 3;
    m.aux_list.allocate({2});
    m.aux_list.data() = {8, 9};
    std::vector<std::int32_t> ints(29);
    pack_model_desc(nullptr, nullptr, ints);
    EXPECT_EQ(ints[3], 1);
    EXPECT_EQ(ints[6], 8);
    EXPECT_EQ(ints[7], 9);
    m.aux_list.release();
    // Once the list is released, packing with that count stops.
    EXPECT_TRUE(testing::expect_stop([&] { pack_model_desc(nullptr, nullptr, ints); }).starts_with("ERROR: pack_model_desc"));
}

TEST_F(ModelSnapshot, NoTraitsWritesNothing) {
    reset_model();
    // With no traits, 13 = 4 scalars + 3 each of levels, effect types and random groups; there are
    // no reals, and the given array is left untouched.
    current_model().allocate(0, 3);
    std::int32_t int_size = 0;
    std::int32_t real_size = 0;
    std::vector<std::int32_t> ints(13, -1);
    pack_model_desc(&int_size, &real_size, ints);
    EXPECT_EQ(int_size, 13);
    EXPECT_EQ(real_size, 0);
    EXPECT_EQ(ints, std::vector<std::int32_t>(13, -1));
    // The full model needs 29 integers; a 28-value array stops, with both counts in the message.
    EXPECT_TRUE(testing::expect_stop([&] {
                    fill_model();
                    std::vector<std::int32_t> small(28);
                    pack_model_desc(nullptr, nullptr, small);
                }).starts_with("ERROR: pack_model_desc: the integer array holds 28 values, 29 needed"));
}

}  // namespace
}  // namespace tallix::model
