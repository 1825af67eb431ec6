// Products y = A x by Colleau's method over the module pedigree or a reduced
// pedigree, for blocks of vectors with several values per animal, with the
// Mendelian sampling variances formed from F or taken from D_Self.
#include <algorithm>

#include "genomic_state/genomic.h"
#include "pedigree/colleau_passes.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace detail {

void check_product(const pedigree_columns& p, const std::vector<std::int64_t>& offsets, std::int32_t width,
                   std::size_t x_size, std::size_t y_size) {
    if (p.F.empty()) stop("NRM_times_w8: not allocated f");
    if (std::ssize(p.F) != std::int64_t{p.n} + 1)
        stop(free_line_of("NRM_times_w8: size of F not match pedigree", static_cast<std::int32_t>(p.F.size()), p.n));
    if (p.n <= 0 || offsets.empty()) return;
    const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
    const std::int64_t smallest = *lo + width;
    const std::int64_t largest = *hi + std::int64_t{width} * p.n;
    if (smallest < 0 || largest >= static_cast<std::int64_t>(std::min(x_size, y_size)))
        stop("ERROR: NRM_times_w8: block positions outside x or y");
}

}  // namespace detail

namespace {

// The lanes of the block layout: value l of animal a in block k at the
// 0-based index width * (list[first - 1 + k] + a - 1) + l - 1.
std::vector<std::int64_t> block_lane_offsets(std::int32_t first, std::span<const std::int32_t> list,
                                             std::int32_t nblocks, std::int32_t width) {
    std::vector<std::int64_t> offsets;
    if (nblocks <= 0 || width <= 0) return offsets;
    offsets.reserve(static_cast<std::size_t>(nblocks) * static_cast<std::size_t>(width));
    for (std::int32_t k = 0; k < nblocks; ++k) {
        const std::int64_t slots = list[static_cast<std::size_t>(first - 1 + k)];
        for (std::int32_t l = 1; l <= width; ++l) offsets.push_back(std::int64_t{width} * (slots - 1) + l - 1);
    }
    return offsets;
}

// The product with its checks; D_self, when given, holds the variance of each row.
void times_w8(std::span<double> y, std::span<const double> x, std::int32_t first, std::span<const std::int32_t> list,
              std::int32_t nblocks, std::int32_t width, std::optional<std::int32_t> msg,
              const detail::pedigree_columns& p, const std::vector<double>* D_self) {
    namespace colleau = pedigreesub::colleau;
    if (msg) genomic::genomic_opts().msg = *msg;
    const std::vector<std::int64_t> offsets = block_lane_offsets(first, list, nblocks, width);
    detail::check_product(p, offsets, width, x.size(), y.size());
    if (D_self && std::ssize(*D_self) < std::int64_t{p.n} + 1) stop("ERROR: NRM_times_w8_self: D_Self not read");
    if (offsets.empty() || p.n <= 0) return;
    const colleau::lanes L{offsets, width};
    const detail::column_rows rows{&p};
    std::vector<double> w(x.size(), 0.0);
    colleau::backward_add(rows, 1, p.n, L, w.data(), [&](std::int64_t i) { return x[i]; });
    if (D_self)
        colleau::forward(rows, p.n, L, w.data(), y.data(), [&](std::int32_t r) { return (*D_self)[r]; });
    else
        colleau::forward(rows, p.n, L, w.data(), y.data(), [&](std::int32_t r) { return detail::variance_from_F(p, r); });
}

}  // namespace

void NRM_times_w8(std::span<double> y, std::span<const double> x, std::int32_t first,
                  std::span<const std::int32_t> list, std::int32_t nblocks, std::int32_t width,
                  std::optional<std::int32_t> msg, const redped* rp) {
    times_w8(y, x, first, list, nblocks, width, msg, rp ? detail::redped_columns(*rp) : detail::module_columns(),
             nullptr);
}

void NRM_times_w8_self(std::span<double> y, std::span<const double> x, std::int32_t first,
                       std::span<const std::int32_t> list, std::int32_t nblocks, std::int32_t width,
                       std::optional<std::int32_t> msg, const redped& rp) {
    times_w8(y, x, first, list, nblocks, width, msg, detail::redped_columns(rp), &rp.D_Self);
}

}  // namespace tallix::a22matrix
