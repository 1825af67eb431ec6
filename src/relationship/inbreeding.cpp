// Inbreeding for the relationship builders: Meuwissen and Luo (1992) on the
// module pedigree, on a reduced pedigree and on the whole module pedigree in
// any order, and coefficients read from the renumbering program's file.
#include <algorithm>

#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "pedigree/pedigreesub.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

// The walk of Meuwissen and Luo for animals 1..n in order, sire and dam
// (n + 1 entries) rewritten larger code first as the walk needs them; F
// receives the coefficients, F[0] = 0 on return. progress: the " at" lines.
void ml_pass(std::string_view routine, std::span<std::int32_t> sire, std::span<std::int32_t> dam,
             std::span<double> F, bool progress, bool talk) {
    // Index 0 stands for the unknown parent, so the animals are 1..n and dam and F must hold at
    // least n + 1 entries too.
    const auto n = static_cast<std::int32_t>(sire.size()) - 1;
    std::vector<std::int32_t> animal(static_cast<std::size_t>(n) + 1);
    // An identity animal column makes the check below test only that every parent code lies in
    // 0..i-1, stopping under the routine's name otherwise.
    for (std::int32_t i = 0; i <= n; ++i) animal[i] = i;
    detail::require_parents_first(routine, {n, animal, sire, dam, {}});

    std::vector<pedigreesub::parents> ped(static_cast<std::size_t>(n) + 1);
    std::vector<double> D(static_cast<std::size_t>(n) + 1, 0.0), x(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<std::int32_t> link(static_cast<std::size_t>(n) + 1, 0);
    // Code 0 reads -1 in F while the per-animal routine runs, and is set back to 0 once every
    // animal is done.
    F[0] = -1.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (progress && talk) detail::print_progress(" at", i, n);
        const std::int32_t s = sire[i], d = dam[i];
        // The caller's spans are rewritten in place: parents 3 and 7 become sire 7, dam 3, and an
        // unknown parent always lands in the dam slot.
        sire[i] = std::max(s, d);
        dam[i] = std::min(s, d);
        ped[i] = {sire[i], dam[i]};
        // ped is filled row by row before each call, so animal i's ancestors already sit in it;
        // link, x and D are scratch carried from one animal to the next.
        F[i] = pedigreesub::ml_inbreeding_one(i, ped, F, link, x, D);
    }
    F[0] = 0.0;
}

}  // namespace

void genomic_inbreeding_ml(std::span<std::int32_t> sire, std::span<std::int32_t> dam) {
    const float t0 = get_cpu_time();
    std::vector<double>& F = genomic::genomic_ped().F;
    // F receives the coefficients by position, so it needs one entry per sire entry.
    if (std::ssize(F) < std::ssize(sire))
        stop("ERROR: genomic_inbreeding_ml: the inbreeding vector holds " + i0(std::ssize(F)) + " entries, needs " +
             i0(std::ssize(sire)));
    const bool talk = genomic::genomic_opts().msg > 0;
    ml_pass("genomic_inbreeding_ml", sire, dam, F, true, talk);
    if (talk) print("   Calculating Inbreeding by M&L, elapsed time", get_cpu_time() - t0);
}

void compute_redped_inbreeding(redped& rp) {
    const float t0 = get_cpu_time();
    // Unlike the module case, F must match the reduced pedigree exactly.
    if (std::ssize(rp.F) != std::int64_t{rp.n} + 1) stop("vectors for pedigree and inbreeding not match");
    const bool talk = genomic::genomic_opts().msg > 0;
    ml_pass("compute_redped_inbreeding", rp.ped_column(2), rp.ped_column(3), rp.F, false, talk);
    if (talk)
        print("   Calculating Inbreeding by M&L function.. elapsed time", get_cpu_time() - t0);
}

void read_redped_inbreeding(redped& rp, std::string_view file_name) {
    constexpr int unit = genomic::inbreeding_file_unit;
    // m is the largest original code; map takes an original code to its row j, and rows with a
    // code below 1 get no entry.
    const std::int32_t m = rp.n > 0 ? *std::max_element(rp.oldid.begin() + 1, rp.oldid.end()) : 0;
    std::vector<std::int32_t> map(static_cast<std::size_t>(std::max(m, 0)) + 1, 0);
    for (std::int32_t j = 1; j <= rp.n; ++j)
        if (rp.oldid[j] >= 1) map[rp.oldid[j]] = j;
    // Animals not named in the file keep F = 0.
    rp.F.assign(static_cast<std::size_t>(rp.n) + 1, 0.0);

    const std::string name(trim_right(file_name));
    if (open_unit(unit, {.file = name, .status = file_status::old, .action = file_action::read}) != 0)
        stop("ERROR: inbreeding file not found.");
    // The renumbering program's own file, wherever it lies, has three columns.
    const bool three_columns = basename(name) == "kestr.inb";
    if (three_columns && genomic::genomic_opts().msg > 0) write_line(stdout_unit, "    Read inbreeding from kestr.inb");

    std::int32_t count = 0;
    for (;;) {
        std::string identifier;
        double value = 0.0;
        std::int32_t code = 0;  // a line that stops short of its code is passed over
        const int status = three_columns ? read_list(unit, {text_ref{&identifier, 20}, &value, &code})
                                         : read_list(unit, {&code, &value});
        // End of file or a read error ends the loop.
        if (status != 0) break;
        if (code < 1 || code > m) continue;
        const std::int32_t j = map[code];
        // Codes outside 1..m or without a row are skipped; a code given twice keeps its last value
        // and is counted twice.
        if (j < 1 || j > rp.n) continue;
        rp.F[j] = value;
        ++count;
    }
    close_unit(unit);
    print_formatted("(a,i8,a)", {"    inbreeding coefficients read for", count, " animals"});
    if (count == 0) write_line(stdout_unit, "WARNING: no inbreeding coefficients read from \"" + name + "\"");
}

void compute_ped_inbreeding(std::span<double> F) {
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    const std::int32_t N = g.nanim;
    if (std::ssize(F) < std::int64_t{N} + 1)
        stop("ERROR: compute_ped_inbreeding: F holds " + i0(std::ssize(F)) + " entries, needs " + i0(N + 1));
    std::vector<std::int32_t> perm(static_cast<std::size_t>(N) + 1), inv(static_cast<std::size_t>(N) + 1, 0);
    // perm[k] is the animal placed at position k, parents first; inv is its inverse, so perm = {_,
    // 3, 1, 2} gives inv[3] = 1.
    RenumParenFirst(perm);
    for (std::int32_t k = 1; k <= N; ++k) inv[perm[k]] = k;
    std::vector<std::int32_t> sire(static_cast<std::size_t>(N) + 1, 0), dam(static_cast<std::size_t>(N) + 1, 0);
    for (std::int32_t a = 1; a <= N; ++a) {
        const std::int32_t s = g.ped(a, 2), d = g.ped(a, 3);
        // Parent codes outside 1..N stay 0, the unknown parent.
        if (s >= 1 && s <= N) sire[inv[a]] = inv[s];
        if (d >= 1 && d <= N) dam[inv[a]] = inv[d];
    }
    // The module F is sized and zeroed because genomic_inbreeding_ml writes the coefficients into
    // it, in the renumbered order.
    g.F.assign(static_cast<std::size_t>(N) + 1, 0.0);
    genomic_inbreeding_ml(sire, dam);
    std::fill(F.begin(), F.begin() + N + 1, 0.0);
    // Each coefficient returns to the animal's original code through perm.
    for (std::int32_t k = 1; k <= N; ++k) F[perm[k]] = g.F[k];
    // The module F is left all zeros; the results live only in the caller's F.
    g.F.assign(static_cast<std::size_t>(N) + 1, 0.0);
}

}  // namespace tallix::a22matrix
