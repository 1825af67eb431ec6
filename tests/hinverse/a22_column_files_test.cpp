// The APY pieces of A22 through files: the builders into one A22py file and
// into block files against A22 of the tabular method, the road through the
// work files (split, join, conversion, APY file), the unit checks that leave
// the files untouched, the block cut, and the work files left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "a22_columns_fixtures.h"
#include "hinverse/a22_work_files.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::hinverse {
namespace {

using column_fixtures::column_case;
using testing::capture_stdout;
using testing::expect_stop;
using testing::scoped_work_dir;

// Maps a core-first position to an animal index in A22: with ncore 2, positions 1 and 2 (animals 4
// and 1) are core and positions 3 to 6 (animals 6, 2, 5, 3) are young.
const std::vector<std::int32_t> core_first{4, 1, 6, 2, 5, 3};

// The work files left in the working directory.
std::size_t work_files_left() {
    // Files are counted by their name prefix; every test closes its work units with the delete
    // flag and expects none left.
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().starts_with("a22_work_")) ++n;
    return n;
}

// A22 between core-first positions u and v.
double at(const column_case& c, std::int32_t u, std::int32_t v) {
    // Positions are 1-based, for example at(c, 1, 3) is c.a22(4, 6).
    return c.a22(core_first[u - 1], core_first[v - 1]);
}

// The column file on the unit placed by position: ncore rows of `values`.
dense::matrix<double> read_column_file(int unit, std::int32_t items, std::int32_t values) {
    // Item u fills column u - 1, and the -7.0 fill makes a column that no item wrote stand out
    // against A22's values.
    dense::matrix<double> m(values, items, -7.0);
    // The builder leaves the unit at its end, so the items are read from the start.
    rewind_unit(unit);
    std::vector<double> item(static_cast<std::size_t>(values));
    for (std::int32_t k = 0; k < items; ++k) {
        std::int32_t u = 0, index = 0;
        // Each item is its position, its animal index and then `values` doubles; a return of 0
        // means the read succeeded.
        EXPECT_EQ(stream_read(unit, as_writable_bytes_of(u)), 0);
        EXPECT_EQ(stream_read(unit, as_writable_bytes_of(index)), 0);
        EXPECT_EQ(stream_read(unit, as_writable_bytes_of(item)), 0);
        // The index stored must be the animal that core_first puts at that position.
        EXPECT_EQ(index, core_first[u - 1]);
        std::copy(item.begin(), item.end(), &m(0, u - 1));
    }
    std::byte extra{};
    // Reading one more byte must fail, so the file holds exactly `items` items.
    EXPECT_NE(stream_read(unit, std::span(&extra, 1)), 0) << "more items than core animals";
    return m;
}

std::vector<double> read_values(int unit, std::size_t n) {
    std::vector<double> v(n);
    rewind_unit(unit);
    // The n doubles are read from the start of the unit in one call, with no item headers.
    EXPECT_EQ(stream_read(unit, as_writable_bytes_of(v)), 0);
    return v;
}

struct files_case {
    // A function building a fresh case for each test, and the thread count passed to the builders.
    column_case (*make)();
    std::int32_t threads;
};

class A22ColumnFiles : public ::testing::TestWithParam<files_case> {
protected:
    scoped_work_dir dir_;
};

// One A22py file, cut into block files, joined, the A22pp file made dense,
// and the APY file of A22 assembled at scale 2: every value is A22's.
TEST_P(A22ColumnFiles, OneFileThroughTheWholeRoad) {
    const column_case c = GetParam().make();
    // Six animals split as two core and four young, following core_first.
    constexpr std::int32_t ncore = 2, nyoung = 4;
    std::int32_t pp = 0, py = 0, yy = 0, joined = 0;
    std::vector<std::int32_t> blocks(3, 0);
    // The first call opens the A22pp and A22py units and three block units; the second opens the
    // Ayy and joined units with no blocks.
    open_a22_work_files(pp, py, blocks);
    std::vector<std::int32_t> none;
    open_a22_work_files(yy, joined, none);
    double mean_diagonal = 0.0;
    std::int32_t status = -1;
    const std::string out = capture_stdout([&] {
        COMPUTE_APYBLOCK_A22_ONEPYFILE_EX(c.input(), ncore, core_first, pp, py, yy, status,
                                          {&mean_diagonal, nullptr, GetParam().threads, 1});
    });
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find(" with files\n"), std::string::npos);
    EXPECT_NE(out.find(" Building A22pp and A22py\n Computing remaining elements just for statistics\n"),
              std::string::npos);
    double diagonal = 0.0;
    for (std::int32_t i = 1; i <= c.ngen(); ++i) diagonal += c.a22(i, i);
    // The mean is taken over the diagonal of all ngen animals, young ones included, which is why
    // the builder prints that it computes the remaining elements for statistics.
    EXPECT_NEAR(mean_diagonal, diagonal / c.ngen(), 1e-13);

    // A22pp is read as ncore by ncore and A22py as nyoung by ncore, each column belonging to one
    // core animal.
    const dense::matrix<double> App = read_column_file(pp, ncore, ncore), Apy = read_column_file(py, ncore, nyoung);
    for (std::int32_t u = 1; u <= ncore; ++u) {
        for (std::int32_t v = 1; v <= ncore; ++v) EXPECT_NEAR(App(v - 1, u - 1), at(c, v, u), 1e-12);
        for (std::int32_t k = 1; k <= nyoung; ++k) EXPECT_NEAR(Apy(k - 1, u - 1), at(c, u, ncore + k), 1e-12);
    }
    const std::vector<double> Ayy = read_values(yy, nyoung);
    for (std::int32_t k = 1; k <= nyoung; ++k) EXPECT_NEAR(Ayy[k - 1], at(c, ncore + k, ncore + k), 1e-12);

    // Four young columns over three blocks: 4 / 3 gives one column per block and the last block
    // takes the remainder, 4 - 2 * 1 = 2, hence ranges 1:1, 2:2 and 3:4.
    EXPECT_EQ(capture_stdout([&] { split_a22py_file(ncore, nyoung, py, blocks); }),
              "Making a block file: round 1 range=1:1\nMaking a block file: round 2 range=2:2\n"
              "Making a block file: round 3 range=3:4\n");
    merge_a22_block_files(ncore, blocks, joined);
    // The joined file holds the young columns one after another, each with ncore values in
    // position order, so young k and core u sit at (k - 1) * ncore + (u - 1).
    const std::vector<double> columns = read_values(joined, ncore * nyoung);
    for (std::int32_t k = 1; k <= nyoung; ++k)
        for (std::int32_t u = 1; u <= ncore; ++u)
            EXPECT_NEAR(columns[(k - 1) * ncore + (u - 1)], at(c, u, ncore + k), 1e-12);
    // The dense A22pp on unit B (the A22py file is no longer needed).
    column_file_to_dense(ncore, pp, py);
    // After converting the A22pp column file into dense form on the py unit, the conversion closes
    // the source unit.
    EXPECT_FALSE(unit_opened(pp));
    const std::string name = "apy_a22";
    // Every block is written scaled by 2.0, and the three labels are each six characters long,
    // which the reads below compare exactly.
    apy_file_header header{"A22APY", ncore, nyoung, 2.0, "A22pp ", "A22yy ", "A22py "};
    write_a22_apy_file(header, py, joined, yy, name, status, true);
    ASSERT_EQ(status, 0);
    // The APY file is reopened as unformatted sequential, so each read_record below yields one
    // record.
    const int in = open_new_unit({name, file_form::unformatted, file_access::sequential, file_status::old});
    std::vector<std::byte> record;
    const auto text = [&] {
        EXPECT_EQ(read_record(in, record), 0);
        return std::string(reinterpret_cast<const char*>(record.data()), record.size());
    };
    const auto reals = [&] {
        EXPECT_EQ(read_record(in, record), 0);
        // Each record of reals is read as record size / 8 doubles.
        std::vector<double> v(record.size() / 8);
        std::memcpy(v.data(), record.data(), record.size());
        return v;
    };
    EXPECT_EQ(text(), "A22APY");
    std::int32_t sizes[2]{};
    double scale = 0.0;
    // The sizes and the scale come in one record: two int32 counts followed by one double.
    ASSERT_EQ(read_record(in, {as_writable_bytes_of(sizes[0]), as_writable_bytes_of(sizes[1]), as_writable_bytes_of(scale)}), 0);
    EXPECT_EQ(sizes[0], ncore);
    EXPECT_EQ(sizes[1], nyoung);
    EXPECT_EQ(scale, 2.0);
    // The file gives A22py first, one record per young animal, then the lower triangle of A22pp by
    // columns, then the young diagonal.
    EXPECT_EQ(text(), "A22py ");
    for (std::int32_t k = 1; k <= nyoung; ++k) {
        const std::vector<double> v = reals();
        ASSERT_EQ(v.size(), static_cast<std::size_t>(ncore));
        for (std::int32_t u = 1; u <= ncore; ++u) EXPECT_NEAR(v[u - 1], 2.0 * at(c, u, ncore + k), 1e-12);
    }
    EXPECT_EQ(text(), "A22pp ");
    for (std::int32_t j = 1; j <= ncore; ++j) {
        const std::vector<double> v = reals();
        // Column j of the lower triangle holds rows j to ncore, so it has ncore - j + 1 values;
        // with ncore 2 that is two values, then one.
        ASSERT_EQ(v.size(), static_cast<std::size_t>(ncore - j + 1));
        for (std::int32_t i = j; i <= ncore; ++i) EXPECT_NEAR(v[i - j], 2.0 * at(c, i, j), 1e-12);
    }
    EXPECT_EQ(text(), "A22yy ");
    const std::vector<double> v = reals();
    ASSERT_EQ(v.size(), static_cast<std::size_t>(nyoung));
    for (std::int32_t k = 1; k <= nyoung; ++k) EXPECT_NEAR(v[k - 1], 2.0 * Ayy[k - 1], 1e-12);
    close_unit(in);
    // The true flag deletes the files, which work_files_left checks.
    close_a22_work_files(pp, py, blocks, true);
    close_a22_work_files(yy, joined, none, true);
    EXPECT_EQ(work_files_left(), 0u);
}

// Block files written by the builder hold the bytes the split of the one
// A22py file gives, for blocks of 3 over 5 units and of 4 over 3 units.
TEST_P(A22ColumnFiles, BlockFilesEqualTheSplitOfOneFile) {
    const column_case c = GetParam().make();
    // With nyoung = ngen - ncore, the first pair has fewer young columns than units when ngen is
    // below 8, and the builder's message then reports one block.
    for (const auto& [ncore, units] : {std::pair{3, 5}, std::pair{2, 3}}) {
        const std::int32_t nyoung = c.ngen() - ncore;
        std::int32_t pp = 0, py = 0, pp2 = 0, yy = 0;
        std::vector<std::int32_t> split(static_cast<std::size_t>(units)), built(static_cast<std::size_t>(units));
        open_a22_work_files(pp, py, split);
        open_a22_work_files(pp2, yy, built);
        std::int32_t status = -1;
        double means[2]{};
        std::string out = capture_stdout([&] {
            // The split runs inside the same capture, so its round messages are discarded; only
            // the multi-file builder's output is checked.
            COMPUTE_APYBLOCK_A22_ONEPYFILE_EX(c.input(), ncore, core_first, pp, py, yy, status, {nullptr, nullptr, 1, 0});
            split_a22py_file(ncore, nyoung, py, split);
        });
        ASSERT_EQ(status, 0);
        out = capture_stdout([&] {
            COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX(c.input(), ncore, core_first, pp2, built, yy, status,
                                                {&means[0], &means[1], GetParam().threads, 1});
        });
        ASSERT_EQ(status, 0);
        // The longest block sets the buffer width: all young columns when nyoung < units,
        // otherwise the last block's remainder, for example nyoung 4 over 3 units gives 4 - 2 * 1
        // = 2.
        const std::int32_t longest = nyoung < units ? nyoung : nyoung - (units - 1) * (nyoung / units);
        EXPECT_NE(out.find(" Building A22pp\n Building A22py with " + std::to_string(nyoung < units ? 1 : units) +
                           " blocks; buffer size " + std::to_string(ncore) + " x " + std::to_string(longest) + "\n"),
                  std::string::npos)
            << out;
        for (std::int32_t b = 0; b < units; ++b) {
            // Flushing first makes buffered bytes count in the file size.
            const auto bytes = [](int unit) {
                const unit_info u = inquire_unit(unit);
                flush_unit(unit);
                return std::filesystem::file_size(u.name);
            };
            // Sizes are compared before reading, so the n taken from the split file also fits the
            // built one.
            ASSERT_EQ(bytes(split[b]), bytes(built[b])) << "block " << b + 1;
            const std::size_t n = bytes(split[b]) / 8;
            // The builder computes the young animals' columns, the split takes
            // the core animals' rows: equal up to rounding.
            const std::vector<double> from_split = read_values(split[b], n), from_builder = read_values(built[b], n);
            for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(from_split[i], from_builder[i], 1e-14) << "block " << b + 1;
        }
        // For A22pp only the sizes are compared here, though each read also checks every item's
        // position and index.
        EXPECT_EQ(read_column_file(pp, ncore, ncore).values().size(), read_column_file(pp2, ncore, ncore).values().size());
        double diagonal = 0.0;
        for (std::int32_t i = 1; i <= c.ngen(); ++i) diagonal += c.a22(i, i);
        // Only the first mean is checked against A22's mean diagonal.
        EXPECT_NEAR(means[0], diagonal / c.ngen(), 1e-13);
        close_a22_work_files(pp, py, split, true);
        close_a22_work_files(pp2, yy, built, true);
    }
    EXPECT_EQ(work_files_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ConfigurationsAndThreads, A22ColumnFiles,
                         ::testing::Values(files_case{column_fixtures::standard_case, 1},
                                           files_case{column_fixtures::standard_case, 3},
                                           files_case{column_fixtures::metafounder_case, 2}),
                         [](const auto& info) {
                             // Test names join the case name and the thread count, so one case run
                             // with 1 and 3 threads gives two names.
                             return std::string(info.param.make().name) + "_" + std::to_string(info.param.threads);
                         });

class A22WorkFiles : public ::testing::Test {
protected:
    scoped_work_dir dir_;
};

// Units that are refused leave every file as it was: status 1 for an input
// that is not sound (no unit looked at), status 2 for the units.
TEST_F(A22WorkFiles, RefusedUnitsAreLeftUntouched) {
    const column_case c = column_fixtures::standard_case();
    std::int32_t a = 0, b = 0;
    std::vector<std::int32_t> units(3);
    open_a22_work_files(a, b, units);
    const int formatted = open_new_unit({"text_file", file_form::formatted});
    // A second, read-only connection to the file of the third block unit.
    const int read_only = open_new_unit({units.size() ? inquire_unit(units[2]).name : "", file_form::unformatted,
                                         file_access::stream, file_status::old, file_action::read});
    const std::vector<std::int32_t> all{a, b, units[0], units[1], units[2]};
    const double mark = 42.0;
    // Each unit gets one 8-byte mark, so a later size of 8 and a position of 9 show that a refused
    // call neither wrote to it nor moved it.
    for (const std::int32_t u : all) stream_write(u, as_bytes_of(mark));
    column_case bad = c;
    // Zeroing the first genotyped entry makes the input unsound; the first call below expects
    // status 1 even though it also passes the same unit three times, so the input is judged before
    // any unit.
    bad.genotyped[0] = 0;
    struct call {
        const char* name;
        std::int32_t expected;
        std::function<std::int32_t()> run;
    };
    const auto one = [&](const column_case& cc, std::int32_t pp, std::int32_t py, std::int32_t yy) {
        std::int32_t s = -1;
        COMPUTE_APYBLOCK_A22_ONEPYFILE_EX(cc.input(), 2, core_first, pp, py, yy, s);
        return s;
    };
    const auto many = [&](std::int32_t pp, std::vector<std::int32_t> blocks, std::int32_t yy) {
        std::int32_t s = -1;
        COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX(c.input(), 2, core_first, pp, blocks, yy, s);
        return s;
    };
    const std::vector<call> calls{
        {"input not sound, units wrong too", 1, [&] { return one(bad, a, a, a); }},
        {"one unit twice", 2, [&] { return one(c, a, b, a); }},
        {"unit not connected", 2, [&] { return one(c, a, b, 9999); }},
        {"formatted unit", 2, [&] { return one(c, a, b, formatted); }},
        {"read-only unit", 2, [&] { return one(c, a, b, read_only); }},
        {"block unit repeated", 2, [&] { return many(a, {units[0], units[1], units[0]}, b); }},
        {"no block units", 2, [&] { return many(a, {}, b); }},
        {"block unit is the Ayy unit", 2, [&] { return many(a, {units[0], b}, b); }},
        {"Ayy unit is the A22pp unit", 2, [&] { return many(a, {units[0]}, a); }},
    };
    for (const call& k : calls) {
        std::int32_t status = -1;
        // A refused call must print nothing.
        EXPECT_EQ(capture_stdout([&] { status = k.run(); }), "") << k.name;
        EXPECT_EQ(status, k.expected) << k.name;
    }
    for (const std::int32_t u : {a, units[0], units[1]}) {
        // Position 9 is the first byte after the 8-byte mark, counting from 1.
        EXPECT_EQ(inquire_unit(u).position, 9) << "unit " << u << " was moved";
        EXPECT_EQ(read_values(u, 1)[0], mark);
        EXPECT_EQ(std::filesystem::file_size(inquire_unit(u).name), 8u);
    }
    close_unit(formatted, false);
    close_unit(read_only);
    close_a22_work_files(a, b, units, true);
    EXPECT_EQ(work_files_left(), 0u);
}

TEST_F(A22WorkFiles, BlockLayout) {
    struct layout {
        std::int32_t megabytes, n, columns, blocks, per_block;
    };
    // Each case gives megabytes, n and columns, then the expected blocks and columns per block.
    // One column of 131072 doubles is 1 MB, so 1 MB takes one column per block (10 blocks of 1),
    // and n = 65536 fits two (5 blocks of 2). No columns still gives one block, n = 0 puts all 7
    // columns in one block, 4000 MB holds all 3, and 0 MB falls to one column per block.
    for (const layout& l : {layout{1, 131072, 10, 10, 1}, layout{1, 65536, 10, 5, 2}, layout{1, 65536, 0, 1, 1},
                            layout{1, 0, 7, 1, 7}, layout{4000, 8, 3, 1, 3}, layout{0, 1000, 5, 5, 1}}) {
        std::int32_t blocks = -1, per_block = -1;
        a22_block_layout(l.megabytes, l.n, l.columns, blocks, &per_block);
        EXPECT_EQ(blocks, l.blocks) << l.megabytes << " MB, n=" << l.n << ", columns=" << l.columns;
        EXPECT_EQ(per_block, l.per_block) << l.megabytes << " MB, n=" << l.n << ", columns=" << l.columns;
    }
}

// Three young columns over five block units: block 1 takes them all; items
// in any order are placed by their index; a damaged index stops; ten
// columns over three units.
TEST_F(A22WorkFiles, SplitPlacesItemsByIndex) {
    std::int32_t source = 0, spare = 0;
    std::vector<std::int32_t> blocks(5);
    open_a22_work_files(source, spare, blocks);
    // Items are written out of order, position 2 (index 12) before position 1 (index 11), each
    // with three young values u + 0.1, u + 0.2, u + 0.3.
    for (const std::int32_t u : {2, 1}) {
        const std::int32_t index = 10 + u;
        const std::vector<double> v{u + 0.1, u + 0.2, u + 0.3};
        stream_write(source, as_bytes_of(u));
        stream_write(source, as_bytes_of(index));
        stream_write(source, as_bytes_of(v));
    }
    // Three columns over five units gives 3 / 5 = 0 per block, so block 1 takes all of them and
    // the empty ranges 4:3 of rounds 2 to 5 leave those files at size 0.
    EXPECT_EQ(capture_stdout([&] { split_a22py_file(2, 3, source, blocks); }),
              "Making a block file: round 1 range=1:3\nMaking a block file: round 2 range=4:3\n"
              "Making a block file: round 3 range=4:3\nMaking a block file: round 4 range=4:3\n"
              "Making a block file: round 5 range=4:3\n");
    // Young column by young column, core values in position order: column 1 is 1.1 from position 1
    // and 2.1 from position 2, even though position 2 was written first.
    EXPECT_EQ(read_values(blocks[0], 6), (std::vector<double>{1.1, 2.1, 1.2, 2.2, 1.3, 2.3}));
    for (std::size_t b = 1; b < blocks.size(); ++b) EXPECT_EQ(std::filesystem::file_size(inquire_unit(blocks[b]).name), 0u);
    // With ncore 1, the item at position 2 is out of range, and the split stops with that error.
    EXPECT_NE(expect_stop([&] { split_a22py_file(1, 3, source, blocks); }).find("ERROR: split_a22py_file: item index out of range"),
              std::string::npos);
    // Ten young columns over three units: 3, 3 and 4.
    std::int32_t wide = 0, spare2 = 0;
    std::vector<std::int32_t> three(3);
    open_a22_work_files(wide, spare2, three);
    // One core item carrying ten young values.
    const std::int32_t u = 1, index = 1;
    std::vector<double> v(10);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = k + 1.0;
    stream_write(wide, as_bytes_of(u));
    stream_write(wide, as_bytes_of(index));
    stream_write(wide, as_bytes_of(v));
    // 10 / 3 gives three columns per block, and the last block takes 10 - 2 * 3 = 4.
    EXPECT_EQ(capture_stdout([&] { split_a22py_file(1, 10, wide, three); }),
              "Making a block file: round 1 range=1:3\nMaking a block file: round 2 range=4:6\n"
              "Making a block file: round 3 range=7:10\n");
    EXPECT_EQ(read_values(three[2], 4), (std::vector<double>{7, 8, 9, 10}));
    close_a22_work_files(wide, spare2, three, true);
    close_a22_work_files(source, spare, blocks, true);
    EXPECT_EQ(work_files_left(), 0u);
}

// A column file with an item missing: the warning, the zero column, and the
// source kept for another try.
TEST_F(A22WorkFiles, ShortConversionKeepsItsSource) {
    std::int32_t source = 0, output = 0;
    std::vector<std::int32_t> none;
    open_a22_work_files(source, output, none);
    // The only item is for position 2 of two, so position 1 is missing.
    const std::int32_t u = 2, index = 5;
    const std::vector<double> v{3.0, 4.0};
    stream_write(source, as_bytes_of(u));
    stream_write(source, as_bytes_of(index));
    stream_write(source, as_bytes_of(v));
    EXPECT_EQ(capture_stdout([&] { column_file_to_dense(2, source, output); }), "WARNING: conversion might be failed.\n");
    // Unlike the complete conversion, where the source was closed, a short one keeps its source
    // open.
    EXPECT_TRUE(unit_opened(source));
    // Position 1's two values stay zero, and position 2's are 3 and 4.
    EXPECT_EQ(read_values(output, 4), (std::vector<double>{0.0, 0.0, 3.0, 4.0}));
    close_a22_work_files(source, output, none, true);
}

TEST_F(A22WorkFiles, ApyFileRefusals) {
    std::int32_t a = 0, b = 0;
    std::vector<std::int32_t> none;
    open_a22_work_files(a, b, none);
    std::int32_t status = -1;
    // An ncore of 0 gives status 1 and creates no file.
    write_a22_apy_file({"A22APY", 0, 3, 1.0, "A", "B", "C"}, a, b, a, "apy_a22", status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists("apy_a22"));
    // The target name is held open on another unit, which gives status 2.
    const int held = open_new_unit({"apy_a22", file_form::formatted});
    write_a22_apy_file({"A22APY", 2, 3, 1.0, "A", "B", "C"}, a, b, a, "apy_a22", status);
    EXPECT_EQ(status, 2);
    close_unit(held, false);
    // The sources are empty work files, so the call returns status 1 and leaves unit a open.
    write_a22_apy_file({"A22APY", 2, 3, 1.0, "A", "B", "C"}, a, b, a, "apy_a22", status);
    EXPECT_EQ(status, 1) << "empty sources";
    EXPECT_TRUE(unit_opened(a));
    close_a22_work_files(a, b, none, true);
}

}  // namespace
}  // namespace tallix::hinverse
