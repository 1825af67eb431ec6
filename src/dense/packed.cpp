// Upper-packed storage: order from length, positions, packing and unpacking.
#include "dense/packed.h"

#include <algorithm>
#include <cmath>

#include "dense/detail.h"

namespace tallix::dense {

std::int64_t packed_order(std::int64_t length) {
    if (length < 1) return 0;
    // Start from the floating-point root and correct it with exact integer
    // arithmetic, so that no rounding can give one too many or too few.
    // (The triangular numbers are formed in 128 bits, which no length overflows.)
    const auto triangle = [](std::int64_t k) { return static_cast<__int128>(k) * (k + 1) / 2; };
    auto n = static_cast<std::int64_t>((std::sqrt(8.0 * static_cast<double>(length) + 1.0) - 1.0) / 2.0);
    while (n > 0 && triangle(n) > length) --n;
    while (triangle(n + 1) <= length) ++n;
    return n;
}

std::int32_t packed_index(std::int32_t i, std::int32_t j, std::int32_t n) {
    if (j < i) std::swap(i, j);
    const std::int64_t k = std::int64_t{n} * (i - 1) - std::int64_t{i} * (i - 3) / 2 + j - i;
    return static_cast<std::int32_t>(k);
}

namespace detail {

template <class T>
void unpack_symm(std::span<const T> p, matrix_ref<T> a) {
    const std::int64_t n = a.rows();
    require_length("unpack_symm", "P", static_cast<std::int64_t>(p.size()), packed_length(n));
    require_columns("unpack_symm", a);
    for (std::int64_t j = 0; j < a.cols(); ++j) std::fill_n(a.column(j).data(), n, T{0});
    // Packed row i holds (i, i), (i, i+1), ..., (i, n).
    std::int64_t k = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = i; j < n; ++j, ++k) {
            a(i, j) = p[k];
            a(j, i) = p[k];
        }
    }
}

template <class T>
void pack_symm(matrix_ref<const T> a, std::span<T> p) {
    const std::int64_t n = a.rows();
    require_length("pack_symm", "P", static_cast<std::int64_t>(p.size()), packed_length(n));
    require_columns("pack_symm", a);
    std::int64_t k = 0;
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = j; i < n; ++i) p[k++] = a(i, j);
}

template <class T>
matrix<T> unpacked(std::span<const T> p) {
    const std::int64_t n = packed_order(static_cast<std::int64_t>(p.size()));
    matrix<T> a(n, n);
    unpack_symm<T>(p, a);
    return a;
}

template void unpack_symm<double>(std::span<const double> p, matrix_ref<double> a);
template void unpack_symm<float>(std::span<const float> p, matrix_ref<float> a);
template void pack_symm<double>(matrix_ref<const double> a, std::span<double> p);
template void pack_symm<float>(matrix_ref<const float> a, std::span<float> p);
template matrix<double> unpacked<double>(std::span<const double> p);
template matrix<float> unpacked<float>(std::span<const float> p);

}  // namespace detail

void unpack_symm_r8(std::span<const double> p, matrix_ref<double> a) { detail::unpack_symm<double>(p, a); }
void unpack_symm_r4(std::span<const float> p, matrix_ref<float> a) { detail::unpack_symm<float>(p, a); }
void pack_symm_r8(matrix_ref<const double> a, std::span<double> p) { detail::pack_symm<double>(a, p); }
void pack_symm_r4(matrix_ref<const float> a, std::span<float> p) { detail::pack_symm<float>(a, p); }

}  // namespace tallix::dense
