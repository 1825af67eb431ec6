// The symbolic factorisation step: from the pattern and the ordering, the
// structure of the factor (elimination tree, compressed row lists, column
// counts), its supernodes (maximal, then split by nsplit), the panel size,
// and the allocation of the factor storage, on the driver of
// symbolic_driver.h with every progress, memory and error line.
#include <cstdint>
#include <span>

#include "supernodal/steps.h"
#include "supernodal/symbolic/symbolic_driver.h"

namespace tallix::kivrapak {
namespace {

template <class IaInt>
void symfac_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::int32_t& info,
                 std::int32_t verbose) {
    detail::run_symbolic_step(n, ia, info, verbose, detail::symbolic_voice{}, detail::size_by_counts,
                              [&](detail::symbolic_build& b) { return detail::build_from_row_lists(b, ia, ja); });
}

}  // namespace

void kivra_symfac(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                  std::int32_t& info, std::int32_t verbose) {
    symfac_impl<std::int32_t>(n, ia, ja, info, verbose);
}
void kivra_symfac8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                   std::int32_t& info, std::int32_t verbose) {
    symfac_impl<std::int64_t>(n, ia, ja, info, verbose);
}

}  // namespace tallix::kivrapak
