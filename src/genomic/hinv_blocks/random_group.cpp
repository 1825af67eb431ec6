// The checks of the random group of the genomic additions, products and
// right-hand-side updates.
#include "genomic/hinv_blocks/random_group.h"

#include <algorithm>
#include <string>

#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic::hinv_detail {

namespace {

// This never returns. The message is "<routine>: <what>" followed by the two numbers.
[[noreturn]] void stop_sizes(std::string_view routine, std::string_view what, std::int64_t a, std::int64_t b) {
    stop(free_line_of(std::string(routine).append(": ").append(what), a, b));
}

}  // namespace

std::int64_t random_group::last_equation(std::int64_t max_level) const {
    std::int64_t last = 0;
    // The equation numbers grow with both level and trait, so the largest one for each member is
    // its last trait at max_level. For example, offset 10, max_level 3 and ntr 2 give (10 + 3 - 1)
    // * 2 + 2 = 26. With no members the result is 0.
    for (std::int32_t i = 1; i <= ngroup; ++i) last = std::max(last, equation(i, max_level, ntr));
    return last;
}

void random_group::check_model() const {
    // Computed in 64 bits, so eff + ngroup - 1 cannot overflow.
    const std::int64_t last_effect = std::int64_t{eff} + ngroup - 1;
    if (eff < 1 || last_effect > model.neff)
        stop_sizes(routine, "effects of the group outside the model", eff, last_effect);
    if (combinations() > model::maxcorr)
        stop_sizes(routine, "order of the group's (co)variance matrix", combinations(), model::maxcorr);
}

void random_group::check() const {
    if (ntr != model.ntrait) stop_sizes(routine, "ntr and the model's ntrait differ", ntr, model.ntrait);
    check_model();
    const std::int64_t last_effect = std::int64_t{eff} + ngroup - 1;
    // The offsets must reach index last_effect - 1, the entry of the group's last member.
    if (last_effect > std::ssize(offsets))
        stop_sizes(routine, "effects of the group beyond the offsets", last_effect, std::ssize(offsets));
}

void random_group::check_equations(std::int64_t max_level, std::int64_t length, std::string_view what) const {
    // Nothing is read when there are no levels or no combinations.
    if (max_level < 1 || combinations() == 0) return;
    // Negative offsets are rejected before last_equation uses them.
    for (std::int32_t i = 1; i <= ngroup; ++i)
        if (offsets[static_cast<std::size_t>(eff + i - 2)] < 0)
            stop_sizes(routine, "negative level offset of effect", eff + i - 1,
                       offsets[static_cast<std::size_t>(eff + i - 2)]);
    const std::int64_t last = last_equation(max_level);
    if (last > length) stop_sizes(routine, std::string("equations beyond ").append(what), last, length);
}

void check_same_size(std::string_view routine, std::string_view what, std::int64_t size, std::int64_t expected) {
    if (size != expected) stop_sizes(routine, what, size, expected);
}

std::int64_t largest_level(std::span<const std::int32_t> levels) {
    return levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
}

}  // namespace tallix::genomic::hinv_detail
