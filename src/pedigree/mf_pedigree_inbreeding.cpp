// The metafounder pedigree module's inbreeding: the driver, the renumbered
// pedigree, inbreeding by Meuwissen and Luo (1992) with the metafounders
// related through Gamma, and the Mendelian-sampling variances.
#include <algorithm>

#include "pedigree/mf_pedigree_detail.h"
#include "pedigree/pedigreesub.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::mf_pedigree {

namespace {

// Sentinel for an entry of mf_F not yet filled; compute_mf_mendelian refuses to run while any
// entry 1..n still holds it.
constexpr double not_computed = -5.0;

}  // namespace

float mf_cpu_time() { return cpu_seconds_single(); }

void init_mf_inbreeding() {
    mf_pedigree_state& st = detail::state();
    // Entries 0..n by position; entry 0 is unused.
    st.mf_F.assign(static_cast<std::size_t>(st.mf_nanim) + 1, not_computed);
}

void init_mf_mendelian() {
    mf_pedigree_state& st = detail::state();
    // Metafounders keep the 0.0 set here, since compute_mf_mendelian fills only real individuals.
    st.mf_D.assign(static_cast<std::size_t>(st.mf_nanim) + 1, 0.0);
}

// The metafounders hold positions 1..nmf; every later position is a real
// individual whose parents lie before it. The walk of each individual sums
// its Mendelian-sampling terms over its real ancestors and adds l'·Gamma·l
// over the path coefficients l of the metafounders it reaches.
void mf_inbreeding_ml(std::span<const std::int32_t> sire, std::span<const std::int32_t> dam) {
    mf_pedigree_state& st = detail::state();
    const float start = mf_cpu_time();
    const std::int32_t n = st.mf_nanim;
    const std::int32_t nmf = st.mf_nmf;
    // Both vectors are indexed by renumbered position, with entry 0 unused.
    if (std::ssize(sire) != std::int64_t{n} + 1 || std::ssize(dam) != std::int64_t{n} + 1)
        stop("ERROR: mf_inbreeding_ml: the parent vectors need " + i0(std::int64_t{n} + 1) + " entries");
    init_mf_inbreeding();
    std::vector<pedigreesub::parents> ped(static_cast<std::size_t>(n) + 1);
    // Positions 1..nmf are the metafounders, so their ped entries stay (0, 0).
    for (std::int32_t i = nmf + 1; i <= n; ++i) {
        if (i % n == 0) print(" at", i, " animals");
        const std::int32_t s = sire[i];
        const std::int32_t d = dam[i];
        if (s == 0 || d == 0) stop(free_line_of("missing genealogy for non-metafounder", i, s, d));
        // The walk needs every parent below its progeny, which the parents-first renumbering
        // provides.
        if (s < 1 || s >= i || d < 1 || d >= i)
            stop("ERROR: mf_inbreeding_ml: the parents of position " + i0(i) + " are not numbered before it");
        ped[i] = {s, d};
    }
    std::int32_t status = 0;
    // The method is given the count of real individuals only; F comes back by position,
    // metafounders included.
    pedigreesub::inbreeding_ml_mf(n - nmf, ped, st.mf_F, st.mf_gamma, status);
    print("   Calculating Inbreeding by M&L, elapsed time", mf_cpu_time() - start);
}

void mf_renumber_and_inbreeding() {
    mf_pedigree_state& st = detail::state();
    const std::int32_t n = st.mf_nanim;
    const auto entries = static_cast<std::size_t>(n) + 1;
    st.mf_order.assign(entries, 0);
    st.mf_newid.assign(entries, 0);
    std::vector<std::int32_t> sire(entries, 0);
    std::vector<std::int32_t> dam(entries, 0);
    // order[p] is the pedigree ID at new position p, with the metafounders at 1..nmf.
    RenumParenFirst(st.mf_order);
    // Inverse map. For example, order = {0, 3, 1, 2} gives newid[3] = 1, newid[1] = 2 and newid[2]
    // = 3.
    for (std::int32_t p = 1; p <= n; ++p) st.mf_newid[st.mf_order[p]] = p;
    for (std::int32_t id = 1; id <= n; ++id) {
        const std::int32_t p = st.mf_newid[id];
        const mf_ped_line& row = st.mf_ped[id];
        // A parent code outside 1..n stays 0; metafounder rows have both parents 0 and so stay (0,
        // 0).
        if (row.sire >= 1 && row.sire <= n) sire[p] = st.mf_newid[row.sire];
        if (row.dam >= 1 && row.dam <= n) dam[p] = st.mf_newid[row.dam];
    }
    // The order matters: Gamma needs mf_newid and mf_order, k needs Gamma, and the walk needs
    // Gamma.
    read_gamma_coefficients();
    mf_k_factor();
    mf_inbreeding_ml(sire, dam);

    std::vector<double> by_id(entries, 0.0);
    // Back from position to pedigree ID, so that mf_F[id] matches mf_ped[id].
    for (std::int32_t p = 1; p <= n; ++p) by_id[st.mf_order[p]] = st.mf_F[p];
    st.mf_F = std::move(by_id);
    constexpr std::int32_t largest_printed = 20;
    if (n <= largest_printed) {
        print_formatted("(a)", {"inbreeding coefficients"});
        print(std::span<const double>(st.mf_F).subspan(1));
    }
}

void compute_mf_mendelian() {
    mf_pedigree_state& st = detail::state();
    const std::int32_t n = st.mf_nanim;
    // Requires mf_renumber_and_inbreeding to have run. F is indexed by pedigree ID here.
    if (std::ssize(st.mf_F) != std::int64_t{n} + 1 ||
        std::any_of(st.mf_F.begin() + 1, st.mf_F.end(), [](double f) { return f == not_computed; }))
        stop("F not allocated or computed, stop");
    init_mf_mendelian();
    for (std::int32_t id = 1; id <= n; ++id) {
        const mf_ped_line& row = st.mf_ped[id];
        // For example, parents with F 0.1 and 0.3 give D = 0.5 - 0.25·0.4 = 0.4.
        if (row.metafounder != 1) st.mf_D[id] = 0.5 - 0.25 * (st.mf_F[row.sire] + st.mf_F[row.dam]);
    }
}

// Each step needs the state left by the one before it.
void mf_pedigree_inbreeding() {
    read_mf_pedigree();
    mf_renumber_and_inbreeding();
    compute_mf_mendelian();
}

}  // namespace tallix::mf_pedigree
