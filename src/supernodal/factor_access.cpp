// The factor of the solver state: element access, loading a matrix into
// the storage and the dense panel-block description.
#include "supernodal/factor_access.h"

#include <algorithm>

#include "supernodal/info_codes.h"
#include "supernodal/step_detail.h"

namespace tallix::kivrapak {

// Builds a view made of std::span members over the state's arrays. It stays valid only while those
// arrays are not released or reallocated, such as by a load that swaps them.
sx2_factor state_factor(kivra_module_state& st) {
    sx2_factor L;
    L.neq = low32(st.IPAR(ipar::neq));
    L.d = low32(st.IPAR(ipar::panel_size));
    L.snode = st.snode.span();
    L.sol2snode = st.sol2snode.span();
    L.EXTLNZ = st.EXTLNZ.span();
    L.XBSUB = st.XBSUB.span();
    L.BSUB = st.BSUB.span();
    L.ELNZ = st.ELNZ.span();
    return L;
}

double kivra_get_factor_element(std::int64_t i, std::int64_t j, std::int32_t* pos) {
    auto& st = initialised_state();
    std::int64_t at = 0;
    // Below the numeric-factor status no lookup is done; the value is 0.0 and the position 0.
    const double value = st.status() >= STAT_NUMFAC ? get_sx2_factor_element(state_factor(st), i, j, at) : 0.0;
    // The position is written whenever pos is given, and is 0 for an unstored element.
    if (pos) *pos = low32(at);
    return value;
}

void kivra_set_factor_element(std::int64_t i, std::int64_t j, double value, std::int32_t* pos) {
    auto& st = initialised_state();
    std::int64_t at = 0;
    // A row below a panel-packed supernode stops the run inside the setter; an unstored element is
    // left alone.
    if (st.status() >= STAT_NUMFAC) set_sx2_factor_element(state_factor(st), i, j, at, value);
    if (pos) *pos = low32(at);
}

void load_sx2_matrix(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                     std::span<const double> a, std::int32_t& info) {
    auto& st = initialised_state();
    if (st.status() < STAT_SYMFAC) {
        info = info_wrong_step;
        return;
    }
    // Guards the read of ia[n]: ia needs n + 1 row starts, for example 5 when n = 4.
    const bool sized = n >= 0 && static_cast<std::int64_t>(ia.size()) > n;
    // With 1-based row starts, ia[n] - 1 is the entry count; ia = 1,3,4 for n = 2 means 3 entries.
    if (n != low32(st.IPAR(ipar::neq)) || !sized || static_cast<std::int64_t>(ia[n]) - 1 != st.IPAR(ipar::nnz)) {
        info = info_bad_argument;
        return;
    }
    if (const std::int32_t code = detail::check_input(n, ia, ja, a, true)) {
        info = code;
        return;
    }
    // Preset so that both failing outcomes, beyond_panel and not_stored, report the same code.
    info = info_size_mismatch;
    const sx2_load outcome = load_csr_into_sx2<std::int32_t>(state_factor(st), n, ia, ja, a, st.iperm.span(),
                                                             st.iszero.span());
    if (outcome == sx2_load::done) info = info_ok;
}

void init_dense_panel_storage(std::int32_t nB, std::int32_t n, std::int32_t np, std::int32_t d, std::int32_t nA,
                              logical4& packed, std::int32_t& nA_out, std::int32_t& nB_out, std::int32_t& n_out,
                              std::span<std::int32_t> diagpos, std::span<std::int32_t> marks, std::span<double> A,
                              std::span<double> B) {
    nA_out = nA;
    nB_out = nB;
    n_out = n;
    // Panel packing needs at least one panel and a panel size of 1 or more; otherwise diagpos
    // stays zero.
    const bool panels = np > 0 && d >= 1;
    packed = panels ? true4 : false4;
    // diagpos and marks must hold n entries, and A and B nA and nB entries.
    if (n > 0) {
        std::fill_n(diagpos.begin(), n, 0);
        if (panels) set_panel_diagonal_indices(n, np, d, diagpos);
        std::fill_n(marks.begin(), n, 0);
    }
    if (nA > 0) std::fill_n(A.begin(), nA, 0.0);
    if (nB > 0) std::fill_n(B.begin(), nB, 0.0);
}

}  // namespace tallix::kivrapak
