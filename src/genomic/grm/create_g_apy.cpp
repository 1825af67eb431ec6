// G for the algorithm for proven and young: the blocks core by core, core by
// young and the young diagonal of ZZ'/sum2pq built from the packed genotypes
// (VanRaden's first method only), with the scale recorded as for the dense G.
#include <cstdint>

#include "genomic/grm/g_matrix.h"
#include "genomic/grm/g_matrix_detail.h"
#include "genomic/grm/wall_time.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

void create_g_apy(apysub::apy& a, std::int32_t whichG) {
    grm_detail::start_g_construction(whichG, " Calculating G Matrix with APY");
    const genomic_options& options = genomic_opts();
    if (whichG != 1) {
        print("unsupported G_method in APY");
        stop();
    }
    a.inv_sum2pq = 1.0 / a.sum2pq;
    if (options.weightedG)
        apysub::compute_apyg_weighted(a);
    else
        apysub::compute_apyg(a);
    double denominators = 0.0;
    for (std::int32_t k = 1; k <= a.nGen; ++k) denominators += a.denomY(k);
    double& scaleG = genomic_mats().scaleG;
    scaleG = denominators / a.nGen;
    print_wall_time_above_msg_0();
    grm_detail::write_sum2pq(scaleG);
}

}  // namespace tallix::genomic
