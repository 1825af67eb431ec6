// The right-hand-side update by G and A22 and its saved products.
#include "genomic/hinv_blocks/rhs_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/random_group.h"
#include "itsolve/itsolve.h"
#include "model/model_desc.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

constexpr std::string_view aold_gold_file = "xAoldxGold";

// The products file is opened unformatted; a failure to open stops.
void open_aold_gold() {
    if (open_unit(aold_gold_unit, {.file = std::string(aold_gold_file), .form = file_form::unformatted}) != 0)
        stop("cannot open " + std::string(aold_gold_file));
}

void read_products(std::span<double> v) {
    // One record fills v. On a missing or short record the unit is closed before the stop.
    if (read_record(aold_gold_unit, {as_writable_bytes_of(v)}) != iostat_ok) {
        close_unit(aold_gold_unit);
        stop("read_aold_gold: a record of " + std::string(aold_gold_file) + " is missing or too short");
    }
}

void write_products(std::span<const double> Aold, std::optional<std::span<const double>> Gold) {
    open_aold_gold();
    int iostat = write_record(aold_gold_unit, {as_bytes_of(Aold)});
    // Gold is written only after Aold was written, and only when it is given. A failure in either
    // write or in the close stops.
    if (iostat == iostat_ok && Gold) iostat = write_record(aold_gold_unit, {as_bytes_of(*Gold)});
    if (close_unit(aold_gold_unit) != iostat_ok || iostat != iostat_ok)
        stop("save_aold_gold: failed to write " + std::string(aold_gold_file));
}

bool all_zero(std::span<const double> v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
}

// One pair of nGen saved products serves every step: one step, or wld 1
// (the pair is not read); otherwise each step has a block of its own.
bool shares_one_pair(std::int64_t length, std::int32_t n, std::int32_t active_steps, double wld) {
    // For example, a length of nGen with 3 steps and wld 0.5 gives per-step blocks, so Gold must
    // then hold 3 nGen values.
    return length == n && (active_steps <= 1 || wld == 1.0);
}

// y = A^-1 u by conjugate gradients from a zero start, diagonal
// preconditioner, no report.
void solve_from_zero(const sparsem::densem& A, std::span<const double> u, std::span<double> y) {
    // The solver starts from y, so y is zeroed first.
    std::fill(y.begin(), y.end(), 0.0);
    itsolve::SOLVE_DENSEM_PCG(A, u, y, std::nullopt, 0);
}

}  // namespace

void read_aold_gold(std::span<double> Aold, std::optional<std::span<double>> Gold) {
    // Both vectors are zeroed first, so a missing file yields zero old products. They are read in
    // the order they were written: Aold, then Gold.
    std::fill(Aold.begin(), Aold.end(), 0.0);
    if (Gold) std::fill(Gold->begin(), Gold->end(), 0.0);
    print("Reading Aold, Gold");
    if (!inquire_file(aold_gold_file).exists) {
        print("Reading Aold, Gold NOT EXIST quick return");
        return;
    }
    open_aold_gold();
    read_products(Aold);
    if (Gold) read_products(*Gold);
    close_unit(aold_gold_unit);
}

void save_aold_gold(std::span<const double> Aold, std::optional<std::span<const double>> Gold) {
    print("Saving Aold, Gold");
    write_products(Aold, Gold);
}

void update_rhs_by_g_a22(std::span<double> rhs, std::span<const double> sol, std::span<const double> Gold,
                         std::span<const double> Aold, std::int32_t eff, std::span<const std::int32_t> offsets,
                         std::int32_t ngroup, std::int32_t ntr, const sparsem::densem& G, const sparsem::densem& A22,
                         std::span<double> d, const sparsem::densem* GimA22i) {
    constexpr std::string_view routine = "update_rhs_by_g_a22";
    const hinv_detail::random_group group{routine, eff, ngroup, ntr, offsets, model::current_model()};
    const genomic_genotypes& geno = genomic_geno();
    const std::int32_t n = geno.nGen;
    const double wld = genomic_opts().wld;

    // ---- Checks before anything changes ---------------------------------------
    std::int32_t active_steps = 0;
    bool per_step = false;  // one block of saved products per step
    // Without any combination, only the lengths of d and rhs are checked.
    if (group.combinations() > 0) {
        group.check();
        hinv_detail::check_same_size(routine, "genotyped animals listed and nGen", std::ssize(geno.genId), n);
        hinv_detail::check_same_size(routine, "order of G and nGen", G.n, n);
        hinv_detail::check_same_size(routine, "order of A22 and nGen", A22.n, n);
        // The largest genId is the highest level addressed, which bounds every equation touched in
        // rhs and sol.
        const std::int64_t last_level = hinv_detail::largest_level(geno.genId);
        group.check_equations(last_level, std::ssize(rhs), "rhs");
        group.check_equations(last_level, std::ssize(sol), "sol");
        for (std::int32_t r = 1; r <= group.combinations(); ++r)
            if (group.V(r, r) != 0.0) ++active_steps;
        per_step = !shares_one_pair(std::ssize(Gold), n, active_steps, wld);
        if (per_step)
            hinv_detail::check_same_size(routine, "length of Gold and nGen times the steps with a variance",
                                         std::ssize(Gold), std::int64_t{n} * std::max(active_steps, 1));
        hinv_detail::check_same_size(routine, "length of Aold and of Gold", std::ssize(Aold), std::ssize(Gold));
    }
    hinv_detail::check_same_size(routine, "length of d and of rhs", std::ssize(d), std::ssize(rhs));

    // d is cleared before the quick return, so the caller always gets zeros for untouched
    // equations.
    std::fill(d.begin(), d.end(), 0.0);
    if (all_zero(sol)) {
        print("all solutions zero, quick return");
        return;
    }
    sparsem::set_solver_options(1e-20f);

    // The products this call saves: the caller's until a step replaces its
    // block.
    std::vector<double> Anew(Aold.begin(), Aold.end()), Gnew(Gold.begin(), Gold.end());
    std::vector<std::int64_t> q(static_cast<std::size_t>(n));
    std::vector<double> u(q.size());
    std::int32_t step = 0;
    for (std::int32_t j = 1; j <= ngroup; ++j) {
        for (std::int32_t t = 1; t <= ntr; ++t) {
            // q maps genotyped animal l to its equation, using its genId as the level of member j
            // for trait t.
            for (std::int32_t l = 1; l <= n; ++l) q[l - 1] = group.equation(j, geno.genId[l - 1], t);
            const std::int32_t r = (j - 1) * ntr + t;
            const double v = group.V(r, r);
            // A zero variance is skipped without advancing step, matching the count of
            // active_steps so that the blocks line up.
            if (v == 0.0) continue;
            for (std::size_t l = 0; l < q.size(); ++l) u[l] = sol[static_cast<std::size_t>(q[l] - 1)];
            if (GimA22i != nullptr) stop("doing update rhs by GimA22i not implemented");

            // Per step, the block starts at step * nGen; otherwise every step reuses the single
            // pair at offset 0.
            const std::size_t block = per_step ? static_cast<std::size_t>(step) * q.size() : 0;
            const std::span<double> yA = std::span<double>(Anew).subspan(block, q.size());
            const std::span<double> yG = std::span<double>(Gnew).subspan(block, q.size());
            const std::span<const double> oldA = Aold.subspan(block, q.size()), oldG = Gold.subspan(block, q.size());
            // A zero u (an effect or a trait not yet solved) has zero products.
            if (all_zero(u)) {
                std::fill(yG.begin(), yG.end(), 0.0);
                std::fill(yA.begin(), yA.end(), 0.0);
            } else {
                print("solving for G");
                solve_from_zero(G, u, yG);
                print("solving for G done");
                print("solving for A");
                solve_from_zero(A22, u, yA);
                print("solving for A done");
            }
            // The new solves are blended with the old products by wld. For example, wld 0.5, new 2
            // and old 4 give 3; with wld 1 the old values play no part.
            for (std::size_t l = 0; l < q.size(); ++l) {
                yG[l] = wld * yG[l] + (1.0 - wld) * oldG[l];
                yA[l] = wld * yA[l] + (1.0 - wld) * oldA[l];
            }
            // The file is rewritten after each step, so it holds every block replaced so far.
            save_aold_gold(Anew, std::span<const double>(Gnew));

            for (std::size_t l = 0; l < q.size(); ++l) {
                const auto e = static_cast<std::size_t>(q[l] - 1);
                // d(e) = v (A22-inverse u - G-inverse u) at each animal's equation, and rhs
                // accumulates d.
                d[e] = (yA[l] - yG[l]) * v;
                rhs[e] += d[e];
            }
            ++step;
        }
    }
}

}  // namespace tallix::genomic
