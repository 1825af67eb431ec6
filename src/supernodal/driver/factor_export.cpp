// The export of the state's factor to compressed rows.
#include "supernodal/driver/factor_export.h"

#include "supernodal/factor_access.h"

namespace tallix::kivrapak {
namespace {

template <class IaInt>
void export_state_factor(std::span<IaInt> ia, std::span<std::int32_t> ja, std::span<double> a, bool zero_dep) {
    kivra_module_state& st = initialised_state();
    if (st.status() < STAT_SYMFAC) return;
    const sx2_factor L = state_factor(st);
    // The zero-dependency rule needs the marks of a numeric factorisation.
    std::span<const logical4> marks;
    if (st.status() >= STAT_NUMFAC && zero_dep) marks = st.iszero.span();
    if constexpr (sizeof(IaInt) == 8) copy_sx2_to_csr8_zero_dep(L, marks, ia, ja, a);
    else copy_sx2_to_csr_zero_dep(L, marks, ia, ja, a);
}

}  // namespace

void export_sx2_factor(std::span<std::int32_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                       bool zero_dep) {
    export_state_factor<std::int32_t>(ia, ja, a, zero_dep);
}

void export_sx2_factor8(std::span<std::int64_t> ia, std::span<std::int32_t> ja, std::span<double> a,
                        bool zero_dep) {
    export_state_factor<std::int64_t>(ia, ja, a, zero_dep);
}

}  // namespace tallix::kivrapak
