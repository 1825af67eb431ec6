// What the A22-inverse files of hinverse/ share: the timing lines, the team
// of a diagonal routine, its static division of a loop, and its banner.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallix::genomic::a22i_detail {

// The largest team a diagonal routine may get for a thread value: 1 below 2,
// else the run time's default team size.
int team_limit(std::int32_t threads);

// Iterations [first, last) (0-based) of thread t of a team over `count`
// iterations, contiguous and in thread order, as the run time's static
// schedule cuts them: the first count mod team threads take one more.
struct index_range {
    std::int64_t first = 0, last = 0;
};
constexpr index_range static_range(std::int64_t count, std::int64_t team, std::int64_t t) {
    const std::int64_t q = count / team, extra = count % team;
    const std::int64_t first = q * t + (t < extra ? t : extra);
    return {first, first + q + (t < extra ? 1 : 0)};
}
static_assert(static_range(5, 2, 0).first == 0 && static_range(5, 2, 0).last == 3);
static_assert(static_range(5, 2, 1).first == 3 && static_range(5, 2, 1).last == 5);
static_assert(static_range(1, 4, 3).first == 1 && static_range(1, 4, 3).last == 1);

// Stops the genomic clock and prints "       elapsed time=" and its seconds
// in F8.1 (an empty line after with blank_after).
void print_elapsed(bool blank_after = false);

// The banner of the running team, printed by its thread 0: the text, the
// number of processors and the team size, 4 columns each.
void print_team_banner(std::string_view text);

}  // namespace tallix::genomic::a22i_detail
