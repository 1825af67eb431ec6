// The walks of the alternative selected inversions, from the last
// supernode to the first (see selinv.h for the method and its terms):
// the tiled form and the instrumented form share one walk built from the
// per-supernode steps of selinv_steps.cpp; the Cholesky form turns each
// supernode into LDL' form and runs supernodal_sx2_invmf.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "dense/blas_calls.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "supernodal/numeric/numeric_detail.h"
#include "supernodal/selinv/selinv_detail.h"
#include "supernodal_variants/selinv_variants.h"

namespace tallix::kivrapak {
namespace {

// The tiled flavour uses potri_panel_tiled and the direct gathers and prints nothing; the
// instrumented one uses the tables of diagonal positions and reports its timings.
enum class invmf_flavour { tiled, instrumented };

// The timed stages of the instrumented walk, in the order of the report.
enum class invmf_stage { tpanel, troot, tstep0, tstep1, tstep1a, tstep2, tstep3, tstep4, tstep5, count };
// The count member only sizes the arrays; the labels follow the stage order, so a stage's index
// selects its label and its slots in one_ and total_.
constexpr std::size_t invmf_stage_count = static_cast<std::size_t>(invmf_stage::count);
constexpr std::array<std::string_view, invmf_stage_count> invmf_stage_labels = {
    "tpanel  (root panel potri)   ", "troot   (root normal potri)  ", "tstep0  (preparations)       ",
    "tstep1  (Z2 <- C * T2)       ", "tstep1a (extract diag)       ", "tstep2  (adjust Z2)          ",
    "tstep3  (Z1 <- (Z2)**T * T2) ", "tstep4  (Z1 <- Z1 + inv(D))  ", "tstep5  (adjust Z1 )         "};

// Seconds between two counts, in single precision, without a wrap rule.
double count_seconds(std::int32_t c0, std::int32_t c1) {
    // For example, a difference of 2500 counts at a rate of 1000 gives 2.5 seconds.
    return static_cast<double>(static_cast<float>(c1 - c0) / static_cast<float>(count_clock_rate));
}

// out := -in for n values.
void negate_into(const double* in, std::int64_t n, double* out) {
    // Used for T2 = -Z2 and T1 = -L11, taken before Z2 and the diagonal block are overwritten.
    for (std::int64_t k = 0; k < n; ++k) out[k] = -in[k];
}

// allocate must succeed before run, which walks the supernodes from ns down to 1 and overwrites L
// in place; print_totals reports the sums the walk collected.
class invmf_walk {
public:
    invmf_walk(const sx2_factor& L, const spinv_options& opt, invmf_flavour flavour)
        : L_(L), opt_(opt), flavour_(flavour) {}

    // Returns false on the first refusal; && stops there, so later arrays are not requested. The
    // instrumented flavour also needs d*d values of work for potri_panel, a diagonal position per
    // equation and plan.maxnc column positions.
    bool allocate(const spinv_plan& plan) {
        if (!TMP_.allocate(std::max<std::int64_t>(plan.maxTMP, 0))) return false;
        if (flavour_ == invmf_flavour::tiled) return true;
        return trtri_.allocate(std::int64_t{L_.d} * L_.d) && diagpos_.allocate(L_.neq) && cdiag_.allocate(plan.maxnc);
    }

    void run(std::int32_t ns, std::span<const logical4> iszero) {
        // The marked equations are cleared before any supernode is inverted; the drivers set their
        // diagonals to 0.0 after the walk.
        clear_sx2_iszero_equations(L_, ns, iszero, 1.0);
        if (flavour_ == invmf_flavour::instrumented) set_diagonal_indices(L_.XBSUB, L_.d, ns, L_.snode, diagpos_.span());
        // From last to first, so each gather of C reads rows R below the supernode that the walk
        // has already passed.
        for (std::int32_t s = ns; s >= 1; --s) {
            // Cleared for each supernode so that stages it skips, as in a one-column root, report
            // 0.
            one_.fill(0.0);
            const detail::supernode_shape S = detail::shape_of(L_, s);
            // A supernode without off-diagonal rows is a root and is inverted as a dense block on
            // its own.
            if (S.m <= 0) invert_root(S);
            else invert_supernode(s, S);
            if (flavour_ == invmf_flavour::instrumented)
                write_formatted_or_stop(100, "(I10,2I7,10F10.2)",
                                        {s, S.w, S.m, one_[0], one_[1], one_[2], one_[3], one_[4], one_[5], one_[6],
                                         one_[7], one_[8]});
        }
    }

    void print_totals() const {
        for (std::size_t k = 0; k < invmf_stage_count; ++k)
            print_formatted("(A,F10.1)", {invmf_stage_labels[k], total_[k]});
    }

private:
    template <class Fn>
    void stage(invmf_stage k, Fn&& fn) {
        const std::int32_t c0 = count_clock();
        fn();
        const double t = count_seconds(c0, count_clock());
        one_[static_cast<std::size_t>(k)] = t;
        total_[static_cast<std::size_t>(k)] += t;
    }

    // A root with one column is inverted without timing; a panel-packed root or a full one of
    // width 2 or more goes through LDL' to Cholesky form and then a POTRI-type inverse.
    void invert_root(const detail::supernode_shape& S) {
        double* block = L_.ELNZ.data() + S.block_at;
        const auto w = static_cast<std::int32_t>(S.w);
        if (S.panel) {
            stage(invmf_stage::tpanel, [&] {
                const auto np = static_cast<std::int32_t>(sx2::panel_count(w, L_.d));
                ldl_to_ll_panel(w, np, L_.d, block);
                std::int32_t flag = 0;
                // flag is not examined: a failed triangular inverse leaves the block as it stands
                // and the walk goes on.
                if (flavour_ == invmf_flavour::tiled) potri_panel_tiled(w, np, L_.d, block, flag);
                else potri_panel(w, block, np, L_.d, trtri_.data(), flag);
            });
        } else if (w == 1) {
            // One pivot p becomes 1/p; a zero pivot stays zero.
            if (block[0] != 0.0) block[0] = 1.0 / block[0];
        } else {
            stage(invmf_stage::troot, [&] {
                ldl_to_ll_full(w, block);
                dense::blas::potri('L', w, block, w);
            });
        }
    }

    // Memory plan: T2 (noff x w) at the start of TMP and C after it; Z2 is the off-diagonal block
    // after the w x w diagonal block. T1 and D reuse C's space, so they may be written only after
    // form_Z2 has finished with C. With w = 2 and noff = 3: T2 is TMP[0..5], C, then T1, starts at
    // TMP[6], D is TMP[10..11] and Z2 starts at block + 4.
    void invert_supernode(std::int32_t s, const detail::supernode_shape& S) {
        const auto w = static_cast<std::int32_t>(S.w), noff = static_cast<std::int32_t>(S.m);
        const std::int64_t ww = w, nn = noff;
        double* block = L_.ELNZ.data() + S.block_at;
        double* TMP = TMP_.data();
        const std::int32_t* R = L_.BSUB.data() + S.rows_at;
        double* T2 = TMP;
        double* Z2 = block + ww * ww;
        double* C = TMP + ww * nn;
        // The copy is needed because form_Z2 overwrites Z2 with C T2.
        stage(invmf_stage::tstep0, [&] { negate_into(Z2, ww * nn, T2); });
        stage(invmf_stage::tstep1, [&] { form_Z2(s, noff, w, R, C, T2, Z2); });
        double* T1 = C;
        double* D = T1 + ww * ww;
        stage(invmf_stage::tstep1a, [&] {
            negate_into(block, ww * ww, T1);
            // The pivots are kept apart because the diagonal block is overwritten as Z1 below.
            for (std::int64_t j = 0; j < w; ++j) D[j] = block[j * (ww + 1)];
        });
        double* Z1 = block;
        stage(invmf_stage::tstep2, [&] { adjust_Z2(noff, w, T1, Z2); });
        // beta 0 drops the old diagonal block, whose needed values are already in T1 and D.
        stage(invmf_stage::tstep3, [&] { dense::blas::gemm('T', 'N', ww, ww, nn, 1.0, Z2, nn, T2, nn, 0.0, Z1, ww); });
        stage(invmf_stage::tstep4, [&] { add_inv_D(w, Z1, D); });
        stage(invmf_stage::tstep5, [&] { adjust_Z1(w, T1, Z1); });
    }

    // Z2 = C T2 in the mode the options choose; the instrumented walk
    // reports the gathers of more than 5000 rows.
    void form_Z2(std::int32_t s, std::int32_t noff, std::int32_t w, const std::int32_t* R, double* C, const double* T2,
                 double* Z2) {
        const bool tiled = flavour_ == invmf_flavour::tiled;
        const std::int32_t c0 = count_clock();
        std::int32_t c1 = c0;
        const char* label = nullptr;
        // Below limC, C is gathered as a full noff x noff matrix for SYMM; otherwise it is
        // panel-packed with blksz columns per panel, and spdopt <= 0 forms the product through
        // mult_sx2_C_T2_panel_mem.
        if (noff < opt_.limC) {
            if (tiled) extract_sx2_C_full_direct(L_, noff, R, C);
            else extract_sx2_C_full(L_, diagpos_.span(), noff, R, C);
            // c1 marks the end of the gather, so the report splits the gather from the product.
            c1 = count_clock();
            detail::symm('L', 'L', noff, w, 1.0, C, noff, T2, noff, 0.0, Z2, noff);
            label = "FullC ";
        } else {
            const std::int32_t dC = opt_.blksz, npC = static_cast<std::int32_t>(sx2::panel_count(noff, dC));
            if (opt_.spdopt <= 0) {
                mult_sx2_C_T2_panel_mem(L_, w, noff, R, C, npC, dC, Z2, T2);
            } else if (tiled) {
                extract_sx2_C_panel_direct(L_, noff, R, C, npC, dC);
                mult_C_T2_panel_direct(noff, w, Z2, noff, C, npC, dC, T2);
            } else {
                set_panel_diagonal_indices(noff, npC, dC, cdiag_.span());
                extract_sx2_C_panel(L_, diagpos_.span(), noff, R, C, cdiag_.data());
                c1 = count_clock();
                mult_C_T2_panel(noff, w, Z2, noff, C, cdiag_.data(), npC, dC, T2);
                label = "PanelC";
            }
        }
        // label stays null on the tiled and spdopt <= 0 paths, so only the table-based gathers of
        // more than 5000 rows are reported.
        if (!tiled && label != nullptr && noff > 5000) {
            const double gather = count_seconds(c0, c1), both = count_seconds(c0, count_clock());
            print_formatted("(A,I6,2F10.2)", {label, s, gather, both - gather});
        }
    }

    const sx2_factor& L_;
    spinv_options opt_;
    invmf_flavour flavour_;
    solver_array<double> TMP_, trtri_;
    solver_array<std::int32_t> diagpos_, cdiag_;
    std::array<double, invmf_stage_count> one_{}, total_{};
};

// The inverse of cholesky_to_ldl_snode: a pivot p > 0 back to sqrt(p), the
// rest of its column multiplied by it.
void ldl_to_cholesky_snode(const sx2_factor& L, std::int32_t s) {
    const detail::supernode_shape S = detail::shape_of(L, s);
    for (std::int64_t j = 0; j < S.w; ++j) {
        double* diag = detail::column_base(L, S, j) + j;
        // Pivots that are not positive are skipped, as in cholesky_to_ldl_snode, so those columns
        // stay as they were in both directions.
        if (!(diag[0] > 0.0)) continue;
        const double r = std::sqrt(diag[0]);
        diag[0] = r;
        if (S.w - 1 - j >= 1) detail::scal(static_cast<std::int32_t>(S.w - 1 - j), r, diag + 1);
        if (!S.panel && S.m >= 1) detail::scal(static_cast<std::int32_t>(S.m), r, detail::row_base(L, S, j));
    }
}

}  // namespace

void supernodal_sx2_invmf_trtri(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                                const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr) {
    // ierr is raised step by step, so each early return leaves its own code: 1 for a factor that
    // is not LDL', 2 for a refused work array.
    ierr = 1;
    if (!isLDL) return;
    ierr = 2;
    invmf_walk walk(L, opt, invmf_flavour::tiled);
    if (!walk.allocate(plan)) return;
    walk.run(ns, iszero);
    // After the walk, the diagonals of the marked equations are set to 0.0.
    set_sx2_iszero_diagonal(L, ns, iszero, 0.0);
    ierr = 0;
}

void supernodal_sx2_invmf_omp(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                              const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr) {
    // The start line is printed before any check, even when ierr ends at 1 or 2.
    print_formatted("(A)", {"start supernodal_sx2_invmf_omp()"});
    ierr = 1;
    if (!isLDL) return;
    ierr = 2;
    invmf_walk walk(L, opt, invmf_flavour::instrumented);
    if (!walk.allocate(plan)) return;
    walk.run(ns, iszero);
    walk.print_totals();
    set_sx2_iszero_diagonal(L, ns, iszero, 0.0);
    ierr = 0;
}

void supernodal_sx2_invmf_ll(const sx2_factor& L, std::int32_t ns, std::span<const logical4> iszero, bool isLDL,
                             const spinv_options& opt, const spinv_plan& plan, std::int32_t& ierr) {
    ierr = 1;
    // This driver needs a Cholesky factor; an LDL' one returns with ierr 1.
    if (isLDL) return;
    // Each supernode's conversion touches only its own block, which the
    // walk reads only when it reaches it: converting all of them first
    // gives the walk the same values. A one-column root l enters as l*l
    // whatever its sign, so that the walk's reciprocal gives 1/l^2.
    std::vector<std::int32_t> negative_roots;
    for (std::int32_t s = 1; s <= ns; ++s) {
        const detail::supernode_shape S = detail::shape_of(L, s);
        if (S.m <= 0 && S.w == 1) {
            double& l = L.ELNZ[S.block_at];
            // Negative roots are recorded so their sign can be restored after squaring: l = -3
            // becomes 9, then sqrt gives 3 and the flip below gives -3.
            if (l < 0.0) negative_roots.push_back(s);
            l *= l;
        } else {
            cholesky_to_ldl_snode(L, s);
        }
    }
    supernodal_sx2_invmf(L, ns, iszero, true, opt, plan, ierr);
    // Only ierr 2, a refused work array with nothing inverted, needs the Cholesky factor back; on
    // success L holds the selected inverse.
    if (ierr != 2) return;
    for (std::int32_t s = 1; s <= ns; ++s) ldl_to_cholesky_snode(L, s);
    for (const std::int32_t s : negative_roots) L.ELNZ[detail::shape_of(L, s).block_at] *= -1.0;
}

}  // namespace tallix::kivrapak
