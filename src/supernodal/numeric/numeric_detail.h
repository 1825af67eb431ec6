// Internals of the numeric factorisation shared by the simulation, the
// kernels and their tests: the shape of a supernode, the schedule of the
// updates (which supernodes update which), the geometry of one update and
// its column groups, the kernel's run options, and thin BLAS calls with
// 32-bit sizes.
//
// An update of target s by an earlier supernode F: F's remaining rows
// rho_0 < .. < rho_(r-1) are its off-diagonal rows from the first one that
// is a column of s; the first i of them are columns of s, the others rows of
// s's off-diagonal list. The update subtracts the r x i lower trapezoid
// L_F(rho, :) * L_F(rho_0..rho_(i-1), :)' from s. Its target columns are
// taken in groups of d (the panel size) counted from s's first column, the
// same groups in every run, so that each value of the factor is computed by
// the same BLAS calls in the same order whatever the number of threads.
//
// Narrow updaters of one target whose rows overlap are applied together as
// one batch: their columns are gathered side by side into a block of the
// work array over the union of their rows, with zeros where an updater has
// no such row, and the block updates the target as one updater of that
// width would. Where supernodes are narrow (pedigrees bordering a dense
// block of genotyped animals) this turns many thin updates, each a
// scatter over the target, into few wide ones at the BLAS's full rate.
// The batches are decided from the structure alone, with the schedule.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dense/blas_calls.h"
#include "supernodal/solver_array.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak::detail {

// ---- Supernodes -------------------------------------------------------------------

struct supernode_shape {
    std::int32_t first = 0;     // first column (1-based)
    std::int32_t w = 0;         // width
    std::int64_t m = 0;         // off-diagonal rows
    std::int64_t rows_at = 0;   // index of its first off-diagonal row in BSUB (0-based)
    std::int64_t block_at = 0;  // index of its first value in ELNZ (0-based)
    bool panel = false;         // panel-packed
    std::int32_t last_col = 0;  // last column: first + w - 1, but a chain's columns need not be contiguous
    std::int32_t last() const { return last_col; }
};
supernode_shape shape_of(const sx2_factor& L, std::int32_t s);

// Column c of a target holds row p (p >= c, p < w, or a spare row of a
// panel-packed block) at column_base(c)[p]: every column is contiguous from
// its diagonal down.
inline double* column_base(const sx2_factor& L, const supernode_shape& S, std::int64_t c) {
    return L.ELNZ.data() + S.block_at + sx2::diagonal_offset(c, S.w, S.m, L.d) - c;
}
// Column c's off-diagonal row t (ordinary blocks): row_base(c)[t].
inline double* row_base(const sx2_factor& L, const supernode_shape& S, std::int64_t c) {
    return L.ELNZ.data() + S.block_at + sx2::row_offset(0, c, S.w, S.m);
}
// Leading dimension of the columns of group q (local columns q*d ..).
inline std::int64_t group_stride(const supernode_shape& S, std::int32_t d, std::int64_t q) {
    return S.panel ? std::int64_t{d} * (sx2::panel_count(S.w, d) - q) : S.w;
}

// ---- Schedule of the updates --------------------------------------------------------

struct update_source {
    std::int32_t F = 0;   // the updating supernode
    std::int32_t t0 = 0;  // offset in F's row list of its first row inside the target
};

// Updaters of one target applied together: sources[begin .. end - 1]. A
// batch of several updaters is gathered over its rows batch_rows[rows_at ..
// rows_at + r - 1] (ascending), u columns in all.
struct update_batch {
    std::int64_t begin = 0, end = 0;
    std::int64_t rows_at = 0;
    std::int32_t r = 0, u = 0;
    bool gathered() const { return end - begin > 1; }
    // Words of the gathered block (r x u, leading dimension r) in the work array.
    std::int64_t gathered_words() const { return gathered() ? std::int64_t{r} * u : 0; }
};

// A chain: a path of the supernodal tree, members chain_members[members_at
// .. members_at + count - 1] (ascending, each the parent of the one before,
// each narrow and of the ordinary layout; other children of a member, whose
// supernodes may lie between two members, are outside the chain), last the
// last member, factorised together as one dense block of the ordinary
// layout (w x w, then m x w) at the start of a thread's work array: its
// columns are the members' in order, its rows beyond them the union of the
// members' rows beyond the chain, chain_rows[rows_at .. rows_at + m - 1]
// (ascending). The members' values are gathered into the block, the block
// takes the updates of every supernode outside the chain as one target,
// then is factorised member by member (each member's pivots judged against
// its diagonal after the updates of every supernode before it, as alone)
// and scattered back: the stored partition does not change, and the
// updates inside the chain need no walk over the members' rows.
struct supernode_chain {
    std::int64_t members_at = 0;
    std::int32_t count = 0, last = 0;
    std::int64_t rows_at = 0;
    std::int32_t w = 0;
    std::int64_t m = 0;
    std::int32_t widest = 0;  // the widest member
    std::int64_t words() const { return std::int64_t{w} * (w + m); }
};

// For each target s its updaters, sources[first[s-1] .. first[s] - 1], and
// their batches, batches[batch_first[s-1] .. batch_first[s] - 1], in the
// order they are applied. A supernode updates every supernode holding one
// of its off-diagonal rows among its columns; the updates of a chain go to
// its last member, those inside a chain are none.
struct update_schedule {
    std::vector<std::int64_t> first;  // ns + 1
    std::vector<update_source> sources;
    std::vector<std::int64_t> batch_first;  // ns + 1
    std::vector<update_batch> batches;
    std::vector<std::int32_t> batch_rows;
    std::int32_t tallest_batch = 0;  // the most rows of a gathered batch
    std::vector<std::int32_t> chain_of;  // ns: 1 + the index of s's chain, 0 outside chains
    std::vector<supernode_chain> chains;
    std::vector<std::int32_t> chain_members, chain_rows;
    std::span<const std::int32_t> members_of(const supernode_chain& c) const {
        return {chain_members.data() + c.members_at, static_cast<std::size_t>(c.count)};
    }
    // The chain whose last member is s, or nullptr.
    const supernode_chain* chain_ending_at(std::int32_t s) const {
        if (chain_of.empty() || chain_of[s - 1] == 0) return nullptr;
        const supernode_chain& c = chains[chain_of[s - 1] - 1];
        return c.last == s ? &c : nullptr;
    }
    // Whether s is a member of a chain other than its last (factorised with it).
    bool inside_chain(std::int32_t s) const {
        return !chain_of.empty() && chain_of[s - 1] != 0 && chains[chain_of[s - 1] - 1].last != s;
    }
    std::span<const update_source> of(std::int32_t s) const {
        return {sources.data() + first[s - 1], static_cast<std::size_t>(first[s] - first[s - 1])};
    }
    std::span<const update_batch> batches_of(std::int32_t s) const {
        return {batches.data() + batch_first[s - 1], static_cast<std::size_t>(batch_first[s] - batch_first[s - 1])};
    }
};
update_schedule build_update_schedule(const sx2_factor& L, std::int32_t ns);

// The block of a chain as a target: the first column and the last of its
// members, its width and rows beyond them, block_at 0 (the start of the
// work array), ordinary layout.
supernode_shape chain_shape(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c);

// position(col - 1) = the local column of each column of target s (a
// chain's members' columns in order) and position(row - 1) = the place of
// each of its rows beyond them (set_row_positions, or the chain's rows);
// every update into s reads its places there.
void set_target_positions(const sx2_factor& L, const update_schedule& sched, std::int32_t s,
                          std::span<std::int32_t> position);

// How an update reaches the target: small ones by plain loops, those whose
// rows form unbroken runs of the target's columns and of its off-diagonal
// rows by the BLAS straight into the factor, narrow ones (at most
// narrow_update_width columns) by plain loops too, the others through a
// scatter block in the work array.
enum class update_kind { small, direct, scattered };

struct update_geometry {
    const double* A = nullptr;  // F's value in rho_0, column 0 (column j at A + j*ldA)
    std::int64_t ldA = 0;       // F's off-diagonal rows
    std::int32_t u = 0;         // F's width
    std::int32_t r = 0, i = 0;
    const std::int32_t* rows = nullptr;  // rho_0 .. rho_(r-1)
    update_kind kind = update_kind::small;
};

// Multiply-adds below which an update runs as plain loops.
inline constexpr std::int64_t small_update_work = 2048;
// Updater widths up to which an update that needs scattering runs as plain
// loops: its cost is moving the target's values, and a scatter block would
// move each of them twice more for one or two multiply-adds.
inline constexpr std::int32_t narrow_update_width = 2;

// The geometry of the update of target S by src. position(row) must give the
// place of each off-diagonal row of S in its list (see set_row_positions).
update_geometry describe_update(const sx2_factor& L, const supernode_shape& S, update_source src,
                                std::span<const std::int32_t> position);

// The geometry of batch b of target S: that of its updater, or for a
// gathered batch its rows, its width and the gathered block G as A.
update_geometry describe_batch(const sx2_factor& L, const supernode_shape& S, const update_schedule& sched,
                               const update_batch& b, std::span<const std::int32_t> position, const double* G);

// Gathers the updaters of batch b into G (b.r x b.u, leading dimension
// b.r), for its rows from .. b.r - 1: each updater's values in its columns,
// zeros in the rows it does not have.
void gather_batch(const sx2_factor& L, const update_schedule& sched, const update_batch& b, std::int32_t from,
                  double* G);

// position(row - 1) = place of row in S's off-diagonal list, for its rows.
void set_row_positions(const sx2_factor& L, const supernode_shape& S, std::span<std::int32_t> position);
// The same for a list of m rows.
void set_positions(const std::int32_t* rows, std::int64_t m, std::span<std::int32_t> position);

// Target positions of rows k = from .. r-1 (set_target_positions: the local
// column for k < i, the off-diagonal place for the others); into pos[k].
void gather_positions(const update_geometry& up, std::span<const std::int32_t> position, std::int32_t from,
                      std::span<std::int32_t> pos);

// Calls fn(q, k_a, k_b) for each column group q (d local columns: the
// target's group_width) that the update reaches: rows k_a .. k_b - 1 are
// its target columns in group q.
template <class Fn>
void for_each_group(const update_geometry& up, std::span<const std::int32_t> position, std::int32_t d, Fn&& fn) {
    std::int32_t k = 0;
    while (k < up.i) {
        const std::int32_t q = position[up.rows[k] - 1] / d;
        const std::int64_t end_col = (std::int64_t{q} + 1) * d;  // first local column beyond the group
        std::int32_t kb = k + 1;
        while (kb < up.i && position[up.rows[kb] - 1] < end_col) ++kb;
        fn(q, k, kb);
        k = kb;
    }
}
// The rows of group q: [k_a, k_b), empty when the update does not reach it.
std::pair<std::int32_t, std::int32_t> group_rows(const update_geometry& up, std::span<const std::int32_t> position,
                                                 std::int32_t d, std::int32_t q);

// The width of the column groups of target s: the panel size, or for a
// chain's block chain_group_width (narrower, so that the threads share its
// updates). The same in every run.
inline constexpr std::int32_t chain_group_width = 64;
std::int32_t group_width(const sx2_factor& L, const update_schedule& sched, std::int32_t s);

// Words of the scatter block for rows k_a .. r-1 of group [k_a, k_b).
inline std::int64_t scatter_words(const update_geometry& up, std::int32_t ka, std::int32_t kb) {
    return std::int64_t{up.r - ka} * (kb - ka);
}

// ---- Simulation ---------------------------------------------------------------------

// The batches counted by kind, target layout (0 ordinary, 1 panel-packed)
// and whether they reach more than one column group; the gathered batches
// and the updaters in them.
struct update_census {
    std::int64_t by_kind[3][2] = {};
    std::int64_t several_groups = 0;
    std::int64_t gathered = 0, gathered_updaters = 0;
    std::int64_t chains = 0, chained = 0;  // chains and their members
};
struct simulation_result {
    std::int64_t maxMEM = 0, TMP = 0, LJ = 0;
    std::int64_t scatter = 0;  // the most words of a gathered block and its scatter block
    update_census census;
};
// The walk of the schedule given, or of the one the kernel builds.
simulation_result simulate_schedule(const sx2_factor& L, std::int32_t ns, const update_schedule& sched);
simulation_result simulate_numfac(const sx2_factor& L, std::int32_t ns);

// ---- The kernel ---------------------------------------------------------------------

// What a tracing caller sees of the factorisation (one thread only).
class numfac_observer {
public:
    virtual ~numfac_observer() = default;
    virtual void target_begin(std::int32_t /*J*/) {}
    virtual void update_begin(std::int32_t /*J*/, std::int32_t /*F*/) {}
    virtual void update_end(std::int32_t /*J*/, std::int32_t /*F*/) {}
    virtual void updates_done(std::int32_t /*J*/) {}
    virtual void factorised(std::int32_t /*J*/, std::int32_t /*nK*/) {}
};

// Multiply-adds of a supernode's own factorisation (diagonal block and
// off-diagonal solve) from which it is factorised by column panels on the
// team, whatever the number of threads: the choice follows the structure,
// so the factor's bits do not depend on the thread count.
inline constexpr double panel_team_work = 2e7;
// Width of the column panels of an ordinary block factorised that way, and
// the rows of one piece of its off-diagonal solve.
inline constexpr std::int32_t team_panel_width = 256;
inline constexpr std::int64_t team_solve_rows = 512;

inline double own_factor_work(std::int64_t w, std::int64_t m) {
    const double dw = static_cast<double>(w);
    return dw * dw * (dw / 6.0 + static_cast<double>(m) / 2.0);
}

struct kernel_options {
    bool kachman = false;
    bool ldl = false;
    double tol_abs = 1e-10, tol_rel = 1e-10;
    std::int32_t nb = 256;
    std::int64_t maxMEM = 0;
    std::span<logical4> iszero;  // Kachman marks, neq entries
    // Run-time choices: threads (0: OpenMP's count); parallel even for
    // little work (tests); an observer (forces one thread); a work array
    // of threads * maxMEM words given by the caller (tests measure its use).
    std::int32_t threads = 0;
    bool parallel_always = false;
    numfac_observer* observer = nullptr;
    std::span<double> work;
    // The schedule of L's updates when the caller built it once for the
    // simulation and the kernel; otherwise the kernel builds it.
    const update_schedule* schedule = nullptr;
    // Supernodes whose own factorisation takes at least this many
    // multiply-adds are factorised by column panels on the team, ordinary
    // ones in panels of panel_team_width columns (tests lower both to reach
    // that path on small matrices).
    double panel_team_min_work = panel_team_work;
    std::int32_t panel_team_width = team_panel_width;
};

inline kernel_options kachman_options(std::span<logical4> iszero, bool ldl, double tol_abs, double tol_rel,
                                      std::int32_t nb, std::int64_t maxMEM) {
    kernel_options opt;
    opt.kachman = true;
    opt.ldl = ldl;
    opt.tol_abs = tol_abs;
    opt.tol_rel = tol_rel;
    opt.nb = nb;
    opt.maxMEM = maxMEM;
    opt.iszero = iszero;
    return opt;
}

// The left-looking factorisation; rank and error as kivra_numfac_snll.
void left_looking_factor(const sx2_factor& L, std::int32_t ns, const kernel_options& opt, std::int32_t& rank,
                         std::int32_t& error);

// The Kachman factorisations of one block with the dropped columns
// (block-relative) appended to dropped; return the number dropped.
std::int32_t kachman_block(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                           const double* diag, logical4* iszero, std::int32_t nb, std::vector<std::int32_t>& dropped);
std::int32_t kachman_panels(std::int32_t w, double* A, std::int32_t d, std::int32_t np, double tol_abs, double tol_rel,
                            const double* diag, logical4* iszero, std::vector<std::int32_t>& dropped);
// Columns 0..n-1 of the n x n block A (lda) by the Kachman rule, each from
// the finished columns to its left inside the block (plain loops); returns
// the number dropped, appended to dropped.
std::int32_t kachman_columns(std::int32_t n, double* A, std::int32_t lda, double tol_abs, double tol_rel,
                             const double* diag, logical4* iszero, std::vector<std::int32_t>& dropped);

// The factorisation of supernode S (diagonal block, then its off-diagonal
// rows) by column panels on a team of `team` threads: panel J receives the
// products of panels 0 .. J-1 in that order, each one BLAS call on one
// thread, then is factorised (DPOTRF, or the Kachman rule against diag) and
// solved below its diagonal block; a thread takes the next panel as soon as
// it is free and waits only for the panels its updates read. The
// off-diagonal rows are then solved in pieces of team_solve_rows rows. Every
// call is the same on any team, so the bits are. Panels are d wide in a
// panel-packed block (its own panels), opt.panel_team_width in an ordinary one.
// Returns 0, or for the plain rule a positive value when a pivot is not
// positive; lost and dropped (block columns, ascending) as kachman_block.
std::int32_t factor_on_team(const sx2_factor& L, const supernode_shape& S, const kernel_options& opt,
                            const double* diag, std::int32_t team, std::int32_t& lost,
                            std::vector<std::int32_t>& dropped);

// ---- Chains -------------------------------------------------------------------------

// The storage of chain c's block: L with ELNZ the block's c.words() words.
inline sx2_factor chain_block(const sx2_factor& L, const supernode_chain& c, std::span<double> work) {
    sx2_factor B = L;
    B.ELNZ = work.first(static_cast<std::size_t>(c.words()));
    return B;
}
// The members' values into the block B (zeroed first), and back; position
// as set_target_positions sets it for the chain.
void gather_chain(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                  std::span<const std::int32_t> position, const sx2_factor& B);
void scatter_chain(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                   std::span<const std::int32_t> position, const sx2_factor& B);
// Factorises the updated block B member by member (left-looking, in panels
// of whole members at least chain_panel_width wide: one product of the
// panel with the columns before it, then each member's product with the
// members before it in the panel), each member's diagonal block by DPOTRF or
// the Kachman rule against its diagonal saved in diag (the widest member's
// width), its rows below by DTRSM. Returns a positive value when the plain
// rule met a pivot that is not positive, else 0; lost counts the dropped.
inline constexpr std::int32_t chain_panel_width = 64;
std::int32_t factor_chain(const sx2_factor& L, const update_schedule& sched, const supernode_chain& c,
                          const sx2_factor& B, const kernel_options& opt, double* diag, std::int32_t& lost);

// ---- BLAS with 32-bit sizes ---------------------------------------------------------

inline void scal(std::int32_t n, double alpha, double* x) {
    const std::int32_t one = 1;
    dscal_(&n, &alpha, x, &one);
}
// Lower Cholesky factor of the n x n block; returns LAPACK's info.
inline std::int32_t potrf_lower(std::int32_t n, double* A, std::int32_t lda) {
    std::int32_t info = 0;
    dpotrf_("L", &n, A, &lda, &info, 1);
    return info;
}
// B := B * inv(T)' for the lower triangle T (n x n, ldt), B m x n (ldb).
inline void solve_right_lower_transposed(std::int64_t m, std::int64_t n, const double* T, std::int64_t ldt, double* B,
                                         std::int64_t ldb) {
    if (m > 0 && n > 0) dense::blas::trsm('R', 'L', 'T', 'N', m, n, 1.0, T, ldt, B, ldb);
}

}  // namespace tallix::kivrapak::detail
