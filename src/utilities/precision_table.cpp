// Precision table over the member patterns of a fixed eight-member pedigree.
#include <array>

#include "platform/text.h"
#include "utilities/statistics.h"

namespace tallix::utilities {

namespace {

// Additive relationships: members 5-8 unrelated founders; 1 = 5 x 7,
// 2 = 6 x 8, 3 = 5 x 6, 4 = 7 x 8.
constexpr std::array<std::array<double, 8>, 8> relationship = {{
    {1, 0, 0.25, 0.25, 0.5, 0, 0.5, 0},
    {0, 1, 0.25, 0.25, 0, 0.5, 0, 0.5},
    {0.25, 0.25, 1, 0, 0.5, 0.5, 0, 0},
    {0.25, 0.25, 0, 1, 0, 0, 0.5, 0.5},
    {0.5, 0, 0.5, 0, 1, 0, 0, 0},
    {0, 0.5, 0.5, 0, 0, 1, 0, 0},
    {0.5, 0, 0, 0.5, 0, 0, 1, 0},
    {0, 0.5, 0, 0.5, 0, 0, 0, 1},
}};

}  // namespace

void subset_precision_table(std::span<double, 256> table) {
    const double threshold = sp(0.9999);
    for (unsigned m = 0; m < 256; ++m) {
        std::array<double, 8> c{};
        for (unsigned k = 0; k < 8; ++k)
            if (m & (1u << k)) c[k] = k < 4 ? 0.5 : -0.25;
        double q = 0;
        for (std::size_t i = 0; i < 8; ++i)
            for (std::size_t j = 0; j < 8; ++j) q += c[i] * relationship[i][j] * c[j];
        table[m] = q < threshold ? 1 / (1 - q) : 0;
    }
}

}  // namespace tallix::utilities
