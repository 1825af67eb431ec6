// The combined generator's state, seeding, block jumps and the
// phrase-to-seeds mapping (L'Ecuyer 1988; L'Ecuyer and Cote 1991).
#include <string_view>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "random/detail.h"
#include "random/generator.h"

namespace tallix::random {

namespace detail {
// The single state behind every function here; reset_random_number_state replaces it with a
// value-initialized copy.
random_number_state rn_state;
}  // namespace detail

namespace {

// Generator g (1-based) restarts from its initial seeds.
void restart_from_initial_seeds(std::int32_t g) {
    const auto i = static_cast<std::size_t>(g - 1);
    // The code of INITGN shows three seed pairs: ig holds the initial seeds, lg the start of the
    // current block and cg the running state. A restart sets the last two from the first.
    detail::rn_state.lg1[i] = detail::rn_state.cg1[i] = detail::rn_state.ig1[i];
    detail::rn_state.lg2[i] = detail::rn_state.cg2[i] = detail::rn_state.ig2[i];
}

// The stop of SETSD, GETSD and INITGN when the constants are not stored yet.
void require_constants(std::string_view routine) {
    // When constants_ready is set the call returns; otherwise stop gets a formatted line and a
    // plain line naming the routine.
    if (detail::rn_state.constants_ready) return;
    const std::string head = " " + std::string(routine) + " called before random number generator ";
    stop({free_line_of(head, " initialized -- abort!"),
          " " + std::string(routine) + " called before random number generator initialized"});
}

}  // namespace

// Each call advances the current generator by one step.
std::int32_t random_int() { return detail::step_current_generator(); }

float random_uniform01() { return detail::next_uniform(); }

void init_generator_constants() {
    // a1w and a2w advance a component one block of 2^30 steps in one MLTMOD, as INITGN(1) uses
    // them; a1vw and a2vw advance it 2^50 steps, from one generator's seeds to the next.
    detail::rn_state.m1 = 2147483563;
    detail::rn_state.m2 = 2147483399;
    detail::rn_state.a1 = 40014;
    detail::rn_state.a2 = 40692;
    detail::rn_state.a1w = 1033780774;
    detail::rn_state.a2w = 1494757890;
    detail::rn_state.a1vw = 2082007225;
    detail::rn_state.a2vw = 784306273;
    detail::rn_state.constants_ready = true;
}

bool rng_initialized() { return detail::rn_state.seeds_set; }

bool constants_ready() { return detail::rn_state.constants_ready; }

bool set_constants_ready(bool value) {
    detail::rn_state.constants_ready = value;
    return true;
}

std::int32_t MLTMOD(std::int32_t a, std::int32_t s, std::int32_t m) {
    if (a <= 0 || a >= m || s <= 0 || s >= m) {
        stop({free_line_of(" A, M, S out of order in MLTMOD - ABORT!"),
              free_line_of(" A = ", a, " S = ", s, " M = ", m), free_line_of(" MLTMOD requires: 0 < A < M; 0 < S < M"),
              " A, M, S out of order in MLTMOD - ABORT!"});
    }
    // Both factors are below m < 2^31, so the product stays below 2^62 in 64 bits and the
    // remainder is exact; for a = 40014 and s = 2147483562 it is about 8.6e13.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(a) * s % m);
}

void set_all_seeds(std::int32_t iseed1, std::int32_t iseed2) {
    // seeds_set is raised first and the current generator is remembered, because the loop makes
    // each generator current in turn and SETCGN restores the remembered one at the end.
    detail::rn_state.seeds_set = true;
    const std::int32_t remembered = detail::rn_state.current;
    if (!detail::rn_state.constants_ready) init_generator_constants();
    detail::rn_state.ig1[0] = iseed1;
    detail::rn_state.ig2[0] = iseed2;
    restart_from_initial_seeds(1);
    for (std::int32_t g = 2; g <= generator_count; ++g) {
        const auto i = static_cast<std::size_t>(g - 1);
        // Each generator's initial seeds are the previous one's times the 2^50-step multiplier;
        // MLTMOD stops here if iseed1 or iseed2 is out of range.
        detail::rn_state.ig1[i] = MLTMOD(detail::rn_state.a1vw, detail::rn_state.ig1[i - 1], detail::rn_state.m1);
        detail::rn_state.ig2[i] = MLTMOD(detail::rn_state.a2vw, detail::rn_state.ig2[i - 1], detail::rn_state.m2);
        detail::rn_state.current = g;
        restart_from_initial_seeds(g);
    }
    SETCGN(remembered);
}

void SETSD(std::int32_t iseed1, std::int32_t iseed2) {
    require_constants("SETSD");
    // A seed outside 1..m-1 would give its component a degenerate stream (0
    // stays 0), on which the rejection loops of the deviates never end.
    if (iseed1 < 1 || iseed1 >= detail::rn_state.m1 || iseed2 < 1 || iseed2 >= detail::rn_state.m2)
        stop(free_line_of("SETSD: seed out of range 1..m-1: ", iseed1, iseed2));
    // Only the current generator's initial seeds change; INITGN(-1) then copies them into its
    // block start and running state.
    const auto i = static_cast<std::size_t>(detail::rn_state.current - 1);
    detail::rn_state.ig1[i] = iseed1;
    detail::rn_state.ig2[i] = iseed2;
    INITGN(-1);
}

void GETSD(std::int32_t& iseed1, std::int32_t& iseed2) {
    require_constants("GETSD");
    const auto i = static_cast<std::size_t>(detail::rn_state.current - 1);
    iseed1 = detail::rn_state.cg1[i];
    iseed2 = detail::rn_state.cg2[i];
}

void INITGN(std::int32_t isdtyp) {
    require_constants("INITGN");
    const auto i = static_cast<std::size_t>(detail::rn_state.current - 1);
    // -1 copies the initial seeds into the block start, 1 jumps the block start 2^30 steps, and 0
    // keeps it; in all three cases the running state returns to the block start. Any other value
    // stops.
    if (isdtyp == -1) {
        detail::rn_state.lg1[i] = detail::rn_state.ig1[i];
        detail::rn_state.lg2[i] = detail::rn_state.ig2[i];
    } else if (isdtyp == 1) {
        detail::rn_state.lg1[i] = MLTMOD(detail::rn_state.a1w, detail::rn_state.lg1[i], detail::rn_state.m1);
        detail::rn_state.lg2[i] = MLTMOD(detail::rn_state.a2w, detail::rn_state.lg2[i], detail::rn_state.m2);
    } else if (isdtyp != 0) {
        stop("ISDTYP NOT IN RANGE");
    }
    detail::rn_state.cg1[i] = detail::rn_state.lg1[i];
    detail::rn_state.cg2[i] = detail::rn_state.lg2[i];
}

void SETCGN(std::int32_t g) {
    if (g < 1 || g > generator_count) {
        stop({free_line_of(" Generator number out of range in SETCGN:", " Legal range is 1 to ", generator_count,
                           " -- ABORT!"),
              " Generator number out of range in SETCGN"});
    }
    // No generator's state changes, only which generator the draws use.
    detail::rn_state.current = g;
}

std::int32_t get_current_generator() { return detail::rn_state.current; }

std::int32_t length_without_trailing_blanks(std::string_view s) { return static_cast<std::int32_t>(len_trim(s)); }

void phrase_to_seeds(std::string_view phrase, std::int32_t& seed1, std::int32_t& seed2) {
    // Position p (1-based) of a character in this table counts p mod 64; a
    // character outside it counts like position 0, and 0 counts 63.
    constexpr std::string_view table =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()_+[];:'\"<>?,./";
    constexpr std::int32_t twop30 = 1073741824;
    constexpr std::int32_t shift[5] = {1, 64, 4096, 262144, 16777216};
    // The defaults are the starting values, so a text with no characters left after trimming keeps
    // them.
    seed1 = default_seed1;
    seed2 = default_seed2;
    const std::int32_t n = length_without_trailing_blanks(phrase);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::size_t pos = table.find(phrase[static_cast<std::size_t>(i)]);
        std::int32_t ichr = pos == std::string_view::npos ? 0 : static_cast<std::int32_t>(pos + 1) % 64;
        if (ichr == 0) ichr = 63;
        std::int32_t values[5];
        for (std::int32_t j = 0; j < 5; ++j) {
            // For ichr = 1 the five values are 63, 62, 61, 60 and 59: each is ichr - 1 - j,
            // wrapped into 1..63.
            values[j] = ichr - (j + 1);
            if (values[j] < 1) values[j] += 63;
        }
        // Each partial sum stays below 2^31 when reduced term by term.
        for (std::int32_t j = 0; j < 5; ++j) {
            // shift holds powers of 64, so the five values fill successive 6-bit fields before the
            // reduction mod 2^30; seed2 takes them in reverse order.
            seed1 = (seed1 + shift[j] * values[j]) % twop30;
            seed2 = (seed2 + shift[j] * values[4 - j]) % twop30;
        }
    }
}

void reset_random_number_state() { detail::rn_state = detail::random_number_state{}; }

}  // namespace tallix::random
