// Items on the units of the APY blocks of A22: on a stream unit an item is
// its bytes, on a sequential unit one framed record.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/units.h"

namespace tallix::hinverse::detail {

// The young animals cut over nb block units: [first, last] (1-based) of
// block b. Fewer animals than units: block 1 takes them all, the others are
// empty ([v + 1, v]); else nb blocks of v / nb, the last with the remainder.
struct young_block {
    std::int32_t first, last;
    std::int32_t length() const { return last - first + 1; }
};
constexpr young_block young_block_of(std::int32_t v, std::int32_t nb, std::int32_t b) {
    if (v < nb) return b == 1 ? young_block{1, v} : young_block{v + 1, v};
    const std::int32_t s = v / nb;
    return {(b - 1) * s + 1, b == nb ? v : b * s};
}
// Blocks that hold the young animals: 1 when they are fewer than the units.
constexpr std::int32_t young_blocks(std::int32_t v, std::int32_t nb) { return v < nb ? 1 : nb; }

int write_item(int unit, std::initializer_list<const_bytes> parts);
int read_item(int unit, std::initializer_list<mut_bytes> parts);

// Connected, unformatted and open for writing.
bool writable_unformatted(int unit);

// Back to the start for a new content: a stream file is emptied (a rewind
// would leave the tail of a longer old content), a sequential one rewound.
int restart_for_writing(int unit);

}  // namespace tallix::hinverse::detail
