// The lambda transformation of trait values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <vector>

#include "model/lambda.h"
#include "model/model_desc.h"
#include "support/testing.h"

namespace tallix::model {
namespace {

// Writes "lambda" as little-endian 32-bit reals, record after record.
void write_factors(const std::vector<float>& factors) {
    // Bytes are written lowest first whatever the host byte order, so the file is the same on
    // every machine.
    std::string bytes;
    for (const float f : factors) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
    }
    testing::write_text_file("lambda", bytes);
}

class Lambda : public ::testing::Test {
protected:
    void SetUp() override {
        reset_lambda();
        reset_model();
        // The model is given 2 traits, the count that lambda_apply checks trait arrays against.
        current_model().allocate(2, 1);
    }
    void TearDown() override {
        reset_lambda();
        reset_model();
    }
    testing::scoped_work_dir dir_;
};

// After reset, use_lambda is off, so neither the open nor the apply reads the file or prints
// anything.
TEST_F(Lambda, SwitchedOffDoesNothing) {
    write_factors({2, 2});
    std::vector<float> y{1, 1};
    EXPECT_EQ(testing::capture_stdout([&] {
                  lambda_open();
                  lambda_apply(y, 0);
              }),
              "");
    EXPECT_EQ(y, (std::vector<float>{1, 1}));
}

TEST_F(Lambda, MissingFileLeavesValuesAlone) {
    // A missing file prints a notice, and the apply then leaves all values unchanged.
    lambda_settings().use_lambda = true;
    EXPECT_EQ(testing::capture_stdout([] { lambda_open(); }),
              "file lambda does not seem to exist\nlambda will be set to 1: no transformation\n");
    std::vector<float> y{3, 4};
    lambda_apply(y, 0);
    EXPECT_EQ(y, (std::vector<float>{3, 4}));
}

TEST_F(Lambda, RoundTripRecordByRecord) {
    // Records of three factors (the trait array has a third, unused element).
    write_factors({2.0F, 0.5F, 9.0F, 1.0F, 0.0F, 9.0F});
    lambda_settings().use_lambda = true;
    // Here a record holds as many factors as the trait array has elements. The first two values
    // are multiplied (10 × 2 = 20 and 10 × 0.5 = 5), the third is left alone, and the echo prints
    // all three factors.
    std::vector<float> y{10, 10, 10};
    const std::string out = testing::capture_stdout([&] {
        lambda_open();
        lambda_apply(y, 0);
    });
    EXPECT_EQ(out, " lambda file exists\n    2.000000\n    0.500000\n    9.000000\n");
    EXPECT_EQ(y, (std::vector<float>{20, 5, 10}));
    std::vector<float> z{0, 7, 1};  // 0 is the missing code and stays
    testing::capture_stdout([&] { lambda_apply(z, 0); });
    EXPECT_EQ(z, (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(lambda_settings().lambda_records_read, 2);
    // The file holds two records, so a third apply stops.
    EXPECT_EQ(testing::expect_stop([&] { lambda_apply(z, 0); }), " file lambda run out of records\n");
    lambda_rewind();
    std::vector<float> again{1, 1, 1};
    // After the rewind, the missing code is -9, so 1 × 2 and 1 × 0.5 apply again.
    testing::capture_stdout([&] { lambda_apply(again, -9); });
    EXPECT_EQ(again, (std::vector<float>{2, 0.5F, 1}));
    lambda_close();
}

TEST_F(Lambda, EchoStopsAfterTenRecords) {
    // Twelve records are applied, but the echo lists only the first ten.
    write_factors(std::vector<float>(2 * 12, 1.5F));
    lambda_settings().use_lambda = true;
    std::vector<float> y{1, 1};
    const std::string out = testing::capture_stdout([&] {
        lambda_open();
        for (int r = 0; r < 12; ++r) lambda_apply(y, 0);
    });
    std::string expected = " lambda file exists\n";
    for (int i = 0; i < 10 * 2; ++i) expected += "    1.500000\n";  // ten records of two factors
    EXPECT_EQ(out, expected);
}

TEST_F(Lambda, ShortRecordsAndShortTraitArraysStop) {
    write_factors({2.0F, 3.0F, 4.0F});
    lambda_settings().use_lambda = true;
    testing::capture_stdout([] { lambda_open(); });
    std::vector<float> y{1, 1};
    testing::capture_stdout([&] { lambda_apply(y, 0); });
    // The second record has only one of its two factors, so the apply stops and y keeps the result
    // of the first record.
    EXPECT_EQ(testing::expect_stop([&] { lambda_apply(y, 0); }), " file lambda run out of records\n");
    EXPECT_EQ(y, (std::vector<float>{2, 3}));
    std::vector<float> one{1};
    // A trait array shorter than the model's 2 traits stops before any record is read.
    EXPECT_EQ(testing::expect_stop([&] { lambda_apply(one, 0); }),
              "ERROR: lambda_apply: the trait array holds 1 values, the model has 2 traits\n");
}

}  // namespace
}  // namespace tallix::model
