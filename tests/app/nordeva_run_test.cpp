// The program end to end on small fixtures: console and "nordeva".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/nordeva.h"
#include "genomic/genomic.h"
#include "model/model_desc.h"
#include "model/model_printer.h"
#include "platform/process.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::app {
namespace {

namespace fs = std::filesystem;

class NordevaRun : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override {
        reset_all();
        set_command_line({"nordeva"});
    }
    static void reset_all() {
        close_all_units();
        reset_nordeva_state();
        model::reset_model();
        model::reset_model_printer();
        genomic::reset_genomic_state();
    }
    // Copies the fixture's files (all but the expected outputs) into the
    // work directory.
    static void copy_fixture(const std::string& name) {
        for (const auto& entry : fs::directory_iterator(testing::data_file(name))) {
            const std::string file = entry.path().filename().string();
            if (!file.starts_with("expected_")) fs::copy_file(entry.path(), file);
        }
    }
    static std::string expected(const std::string& fixture, const std::string& file) {
        return testing::read_text_file(testing::data_file(fixture) / file);
    }
    // Runs the program as `nordeva <args>`.
    static std::string run(std::vector<std::string> args) {
        args.insert(args.begin(), "nordeva");
        set_command_line(args);
        return testing::capture_stdout([] { nordeva_main(); });
    }
    static std::string run_stopping(std::vector<std::string> args) {
        args.insert(args.begin(), "nordeva");
        set_command_line(args);
        return testing::expect_stop([] { nordeva_main(); });
    }
    testing::scoped_work_dir dir_;
};

TEST_F(NordevaRun, OneTraitWithStandardErrors) {
    copy_fixture("one_trait");
    const std::string console = run({"model.par"});
    EXPECT_EQ(console, expected("one_trait", "expected_console"));
    EXPECT_EQ(testing::read_text_file("nordeva"), expected("one_trait", "expected_nordeva"));
}

TEST_F(NordevaRun, DirectMaternalWithAccuracies) {
    copy_fixture("maternal");
    const std::string console = run({"model.par"});
    EXPECT_EQ(console, expected("maternal", "expected_console"));
    EXPECT_EQ(testing::read_text_file("nordeva"), expected("maternal", "expected_nordeva"));
}

}  // namespace
}  // namespace tallix::app
