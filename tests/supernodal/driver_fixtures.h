// Fixtures for the driver's tests: small matrices taken through the steps,
// snapshots of the whole solver state for comparisons, framed records as
// the state file and the binary dumps hold them, and hand-made factor
// storages of the worked layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "solver_fixtures.h"
#include "supernodal/driver/state_copies.h"
#include "supernodal/steps.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak::testing {

// A positive definite matrix of n equations (upper triangle, diagonal
// first): a band of width two plus a coupling of the first and last rows.
inline csr_matrix band_matrix(std::int32_t n) {
    std::vector<std::vector<std::pair<std::int32_t, double>>> rows(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
        rows[i - 1].emplace_back(i, 10.0 + i);
        if (i + 1 <= n) rows[i - 1].emplace_back(i + 1, -1.0);
        if (i + 2 <= n) rows[i - 1].emplace_back(i + 2, 0.5);
    }
    if (n > 3) rows[0].emplace_back(n, -0.25);
    return from_rows(rows);
}

// Orders (AMD), analyses and factorises m with panel size d; the first
// non-zero info, 0 when every step succeeds.
inline std::int32_t factorise_matrix(const csr_matrix& m, std::int32_t d = 256) {
    std::int32_t info = 0, rank = 0;
    kivra_set_ipar(ipar::panel_size, d, std::nullopt);
    kivra_order(m.n, m.ia, m.ja, 1, info);
    if (info == 0) kivra_symfac(m.n, m.ia, m.ja, info);
    if (info == 0) KIVRA_FAC_SNLL(m.n, m.ia, m.ja, m.a, rank, info);
    return info;
}

// The whole solver state as it stands: the ten saved arrays, the tables,
// first_call and EXIDIAG.
struct state_snapshot {
    kivra_state saved;
    solver_array<std::int32_t> EXIDIAG;
};

inline state_snapshot take_snapshot() {
    state_snapshot s;
    const kivra_module_state& st = solver_state();
    for_each_saved_array([](auto& mine, const auto& solvers) { mine = solvers; }, s.saved, st);
    s.saved.IPAR = st.IPAR;
    s.saved.RPAR = st.RPAR;
    s.saved.first_call = st.first_call;
    s.EXIDIAG = st.EXIDIAG;
    return s;
}

template <class T>
bool same_array(const solver_array<T>& a, const solver_array<T>& b) {
    if (a.present() != b.present() || a.size() != b.size()) return false;
    return a.size() == 0 || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(T)) == 0;
}

// The snapshots agree in every array (absent or present, length and
// bytes), both tables (bytes) and first_call.
inline bool same_state(const state_snapshot& a, const state_snapshot& b) {
    bool same = same_array(a.EXIDIAG, b.EXIDIAG) && a.saved.first_call == b.saved.first_call &&
                std::memcmp(&a.saved.IPAR, &b.saved.IPAR, sizeof(a.saved.IPAR)) == 0 &&
                std::memcmp(&a.saved.RPAR, &b.saved.RPAR, sizeof(a.saved.RPAR)) == 0;
    for_each_saved_array([&](const auto& x, const auto& y) { same = same && same_array(x, y); }, a.saved, b.saved);
    return same;
}

// Bytes of an unformatted record: its length, the data, the length again.
template <class T>
std::string framed(const T* data, std::size_t count) {
    const auto bytes = static_cast<std::int32_t>(count * sizeof(T));
    std::string r(reinterpret_cast<const char*>(&bytes), 4);
    r.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    r.append(reinterpret_cast<const char*>(&bytes), 4);
    return r;
}
template <class T>
std::string framed(const std::vector<T>& v) {
    return framed(v.data(), v.size());
}
template <class T>
std::string framed_value(T v) {
    return framed(&v, 1);
}

// A hand-made storage of nine columns: supernodes {1,2,3} (no rows below),
// {4,5,6} with off-diagonal rows 7 and 9, {7,8,9}; value k + 1 at ELNZ(k + 1).
struct worked_storage {
    std::vector<std::int32_t> snode = {1, 4, 7, 10};
    std::vector<std::int32_t> sol2snode = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    std::vector<std::int64_t> XBSUB = {1, 1, 3, 3};
    std::vector<std::int32_t> BSUB = {7, 9};
    std::vector<std::int64_t> EXTLNZ;
    std::vector<double> ELNZ;
    sx2_factor factor;

    explicit worked_storage(std::int32_t d) {
        EXTLNZ = {1};
        for (std::int32_t s = 1; s <= 3; ++s)
            EXTLNZ.push_back(EXTLNZ.back() + sx2::block_length(3, XBSUB[s] - XBSUB[s - 1], d));
        ELNZ.resize(static_cast<std::size_t>(EXTLNZ.back() - 1));
        for (std::size_t k = 0; k < ELNZ.size(); ++k) ELNZ[k] = static_cast<double>(k + 1);
        factor = {9, d, snode, sol2snode, EXTLNZ, XBSUB, BSUB, ELNZ};
    }
};

}  // namespace tallix::kivrapak::testing
