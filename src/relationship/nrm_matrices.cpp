// The numerator relationship matrix A of the whole module pedigree: by one
// Colleau product per animal, and by the tabular method in dense and in
// hash storage.
#include <algorithm>

#include "genomic_state/genomic.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

// The tabular rule for animal i with parents s and d, codes 1..n with parents
// first: A(i, j) = (A(s, j) + A(d, j)) / 2 for j < i, copied to A(j, i), and
// A(i, i) = 1 + A(s, d) / 2. get(i, j) reads, add(v, i, j) adds.
template <class Get, class Add>
void tabular_rows(const detail::pedigree_columns& p, Get&& get, Add&& add) {
    for (std::int32_t i = 1; i <= p.n; ++i) {
        const std::int32_t s = p.sire[i], d = p.dam[i];
        add(1.0, i, i);
        if (s != 0 && d != 0) add(0.5 * get(s, d), i, i);
        for (std::int32_t j = 1; j < i; ++j) {
            if (s != 0) add(0.5 * get(s, j), i, j);
            if (d != 0) add(0.5 * get(d, j), i, j);
            add(get(i, j), j, i);
        }
    }
}

}  // namespace

void NRM_DENSEM_COLLEAU(sparsem::densem& A) {
    write_line(stdout_unit, "   Calculating A Matrix...by Colleau");
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    genomic::genomic_options& options = genomic::genomic_opts();
    genomic_inbreeding_ml(g.ped_column(2), g.ped_column(3));
    const std::int32_t n = g.nanim;
    sparsem::init_densem(A, n);
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0), y(static_cast<std::size_t>(n) + 1, 0.0);
    const std::int32_t saved_msg = options.msg;
    detail::print_msg_change(saved_msg, 0);
    options.msg = 0;
    const float t0 = get_cpu_time();
    const std::int32_t no_offset[] = {0};
    for (std::int32_t k = 1; k <= n; ++k) {
        if (n > 10) detail::print_progress(" at", k, n);
        std::fill(x.begin(), x.end(), 0.0);
        x[k] = 1.0;
        NRM_times_w8(std::span<double>(y).subspan(1), std::span<const double>(x).subspan(1), 1, no_offset, 1, 1);
        for (std::int32_t j = 1; j <= n; ++j) sparsem::set_densem(y[j], k, j, A);
    }
    print("   Calculating A22 Matrix by Colleau ...elapsed time", get_cpu_time() - t0);
    detail::print_msg_change(0, saved_msg);
    options.msg = saved_msg;
}

void NRM_DENSEM(sparsem::densem& A) {
    const detail::pedigree_columns p = detail::module_columns();
    detail::require_parents_first("NRM_DENSEM", p);
    write_line(stdout_unit, "   Calculating A Matrix...");
    print(p.n);
    sparsem::init_densem(A, p.n);
    tabular_rows(
        p, [&](std::int32_t i, std::int32_t j) { return sparsem::get_densem(i, j, A); },
        [&](double v, std::int32_t i, std::int32_t j) { sparsem::add_densem(v, i, j, A); });
    if (genomic::genomic_opts().msg > 150) {
        write_line(stdout_unit, "Matrix A");
        sparsem::print_densem(A);
    }
    print("   Calculating A Matrix... elapsed time", get_cpu_time());
}

void NRM_SPARSE_HASHM(sparsem::sparse_hashm& A, std::string_view storage) {
    const detail::pedigree_columns p = detail::module_columns();
    detail::require_parents_first("NRM_SPARSE_HASHM", p);
    write_line(stdout_unit, "   Calculating A Matrix...");
    if (storage == "u") stop("NRM_SPARSE_HASHM: not yet implemented upper storage");
    sparsem::init_hashm(A, p.n, std::nullopt, storage);
    tabular_rows(
        p, [&](std::int32_t i, std::int32_t j) { return sparsem::get_hashm(i, j, A); },
        [&](double v, std::int32_t i, std::int32_t j) {
            if (v != 0.0 || i == j) sparsem::add_hashm(v, i, j, A);
        });
    if (genomic::genomic_opts().msg > 150) {
        write_line(stdout_unit, "Matrix A");
        sparsem::print_hashm(A);
    }
    print("   Calculating A Matrix... elapsed time", get_cpu_time());
}

}  // namespace tallix::a22matrix
