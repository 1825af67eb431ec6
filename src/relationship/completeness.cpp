// Pedigree completeness: how many of the 2^g ancestors of each generation g
// up to maxgen are known, averaged over the generations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "relationship/a22matrix.h"

namespace tallix::a22matrix {

void pedigree_completeness(std::int32_t N, std::span<const std::int32_t> sire, std::span<const std::int32_t> dam,
                           std::int32_t maxgen, std::span<double> result) {
    struct step {
        std::int32_t animal, generation;
    };
    std::vector<double> count(static_cast<std::size_t>(std::max(maxgen, 0)) + 1);
    std::vector<step> stack;
    for (std::int32_t i = 1; i <= N; ++i) {
        result[i] = 0.0;
        if (maxgen <= 0) continue;
        std::fill(count.begin(), count.end(), 0.0);
        // Every path up from i is counted once per generation it reaches.
        stack.assign(1, {i, 1});
        while (!stack.empty()) {
            const step cur = stack.back();
            stack.pop_back();
            for (const std::int32_t p : {dam[cur.animal], sire[cur.animal]}) {
                if (p < 1 || p > N) continue;
                count[cur.generation] += 1.0;
                if (cur.generation < maxgen) stack.push_back({p, cur.generation + 1});
            }
        }
        double sum = 0.0;
        for (std::int32_t g = 1; g <= maxgen; ++g) sum += count[g] / std::ldexp(1.0, g);
        result[i] = sum / maxgen;
    }
}

}  // namespace tallix::a22matrix
