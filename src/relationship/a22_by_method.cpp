// Dense A22 of the genotyped animals by the method whichA22 chooses: the
// recursive tabular method (1), one Colleau product per genotyped animal on
// the module pedigree (2), or parallel Colleau products on the reduced
// pedigree (3 and 4, extracted in pedigree order or parents first), and the
// builder with self-fertilisation, which shares the parallel loop.
#include <algorithm>

#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22_columns.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace detail {

// Value 4 takes extract_redped_force and every other value, 3 included, takes extract_redped, so
// any unexpected whichA22 silently falls back to the second extraction.
void extract_by_method(redped& rp, std::int32_t whichA22) {
    if (whichA22 == 4) extract_redped_force(rp);
    else extract_redped(rp);
}

void build_a22_columns(sparsem::densem& A22, const redped& rp, bool self_fertilisation, std::int32_t team) {
    const auto ngen = static_cast<std::int32_t>(rp.genid.size());
    const pedigree_columns p = redped_columns(rp);
    check_product(p, {-1}, 1, static_cast<std::size_t>(p.n), static_cast<std::size_t>(p.n));
    std::vector<double> D(static_cast<std::size_t>(p.n) + 1, 0.0);
    // With self_fertilisation the variances are taken as stored in rp.D_Self; otherwise they are
    // derived from each row's inbreeding, which must therefore already be in rp.
    for (std::int32_t r = 1; r <= p.n; ++r) D[r] = self_fertilisation ? rp.D_Self[r] : variance_from_F(p, r);
    sparsem::init_densem(A22, ngen);
    const double t0 = wall_seconds();
    // With no genotyped animals A22 is still initialised (to size 0), but no product runs.
    if (ngen > 0)
        listed_columns(column_rows{&p}, p.n, D, {}, 1.0, rp.genid, ngen,
                       dense::matrix_ref<double>(A22.a.data(), ngen, ngen), team);
    const std::int32_t counts[] = {dense::mkl_max_threads(), team};
    print_openmp_time("    Calculating A22 Matrix by Colleau OpenMP...elapsed time: ", wall_seconds() - t0, counts);
}

}  // namespace detail

namespace {

// Replaces whatever the chosen method left in the module's F (the -1 memo of method 1 or the
// inbreeding of method 2) with nanim+1 zeros.
void reset_module_inbreeding() {
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    g.F.assign(static_cast<std::size_t>(g.nanim) + 1, 0.0);
}

// The memo of the recursive method: every animal not yet known.
void start_memo() {
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    g.F.assign(static_cast<std::size_t>(g.nanim) + 1, -1.0);
    // Code 0 is the only entry known from the start, at inbreeding 0; every other entry stays -1
    // until the recursion fills it.
    g.F[0] = 0.0;
}

// Element (i, j) = a(genId(i), genId(j)) for the whole square; a genotyped
// animal without pedigree code (0) has a zero row and column.
void recursive_elements(sparsem::densem& A22) {
    const std::span<const std::int32_t> genId = detail::genotype_list();
    // Lower bound 0, unlike CREATEA22COLLEAU's 1, so unknown codes are accepted here and yield
    // zero rows.
    detail::require_listed_codes("create_a22_by_method", genId, 0, genomic::genomic_ped().nanim);
    const float t0 = get_cpu_time();
    const auto ngen = static_cast<std::int32_t>(genId.size());
    // Both triangles are computed, so CFFA runs ngen² times. For genId {5, 0}, (1,1) = CFFA(5,5)
    // and the other three elements are 0.
    for (std::int32_t i = 1; i <= ngen; ++i)
        for (std::int32_t j = 1; j <= ngen; ++j) {
            const std::int32_t b = genId[i - 1], c = genId[j - 1];
            sparsem::set_densem(b == 0 || c == 0 ? 0.0 : CFFA(b, c), i, j, A22);
        }
    print("   Calculating A22 recursive Matrix...elapsed time", get_cpu_time() - t0);
}

void colleau_on_reduced_pedigree(sparsem::densem& A22, std::int32_t whichA22, const genomic::genomic_options& options) {
    const std::int32_t team = dense::default_team_size();
    if (options.msg > 150) write_line(stdout_unit, "Calculating A22 Matrix by Alternative Colleau Method");
    redped rp;
    detail::extract_by_method(rp, whichA22);
    // The inbreeding must be in rp before build_a22_columns, whose variances are derived from it.
    if (options.ReadExternalInbreeding) {
        write_line(stdout_unit, "    Read external inbreeding coefficients");
        read_redped_inbreeding(rp, options.external_inbreeding_file);
    } else {
        compute_redped_inbreeding(rp);
    }
    if (options.msg > 150)
        for (std::int32_t i = 1; i <= rp.n; ++i) print(rp.oldid[i], rp.F[i], i, rp.ped(i, 2), rp.ped(i, 3));
    detail::build_a22_columns(A22, rp, false, team);
}

}  // namespace

// Any whichA22 outside 1–4 returns with A22 and the module's F both untouched.
void create_a22_by_method(sparsem::densem& A22, std::int32_t whichA22) {
    switch (whichA22) {
    case 1:
        sparsem::init_densem(A22, static_cast<std::int32_t>(detail::genotype_list().size()));
        start_memo();
        recursive_elements(A22);
        break;
    case 2: {
        genomic::genomic_pedigree& g = genomic::genomic_ped();
        // Fills the module pedigree's inbreeding from its sire and dam columns before the serial
        // products read it.
        genomic_inbreeding_ml(g.ped_column(2), g.ped_column(3));
        CREATEA22COLLEAU(A22);
        break;
    }
    case 3:
    case 4:
        colleau_on_reduced_pedigree(A22, whichA22, genomic::genomic_opts());
        break;
    default:
        return;
    }
    // Runs after cases 1–4, so the memo or inbreeding a method left behind never outlives the
    // call.
    reset_module_inbreeding();
}

// Unlike create_a22_by_method, this leaves the module's F as it is.
void CREATEA22COLLEAU2(sparsem::densem& A22) {
    const genomic::genomic_options& options = genomic::genomic_opts();
    colleau_on_reduced_pedigree(A22, options.A22.which, options);
}

void CREATEA22COLLEAU(sparsem::densem& A22) {
    genomic::genomic_options& options = genomic::genomic_opts();
    const detail::pedigree_columns p = detail::module_columns();
    const std::span<const std::int32_t> genId = detail::genotype_list();
    // Parents must precede their progeny and every listed code must lie in 1..n, because x is
    // indexed by code minus 1.
    detail::require_parents_first("CREATEA22COLLEAU", p);
    detail::require_listed_codes("CREATEA22COLLEAU", genId, 1, p.n);
    const auto ngen = static_cast<std::int32_t>(genId.size());
    std::vector<double> x(static_cast<std::size_t>(p.n), 0.0), y(static_cast<std::size_t>(p.n), 0.0);
    const std::int32_t saved_msg = options.msg;
    detail::print_msg_change(saved_msg, 0);
    // msg is forced to 0 for the products and restored to its saved value after the loop.
    options.msg = 0;
    print(ngen);
    sparsem::init_densem(A22, ngen);
    const float t0 = get_cpu_time();
    const std::int32_t no_offset[] = {0};
    for (std::int32_t l = 1; l <= ngen; ++l) {
        if (ngen > 10) detail::print_progress(" at", l, ngen);
        std::fill(x.begin(), x.end(), 0.0);
        // For genId[l-1] = 7, x[6] = 1, so y is column 7 of A. Row l then takes y at every listed
        // code, which gives the same matrix as filling columns because A is symmetric.
        x[genId[l - 1] - 1] = 1.0;
        NRM_times_w8(y, x, 1, no_offset, 1, 1);
        for (std::int32_t j = 1; j <= ngen; ++j) sparsem::set_densem(y[genId[j - 1] - 1], l, j, A22);
    }
    print("   Calculating A22 Matrix by Colleau ...elapsed time", get_cpu_time() - t0);
    detail::print_msg_change(0, saved_msg);
    options.msg = saved_msg;
}

// Same elements as case 1 of create_a22_by_method, but the -1/known memo stays in the module's F
// afterwards.
void CREATEA22RECURSIVE(sparsem::densem& A22) {
    sparsem::init_densem(A22, static_cast<std::int32_t>(detail::genotype_list().size()));
    start_memo();
    recursive_elements(A22);
}

}  // namespace tallix::a22matrix
