// The APY G-inverse of a full G held in memory: the three blocks cut out of
// G in core-first order, turned into the inverse's blocks by the plain
// kernel, and written back into a full matrix in index order.
#include <algorithm>
#include <vector>

#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::apysub {

namespace {

// The layout of each listed element: a label, two source indices, a target name, two target
// indices and the value.
constexpr std::string_view element_format = "(A,2I6,A,2I6,ES12.4)";

}  // namespace

// Walks G's lower triangle (row j >= column i) and places each element by perm, which must send
// core animals to 1..nCore and young animals to nCore+1..n. Core-core pairs go to Gpp's lower
// triangle, and core-young pairs go to Gpy with the core index as row. Young-young pairs keep only
// their diagonal, in Gyy.
void apy_extract_blocks(dense::matrix_ref<const double> G, std::int32_t nCore, std::int32_t nYoung,
                        std::span<const std::uint8_t> is_proven, std::span<const std::int32_t> perm,
                        dense::matrix_ref<double> Gpp, dense::matrix_ref<double> Gpy, std::span<double> Gyy,
                        std::int32_t verbose) {
    // The sizes are printed at every verbose level.
    print("np", nCore);
    print("ny", nYoung);
    detail::check_block_extents(nCore, nYoung, Gpp, Gpy, Gyy);
    // Only the first nCore rows of each column are cleared, the part the blocks use.
    for (std::int64_t j = 0; j < nCore; ++j) std::fill_n(Gpp.column(j).data(), nCore, 0.0);
    for (std::int64_t j = 0; j < nYoung; ++j) std::fill_n(Gpy.column(j).data(), nCore, 0.0);
    std::fill(Gyy.begin(), Gyy.end(), 0.0);
    // Each element of G's lower triangle with its place in the blocks:
    // copied, then (verbose) listed in the same order.
    const std::int32_t n = nCore + nYoung;
    // One walk serves both the copy and the listing, so the listing follows exactly the order in
    // which elements were placed.
    const auto visit = [&](auto&& element) {
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = i; j <= n; ++j) {
                const std::int32_t pj = perm[j - 1], pi = perm[i - 1];
                const bool j_core = is_proven[j - 1] != 0, i_core = is_proven[i - 1] != 0;
                const double v = G(j - 1, i - 1);
                // Gpp is indexed by (max, min), so only its lower triangle is filled.
                if (j_core && i_core)
                    element(Gpp(std::max(pj, pi) - 1, std::min(pj, pi) - 1), j, i, " -> Gpp", pj, pi, v);
                else if (j_core) element(Gpy(pj - 1, pi - nCore - 1), j, i, " -> Gpy", pj, pi - nCore, v);
                else if (i_core) element(Gpy(pi - 1, pj - nCore - 1), j, i, " -> Gpy", pj - nCore, pi, v);
                else if (j == i) element(Gyy[pj - nCore - 1], j, i, " -> gyy", pj - nCore, pj - nCore, v);
            }
    };
    visit([](double& target, std::int32_t, std::int32_t, std::string_view, std::int32_t, std::int32_t, double v) {
        target = v;
    });
    if (verbose <= 0) return;
    visit([](double&, std::int32_t j, std::int32_t i, std::string_view to, std::int32_t r, std::int32_t c, double v) {
        print_formatted(element_format, {"  G", j, i, to, r, c, v});
    });
    apy_print_matrix(nCore, nCore, Gpp, " - the original Gpp");
    apy_print_matrix(nCore, nYoung, Gpy, " - the original Gpy");
    apy_print_vector(nYoung, Gyy, " - the original gyy", std::nullopt, true);
}

// Scatters the blocks back into Gi by iperm, the core-first position to the original index. Gpp's
// lower triangle and Gpy are written to both symmetric places, and Gyy only to the diagonal. The
// off-diagonal young-young entries of Gi are not written here.
void apy_assemble_inverse(dense::matrix_ref<double> Gi, std::int32_t nCore, std::int32_t nYoung,
                          std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Gpp,
                          dense::matrix_ref<const double> Gpy, std::span<const double> Gyy, std::int32_t verbose) {
    for (std::int32_t i = 1; i <= nCore; ++i)
        for (std::int32_t j = i; j <= nCore; ++j) {
            const std::int32_t a = iperm[i - 1], b = iperm[j - 1];
            // Reads Gpp(j, i) with j >= i, the triangle that the extraction filled.
            Gi(std::max(a, b) - 1, std::min(a, b) - 1) = Gi(std::min(a, b) - 1, std::max(a, b) - 1) = Gpp(j - 1, i - 1);
        }
    for (std::int32_t k = 1; k <= nYoung; ++k)
        for (std::int32_t i = 1; i <= nCore; ++i) {
            const std::int32_t a = iperm[i - 1], b = iperm[nCore + k - 1];
            Gi(a - 1, b - 1) = Gi(b - 1, a - 1) = Gpy(i - 1, k - 1);
        }
    for (std::int32_t k = 1; k <= nYoung; ++k) {
        const std::int32_t b = iperm[nCore + k - 1];
        Gi(b - 1, b - 1) = Gyy[k - 1];
    }
    if (verbose <= 0) return;
    for (std::int32_t i = 1; i <= nCore; ++i)
        for (std::int32_t j = i; j <= nCore; ++j) {
            const std::int32_t a = iperm[i - 1], b = iperm[j - 1];
            print_formatted(element_format,
                            {"  Gpp", j, i, " -> Gi", std::max(a, b), std::min(a, b), Gpp(j - 1, i - 1)});
        }
    for (std::int32_t k = 1; k <= nYoung; ++k)
        for (std::int32_t i = 1; i <= nCore; ++i) {
            const std::int32_t a = iperm[i - 1], b = iperm[nCore + k - 1];
            print_formatted(element_format,
                            {"  Gpy", i, k, " -> Gi", std::max(a, b), std::min(a, b), Gpy(i - 1, k - 1)});
        }
    for (std::int32_t k = 1; k <= nYoung; ++k) {
        const std::int32_t b = iperm[nCore + k - 1];
        print_formatted(element_format, {"  gyy", k, k, " -> Gi", b, b, Gyy[k - 1]});
    }
}

void apy_inverse_dense(dense::matrix_ref<double> Gi, dense::matrix_ref<const double> G, const apy& a,
                       std::int32_t verbose) {
    // All three index arrays are needed before any block is cut.
    if (!a.is_proven.allocated() || !a.perm.allocated() || !a.iperm.allocated())
        stop(free_line_of("ERROR: apy%is_proven, apy%perm, apy%iperm are not associated."));
    const std::int32_t nCore = a.nCore, nYoung = a.nYoung;
    dense::matrix<double> Gpp(nCore, nCore), Gpy(nCore, nYoung);
    std::vector<double> Gyy(static_cast<std::size_t>(nYoung));
    apy_extract_blocks(G, nCore, nYoung, a.is_proven.data(), a.perm.data(), Gpp, Gpy, Gyy, verbose);
    // The kernel turns Gpp, Gpy and Gyy into the inverse's blocks in place. The next call then
    // scatters what it left, so this order is required.
    apy_inverse_kernel(nCore, nYoung, Gpp.values(), Gpy.values(), Gyy, verbose);
    apy_assemble_inverse(Gi, nCore, nYoung, a.iperm.data(), Gpp, Gpy, Gyy, verbose);
}

}  // namespace tallix::apysub
