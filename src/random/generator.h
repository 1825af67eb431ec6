// The seeded source of uniform random numbers: L'Ecuyer's combined
// multiplicative congruential generator (L'Ecuyer 1988; moduli 2147483563 and
// 2147483399, multipliers 40014 and 40692), split into 32 virtual generators
// whose streams lie 2^50 values apart and are cut into blocks of 2^30 values
// (L'Ecuyer and Cote 1991).
//
// One virtual generator is current at a time; every integer and every uniform
// real of the module comes from it. The state is process-wide and unguarded:
// draw from one thread at a time.
//
// First use: random_int, random_uniform01 and every deviate (deviates.h)
// store the generator constants when they are not ready and then, when no
// seeding has happened, seed all 32 generators from 1234567890 and 123456789.
// A process that never seeds therefore repeats its streams from run to run.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallix::random {

inline constexpr std::int32_t generator_count = 32;
inline constexpr std::int32_t default_seed1 = 1234567890;
inline constexpr std::int32_t default_seed2 = 123456789;

// Next integer of the current generator, in 1..2147483562; one step.
std::int32_t random_int();

// Single-precision uniform in [2^-31, 1 - 2^-24] from one random_int: the
// integer rounded to single precision times 2^-31. Never 0 or 1.
float random_uniform01();

// Initial seeds of generator 1 (iseed1 in 1..2147483562, iseed2 in
// 1..2147483398); generators 2..32 get the seeds of the one before advanced
// 2^50 steps; all 32 restart from their initial seeds. The current generator
// stays current. A seed out of range stops in MLTMOD while generator 2 is
// derived.
void set_all_seeds(std::int32_t iseed1, std::int32_t iseed2);

// Initial seeds of the current generator, which restarts from them. Seeds
// outside 1..m-1 of their component are refused with a stop.
void SETSD(std::int32_t iseed1, std::int32_t iseed2);

// The current seeds (the state) of the current generator.
void GETSD(std::int32_t& iseed1, std::int32_t& iseed2);

// Restarts the current generator: -1 from its initial seeds, 0 from the start
// of its current block, 1 from the start of its next block of 2^30 values.
void INITGN(std::int32_t isdtyp);

// Makes generator g (1..32) current.
void SETCGN(std::int32_t g);
std::int32_t get_current_generator();

// (a * s) mod m exactly, for 0 < a < m and 0 < s < m; stops otherwise.
std::int32_t MLTMOD(std::int32_t a, std::int32_t s, std::int32_t m);

// Stores the moduli, multipliers and jump multipliers; touches no seed.
void init_generator_constants();
// True once some seeding has happened (set_all_seeds, first use).
bool rng_initialized();
bool constants_ready();
// Sets the constants-ready flag; false makes the next draw store the
// constants again (no seed changes). Returns true.
bool set_constants_ready(bool value);

// Two seeds in 0..2^30-1 computed from a text; trailing blanks do not count,
// an empty or all-blank text gives the default seeds.
void phrase_to_seeds(std::string_view phrase, std::int32_t& seed1, std::int32_t& seed2);
std::int32_t length_without_trailing_blanks(std::string_view s);

// Back to the state of a fresh process: constants not ready, no seeding,
// generator 1 current, every seed 0, the gamma deviate's cache empty.
void reset_random_number_state();

}  // namespace tallix::random
