// Values moved between a matrix in compressed rows and the factor storage
// at the matrix's pattern, the "spinv" dump files, and the check of a
// loaded factor against the matrix.
#include "supernodal/utils/factor_pattern.h"

#include <algorithm>
#include <string>

#include "platform/format.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "supernodal/output_detail.h"

namespace tallix::kivrapak {
namespace {

// One entry of A with the element it addresses.
struct pattern_entry {
    std::int64_t jj, i, column;  // position in ja, row and column of A
    std::int64_t pr, pc;         // their places in the factor's order
    std::int64_t pos;            // position in ELNZ, 0 when the storage has none
};

// Calls visit(entry) for the entries of A in row order until it returns
// false. An index outside 1..n, or a position outside ELNZ, has no position.
template <class IaInt, class JaInt, class PermInt, class Visit>
void for_each_pattern_entry(std::int64_t n, std::span<const IaInt> ia, std::span<const JaInt> ja,
                            std::span<const PermInt> iperm, const sx2_factor& factor, Visit&& visit) {
    sx2_factor L = factor;
    // The copy takes the caller's n as its order, so the look-ups below use n rather than the neq
    // stored with the factor.
    L.neq = n;
    // An index outside 1..n maps to place 0 instead of reading iperm out of range.
    const auto place = [n, iperm](std::int64_t x) -> std::int64_t { return x >= 1 && x <= n ? iperm[x - 1] : 0; };
    for (std::int64_t i = 1; i <= n; ++i)
        for (IaInt jj = ia[i - 1]; jj < ia[i]; ++jj) {
            pattern_entry e{jj, i, ja[jj - 1], place(i), place(ja[jj - 1]), 0};
            // The symmetric pair (i, j) and (j, i) of A is looked up as (larger place, smaller
            // place), the lower-triangle element of L; e.g. places 5 and 2, in either order, give
            // element (5, 2).
            const std::int64_t pos = sx2_locate(L, std::max(e.pr, e.pc), std::min(e.pr, e.pc)).pos;
            // A position outside 1..ELNZ.size() counts as a missing element, so e.pos stays 0.
            if (pos >= 1 && pos <= static_cast<std::int64_t>(L.ELNZ.size())) e.pos = pos;
            if (!visit(e)) return;
        }
}

// Clears ELNZ, then stores each entry of A at its position and records that position in pos by ja
// position; info becomes 1 at the first entry without a position, with earlier entries written and
// later ones not.
template <class IaInt, class JaInt, class PermInt>
void set_from(std::int64_t n, std::span<const IaInt> ia, std::span<const JaInt> ja, std::span<const double> a,
              std::span<const PermInt> iperm, const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero,
              std::int32_t& info, std::span<std::int64_t> pos) {
    info = 0;
    std::fill(pos.begin(), pos.end(), 0);
    // The first EXTLNZ[ns] - 1 elements, capped at the size of ELNZ, are zeroed so that elements
    // of L outside A's pattern read 0.0; with ns < 1 nothing is cleared and old values stay.
    if (ns >= 1) std::fill_n(L.ELNZ.begin(), std::min<std::int64_t>(L.EXTLNZ[ns] - 1, L.ELNZ.size()), 0.0);
    for_each_pattern_entry(n, ia, ja, iperm, L, [&](const pattern_entry& e) {
        if (e.pos == 0) {
            info = 1;
            return false;
        }
        double value = a[e.jj - 1];
        // A marked row or column, in factor numbering, replaces A's value: 1.0 on the diagonal and
        // 0.0 off it; e.g. with place 4 marked, (4, 4) gets 1.0 and (7, 4) gets 0.0.
        if (!iszero.empty() && (is_set(iszero[e.pr - 1]) || is_set(iszero[e.pc - 1])))
            value = e.pr == e.pc ? 1.0 : 0.0;
        L.ELNZ[e.pos - 1] = value;
        if (!pos.empty()) pos[e.jj - 1] = e.pos;
        return true;
    });
}

// The get rule with an action per entry: act(entry, value) before the
// entry's position is judged.
template <class IaInt, class JaInt, class PermInt, class Act>
void get_at(std::int64_t n, std::span<const IaInt> ia, std::span<const JaInt> ja, std::span<const PermInt> iperm,
            const sx2_factor& L, std::int32_t& info, std::span<std::int64_t> pos, Act&& act) {
    info = 0;
    std::fill(pos.begin(), pos.end(), 0);
    for_each_pattern_entry(n, ia, ja, iperm, L, [&](const pattern_entry& e) {
        // act runs before the position check, so the entry that sets info = 1 is still passed,
        // with 0.0 as its value; the readers write 0.0 into a there, and the dump writes records
        // for it.
        act(e, e.pos > 0 ? L.ELNZ[e.pos - 1] : 0.0);
        if (e.pos == 0) {
            info = 1;
            return false;
        }
        if (!pos.empty()) pos[e.jj - 1] = e.pos;
        return true;
    });
}

// The five files of the dump on their fixed units, closed on every way out.
class spinv_files {
public:
    // The files take units first_unit to first_unit + 4 in the order of the names: spinv.out3 to
    // spinv.out6, then spinv.pos.
    static constexpr std::int32_t first_unit = 123;

    spinv_files() {
        const char* names[] = {"spinv.out3", "spinv.out4", "spinv.out5", "spinv.out6", "spinv.pos"};
        for (int k = 0; k < 5; ++k) {
            open_spec spec;
            spec.file = names[k];
            // The four .outN files are unformatted record files and spinv.pos is text; the replace
            // status overwrites an earlier dump.
            spec.form = k < 4 ? file_form::unformatted : file_form::formatted;
            spec.status = file_status::replace;
            if (const int r = open_unit(first_unit + k, spec))
                stop("ERROR: cannot open " + std::string(names[k]) + ", status " + i0(r));
        }
    }
    ~spinv_files() {
        for (int k = 0; k < 5; ++k) close_unit(first_unit + k);
    }
    // Each record is written twice, to units first_unit + offset and the next, so offset 0 fills
    // spinv.out3 and spinv.out4 and offset 2 fills spinv.out5 and spinv.out6.
    void both(std::int32_t offset, std::initializer_list<const_bytes> parts) const {
        detail::write_record_or_stop(first_unit + offset, parts);
        detail::write_record_or_stop(first_unit + offset + 1, parts);
    }
    void line(const pattern_entry& e, double value) const {
        // One text line per entry: A's column and row, the element's row and column in L, the
        // position in ja, the position in ELNZ and the value.
        write_formatted_or_stop(first_unit + 4, "(4I8,2I10,ES12.4)",
                                {e.column, e.i, std::max(e.pr, e.pc), std::min(e.pr, e.pc), e.jj, e.pos, value});
    }
};

}  // namespace

void set_sx2_from_csr(std::int64_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, std::span<const std::int32_t> iperm, const sx2_factor& L,
                      std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info,
                      std::span<std::int64_t> pos) {
    set_from(n, ia, ja, a, iperm, L, ns, iszero, info, pos);
}
void set_sx2_from_csr8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                       std::span<const double> a, std::span<const std::int32_t> iperm, const sx2_factor& L,
                       std::int32_t ns, std::span<const logical4> iszero, std::int32_t& info,
                       std::span<std::int64_t> pos) {
    set_from(n, ia, ja, a, iperm, L, ns, iszero, info, pos);
}
void set_sx2_from_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                         std::span<const double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                         std::int32_t ns, std::int32_t& info, std::span<std::int64_t> pos) {
    // This form takes no iszero, so every value of A is stored unchanged.
    set_from(n, ia, ja, a, iperm, L, ns, {}, info, pos);
}

void get_sx2_at_csr(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                    std::span<double> a, std::span<const std::int32_t> iperm, const sx2_factor& L, std::int32_t& info,
                    std::span<std::int64_t> pos) {
    get_at(n, ia, ja, iperm, L, info, pos, [&](const pattern_entry& e, double value) { a[e.jj - 1] = value; });
}
void get_sx2_at_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                       std::span<double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                       std::int32_t& info, std::span<std::int64_t> pos) {
    get_at(n, ia, ja, iperm, L, info, pos, [&](const pattern_entry& e, double value) { a[e.jj - 1] = value; });
}

void dump_sx2_at_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                        std::span<double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                        std::int32_t& info, std::span<std::int64_t> pos) {
    const spinv_files files;
    // The header holds n, the entry count ia(n+1) - 1 (0 for negative n) and -1; spinv.out5 and
    // spinv.out6 get it before any value, then the values alone in row order.
    const std::int64_t head[3] = {n, n >= 0 ? ia[n] - 1 : 0, -1};
    files.both(2, {std::as_bytes(std::span(head))});
    get_at(n, ia, ja, iperm, L, info, pos, [&](const pattern_entry& e, double value) {
        a[e.jj - 1] = value;
        const std::int64_t numbers[3] = {e.pos, e.pc, e.pr};
        // spinv.out3 and spinv.out4 get one record per entry: ELNZ position, column place, row
        // place and the value.
        files.both(0, {std::as_bytes(std::span(numbers)), as_bytes_of(value)});
        files.both(2, {as_bytes_of(value)});
        files.line(e, value);
    });
}

void check_sx2_against_csr_i8(std::int64_t n, std::span<const std::int64_t> ia, std::span<const std::int64_t> ja,
                              std::span<const double> a, std::span<const std::int64_t> iperm, const sx2_factor& L,
                              std::int32_t& info, std::span<std::int64_t> pos) {
    // An entry without a position is compared as 0.0, so a non-zero value of A there stops the run
    // with the mismatch message before info is set; only a zero there reaches info = 1.
    get_at(n, ia, ja, iperm, L, info, pos, [&](const pattern_entry& e, double value) {
        const double given = a[e.jj - 1];
        if (value == given) return;  // a NaN on either side differs
        stop({format_text("(A,2ES24.14)", {"different values between L and A:", value, given}),
              format_text("(A,I10,A,2I9,A,2I9)",
                          {"k=", e.jj, "; ii,jj(IJA)=", e.column, e.i, ";  i,j(FACT)=", e.pc, e.pr})});
    });
    // The message appears only when every entry had a position and matched, since a mismatch stops
    // the run.
    if (info == 0) print_formatted("(A)", {"check: done."});
}

}  // namespace tallix::kivrapak
