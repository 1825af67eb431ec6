// What identifies a matrix handed to the factorisation interface, so that a
// factorisation kept in memory or in a file is used only for the matrix it
// was made for.
#pragma once

#include <cstdint>

#include "sparse/sparsem.h"

namespace tallix::sparseop {

// The order, the number of entries the row starts announce, and 64-bit
// hashes of the set of positions and of the entries with their values. Each
// hash is a sum of a mix of every entry, so that the order of the entries
// within a row does not count. A malformed matrix has a print too: only the
// entries that can be read count.
struct matrix_print {
    std::int32_t n = -1;
    std::int64_t entries = -1;
    std::uint64_t pattern = 0;
    std::uint64_t values = 0;

    bool same_pattern(const matrix_print& other) const {
        return n == other.n && entries == other.entries && pattern == other.pattern;
    }
    friend bool operator==(const matrix_print&, const matrix_print&) = default;
};

template <class Ptr>
matrix_print print_of(const sparsem::basic_ija<Ptr>& A);

}  // namespace tallix::sparseop
