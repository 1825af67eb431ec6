// Small services of the APY module: elapsed times on the counting clock,
// printing of matrices and vectors, a free unit, one column of the block
// matrix, and the bookkeeping of the memory of large arrays.
#include <algorithm>
#include <vector>

#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace detail {

void require_block_size(std::int32_t blksize) {
    // Stops the run on any block size below 1.
    if (blksize < 1) stop(fmt("(A,1X,I0)", "ERROR: invalid APY block size:", blksize));
}

}  // namespace detail

double apy_elapsed_time(std::int32_t t0, std::int32_t t1) {
    // The clock counts between t0 and t1, divided by the counts per second.
    return static_cast<double>(elapsed_counts(t0, t1)) / count_clock_rate;
}

double apy_elapsed_time_rate(std::int32_t t0, std::int32_t t1, std::optional<std::int32_t> rate,
                             std::optional<std::int32_t> maximum) {
    // When the clock has wrapped (t1 < t0), counts = maximum - t0 + t1, in 64 bits so the sum
    // cannot overflow. Example: max 1000, t0 900 and t1 100 give 200 counts, or 2 s at rate 100.
    const std::int64_t counts =
        t1 >= t0 ? std::int64_t{t1} - t0 : std::int64_t{maximum.value_or(count_clock_max)} - t0 + t1;
    return static_cast<double>(counts) / rate.value_or(count_clock_rate);
}

namespace {

std::string number_format(std::optional<std::string_view> format) {
    // A caller's format is cut to 32 characters; without one, up to 100 values per line are
    // written in ES12.4.
    return format ? std::string(format->substr(0, std::min<std::size_t>(format->size(), 32))) : "(100ES12.4)";
}

}  // namespace

void apy_print_matrix(std::int32_t n, std::int32_t m, dense::matrix_ref<const double> A,
                      std::optional<std::string_view> title, std::optional<std::string_view> format) {
    if (title) write_line(stdout_unit, trim_right(*title));
    const std::string f = number_format(format);
    // One buffered row of m values per write, so matrix row i becomes one output line; a negative
    // m gives an empty row.
    std::vector<double> row(static_cast<std::size_t>(std::max(m, 0)));
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < m; ++j) row[j] = A(i, j);
        write_formatted_or_stop(stdout_unit, f, {std::span<const double>(row)});
    }
}

void apy_print_vector(std::int32_t n, std::span<const double> v, std::optional<std::string_view> title,
                      std::optional<std::string_view> format, bool as_row) {
    if (title) write_line(stdout_unit, trim_right(*title));
    const std::string f = number_format(format);
    // As a row, the first n values go out in one write; otherwise one value per write.
    if (as_row) {
        write_formatted_or_stop(stdout_unit, f, {v.first(static_cast<std::size_t>(std::max(n, 0)))});
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) write_formatted_or_stop(stdout_unit, f, {v[i]});
}

std::int32_t apy_free_unit(std::int32_t lowest, std::int32_t highest, bool from_top) {
    // Returns -1 when no unit in the range is free.
    return first_free_unit(lowest, highest, from_top).value_or(-1);
}

void apy_g_column(const apy& a, std::int32_t i, std::span<double> column) {
    if (i < 1 || i > a.nGen) stop(fmt("(A,I0,A)", "index ", i, ": out of range"));
    apy_g_column_blocks(i, a.nCore, a.nYoung, a.is_proven.data(), a.perm.data(), detail::view(a.Gpp),
                        detail::view(a.Gpy), a.Gyy.data(), column);
}

// Builds column i (1-based animal index) of the APY G in animal order. perm gives each animal's
// block position and is_proven its coreness. Core x core values come from Gpp's lower triangle,
// with the larger position as the row. Core x young values come from Gpy, with the core animal as
// the row. Among young pairs, only the diagonal is nonzero. column must hold nCore + nYoung
// values.
void apy_g_column_blocks(std::int32_t i, std::int32_t nCore, std::int32_t nYoung,
                         std::span<const std::uint8_t> is_proven, std::span<const std::int32_t> perm,
                         dense::matrix_ref<const double> Gpp, dense::matrix_ref<const double> Gpy,
                         std::span<const double> Gyy, std::span<double> column) {
    const std::int32_t h = perm[i - 1];
    const bool i_core = is_proven[i - 1] != 0;
    for (std::int32_t j = 1; j <= nCore + nYoung; ++j) {
        const std::int32_t k = perm[j - 1];
        const bool j_core = is_proven[j - 1] != 0;
        double g = 0.0;
        if (i_core && j_core) g = Gpp(std::max(h, k) - 1, std::min(h, k) - 1);
        else if (i_core) g = Gpy(h - 1, k - nCore - 1);
        else if (j_core) g = Gpy(k - 1, h - nCore - 1);
        else if (j == i) g = Gyy[h - nCore - 1];
        column[j - 1] = g;
    }
}

namespace {

struct element_type {
    std::int32_t bytes;
    std::string_view text;
};

element_type element_type_of(std::string_view code) {
    // Only the two-character form that fit makes of the code is compared; any unlisted code is
    // counted as 4 bytes.
    const std::string c = fit(code, 2);
    const auto any = [&](std::initializer_list<std::string_view> codes) {
        return std::find(codes.begin(), codes.end(), c) != codes.end();
    };
    if (any({"r4", "R4", "si", "SI", "Si", "re", "RE", "Re"})) return {4, "real(4)"};
    if (any({"r8", "R8", "do", "DO", "Do"})) return {8, "real(8)"};
    if (any({"i4", "I4", "in", "IN", "In"})) return {4, "integer(4)"};
    if (any({"i8", "I8"})) return {8, "integer(8)"};
    if (any({"i1", "I1"})) return {1, "integer(1)"};
    if (any({"i2", "I2"})) return {2, "integer(2)"};
    if (any({"lo", "LO", "Lo"})) return {4, "logical"};
    return {4, "unknwon_ty"};
}

}  // namespace

// The action, fitted to five characters, selects the work. new and reset clear the totals. show
// and its synonyms print the totals. add and alloc add an array's bytes and raise the highest
// total. remov and deall subtract bytes without lowering the highest. Any other action does
// nothing.
void apy_memory_usage(std::string_view action, std::string_view type, std::int32_t rank,
                      std::array<std::int64_t, 3> extents, std::string_view label) {
    constexpr double gigabyte = 1073741824.0;
    detail::memory_totals& totals = detail::apy_memory_totals();
    const std::string verb = fit(action, 5);
    const auto is = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return equal_padded(verb, w); });
    };
    if (is({"new", "reset"})) {
        totals = {};
        return;
    }
    if (is({"show", "print", "curre", "now", "statu", "stat", "usage", "memor"})) {
        print_formatted("('# MEMORY         max =',F9.3,' GB; current =',F9.3,' GB')",
                        {totals.highest / gigabyte, totals.current / gigabyte});
        return;
    }
    const bool add = is({"add", "alloc"});
    if (!add && !is({"remov", "deall"})) return;
    const element_type t = element_type_of(type);
    // An array of another rank changes no total and is reported as 0 bytes.
    const bool counted = rank >= 1 && rank <= 3;
    std::int64_t others = 1;
    // others is the product of the extents after the first; rank 1 leaves it 1. Example: rank 2
    // with extents {1000, 500} as r8 gives 1000 * 500 * 8 = 4,000,000 bytes.
    for (std::int32_t d = 1; counted && d < rank; ++d) others *= extents[d];
    const double bytes = counted ? static_cast<double>(extents[0]) * others * t.bytes : 0.0;
    if (add) {
        totals.current += bytes;
        totals.highest = std::max(totals.highest, totals.current);
    } else {
        totals.current -= bytes;
    }
    const std::string format =
        add ? "('# MEMORY alloc   max =',F9.3,' GB; current =',F9.3,' GB; this alloc   = ',I0,' x ',I0,' x ',I0,"
              "' bytes =',F9.3,' GB as ',A,': ',A)"
            : "('# MEMORY dealloc max =',F9.3,' GB; current =',F9.3,' GB; this dealloc = ',I0,' x ',I0,' x ',I0,"
              "' bytes =',F9.3,' GB as ',A,': ',A)";
    print_formatted(format, {totals.highest / gigabyte, totals.current / gigabyte, extents[0], others, t.bytes,
                             bytes / gigabyte, trim_right(t.text), trim_right(label)});
}

}  // namespace tallix::apysub
