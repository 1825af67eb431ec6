// Caller-held copies of the solver state: emptying a copy, saving the
// solver into it and loading the solver from it, and the rebuild of the
// diagonal positions that every load ends with.
#include <algorithm>

#include "supernodal/driver/state_copies.h"
#include "supernodal/info_codes.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

void kivra_free_state(kivra_state& state) {
    for_each_saved_array([](auto& array) { array.release(); }, state);
    state.first_call = true4;
    default_tables(state.IPAR, state.RPAR);
}

void kivra_save_state(kivra_state& state, std::int32_t& info) {
    info = info_ok;
    kivra_free_state(state);
    const kivra_module_state& st = solver_state();
    // Copies are deep and keep absent arrays absent (solver_array's copy).
    for_each_saved_array([](auto& mine, const auto& solvers) { mine = solvers; }, state, st);
    state.IPAR = st.IPAR;
    state.RPAR = st.RPAR;
    state.first_call = st.first_call;
}

void kivra_load_state(const kivra_state& state, std::int32_t& info) {
    info = info_ok;
    kivra_module_state& st = solver_state();
    st.release_arrays();
    for_each_saved_array([](auto& solvers, const auto& copy) { solvers = copy; }, st, state);
    st.IPAR = state.IPAR;
    st.RPAR = state.RPAR;
    st.first_call = state.first_call;
    rebuild_diagonal_indices(st);
}

void rebuild_diagonal_indices(kivra_module_state& st) {
    if (!st.EXTLNZ.present() || !st.XBSUB.present() || !st.snode.present() || !st.sol2snode.present()) return;
    const std::int64_t ns = low32(st.IPAR(ipar::ns));
    const std::int32_t d = low32(st.IPAR(ipar::panel_size));
    const std::int64_t columns = st.sol2snode.size();
    // Arrays left over from older work (a state file keeps the solver's
    // arrays that it does not carry) need not describe the loaded table:
    // the structure must hold exactly ns supernodes over sol2snode's columns.
    const bool consistent = ns >= 1 && d >= 1 && st.snode.size() == ns + 1 && st.XBSUB.size() == ns + 1 &&
                            st.EXTLNZ.size() == ns + 1 && st.snode[ns] - 1 == columns;
    if (!consistent) {
        st.EXIDIAG.release();
        return;
    }
    st.EXIDIAG.allocate_or_stop(columns);
    set_diagonal_indices(st.XBSUB.span(), d, static_cast<std::int32_t>(ns), st.snode.span(), st.EXIDIAG.span());
}

}  // namespace tallix::kivrapak
