// Arithmetic of a panel-packed lower triangle: panel count, length, block
// starts, element positions, single-element store and fetch; and the
// position in a column-packed lower triangle.
#include <cmath>

#include "supernodal/sx2_storage.h"
#include "supernodal/utils/csr_utils.h"

namespace tallix::kivrapak {
namespace {

struct block_place {
    std::int64_t start = 0;  // first position of the block, 0 above the block diagonal
    std::int32_t ld = 0;
    std::int32_t ri = 0, cj = 0;  // row and column inside the block, from 1
};

// Block of element (i, j) and its place inside the block.
block_place place_of(std::int32_t np, std::int32_t d, std::int32_t i, std::int32_t j) {
    const std::int32_t bi = (i - 1) / d + 1, bj = (j - 1) / d + 1;
    block_place p;
    p.ri = i - d * (bi - 1);
    p.cj = j - d * (bj - 1);
    if (bi < bj) return p;
    p.start = sx2::panel_start(np, d, bj - 1) + std::int64_t{bi - bj} * d + 1;
    p.ld = (np - bj + 1) * d;
    return p;
}

// The element's position, 0 when it has no storage.
std::int64_t stored_position(std::int32_t np, std::int32_t d, std::int32_t i, std::int32_t j) {
    const block_place p = place_of(np, d, i, j);
    if (p.start <= 0) return 0;
    return p.start + (p.ri - 1) + std::int64_t{p.cj - 1} * p.ld;
}

}  // namespace

std::int32_t panel_count(std::int32_t n, std::int32_t d) {
    if (d < 1) return 0;
    return static_cast<std::int32_t>(std::ceil(static_cast<double>(n) / static_cast<double>(d)));
}

std::int32_t panel_packed_size(std::int32_t n, std::int32_t d) {
    const std::int64_t np = panel_count(n, d);
    if (np <= 0) return 0;
    return static_cast<std::int32_t>(std::int64_t{d} * d * np * (np + 1) / 2);
}

void panel_packed_block(std::int32_t np, std::int32_t d, std::int32_t bi, std::int32_t bj, std::int64_t& start,
                        std::int32_t& ld) {
    start = 0;
    ld = 0;
    if (bi < bj) return;
    start = sx2::panel_start(np, d, bj - 1) + std::int64_t{bi - bj} * d + 1;
    ld = (np - bj + 1) * d;
}

void panel_packed_position(std::int32_t np, std::int32_t d, std::int32_t i, std::int32_t j, std::int64_t& pos,
                           std::int32_t& ld) {
    const block_place p = place_of(np, d, i, j);
    ld = p.ld;
    pos = stored_position(np, d, i, j);
}

void panel_packed_offset(std::int32_t np, std::int32_t d, std::int32_t i, std::int32_t j, std::int64_t& pos,
                         std::int32_t& ld) {
    const block_place p = place_of(np, d, i, j);
    ld = p.ld;
    pos = p.start + (p.ri - 1) + std::int64_t{p.cj - 1} * p.ld;
}

void set_panel_packed_element(double value, std::span<double> P, std::int32_t np, std::int32_t d, std::int32_t i,
                              std::int32_t j) {
    const std::int64_t pos = stored_position(np, d, i, j);
    if (pos > 0 && pos <= static_cast<std::int64_t>(P.size())) P[pos - 1] = value;
}

double get_panel_packed_element(std::span<const double> P, std::int32_t np, std::int32_t d, std::int32_t i,
                                std::int32_t j) {
    const std::int64_t pos = stored_position(np, d, i, j);
    return pos > 0 && pos <= static_cast<std::int64_t>(P.size()) ? P[pos - 1] : 0.0;
}

std::int32_t lower_packed_index(std::int32_t i, std::int32_t j, std::int32_t n) {
    return static_cast<std::int32_t>(i + std::int64_t{j - 1} * (2 * std::int64_t{n} - j) / 2);
}

}  // namespace tallix::kivrapak
