// The supernodal left-looking factorisation (Ng and Peyton 1993): each
// supernode, in order, receives the updates of the finished supernodes that
// reach its columns, by level-3 BLAS, then its diagonal block is factorised
// (DPOTRF, or the Kachman rule) and its off-diagonal rows are solved.
//
// Chains of narrow supernodes are factorised as one dense block each, where
// the chain's last member stands (chain_block.cpp).
//
// Threads. A supernode writes only its own block and reads finished ones, so
// independent subtrees of the supernodal tree are factorised on separate
// threads. The supernodes above those subtrees follow in waves of
// independent ones: the narrow ones of a wave side by side, a lone one and
// the wide ones with their updates split over their column groups, which
// are disjoint, and their own factorisation by panels on all threads
// (team_factor.cpp). Every BLAS call runs on the thread that makes it;
// every value receives its updates in the same order and from the same
// calls in every run, so the factor does not depend on the number of
// threads.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <queue>

#include "dense/thread_rule.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak {
namespace detail {
namespace {

// Below these amounts of multiply-adds the work runs on one thread: the
// whole factorisation, and the updates of one supernode above the subtrees.
constexpr double parallel_min_work = 2e7;
constexpr double group_parallel_min_work = 1e6;

struct thread_scratch {
    std::span<double> work;              // maxMEM words: scatter blocks, saved diagonal
    std::vector<std::int32_t> position;  // neq: places of the target's off-diagonal rows
    std::vector<std::int32_t> pos;       // target positions of the updater's rows
    std::vector<std::int32_t> dropped;   // dropped columns of the supernode being factorised
    std::int64_t lost = 0;
};

std::int32_t parent_of(const sx2_factor& L, const supernode_shape& S) {
    return S.m > 0 ? L.sol2snode[L.BSUB[S.rows_at] - 1] : 0;
}

// Multiply-adds of the factorisation of a supernode and of the updates it
// receives, for the thread plan.
std::vector<double> supernode_work(const sx2_factor& L, std::int32_t ns, const update_schedule& sched) {
    std::vector<double> work(static_cast<std::size_t>(ns));
    for (std::int32_t s = 1; s <= ns; ++s) {
        const supernode_chain* c = sched.chain_ending_at(s);
        const supernode_shape S = c ? chain_shape(L, sched, *c) : shape_of(L, s);
        const double w = S.w, m = static_cast<double>(S.m);
        double sum = w * w * w / 6.0 + m * w * w / 2.0 + w;
        for (const update_source src : sched.of(s)) {
            const supernode_shape F = shape_of(L, src.F);
            const std::int32_t* rows = L.BSUB.data() + F.rows_at + src.t0;
            const double r = static_cast<double>(F.m - src.t0);
            const double i = static_cast<double>(std::upper_bound(rows, rows + F.m - src.t0, S.last()) - rows);
            sum += F.w * i * (2.0 * r - i + 1.0) / 2.0 + r;
        }
        work[s - 1] = sum;
    }
    return work;
}

// Independent subtrees for the threads, heaviest first, each with its
// members in increasing order, and the supernodes above them (Geist and Ng
// 1989): the heaviest subtree is split at its root until there are at least
// two per thread and none holds more than half a thread's share. The
// supernodes above come in waves, each in increasing order: a supernode's
// wave is one more than the last of its children above the subtrees, so the
// members of a wave are independent of one another.
struct subtree_plan {
    std::vector<std::vector<std::int32_t>> tasks;
    std::vector<std::vector<std::int32_t>> waves;
};

subtree_plan plan_subtrees(const sx2_factor& L, std::int32_t ns, const std::vector<double>& work,
                           std::int32_t threads) {
    std::vector<std::int32_t> parent(static_cast<std::size_t>(ns) + 1, 0);
    std::vector<double> subtree(work.begin(), work.end());
    std::vector<std::int32_t> child_start(static_cast<std::size_t>(ns) + 2, 0);
    for (std::int32_t s = 1; s <= ns; ++s) {
        parent[s] = parent_of(L, shape_of(L, s));
        if (parent[s] > 0) {
            subtree[parent[s] - 1] += subtree[s - 1];
            ++child_start[parent[s]];
        }
    }
    for (std::int32_t s = 1; s <= ns + 1; ++s) child_start[s] += child_start[s - 1];
    std::vector<std::int32_t> children(static_cast<std::size_t>(child_start[ns + 1]));
    std::vector<std::int32_t> fill(child_start.begin(), child_start.end() - 1);
    for (std::int32_t s = 1; s <= ns; ++s)
        if (parent[s] > 0) children[fill[parent[s] - 1]++] = s;

    const auto lighter = [&](std::int32_t a, std::int32_t b) { return subtree[a - 1] < subtree[b - 1]; };
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, decltype(lighter)> heap(lighter);
    double candidates = 0.0;
    for (std::int32_t s = 1; s <= ns; ++s)
        if (parent[s] == 0) {
            heap.push(s);
            candidates += subtree[s - 1];
        }
    std::vector<char> is_upper(static_cast<std::size_t>(ns) + 1, 0);
    while (!heap.empty()) {
        const std::int32_t top = heap.top();
        const bool enough = static_cast<std::int64_t>(heap.size()) >= 2 * std::int64_t{threads};
        if (enough && subtree[top - 1] <= candidates / (2.0 * threads)) break;
        if (child_start[top] == child_start[top - 1]) break;  // a leaf cannot be split
        heap.pop();
        is_upper[top] = 1;
        candidates -= subtree[top - 1];
        for (std::int32_t k = child_start[top - 1]; k < child_start[top]; ++k) {
            heap.push(children[k]);
            candidates += subtree[children[k] - 1];
        }
    }

    subtree_plan plan;
    std::vector<std::int32_t> task_of(static_cast<std::size_t>(ns) + 1, -1);
    std::vector<std::int32_t> roots;
    while (!heap.empty()) {
        roots.push_back(heap.top());
        heap.pop();
    }
    for (std::size_t t = 0; t < roots.size(); ++t) task_of[roots[t]] = static_cast<std::int32_t>(t);
    for (std::int32_t s = ns; s >= 1; --s)
        if (task_of[s] < 0 && !is_upper[s] && parent[s] > 0) task_of[s] = task_of[parent[s]];
    plan.tasks.resize(roots.size());
    std::vector<std::int32_t> wave(static_cast<std::size_t>(ns) + 1, 0);
    for (std::int32_t s = 1; s <= ns; ++s) {
        if (!is_upper[s]) {
            plan.tasks[task_of[s]].push_back(s);
            continue;
        }
        if (static_cast<std::size_t>(wave[s]) >= plan.waves.size()) plan.waves.resize(wave[s] + 1);
        plan.waves[wave[s]].push_back(s);
        if (parent[s] > 0) wave[parent[s]] = std::max(wave[parent[s]], wave[s] + 1);
    }
    return plan;
}

class left_looking_run {
public:
    left_looking_run(const sx2_factor& L, std::int32_t ns, const kernel_options& opt)
        : L_(L),
          ns_(ns),
          opt_(opt),
          own_sched_(opt.schedule ? update_schedule{} : build_update_schedule(L, ns)),
          sched_(opt.schedule ? *opt.schedule : own_sched_) {}

    void run(std::int32_t& rank, std::int32_t& error) {
        const std::int32_t threads = thread_count();
        prepare_scratch(threads);
        {
            // Every BLAS call on the thread that makes it: a threaded call's
            // rounding may follow its thread count.
            const dense::blas_thread_scope one_thread(1);
            if (threads == 1) {
                for (std::int32_t s = 1; s <= ns_ && !after_failure(s); ++s) process(s, scratch_[0], 1);
            } else {
                run_parallel(threads);
            }
        }
        std::int64_t lost = 0;
        for (const auto& ts : scratch_) lost += ts.lost;
        rank = static_cast<std::int32_t>(L_.neq - lost);
        error = fail_info_;
        if (error == 0 && opt_.ldl) cholesky_to_ldl(L_, ns_);
    }

private:
    std::int32_t thread_count() {
        if (opt_.observer != nullptr || ns_ < 2) return 1;
        // The threads the thread rule gives (the OpenMP setting, at most the
        // idle processors): the factor's bits do not depend on the count.
        const std::int32_t threads = opt_.threads > 0 ? opt_.threads : dense::available_threads();
        if (threads <= 1) return 1;
        work_ = supernode_work(L_, ns_, sched_);
        double total = 0.0;
        for (const double w : work_) total += w;
        return opt_.parallel_always || total >= parallel_min_work ? threads : 1;
    }

    // Everything a thread needs, allocated before any parallel region.
    void prepare_scratch(std::int32_t threads) {
        std::int64_t widest = 0, tallest = 0;
        for (std::int32_t s = 1; s <= ns_; ++s) {
            const supernode_shape S = shape_of(L_, s);
            widest = std::max<std::int64_t>(widest, S.w);
            tallest = std::max(tallest, S.m);
        }
        const std::int64_t words = opt_.maxMEM;
        std::span<double> work = opt_.work;
        if (work.empty()) {
            // Not zeroed: every kernel writes a word before it reads it, and a
            // page no thread reaches is never touched.
            const auto length = static_cast<std::size_t>(words * threads);
            own_work_.reset(new double[length]);
            work = {own_work_.get(), length};
        }
        scratch_.resize(static_cast<std::size_t>(threads));
        for (std::int32_t t = 0; t < threads; ++t) {
            auto& ts = scratch_[t];
            ts.work = work.subspan(static_cast<std::size_t>(t * words), static_cast<std::size_t>(words));
            ts.position.assign(static_cast<std::size_t>(L_.neq), 0);
            ts.pos.assign(static_cast<std::size_t>(std::max<std::int64_t>(tallest, sched_.tallest_batch)), 0);
            ts.dropped.reserve(static_cast<std::size_t>(widest));
        }
    }

    // Updates and factorises s; its own factorisation may take a team of
    // `team` threads.
    void process(std::int32_t s, thread_scratch& ts, std::int32_t team) {
        if (sched_.inside_chain(s)) return;  // factorised with the chain's last member
        if (const supernode_chain* c = sched_.chain_ending_at(s)) {
            process_chain(s, *c, ts, team);
            return;
        }
        if (opt_.observer) opt_.observer->target_begin(s);
        update_target(s, ts);
        if (opt_.observer) opt_.observer->updates_done(s);
        const std::int32_t info = factorise(s, ts, team);
        if (info != 0) record_failure(s, info);
        if (opt_.observer) opt_.observer->factorised(s, static_cast<std::int32_t>(sched_.of(s).size()));
    }

    void run_parallel(std::int32_t threads) {
        const subtree_plan plan = plan_subtrees(L_, ns_, work_, threads);
        const auto tasks = static_cast<std::int64_t>(plan.tasks.size());
#pragma omp parallel num_threads(threads)
        {
            thread_scratch& ts = scratch_[omp_get_thread_num()];
#pragma omp for schedule(dynamic, 1)
            for (std::int64_t t = 0; t < tasks; ++t)
                for (const std::int32_t s : plan.tasks[t]) {
                    if (after_failure(s)) break;
                    process(s, ts, 1);
                }
        }
        for (const std::vector<std::int32_t>& wave : plan.waves) run_wave(wave, threads);
    }

    // The supernodes of one wave: those that would take their updates on
    // one thread side by side, each on a thread, then the wide ones one by
    // one with their updates split over their column groups and the BLAS of
    // their own factorisation on all threads.
    void run_wave(const std::vector<std::int32_t>& wave, std::int32_t threads) {
        std::vector<std::int32_t> narrow, wide;
        for (const std::int32_t s : wave) {
            // The members of a chain but its last are factorised with it.
            if (sched_.inside_chain(s) || after_failure(s)) continue;
            const supernode_shape S = shape_of(L_, s);
            const bool split = !sched_.chain_ending_at(s) && sx2::panel_count(S.w, L_.d) > 1 &&
                               (opt_.parallel_always || work_[s - 1] >= group_parallel_min_work);
            (split ? wide : narrow).push_back(s);
        }
        // A lone narrow member with little work stays on one thread of the
        // team too (tests that ask for threads always take the team).
        const auto count = static_cast<std::int64_t>(narrow.size());
        if (count > 1 || (count == 1 && !opt_.parallel_always && work_[narrow[0] - 1] < parallel_min_work)) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
            for (std::int64_t k = 0; k < count; ++k)
                if (!after_failure(narrow[k])) process(narrow[k], scratch_[omp_get_thread_num()], 1);
        } else if (count == 1) {
            process(narrow[0], scratch_[0], threads);
        }
        for (const std::int32_t s : wide) {
            if (after_failure(s)) continue;
            const supernode_shape S = shape_of(L_, s);
            set_target_positions(L_, sched_, s, scratch_[0].position);
            update_by_groups(s, S, L_, 0, threads);
            const std::int32_t info = factorise(s, scratch_[0], threads);
            if (info != 0) record_failure(s, info);
        }
    }

    // The updates of s into the target S stored in T, column group by
    // column group on all threads (positions in scratch_[0]); each thread
    // gathers the rows of a batch that its group needs, in its work array
    // from word at.
    void update_by_groups(std::int32_t s, const supernode_shape& S, const sx2_factor& T, std::int64_t at,
                          std::int32_t threads) {
        std::span<const std::int32_t> position = scratch_[0].position;
        const std::int32_t g = group_width(L_, sched_, s);
        const auto groups = static_cast<std::int32_t>((S.w + g - 1) / g);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
        for (std::int32_t q = 0; q < groups; ++q) {
            thread_scratch& ts = scratch_[omp_get_thread_num()];
            const std::span<double> work = ts.work.subspan(static_cast<std::size_t>(at));
            for (const update_batch& b : sched_.batches_of(s)) {
                const update_geometry up = describe_batch(L_, S, sched_, b, position, work.data());
                const auto [ka, kb] = group_rows(up, position, g, q);
                if (ka == kb) continue;
                if (b.gathered()) gather_batch(L_, sched_, b, ka, work.data());
                gather_positions(up, position, ka, ts.pos);
                apply_group(up, S, T, q, ka, kb, ts.pos, work.subspan(static_cast<std::size_t>(b.gathered_words())));
            }
        }
    }

    // The chain ending at s: its members gathered into a block at the start
    // of the work array, the block updated as one target and factorised,
    // the members scattered back.
    // An observer sees every member begin, the chain's updates, and every
    // member factorised once the chain is.
    void process_chain(std::int32_t s, const supernode_chain& c, thread_scratch& ts, std::int32_t team) {
        if (opt_.observer)
            for (const std::int32_t k : sched_.members_of(c)) opt_.observer->target_begin(k);
        const sx2_factor B = chain_block(L_, c, ts.work);
        set_target_positions(L_, sched_, s, ts.position);
        gather_chain(L_, sched_, c, ts.position, B);
        const std::span<double> rest = ts.work.subspan(static_cast<std::size_t>(c.words()));
        if (team > 1)
            update_by_groups(s, chain_shape(L_, sched_, c), B, c.words(), team);
        else
            update_batches(s, chain_shape(L_, sched_, c), B, ts, rest);
        if (opt_.observer) opt_.observer->updates_done(s);
        std::int32_t lost = 0;
        const std::int32_t info = factor_chain(L_, sched_, c, B, opt_, rest.data(), lost);
        ts.lost += lost;
        if (info != 0) {
            record_failure(s, info);
            return;
        }
        scatter_chain(L_, sched_, c, ts.position, B);
        if (opt_.observer)
            for (const std::int32_t k : sched_.members_of(c))
                opt_.observer->factorised(k, k == s ? static_cast<std::int32_t>(sched_.of(s).size()) : 0);
    }

    // The updates of s, batch by batch.
    void update_target(std::int32_t s, thread_scratch& ts) const {
        set_target_positions(L_, sched_, s, ts.position);
        update_batches(s, shape_of(L_, s), L_, ts, ts.work);
    }

    // The batches of s into the target S stored in T (whose rows beyond its
    // columns have their places in ts.position), with the work array work.
    void update_batches(std::int32_t s, const supernode_shape& S, const sx2_factor& T, thread_scratch& ts,
                        std::span<double> work) const {
        for (const update_batch& b : sched_.batches_of(s)) {
            announce(s, b);
            const update_geometry up = describe_batch(L_, S, sched_, b, ts.position, work.data());
            if (b.gathered()) gather_batch(L_, sched_, b, 0, work.data());
            gather_positions(up, ts.position, 0, ts.pos);
            const std::span<double> scatter = work.subspan(static_cast<std::size_t>(b.gathered_words()));
            for_each_group(up, ts.position, group_width(L_, sched_, s), [&](std::int32_t q, std::int32_t ka, std::int32_t kb) {
                apply_group(up, S, T, q, ka, kb, ts.pos, scatter);
            });
            if (opt_.observer) opt_.observer->update_end(s, sched_.sources[b.end - 1].F);
        }
    }

    // Tells the observer of the updaters of a batch: each but the last is
    // gathered and reaches the factor with the last.
    void announce(std::int32_t s, const update_batch& b) const {
        if (!opt_.observer) return;
        for (std::int64_t k = b.begin; k < b.end; ++k) {
            opt_.observer->update_begin(s, sched_.sources[k].F);
            if (k + 1 < b.end) opt_.observer->update_end(s, sched_.sources[k].F);
        }
    }

    // Subtracts the columns ka .. kb-1 of the update (target columns pos[ka]
    // .. of group q) for the rows ka .. r-1 from the target S stored in T.
    void apply_group(const update_geometry& up, const supernode_shape& S, const sx2_factor& T, std::int32_t q,
                     std::int32_t ka, std::int32_t kb, std::span<const std::int32_t> pos,
                     std::span<double> work) const {
        const double* A = up.A;
        const std::int64_t ldA = up.ldA;
        const std::int32_t b = kb - ka, r = up.r, i = up.i, u = up.u;
        switch (up.kind) {
            case update_kind::small:
                for (std::int32_t kk = ka; kk < kb; ++kk) {
                    double* D = column_base(T, S, pos[kk]);
                    double* O = S.m > 0 ? row_base(T, S, pos[kk]) : nullptr;
                    for (std::int32_t k = kk; k < r; ++k) {
                        double sum = 0.0;
                        for (std::int32_t j = 0; j < u; ++j) sum += A[k + j * ldA] * A[kk + j * ldA];
                        (k < i ? D : O)[pos[k]] -= sum;
                    }
                }
                break;
            case update_kind::direct: {
                const std::int64_t ld = group_stride(S, T.d, q);
                double* D = column_base(T, S, pos[ka]);
                dense::blas::syrk('L', 'N', b, u, -1.0, A + ka, ldA, 1.0, D + pos[ka], ld);
                if (i > kb)
                    dense::blas::gemm('N', 'T', i - kb, b, u, -1.0, A + kb, ldA, A + ka, ldA, 1.0, D + pos[kb], ld);
                if (r > i)
                    dense::blas::gemm('N', 'T', r - i, b, u, -1.0, A + i, ldA, A + ka, ldA, 1.0,
                                      row_base(T, S, pos[ka]) + pos[i], S.m);
                break;
            }
            case update_kind::scattered: {
                const std::int64_t ldc = r - ka;
                double* W = work.data();
                dense::blas::syrk('L', 'N', b, u, 1.0, A + ka, ldA, 0.0, W, ldc);
                if (r > kb) dense::blas::gemm('N', 'T', r - kb, b, u, 1.0, A + kb, ldA, A + ka, ldA, 0.0, W + b, ldc);
                for (std::int32_t jj = 0; jj < b; ++jj) {
                    const std::int32_t kk = ka + jj;
                    const double* C = W + jj * ldc;  // C[k - ka] for rows k >= kk
                    double* D = column_base(T, S, pos[kk]);
                    double* O = S.m > 0 ? row_base(T, S, pos[kk]) : nullptr;
                    const std::int32_t split = std::max(kk, i);
                    for (std::int32_t k = kk; k < split; ++k) D[pos[k]] -= C[k - ka];
                    for (std::int32_t k = split; k < r; ++k) O[pos[k]] -= C[k - ka];
                }
                break;
            }
        }
    }

    // Factorises the diagonal block of s and solves its off-diagonal rows,
    // by column panels on a team of `team` threads where the storage is
    // panel-packed or the work is large (factor_on_team; the choice follows
    // the structure only); returns a positive value when the plain kernel
    // met a pivot that is not positive, 0 otherwise.
    std::int32_t factorise(std::int32_t s, thread_scratch& ts, std::int32_t team) const {
        const supernode_shape S = shape_of(L_, s);
        double* T = L_.ELNZ.data() + S.block_at;
        ts.dropped.clear();
        double* diag = ts.work.data();  // the diagonal after the updates, the Kachman rule's reference
        if (opt_.kachman)
            for (std::int32_t c = 0; c < S.w; ++c) diag[c] = column_base(L_, S, c)[c];
        if (S.panel || own_factor_work(S.w, S.m) >= opt_.panel_team_min_work) {
            std::int32_t lost = 0;
            const std::int32_t info = factor_on_team(L_, S, opt_, diag, team, lost, ts.dropped);
            ts.lost += lost;
            return info;
        }
        if (opt_.kachman) {
            logical4* marks = opt_.iszero.data() + (S.first - 1);
            ts.lost += kachman_block(S.w, T, S.w, opt_.tol_abs, opt_.tol_rel, diag, marks, opt_.nb, ts.dropped);
        } else if (const std::int32_t info = potrf_lower(S.w, T, S.w); info != 0) {
            return info;
        }
        if (S.m > 0) {
            solve_right_lower_transposed(S.m, S.w, T, S.w, T + std::int64_t{S.w} * S.w, S.m);
            for (const std::int32_t c : ts.dropped) std::fill_n(row_base(L_, S, c), S.m, 0.0);
        }
        return 0;
    }

    // Keeps the failure of the first supernode in order. The supernodes
    // after it are not started; those before it go on, so that the failure
    // kept is the one a single thread meets first, whatever the threads.
    void record_failure(std::int32_t s, std::int32_t info) {
#pragma omp critical(kivra_numfac_failure)
        if (fail_s_ == 0 || s < fail_s_) {
            fail_s_ = s;
            fail_info_ = info;
            fail_bound_ = s;
        }
    }
    bool after_failure(std::int32_t s) const { return s > fail_bound_.load(std::memory_order_relaxed); }

    const sx2_factor& L_;
    std::int32_t ns_;
    const kernel_options& opt_;
    update_schedule own_sched_;
    const update_schedule& sched_;
    std::vector<double> work_;  // per supernode, for the thread plan
    std::unique_ptr<double[]> own_work_;
    std::vector<thread_scratch> scratch_;
    std::atomic<std::int32_t> fail_bound_{std::numeric_limits<std::int32_t>::max()};
    std::int32_t fail_s_ = 0, fail_info_ = 0;
};

}  // namespace

void left_looking_factor(const sx2_factor& L, std::int32_t ns, const kernel_options& opt, std::int32_t& rank,
                         std::int32_t& error) {
    rank = static_cast<std::int32_t>(L.neq);
    error = 0;
    if (ns < 1) return;
    left_looking_run(L, ns, opt).run(rank, error);
}

}  // namespace detail

void kivra_numfac_snll(const sx2_factor& L, std::int32_t ns, bool ldl, std::int64_t maxMEM, std::int32_t& rank,
                       std::int32_t& error) {
    detail::kernel_options opt;
    opt.ldl = ldl;
    opt.maxMEM = maxMEM;
    detail::left_looking_factor(L, ns, opt, rank, error);
}

void kivra_numfac_snll_kachman(const sx2_factor& L, std::int32_t ns, std::span<logical4> iszero, bool ldl,
                               double tol_abs, double tol_rel, std::int32_t nb, std::int64_t maxMEM, std::int32_t& rank,
                               std::int32_t& error) {
    detail::left_looking_factor(L, ns, detail::kachman_options(iszero, ldl, tol_abs, tol_rel, nb, maxMEM), rank, error);
}

}  // namespace tallix::kivrapak
