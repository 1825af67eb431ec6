// Copying or moving a lower triangle (or its trailing columns) from the
// full, indexed and panel-packed forms into LAPACK's lower packed storage,
// one contiguous column at a time.
#include <algorithm>
#include <type_traits>

#include "supernodal_variants/assembly.h"
#include "supernodal_variants/extend_add.h"

namespace tallix::kivrapak {
namespace {

// Columns j1..n of the triangle of order n held in X in form src to AP;
// moved (the source zeroed) or copied, by copy when given.
template <bool Move, class Form>
void columns_to_packed(std::int32_t j1, std::int32_t n, const Form& src,
                       std::conditional_t<Move, double*, const double*> X, double* AP, dcopy_routine copy = nullptr) {
    const detail::lower_packed_form packed{n};
    for (std::int64_t j = std::max(j1, 1); j <= n; ++j) {
        const auto from = X + src.at(j, j);
        double* to = AP + packed.at(j, j);
        const std::int64_t len = n - j + 1;
        if (copy != nullptr) {
            const int count = static_cast<int>(len), one = 1;
            copy(&count, from, &one, to, &one);
        } else {
            std::copy(from, from + len, to);
        }
        if constexpr (Move) std::fill(from, from + len, 0.0);
    }
}

}  // namespace

void move_full_to_packed(std::int32_t n, double* A, double* AP) {
    columns_to_packed<true>(1, n, detail::full_form{n}, A, AP);
}
void move_indexed_to_packed(std::int32_t j1, std::int32_t j2, double* X, const std::int32_t* D, double* AP) {
    columns_to_packed<true>(j1, j2, detail::indexed_form{D}, X, AP);
}
void copy_full_to_packed(std::int32_t j1, std::int32_t n, const double* A, double* AP) {
    columns_to_packed<false>(j1, n, detail::full_form{n}, A, AP);
}
void copy_full_to_packed_blas(std::int32_t j1, std::int32_t n, const double* A, double* AP, dcopy_routine copy) {
    columns_to_packed<false>(j1, n, detail::full_form{n}, A, AP, copy);
}
void copy_panel_to_packed(std::int32_t j1, std::int32_t n, std::int32_t np, std::int32_t d, const double* P,
                          double* AP) {
    columns_to_packed<false>(j1, n, detail::panel_form{np, d}, P, AP);
}
void copy_indexed_to_packed_blas(std::int32_t j1, std::int32_t n, const double* X, const std::int32_t* D, double* AP,
                                 dcopy_routine copy) {
    columns_to_packed<false>(j1, n, detail::indexed_form{D}, X, AP, copy);
}

void pointer_differences(std::int32_t n, const std::int32_t* p, const std::int64_t* q, std::int32_t* sizes) {
    for (std::int32_t i = 0; i < n; ++i) {
        sizes[2 * i] = p[i + 1] - p[i];
        sizes[2 * i + 1] = static_cast<std::int32_t>(q[i + 1] - q[i]);
    }
}

void pack_update(std::int32_t m, double* W, double* P) { move_full_to_packed(m, W, P); }
void pack_update_pp(bool, std::int32_t m, double* W, const std::int32_t* DW, double* P) {
    move_indexed_to_packed(1, m, W, DW, P);
}

}  // namespace tallix::kivrapak
