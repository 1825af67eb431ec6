// The A-inverse straight from a pedigree file of integer codes by
// Henderson's rules (Henderson 1976; Quaas 1988 for unknown parent groups),
// summed in a hash matrix and handed back as sorted compressed rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model/file_utils.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "hinverse/ainverse_from_pedigree_file.h"
#include "hinverse/hinv_matrix_printer.h"
#include "utilities/sorting.h"
#include "utilities/stopwatch.h"

namespace tallix::hinverse {

namespace {

// A function-local static, so one stopwatch, made on first use, is shared by hinv_stopwatch_start
// and hinv_stopwatch.
utilities::named_stopwatch& module_stopwatch() {
    static utilities::named_stopwatch watch;
    return watch;
}

// The weights and tabled coefficients are single-precision constants.
constexpr double four_thirds = sp(4.0 / 3.0);

// The effect types that ainverse_from_pedigree_file accepts; rule_of stops on any other.
constexpr std::array<std::int32_t, 7> supported_types{3, 4, 5, 6, 11, 12, 14};

// The weights of entry, first and second parent and the coefficient rule of
// an effect type.
struct henderson_rule {
    // Weights of animal, first parent and second parent. A line adds q * w[x] * w[y] at each pair
    // of its known codes.
    std::array<double, 3> w{1.0, -0.5, -0.5};
    // With 3, a line gives the animal and its parents only; with 4, it also gives the coefficient
    // code c.
    std::int32_t columns = 3;
    // Coefficients by known parents: both, first only, second only, none.
    std::array<double, 4> by_parents{2.0, four_thirds, four_thirds, 1.0};
    // How the q of a line is chosen: from by_parents, from a table by c, as c / 1000, as c / 1000
    // unless c is 0, or from the metafounder diagonal.
    enum class coefficient { by_parents, table_of_code, code_per_mille, code_per_mille_or_parents, metafounder } q =
        coefficient::by_parents;
};

// Coefficients from the shared model routine, with bees_p and zero for the other arguments.
std::array<double, 4> bee_coefficients() {
    std::array<double, 4> d{};
    model::dinv_coefficients(bees_p(), 0.0, 0.0, 0.0, d);
    return d;
}

// Type 3 keeps the defaults: with both parents known q = 2, so the animal-sire entry is 2 * 1 *
// -0.5 = -1.
henderson_rule rule_of(std::int32_t type) {
    using coefficient = henderson_rule::coefficient;
    henderson_rule r;
    switch (type) {
    case 3: return r;
    // c of 1, 2, 3 or 4 picks q = 2, 4/3, 1 or 0.
    case 4: r.columns = 4, r.q = coefficient::table_of_code; return r;
    // q = c / 1000, so c = 1500 gives 1.5.
    case 5: r.columns = 4, r.q = coefficient::code_per_mille; return r;
    // The second parent weighs -0.25 and has its own coefficients by parents.
    case 6: r.w = {1.0, -0.5, -0.25}, r.by_parents = {sp(16.0 / 11.0), four_thirds, sp(16.0 / 15.0), 1.0}; return r;
    case 11: r.w = {1.0, -sp(bees_p()), -0.5}, r.by_parents = bee_coefficients(); return r;
    case 12:
        // A line without its coefficient (c = 0) takes type 11's, which have
        // the same weights.
        r.w = {1.0, -sp(0.367), -0.5}, r.columns = 4, r.by_parents = bee_coefficients();
        r.q = coefficient::code_per_mille_or_parents;
        return r;
    case 14: r.q = coefficient::metafounder; return r;
    default: stop("not supported yet");
    }
}

// The first k integer codes of a line, all of them 0 or positive.
bool read_codes(const std::string& line, std::int32_t k, std::array<std::int32_t, 4>& codes) {
    // codes is cleared first so that, with three columns, c stays 0.
    codes = {};
    const int r = k == 4 ? read_list_text(line, {&codes[0], &codes[1], &codes[2], &codes[3]})
                         : read_list_text(line, {&codes[0], &codes[1], &codes[2]});
    // A read failure, or a negative code among the first k, rejects the line.
    return r == 0 && std::all_of(codes.begin(), codes.begin() + k, [](std::int32_t c) { return c >= 0; });
}

// c / 1000 divided in single precision.
double per_mille(std::int32_t c) { return static_cast<double>(static_cast<float>(c) / 1000.0f); }

void print_elapsed_line(double seconds) { print_formatted("(A,F0.2,A)", {" elapsed time = ", seconds, " sec."}); }

// What the pre-read finds: the largest code of columns 1 to 3, the number of
// lines, and how many distinct codes lie above the line count.
struct pre_read_codes {
    std::int32_t largest = 0;
    std::int32_t lines = 0;
    std::int64_t above_lines = 0;
    // The order a file can hold: one entry a line, then the group codes it
    // names above them.
    std::int64_t codes_held() const { return lines + above_lines; }
};

// The pre-read; false at the first line without three codes. The codes
// above the lines read so far are kept (at most three a line) and counted
// once the line count is known.
bool pre_read(int unit, pre_read_codes& p) {
    p = {};
    rewind_unit(unit);
    std::vector<std::int32_t> high;
    std::string line;
    while (read_line(unit, line) == 0) {
        std::array<std::int32_t, 3> c{};
        // On this early return, p holds only what was read before the bad line.
        if (read_list_text(line, {&c[0], &c[1], &c[2]}) != 0) return false;
        ++p.lines;
        for (const std::int32_t code : c) {
            p.largest = std::max(p.largest, code);
            // A code is kept against the line count so far, which only grows, and the erase below
            // drops the codes it overtook. With 3 lines and codes 3, 7, 7 and 9, code 3 goes, and
            // 7 and 9 give 2.
            if (code > p.lines) high.push_back(code);
        }
    }
    std::erase_if(high, [&](std::int32_t code) { return code <= p.lines; });
    std::ranges::sort(high);
    // unique moves repeats to the end, so the distance counts distinct codes.
    p.above_lines = std::ranges::distance(high.begin(), std::ranges::unique(high).begin());
    return true;
}

}  // namespace

// 0.367 in single precision, the first-parent weight of type 11.
double bees_p() { return sp(0.367); }

void hinv_stopwatch_start(std::string_view label) { module_stopwatch().start(label); }

void hinv_stopwatch(std::string_view label, double* seconds) { module_stopwatch().read(label, seconds); }

// Sums each line's Henderson terms into H, reading from the start of the unit. Returns 0; 2 for a
// line that fails to read or, in type 4, has c outside 1..4; or 6 for metafounder codes out of
// range. na ends as the largest animal code and nc as the largest code of any column.
std::int32_t accumulate_ainverse_rows(int unit, std::int32_t effect_type, std::int32_t& na, std::int32_t& nc,
                                      sparsem::sparse_hashm& H, const metafounders::metafounders_info* mf,
                                      std::string* bad_line) {
    using coefficient = henderson_rule::coefficient;
    const henderson_rule r = rule_of(effect_type);
    if (effect_type == 11) {
        print("P: ", bees_p());
        print("W: ", r.w[0], r.w[1], r.w[2]);
        print("Dinv: ", r.by_parents[0], r.by_parents[1], r.by_parents[2], r.by_parents[3]);
    }
    if (r.q == coefficient::metafounder) {
        // Type 14 first adds gamma-inverse at rows and columns nreal+1..nreal+nmf, so H must reach
        // that far.
        if (mf->nreal + mf->nmf > H.n) return 6;
        for (std::int32_t i = 1; i <= mf->nmf; ++i)
            for (std::int32_t j = 1; j <= mf->nmf; ++j) sparsem::add_hashm(mf->gammainv(i - 1, j - 1), mf->nreal + i, mf->nreal + j, H);
    }
    rewind_unit(unit);
    na = nc = 0;
    std::string line;
    std::array<std::int32_t, 4> codes{};
    // Records the failing line when the caller passed bad_line.
    const auto refuse = [&](std::int32_t status) {
        if (bad_line) *bad_line = line;
        return status;
    };
    while (read_line(unit, line) == 0) {
        if (!read_codes(line, r.columns, codes)) return refuse(2);
        const auto [a, s, d, c] = codes;
        na = std::max(na, a);
        nc = std::max({nc, a, s, d});
        // Index into by_parents: 0 both known, 1 first only, 2 second only, 3 none; s = 5 with d =
        // 0 gives 1.
        const std::int32_t parents_case = s != 0 ? (d != 0 ? 0 : 1) : (d != 0 ? 2 : 3);
        double q = 0.0;
        switch (r.q) {
        case coefficient::by_parents: q = r.by_parents[parents_case]; break;
        case coefficient::table_of_code:
            if (c < 1 || c > 4) return refuse(2);
            q = std::array{2.0, four_thirds, 1.0, 0.0}[c - 1];
            break;
        case coefficient::code_per_mille: q = per_mille(c); break;
        case coefficient::code_per_mille_or_parents: q = c != 0 ? per_mille(c) : r.by_parents[parents_case]; break;
        case coefficient::metafounder:
            if (a < 1 || a > mf->nreal || std::max(s, d) > mf->nreal + mf->nmf) return refuse(6);
            // q comes from D at the animal's code when both parents are known, and is 0 otherwise.
            q = s != 0 && d != 0 ? 1.0 / mf->D[static_cast<std::size_t>(a)] : 0.0;
            break;
        }
        const std::array<std::int32_t, 3> code{a, s, d};
        // Ordered pairs, so both triangles are stored; with s = d, the entry (s, s) receives four
        // terms.
        for (std::size_t x = 0; x < 3; ++x)
            for (std::size_t y = 0; y < 3; ++y)
                if (code[x] != 0 && code[y] != 0) sparsem::add_hashm(q * r.w[x] * r.w[y], code[x], code[y], H);
    }
    return 0;
}

// status ends at 1 for a missing file, 2 for a pre-read failure or bad line, 5 for missing
// metafounders, 3 for an unknown type, 4 for a sigma of the wrong size, 6 from the accumulation,
// or 0 when done. A unit opened here is closed by finish, and a unit that was already open stays
// open.
void ainverse_from_pedigree_file(std::string_view file, std::int32_t effect_type, sparsem::sparse_ija& Ainv,
                                 std::int32_t& status, const metafounders::metafounders_info* mf,
                                 std::optional<dense::matrix_ref<const double>> sigma_inverse, std::int32_t verbosity) {
    const bool talk = verbosity > 0;
    status = 1;
    const file_info where = inquire_file(file);
    if (!where.exists) {
        if (talk) print_formatted("(A)", {"ERROR: file not found"});
        return;
    }
    int unit = where.unit;
    if (!where.opened) {
        unit = model::find_free_unit();
        if (open_unit(unit, {std::string(file), file_form::formatted, file_access::sequential, file_status::old,
                             file_action::read}) != 0)
            stop("ERROR: cannot open " + std::string(file));
    }
    const auto finish = [&](std::int32_t s) {
        status = s;
        if (!where.opened) close_unit(unit);
    };
    status = 2;
    if (talk) print_formatted("(A)", {" pre-reading the pedigree file"});
    hinv_stopwatch_start("start");
    pre_read_codes codes;
    const bool read_whole = pre_read(unit, codes);
    double seconds = 0.0;
    hinv_stopwatch("end", &seconds);
    if (!read_whole) return finish(2);
    if (talk) {
        print_formatted("(A,I0)", {" number of pedigree lines:   ", codes.lines});
        print_elapsed_line(seconds);
    }
    // The matrix has a row for every code up to the largest: a code that
    // the file cannot hold would size it beyond the file.
    const std::int32_t n = codes.largest;
    // With 10 lines and 2 distinct codes above 10, a largest code of 15 exceeds 12 and stops the
    // run.
    if (n > codes.codes_held()) {
        finish(2);
        stop(fmt("(A,I0,A,I0,A,I0,A)", "ERROR: pedigree code ", n, " is beyond what the file can hold: ", codes.lines,
                 " lines and ", codes.above_lines, " codes above them"));
    }
    const std::int64_t slots = 5 * static_cast<std::int64_t>(n);
    sparsem::sparse_hashm H;
    sparsem::init_hashm(H, n, slots);
    if (talk) {
        print_formatted("(A,I0)", {" allocated hash table: ", slots});
        print_formatted("(A,F0.2,A)", {" allocated hash size:  ", 15.0 * n / 134217728.0, " GB"});
        print_formatted("(A)", {" reading the file and computing A-inverse"});
    }
    hinv_stopwatch_start("start");
    // These checks come after the hash is set up and before any line is read.
    if (effect_type == 14 && !mf) {
        if (talk) print_formatted("(A)", {"ERROR: metafounders_info not supplied"});
        return finish(5);
    }
    if (std::ranges::find(supported_types, effect_type) == supported_types.end()) {
        if (talk) print_formatted("(A)", {"ERROR: Unknown effect type"});
        return finish(3);
    }
    std::int32_t na = 0, nc = 0;
    std::string bad_line;
    // mf goes to the accumulation only for type 14.
    if (const std::int32_t s = accumulate_ainverse_rows(unit, effect_type, na, nc, H, effect_type == 14 ? mf : nullptr,
                                                        &bad_line)) {
        if (talk && s == 2) print_formatted("(A,A)", {"ERROR: invalid pedigree line ", bad_line});
        if (talk && s == 6) print_formatted("(A)", {"ERROR: metafounders outside the pedigree codes"});
        return finish(s);
    }
    hinv_stopwatch("stop", &seconds);
    // Codes above the largest animal code count as unknown parent groups.
    const std::int32_t nupg = nc - na;
    if (talk) {
        print_formatted("(A,I0)", {"number of pedigree entries: ", na});
        print_formatted("(A,I0)", {"maximum pedigree code:      ", nc});
        print_formatted("(A,I0)", {"possible number of UPGs:    ", nupg});
        print_elapsed_line(seconds);
    }
    if (sigma_inverse) {
        // Sigma-inverse must be nupg by nupg; its (i, j) goes to row na + i, column na + j.
        if (sigma_inverse->rows() != nupg || sigma_inverse->cols() != nupg) return finish(4);
        if (talk) {
            print_formatted("(A)", {"adding sigmainv to A-inverse"});
            hinv_print_matrix(nupg, *sigma_inverse, "Sigma inv:");
        }
        for (std::int32_t i = 1; i <= nupg; ++i)
            for (std::int32_t j = 1; j <= nupg; ++j) sparsem::add_hashm((*sigma_inverse)(i - 1, j - 1), na + i, na + j, H);
    }
    if (talk) print_formatted("(A)", {"converting hash to ija"});
    hinv_stopwatch_start("start");
    sparsem::CONVERT_HASH_IJA(Ainv, H);
    hinv_stopwatch("stop", &seconds);
    if (talk) {
        print_elapsed_line(seconds);
        print_formatted("(A)", {"sorting indix"});
    }
    hinv_stopwatch_start("start");
    // Rows of the converted matrix are sorted by column in place.
    utilities::sort_ija_rows(Ainv.n, Ainv.ia, Ainv.ja, Ainv.a);
    hinv_stopwatch("stop", &seconds);
    if (talk) print_elapsed_line(seconds);
    finish(0);
}

}  // namespace tallix::hinverse
