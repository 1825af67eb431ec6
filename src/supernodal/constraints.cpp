// Constraints on equations: marks that the caller stores for the next
// numeric factorisation (which then runs without the Kachman modification)
// and reads back, and the zeroing of constrained rows and columns of a
// matrix in compressed rows.
#include "supernodal/info_codes.h"
#include "supernodal/solver_state.h"

namespace tallix::kivrapak {
namespace {

// n marks of the caller fit the state's equations and the array given.
bool marks_fit(const kivra_module_state& st, std::int32_t n, std::size_t marks) {
    // The caller's n fits when it is zero or negative, which makes the loops that follow run no
    // times. Otherwise it may not exceed iperm, iszero or the caller's array. For example, n = 5
    // with a con of 4 entries fails.
    return n <= 0 || (n <= st.iperm.size() && n <= st.iszero.size() && static_cast<std::size_t>(n) <= marks);
}

void store_marks(kivra_module_state& st, std::int32_t n, std::span<const logical4> con) {
    // Mark i goes to the slot that iperm names, so iszero holds the marks in the state's own
    // order. With iperm = {3,1,2}, con[0] lands in iszero[2].
    for (std::int32_t i = 1; i <= n; ++i) st.iszero[st.iperm[i - 1] - 1] = con[i - 1];
    // Records in the parameter block that marks are now stored.
    st.IPAR(ipar::constraints) = 1;
}

template <class IaInt>
void apply_constraints_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                            std::span<double> a, std::span<const logical4> con, double diag, std::int32_t& info,
                            std::span<double> b) {
    auto& st = initialised_state();
    info = info_ok;
    // ia holds 1-based row starts, with ia[n] one past the last entry, and ja holds 1-based
    // columns. An entry changes when its row or its column is marked. With con = {0,1,0}, row 2
    // keeps only a(2,2) = diag, and a(1,2) and a(3,2) become 0.
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int64_t k = ia[i - 1]; k < ia[i]; ++k) {
            const std::int32_t j = ja[k - 1];
            if (is_set(con[i - 1] | con[j - 1])) a[k - 1] = j == i ? diag : 0.0;
        }
    }
    // An empty b leaves the right-hand side alone.
    if (!b.empty())
        for (std::int32_t i = 1; i <= n; ++i)
            if (is_set(con[i - 1])) b[i - 1] = 0.0;
    // Without iszero, the matrix is still changed and info stays info_ok, but no marks are stored.
    if (!st.iszero.present()) return;
    // The size check comes after a and b are already changed, so a mismatch is answered on a
    // modified matrix.
    if (!marks_fit(st, n, con.size())) {
        info = info_size_mismatch;
        return;
    }
    store_marks(st, n, con);
}

}  // namespace

// Marks are stored only after the symbolic step, once iszero exists. Otherwise nothing is stored.
void kivra_set_constraints(std::int32_t n, std::span<const logical4> con, std::int32_t& info) {
    auto& st = initialised_state();
    if (st.status() < STAT_SYMFAC || !st.iszero.present()) {
        info = info_wrong_step;
        return;
    }
    if (!marks_fit(st, n, con.size())) {
        info = info_size_mismatch;
        return;
    }
    store_marks(st, n, con);
    info = info_ok;
}

void kivra_get_constraints(std::int32_t n, std::span<logical4> con, std::int32_t& info) {
    auto& st = initialised_state();
    // Marks are read back only once a numeric factorisation exists.
    if (st.status() < STAT_NUMFAC) {
        info = info_wrong_step;
        return;
    }
    if (!marks_fit(st, n, con.size())) {
        info = info_size_mismatch;
        return;
    }
    // This reads through the same iperm that store_marks wrote with, so con comes back in the
    // caller's order.
    for (std::int32_t i = 1; i <= n; ++i) con[i - 1] = st.iszero[st.iperm[i - 1] - 1];
    info = info_ok;
}

void kivra_apply_constraints(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<double> a, std::span<const logical4> con, double diag,
                             std::int32_t& info, std::span<double> b) {
    // 4-byte row starts.
    apply_constraints_impl<std::int32_t>(n, ia, ja, a, con, diag, info, b);
}
void kivra_apply_constraints8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                              std::span<double> a, std::span<const logical4> con, double diag,
                              std::int32_t& info, std::span<double> b) {
    // 8-byte row starts.
    apply_constraints_impl<std::int64_t>(n, ia, ja, a, con, diag, info, b);
}

}  // namespace tallix::kivrapak
