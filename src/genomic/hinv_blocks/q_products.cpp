// The APY G-inverse and the A22-inverse from components times a matrix.
#include "genomic/hinv_blocks/q_products.h"

#include "genomic/genomic.h"
#include "genomic/hinv_blocks/random_group.h"
#include "platform/stop.h"
#include "relationship/a22i_components.h"

namespace tallix::genomic {

using hinv_detail::check_same_size;

void ApyGi_times_Q(dense::matrix_ref<double> R, double alpha, const apysub::apy& a,
                   dense::matrix_ref<const double> Q, bool permute, bool use_Gpy) {
    constexpr std::string_view routine = "ApyGi_times_Q";
    const apysub::apy& blocks = genomic_apy();
    if (use_Gpy && !blocks.Gpy.allocated()) stop("ERROR: ApyGi_times_Q() Gpy is not associated.");
    const std::int64_t nc = a.nCore, ny = a.nYoung, n = nc + ny;
    check_same_size(routine, "rows of Q and nCore + nYoung", Q.rows(), n);
    check_same_size(routine, "rows of R and of Q", R.rows(), Q.rows());
    check_same_size(routine, "columns of R and of Q", R.cols(), Q.cols());
    check_same_size(routine, "length of iperm and nCore + nYoung", a.iperm.extent(0), n);
    check_same_size(routine, "elements of Gpp and nCore squared", blocks.Gpp.size(), nc * nc);
    check_same_size(routine, "length of Gyy and nYoung", blocks.Gyy.size(), ny);
    if (use_Gpy && nc * ny > 0)
        check_same_size(routine, "elements of Gpy and nCore nYoung", blocks.Gpy.size(), nc * ny);
    const dense::matrix_ref<const double> Gpp(blocks.Gpp.data().data(), nc, nc);
    const dense::matrix_ref<const double> Gpy =
        use_Gpy ? dense::matrix_ref<const double>(blocks.Gpy.data().data(), nc, ny) : dense::matrix_ref<const double>();
    apysub::apy_blocks_times_matrix(alpha, a.nCore, a.nYoung, a.iperm.data(), Gpp, Gpy, blocks.Gyy.data(), Q, 0.0, R,
                                    permute);
}

void A22i_comp_times_Q(dense::matrix_ref<double> R, double alpha, const sparsem::sparse_ija& Ai11f,
                       const sparsem::sparse_ija& Ai21, const sparsem::sparse_ija& Ai22,
                       std::span<const std::int32_t> iperm, dense::matrix_ref<const double> Q) {
    constexpr std::string_view routine = "A22i_comp_times_Q";
    if (Q.cols() == 0) return;
    check_same_size(routine, "rows of Q and order of Ai22", Q.rows(), Ai22.n);
    check_same_size(routine, "rows of R and of Q", R.rows(), Q.rows());
    check_same_size(routine, "columns of R and of Q", R.cols(), Q.cols());
    check_same_size(routine, "length of iperm and order of Ai11f", std::ssize(iperm), Ai11f.n);
    if (Ai11f.n > 0) check_same_size(routine, "rows of Ai21 and order of Ai22", Ai21.n, Ai22.n);
    a22matrix::ADD_A22I_TIMES_MATRIX(R, alpha, Ai11f, Ai21, Ai22, iperm, Q);
}

}  // namespace tallix::genomic
