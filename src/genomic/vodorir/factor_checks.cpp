// The size checks of the factor module and the views of the APY blocks: every
// routine runs them before it changes anything.
#include <string>
#include <vector>

#include "genomic/vodorir/vodorir_detail.h"
#include "platform/stop.h"

namespace tallix::vodorir::detail {

namespace {

// Instantiated for both const and non-const apy records. Every block must be allocated, with Gpp
// nCore x nCore, Gpy nCore x nYoung and Gyy of length nYoung (only extent 0 is compared). A
// negative count fails the check before any extent is compared.
template <class Record>
void check_block_extents(Record& a, std::string_view routine) {
    const std::int64_t nc = a.nCore, ny = a.nYoung;
    const bool fits = nc >= 0 && ny >= 0 && a.Gpp.allocated() && a.Gpp.extent(0) == nc && a.Gpp.extent(1) == nc &&
                      a.Gpy.allocated() && a.Gpy.extent(0) == nc && a.Gpy.extent(1) == ny && a.Gyy.allocated() &&
                      a.Gyy.extent(0) == ny;
    if (!fits)
        stop(std::string(routine) + ": the blocks Gpp, Gpy and Gyy do not match nCore = " + std::to_string(nc) +
             " and nYoung = " + std::to_string(ny));
}

// The rule text carries its own trailing space, so the message reads, for example, "has 4 rows,
// the factor needs at least 7".
void stop_factor_rows(std::string_view routine, std::string_view what, std::int64_t rows, std::string_view rule,
                      std::int64_t needed) {
    stop(std::string(routine) + ": " + std::string(what) + " has " + std::to_string(rows) + " rows, the factor needs " +
         std::string(rule) + std::to_string(needed));
}

}  // namespace

// Checks the extents first, then returns column-major views of Gpp and Gpy with the leading
// dimension nCore, and Gyy as its whole storage, so callers can write the factor into the record
// in place.
apy_blocks blocks_of(apysub::apy& a, std::string_view routine) {
    check_block_extents(a, routine);
    const std::int64_t nc = a.nCore, ny = a.nYoung;
    return {nc, ny, {a.Gpp.data().data(), nc, nc}, {a.Gpy.data().data(), nc, ny}, a.Gyy.data()};
}

// Read-only twin of the overload above; it runs the same check and builds the same views.
apy_const_blocks blocks_of(const apysub::apy& a, std::string_view routine) {
    check_block_extents(a, routine);
    const std::int64_t nc = a.nCore, ny = a.nYoung;
    return {nc, ny, {a.Gpp.data().data(), nc, nc}, {a.Gpy.data().data(), nc, ny}, a.Gyy.data()};
}

// Used where extra rows are allowed and left as they are.
void check_rows_at_least(std::string_view routine, std::string_view what, std::int64_t rows, std::int64_t needed) {
    if (rows < needed) stop_factor_rows(routine, what, rows, "at least ", needed);
}

// Used by the forms that reorder through iperm, which touch every row.
void check_rows_exactly(std::string_view routine, std::string_view what, std::int64_t rows, std::int64_t needed) {
    if (rows != needed) stop_factor_rows(routine, what, rows, "exactly ", needed);
}

// iperm must hold each of 1..nCore+nYoung exactly once, and nGen must equal that sum. For example,
// n = 3 with iperm {2, 3, 2} fails at the third entry because 2 was already seen; a 0 or a 4 fails
// as out of range.
void check_apy_permutation(const apysub::apy& a, std::string_view routine) {
    const std::int64_t n = std::int64_t{a.nCore} + a.nYoung;
    bool fits = a.iperm.allocated() && a.iperm.size() == n && a.nGen == n;
    if (fits) {
        std::vector<bool> seen(static_cast<std::size_t>(n), false);
        for (const std::int32_t i : a.iperm.data()) {
            if (i < 1 || i > n || seen[static_cast<std::size_t>(i - 1)]) {
                fits = false;
                break;
            }
            seen[static_cast<std::size_t>(i - 1)] = true;
        }
    }
    if (!fits)
        stop(std::string(routine) + ": iperm is not a permutation of the nGen = nCore + nYoung = " + std::to_string(n) +
             " genotyped animals");
}

// Accepts only a square n x n store whose order matches the right-hand side's rows, and returns it
// as a view with leading dimension n. With n = 0, an empty store passes.
dense::matrix_ref<const double> dense_factor_of(const sparsem::densem& L, std::int64_t n, std::string_view routine) {
    if (L.n != n || static_cast<std::int64_t>(L.a.size()) != n * n)
        stop(std::string(routine) + ": the factor has order " + std::to_string(L.n) + ", the right-hand side " +
             std::to_string(n) + " rows");
    return {L.a.data(), n, n};
}

// subped must cover the whole pedigree: nsub equals nped, iperm has nped + 1 entries (entry 0
// unused), rped and rf reach index nsub, and iperm[1..nped] is a permutation of 1..nsub. The loop
// stops at the first entry that is out of range or repeated.
void check_whole_pedigree(const pedigreesub::subp& sp, std::string_view routine) {
    bool whole = sp.nsub == sp.nped && static_cast<std::int64_t>(sp.iperm.size()) == std::int64_t{sp.nped} + 1 &&
                 static_cast<std::int64_t>(sp.rped.size()) > sp.nsub &&
                 static_cast<std::int64_t>(sp.rf.size()) > sp.nsub;
    if (whole) {
        std::vector<bool> seen(static_cast<std::size_t>(sp.nsub) + 1, false);
        for (std::int32_t r = 1; r <= sp.nped && whole; ++r) {
            const std::int32_t i = sp.iperm[static_cast<std::size_t>(r)];
            whole = i >= 1 && i <= sp.nsub && !seen[static_cast<std::size_t>(i)];
            if (whole) seen[static_cast<std::size_t>(i)] = true;
        }
    }
    if (!whole) stop("ERROR in " + std::string(routine) + ": subped does not hold every pedigree animal");
}

}  // namespace tallix::vodorir::detail
