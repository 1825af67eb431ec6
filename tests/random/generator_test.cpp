// The combined generator: default seeding, the 32 streams, block jumps,
// seeding calls and their refusals, the exact product MLTMOD and the
// phrase-to-seeds mapping.
#include "random/generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "random_test_support.h"
#include "support/testing.h"

namespace tallix::random {
namespace {

using tallix::testing::expect_stop;
using testing::FreshGenerator;
using testing::seed_for_next_int;

// Reference values from an independent implementation of L'Ecuyer's combined
// generator (Python integers: s <- a s mod m per component, z = s1 - s2,
// z + m1 - 1 when z < 1; generator g seeded with a^(2^50 (g-1)) times the
// default seeds), run once.
constexpr std::array<std::int32_t, 5> first_ints_of_generator_1 = {695163044, 696626468, 1059541850, 620042603,
                                                                   758075822};

struct StreamCase {
    std::int32_t generator;
    std::int32_t seed1, seed2;  // initial seeds after the default seeding
    std::int32_t first_int;
};
constexpr StreamCase stream_cases[] = {
    {1, 1234567890, 123456789, 695163044},
    {2, 1270879355, 1392541422, 904644682},
    {32, 1844176911, 1084490152, 1775309377},
};

using Generator = FreshGenerator;

// Under FreshGenerator both flags start false. The first random_int sets them, selects generator 1
// and seeds it by default, so the five reference values come out without any explicit seeding.
TEST_F(Generator, FirstDrawSeedsEveryStreamFromTheDefaultSeeds) {
    EXPECT_FALSE(rng_initialized());
    EXPECT_FALSE(constants_ready());
    for (const std::int32_t expected : first_ints_of_generator_1) EXPECT_EQ(random_int(), expected);
    EXPECT_TRUE(rng_initialized());
    EXPECT_TRUE(constants_ready());
    EXPECT_EQ(get_current_generator(), 1);
}

// The first draw performs the default seeding. Each case then switches to its stream and restarts
// it before reading the seeds.
TEST_F(Generator, EachStreamStartsAtItsDerivedSeeds) {
    random_int();  // the default seeding
    for (const auto& c : stream_cases) {
        SCOPED_TRACE(c.generator);
        SETCGN(c.generator);
        // INITGN(-1) restarts at the stream's initial seeds, so GETSD reads the derived seeds even
        // if earlier cases left the stream advanced.
        INITGN(-1);
        std::int32_t s1 = 0, s2 = 0;
        GETSD(s1, s2);
        EXPECT_EQ(s1, c.seed1);
        EXPECT_EQ(s2, c.seed2);
        EXPECT_EQ(random_int(), c.first_int);
    }
}

// Calling set_all_seeds with the default pair before any draw must reproduce the first-use seeding
// exactly, value for value.
TEST_F(Generator, ExplicitDefaultSeedingGivesTheSameStreamAsFirstUse) {
    set_all_seeds(default_seed1, default_seed2);
    for (const std::int32_t expected : first_ints_of_generator_1) EXPECT_EQ(random_int(), expected);
}

// The single-precision result is widened to double, so the comparison is exact against 695163008 /
// 2^31.
TEST_F(Generator, FirstUniformIsTheFirstIntegerTimesTwoToTheMinus31InSinglePrecision) {
    // 695163044 rounds to 695163008 in single precision.
    EXPECT_EQ(static_cast<double>(random_uniform01()), 0.32371053099632263);
}

TEST_F(Generator, UniformStaysInsideZeroAndOne) {
    // The largest integer, 2147483562, rounds to 2^31 - 64 and gives 1 - 2^-24;
    // the smallest, 1, gives 2^-31.
    seed_for_next_int(2147483562);
    // seed_for_next_int makes the next random_int return the given integer. Here the top integer
    // maps to the largest float below 1, so it stays under 1.
    EXPECT_EQ(random_uniform01(), 1.0f - 0x1.0p-24f);
    seed_for_next_int(1);
    EXPECT_EQ(random_uniform01(), 0x1.0p-31f);
}

// The stream is captured once from a fresh state, then replayed in two parts around unrelated
// draws.
TEST_F(Generator, StreamsAreReproducibleAndIndependentOfEachOther) {
    std::array<std::int32_t, 4> from_3{};
    SETCGN(3);
    for (auto& v : from_3) v = random_int();
    // Draws on generator 7 in between do not change generator 3's stream.
    reset_random_number_state();
    SETCGN(3);
    EXPECT_EQ(random_int(), from_3[0]);
    SETCGN(7);
    // Ten draws on generator 7 between the two reads still leave generator 3's remaining values in
    // order, so each stream keeps its own state.
    for (int i = 0; i < 10; ++i) random_int();
    SETCGN(3);
    for (std::size_t i = 1; i < from_3.size(); ++i) EXPECT_EQ(random_int(), from_3[i]);
}

TEST_F(Generator, RestartFromBlockStartRepeatsTheDraws) {
    SETCGN(4);
    std::array<std::int32_t, 6> first{};
    for (auto& v : first) v = random_int();
    // INITGN(0) restarts generator 4 at its current block start. With no jump made this is still
    // its initial seeds, so all six values repeat.
    INITGN(0);
    for (const std::int32_t v : first) EXPECT_EQ(random_int(), v);
    INITGN(-1);
    EXPECT_EQ(random_int(), first[0]);
}

TEST_F(Generator, NextBlockIsTwoToThe30StepsAhead) {
    // Generator 1 after 2^30 steps from its default initial seeds:
    // (40014^(2^30) * 1234567890 mod m1, 40692^(2^30) * 123456789 mod m2).
    random_int();
    // INITGN(1) moves to the next block, 2^30 steps past the current block start, and that point
    // becomes the new block start.
    INITGN(1);
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    EXPECT_EQ(s1, 1267896677);
    EXPECT_EQ(s2, 2132533026);
    // INITGN(0) now restarts at the new block, INITGN(-1) at the stream start.
    random_int();
    // Even after another draw, restarting the block lands on 1267896677 again, not on the initial
    // seed.
    INITGN(0);
    GETSD(s1, s2);
    EXPECT_EQ(s1, 1267896677);
    INITGN(-1);
    GETSD(s1, s2);
    EXPECT_EQ(s1, default_seed1);
    EXPECT_EQ(s2, default_seed2);
}

// set_all_seeds(11, 13) re-derives every stream from generator 1's new seeds, while the current
// generator number stays 5.
TEST_F(Generator, SettingAllSeedsKeepsTheCurrentGeneratorAndResetsEveryStream) {
    SETCGN(5);
    set_all_seeds(11, 13);
    EXPECT_EQ(get_current_generator(), 5);
    SETCGN(1);
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    EXPECT_EQ(s1, 11);
    EXPECT_EQ(s2, 13);
    // Generator 2 is generator 1 advanced 2^50 steps.
    SETCGN(2);
    GETSD(s1, s2);
    // 2082007225 and 784306273 are the per-component multipliers of the 2^50-step jump. The Mltmod
    // cases show them turning the default seeds into generator 2's 1270879355 and 1392541422.
    EXPECT_EQ(s1, MLTMOD(2082007225, 11, 2147483563));
    EXPECT_EQ(s2, MLTMOD(784306273, 13, 2147483399));
}

TEST_F(Generator, SettingTheSeedsOfOneGeneratorRestartsOnlyIt) {
    random_int();
    SETCGN(2);
    SETSD(7, 7);
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    EXPECT_EQ(s1, 7);
    EXPECT_EQ(s2, 7);
    // The step of (7, 7): 40014*7 - 40692*7 + m1 - 1.
    EXPECT_EQ(random_int(), 40014 * 7 - 40692 * 7 + 2147483562);
    SETCGN(1);
    // Generator 1 was drawn once before the switch, so its second reference value follows. SETSD
    // on generator 2 left generator 1 alone.
    EXPECT_EQ(random_int(), first_ints_of_generator_1[1]);
}

// This is a plain TEST, not the fixture, so it resets the shared state itself at both ends.
TEST(GeneratorConstants, ClearingTheReadyFlagRestoresTheConstantsWithoutReseeding) {
    reset_random_number_state();
    random_int();
    EXPECT_TRUE(set_constants_ready(false));
    EXPECT_FALSE(constants_ready());
    // This draw restores the constants yet continues generator 1 at its second value, so clearing
    // the flag does not reseed.
    EXPECT_EQ(random_int(), first_ints_of_generator_1[1]);
    EXPECT_TRUE(constants_ready());
    reset_random_number_state();
}

// The cases include (m-1)^2 mod m = 1 and products near 2^62 that cannot be formed in 32-bit
// arithmetic.
TEST(Mltmod, ExactProductsModuloM) {
    struct Case {
        std::int32_t a, s, m, expected;
    };
    // Residues by 64-bit arithmetic: (a * s) mod m.
    const Case cases[] = {
        {40014, 1, 2147483563, 40014},
        {2147483562, 2147483562, 2147483563, 1},
        {2082007225, 1234567890, 2147483563, 1270879355},
        {784306273, 123456789, 2147483399, 1392541422},
        {32767, 65536, 2147483647, static_cast<std::int32_t>(32767LL * 65536 % 2147483647)},
    };
    for (const auto& c : cases) EXPECT_EQ(MLTMOD(c.a, c.s, c.m), c.expected) << c.a << " " << c.s;
}

TEST(Mltmod, ArgumentsOutOfOrderStopWithThreeLines) {
    // S equal to M breaks 0 < S < M. The captured text holds the message, the argument line, the
    // rule and the stop line.
    const std::string out = expect_stop([] { MLTMOD(40014, 2147483563, 2147483563); });
    EXPECT_EQ(out,
              "  A, M, S out of order in MLTMOD - ABORT!\n"
              "  A =        40014  S =   2147483563  M =   2147483563\n"
              "  MLTMOD requires: 0 < A < M; 0 < S < M\n"
              " A, M, S out of order in MLTMOD - ABORT!\n");
    // A = 0 breaks 0 < A. Only that the call stops is checked here.
    expect_stop([] { MLTMOD(0, 5, 2147483563); });
}

TEST_F(Generator, GeneratorNumberOutsideOneTo32Stops) {
    // 0 and 33 lie just outside 1..32 on either side. The line after the loop shows 32 itself is
    // accepted.
    for (const std::int32_t g : {0, 33}) {
        EXPECT_EQ(expect_stop([g] { SETCGN(g); }),
                  "  Generator number out of range in SETCGN: Legal range is 1 to           32  -- ABORT!\n"
                  " Generator number out of range in SETCGN\n");
    }
    SETCGN(32);
    EXPECT_EQ(get_current_generator(), 32);
}

// No draw has run under the fresh fixture, so the constants are not ready. Each routine stops with
// its own name in both output lines.
TEST_F(Generator, SeedOperationsBeforeTheConstantsStop) {
    struct Case {
        const char* routine;
        std::function<void()> call;
    };
    std::int32_t s1 = 0, s2 = 0;
    const Case cases[] = {
        {"SETSD", [] { SETSD(1, 1); }},
        {"GETSD", [&] { GETSD(s1, s2); }},
        {"INITGN", [] { INITGN(0); }},
    };
    for (const auto& c : cases) {
        const std::string r = c.routine;
        EXPECT_EQ(expect_stop(c.call), "  " + r + " called before random number generator  initialized -- abort!\n " +
                                           r + " called before random number generator initialized\n");
    }
}

TEST_F(Generator, UnknownRestartKindStops) {
    random_int();
    // Restart kinds -1, 0 and 1 appear above. Any other value, 2 here, stops with this one line.
    EXPECT_EQ(expect_stop([] { INITGN(2); }), "ISDTYP NOT IN RANGE\n");
}

// Seeds outside 1..m-1 would give a degenerate stream on which the rejection
// loops of the deviates never end.
TEST_F(Generator, SeedsOutsideTheModuliAreRefused) {
    // The draw sets up the constants first, so SETSD reaches its seed range check instead of the
    // not-initialized stop.
    random_int();
    struct Case {
        std::int32_t s1, s2;
    };
    // Each case puts one seed at 0, at its modulus or below zero, and keeps the other seed valid.
    const Case cases[] = {{0, 5}, {5, 0}, {2147483563, 5}, {5, 2147483399}, {-3, 5}};
    for (const auto& c : cases) {
        const std::string out = expect_stop([c] { SETSD(c.s1, c.s2); });
        EXPECT_EQ(out.rfind(" SETSD: seed out of range 1..m-1: ", 0), 0u) << out;
    }
    // The seeds m1 - 1 and m2 - 1 are accepted and read back unchanged.
    SETSD(2147483562, 2147483398);  // the largest accepted seeds
    std::int32_t s1 = 0, s2 = 0;
    GETSD(s1, s2);
    EXPECT_EQ(s1, 2147483562);
    EXPECT_EQ(s2, 2147483398);
}

TEST_F(Generator, SettingAllSeedsOutOfRangeStopsWhileDerivingGenerator2) {
    for (const std::int32_t bad : {0, 2147483563}) {
        // set_all_seeds derives generator 2 through MLTMOD, whose 0 < S < M check is what catches
        // a seed of 0 or m1. The state is reset after each stop.
        const std::string out = expect_stop([bad] { set_all_seeds(bad, 5); });
        EXPECT_EQ(out.rfind("  A, M, S out of order in MLTMOD - ABORT!\n", 0), 0u) << out;
        reset_random_number_state();
    }
}

// Empty and blank-only phrases give the default seeds. Trailing blanks are ignored but leading
// ones change the result, and "@", "!" and "~" map to the same seeds.
TEST(PhraseToSeeds, SeedsOfPhrases) {
    struct Case {
        const char* phrase;
        std::int32_t seed1, seed2;
    };
    // From an independent implementation of the mapping (Python), run once.
    const Case cases[] = {
        {"", 1234567890, 123456789},    {"    ", 1234567890, 123456789}, {"a", 92922513, 123186256},
        {"a  ", 92922513, 123186256},   {" a", 7975439, 105872202},      {"abc", 8241812, 190815113},
        {"@", 75878992, 106142735},     {"!", 75878992, 106142735},      {"~", 75878992, 106142735},
        {"Zz9/", 434604528, 667767331},
    };
    for (const auto& c : cases) {
        std::int32_t s1 = 0, s2 = 0;
        phrase_to_seeds(c.phrase, s1, s2);
        EXPECT_EQ(s1, c.seed1) << '"' << c.phrase << '"';
        EXPECT_EQ(s2, c.seed2) << '"' << c.phrase << '"';
    }
    // The length runs up to the last non-blank, so " ab  " keeps its leading blank and gives 3. An
    // all-blank string gives 0.
    EXPECT_EQ(length_without_trailing_blanks(" ab  "), 3);
    EXPECT_EQ(length_without_trailing_blanks("   "), 0);
}

}  // namespace
}  // namespace tallix::random
