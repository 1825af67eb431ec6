// OPTION lookups of the genomic option reader and the readings of numbers
// from their words.
#include <string>
#include <vector>

#include "genomic/setup/options_detail.h"
#include "model/options.h"
#include "platform/fixedread.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace options_detail {

namespace {

// A parameter-file line that a lookup reads holds at most this many words.
constexpr std::size_t line_word_capacity = model::option_line_length / 2 + 1;

}  // namespace

option_words lookup(std::string_view keyword) {
    option_words o;
    o.keyword = std::string(keyword);
    // Slots for every word a line can hold, each as wide as a line, reused
    // from lookup to lookup.
    thread_local std::vector<std::string> slots(line_word_capacity, std::string(model::option_line_length, ' '));
    model::get_option(keyword, o.n, {}, slots);
    for (std::int32_t k = 0; k < o.n; ++k) o.words.emplace_back(trim_right(slots[static_cast<std::size_t>(k)]));
    return o;
}

void not_a_number(const option_words& o, std::int32_t k) {
    stop("ERROR: OPTION " + o.keyword + ": \"" + std::string(o.word(k)) + "\" is not a valid number");
}

float word_real(const option_words& o, std::int32_t k) {
    float value = 0.0F;
    if (read_fixed_real(o.word(k), 0, value) != 0) not_a_number(o, k);
    return value;
}

double word_double(const option_words& o, std::int32_t k) {
    double value = 0.0;
    if (read_fixed_real(o.word(k), 0, value) != 0) not_a_number(o, k);
    return value;
}

std::int32_t word_truncated(const option_words& o, std::int32_t k) {
    const float value = word_real(o, k);
    // Truncation toward zero must land inside the int32 range (NaN fails too).
    if (!(value >= -2147483648.0F && value < 2147483648.0F)) not_a_number(o, k);
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> word_integer_if(const option_words& o, std::int32_t k) {
    std::int32_t value = 0;
    if (read_fixed_int(o.word(k), value) != 0) return std::nullopt;
    return value;
}

std::int32_t word_integer(const option_words& o, std::int32_t k) {
    const std::optional<std::int32_t> value = word_integer_if(o, k);
    if (!value) not_a_number(o, k);
    return *value;
}

bool acts(const option_words& o, acts_when when) {
    switch (when) {
    case acts_when::alone: return o.n == 0;
    case acts_when::present: return o.n >= 0;
    case acts_when::valued: return o.n > 0;
    }
    return false;
}

void apply_keywords(genomic_options& opts, std::span<const keyword_action> keywords) {
    for (const keyword_action& k : keywords) {
        const option_words o = k.second.empty() ? lookup(k.first) : get_option_pair(k.first, k.second);
        if (!acts(o, k.when)) continue;
        if (!k.echo.empty()) print(k.echo);
        k.act(opts, o);
    }
}

}  // namespace options_detail

option_words get_option_pair(std::string_view first, std::string_view second) {
    option_words one = options_detail::lookup(first);
    option_words other = options_detail::lookup(second);
    if (one.present() && other.present()) stop(free_line_of("Both options were set ", first, " and ", second));
    return other.present() ? other : one;
}

}  // namespace tallix::genomic
