// The ordering step of the supernodal solver: checks the structure, sizes
// and builds the ordering graph, runs the chosen method, post-orders the
// permutation along its elimination tree (Liu 1990), checks the result and
// leaves it in the solver state.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/clocks.h"
#include "platform/console.h"
#include "platform/format.h"
#include "supernodal/info_codes.h"
#include "supernodal/ordering/orderings.h"
#include "supernodal/solver_state.h"
#include "supernodal/step_detail.h"
#include "supernodal/steps.h"

namespace tallix::kivrapak {
namespace {

// One below the largest 4-byte signed integer. A graph or workspace length above it makes methods
// 1 to 3 use 8-byte pointers, and makes methods 0, 4, 5 and 11 return info_order_overflow.
constexpr std::int64_t largest_graph = 2147483646;

// The work arrays of one ordering: the graph (4-byte or 8-byte pointers),
// the elimination tree and its postorder.
struct ordering_work {
    // Records which pointer array holds the graph. postorder reads it so that a 4-byte structure
    // whose graph was built wide goes through ptr8.
    bool wide = false;
    solver_array<std::int32_t> ptr4, adj, parent, post;
    solver_array<std::int64_t> ptr8;

    // Allocates only the pointer array of the chosen width, with n+1 entries, plus glen adjacency
    // slots and n entries each for parent and post. The && chain stops at the first allocation
    // that fails.
    bool allocate(std::int32_t n, std::int64_t glen, bool wide_pointers) {
        wide = wide_pointers;
        const std::int64_t points = static_cast<std::int64_t>(n) + 1;
        const bool pointers = wide ? ptr8.allocate(points) : ptr4.allocate(points);
        return pointers && adj.allocate(glen) && parent.allocate(n) && post.allocate(n);
    }
};

// One ordering of the current structure on the solver state. order must run first, because
// postorder reuses the graph arrays that build_graph allocated.
class ordering_run {
public:
    ordering_run(kivra_module_state& st, std::int32_t n, std::int32_t verbose)
        : st_(st), n_(n), verbose_(verbose), talk_(verbosity(verbose) >= 3) {}

    void say(std::string_view line) const { detail::say(talk_, line); }

    // Runs method on the structure; returns its info code (0 on success).
    template <class IaInt>
    std::int32_t order(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::int32_t method,
                       std::span<const std::int32_t> user_perm) {
        // Methods 5 and 11 exist only for 4-byte row pointers. They are kept out of amd_family
        // here, and the second switch below is compiled only for that width.
        constexpr bool wide_ia = sizeof(IaInt) == 8;
        std::int64_t glen = 0;
        if constexpr (wide_ia) glen = get_size_for_graph_robust8(n_, ia, ja);
        else glen = get_size_for_graph_robust(n_, ia, ja);
        // The AMD-type kernels get a workspace larger than the graph. For example, glen = 100 and
        // n = 10 give max(trunc(1.25 x 101), 101 + 20) = max(126, 121) = 126.
        const bool amd_family =
            method == 1 || method == 2 || method == 3 || (!wide_ia && (method == 5 || method == 11));
        const std::int64_t n2 = 2 * static_cast<std::int64_t>(n_);
        const std::int64_t iwlen8 =
            amd_family ? std::max(static_cast<std::int64_t>(std::trunc(1.25 * static_cast<double>(glen + 1))),
                                  static_cast<std::int64_t>(std::trunc(static_cast<double>(glen + 1 + n2))))
                       : glen;
        const std::int32_t iwlen =
            amd_family ? std::max(low32(glen + n2 + 1), low32(static_cast<std::int64_t>(1.25 * (glen + 1))))
                       : low32(glen);
        // Printed only at verbosity 3 or more, like every say line.
        if (talk_) print_formatted("(A,3I14)", {"   glen/iwlen/iwlen8", glen, iwlen, iwlen8});

        const auto perm = st_.perm.span();
        const auto iperm = st_.iperm.span();
        // Methods 8 and 9 need no graph. Methods 1 to 3 work for both widths. Anything else falls
        // through to the 4-byte-only switch.
        switch (method) {
            case 8:
                for (std::int32_t i = 1; i <= n_; ++i) perm[i - 1] = iperm[i - 1] = i;
                say("   Ordering = natural");
                return info_ok;
            case 9:
                // An empty user_perm gives the identity. Otherwise its first n entries are taken
                // as they are, and check_permutation in order_impl rejects an invalid one.
                for (std::int32_t i = 1; i <= n_; ++i) perm[i - 1] = user_perm.empty() ? i : user_perm[i - 1];
                invert_permutation(n_, perm, iperm);
                say("   Ordering = user");
                return info_ok;
            case 1:
            case 2:
            case 3: {
                // The workspace size iwlen8, not glen, decides the width. An 8-byte ia always gets
                // a wide graph.
                const bool wide = wide_ia || iwlen8 > largest_graph;
                if (const std::int32_t code = build_graph(ia, ja, glen, wide)) return code;
                // Indexed by method - 1, which is 0..2 in this case. The label ends in 8 or 4 by
                // the graph width.
                const char* names[] = {"AMD", "QAMD", "AMF"};
                say(std::string("   Ordering = ") + names[method - 1] + (wide ? "8" : "4"));
                if (wide) {
                    // The three entries of each width share one signature, so a conditional
                    // expression can pick among them.
                    auto entry = method == 1 ? amd_order8 : method == 2 ? qamd_order8 : amf_order8;
                    return entry(n_, work_.ptr8.span(), work_.adj.span(), perm, iperm);
                }
                auto entry = method == 1 ? amd_order : method == 2 ? qamd_order : amf_order;
                return entry(n_, work_.ptr4.span(), work_.adj.span(), perm, iperm);
            }
            default:
                break;
        }
        // With 8-byte row pointers this block is not compiled. Methods other than 1, 2, 3, 8 and 9
        // then reach info_order_trouble.
        if constexpr (!wide_ia) {
            switch (method) {
                case 0: {
                    if (glen > largest_graph) return info_order_overflow;
                    if (const std::int32_t code = build_graph(ia, ja, glen, false)) return code;
                    say("   Ordering = METIS");
                    std::array<std::int32_t, 8> options{};
                    // Takes the eight option words from consecutive IPAR entries starting at
                    // ipar::metis_options.
                    for (std::int32_t k = 0; k < 8; ++k) options[k] = low32(st_.IPAR(ipar::metis_options + k));
                    // metis_order returns no status, so this case reports success whenever the
                    // graph was built.
                    metis_order(n_, work_.ptr4.span(), work_.adj.span(), perm, iperm, &options);
                    return info_ok;
                }
                case 4:
                    if (glen > largest_graph) return info_order_overflow;
                    if (const std::int32_t code = build_graph(ia, ja, glen, false)) return code;
                    say("   Ordering = MMD");
                    return mmd_order(n_, work_.ptr4.span(), work_.adj.span(), perm, iperm,
                                     low32(st_.IPAR(ipar::mmd_delta)));
                case 5: {
                    if (glen > largest_graph) return info_order_overflow;
                    if (const std::int32_t code = build_graph(ia, ja, glen, false)) return code;
                    const std::int64_t nnz = static_cast<std::int64_t>(ia[n_]) - 1;
                    // Chooses the AMD kernel width from the entry count. With nnz = 120,000,000,
                    // 20 x nnz = 2.4e9 exceeds the 4-byte limit and gives 8. With nnz =
                    // 100,000,000, 2.0e9 does not and gives 4.
                    const std::int32_t int_kind = 20 * nnz > 2147483647 ? 8 : 4;
                    say(int_kind == 8 ? "   Ordering = AMDPRE int(8)" : "   Ordering = AMDPRE int(4)");
                    // ndense_ is written here through the pointer, and order_impl later stores it
                    // in IPAR.
                    return amdpre_order(n_, ia, ja, work_.ptr4.span(), work_.adj.span(), perm, iperm,
                                        st_.RPAR(rpar::amdpre_factor), &ndense_, verbose_, int_kind);
                }
                case 11:
                    // Method 11 tests the workspace size iwlen8 rather than glen.
                    if (iwlen8 > largest_graph) return info_order_overflow;
                    if (const std::int32_t code = build_graph(ia, ja, glen, false)) return code;
                    say("   Ordering = AMDpre0");
                    // amdpre0_order is declared [[noreturn]], so falling into default never
                    // happens at run time.
                    amdpre0_order(n_, work_.ptr4.span(), work_.adj.span(), perm, iperm);
                default:
                    break;
            }
        }
        // Unknown methods, and methods not offered for 8-byte row pointers, end here.
        return info_order_trouble;
    }

    // Renumbers perm and iperm by a postorder of the elimination tree of
    // the permuted matrix, on the graph arrays of the ordering.
    template <class IaInt>
    void postorder(std::span<const IaInt> ia, std::span<const std::int32_t> ja) {
        say("   postordering...");
        const auto iperm = st_.iperm.span();
        const auto parent = work_.parent.span();
        // Builds the permuted graph in the pointer width that build_graph chose. It is 8-byte for
        // 8-byte ia, mixed 4-to-8 when a 4-byte structure was built wide, and 4-byte otherwise.
        if constexpr (sizeof(IaInt) == 8) {
            build_permuted_graph8(n_, ia, ja, iperm, work_.ptr8.span(), work_.adj.span());
            elimination_tree8(n_, work_.ptr8.span(), work_.adj.span(), parent);
        } else if (work_.wide) {
            build_permuted_graph48(n_, ia, ja, iperm, work_.ptr8.span(), work_.adj.span());
            elimination_tree8(n_, work_.ptr8.span(), work_.adj.span(), parent);
        } else {
            build_permuted_graph(n_, ia, ja, iperm, work_.ptr4.span(), work_.adj.span());
            elimination_tree(n_, work_.ptr4.span(), work_.adj.span(), parent);
        }
        postorder_tree(n_, parent, work_.post.span());
        // Renumbers perm along the postorder and rebuilds iperm as its inverse, so the pair still
        // passes check_permutation.
        apply_postorder(n_, parent, work_.post.span(), st_.perm.span(), iperm);
    }

    // Stays 0 unless method 5 ran.
    std::int32_t ndense() const { return ndense_; }

private:
    // Allocates the work arrays and builds the ordering graph.
    template <class IaInt>
    std::int32_t build_graph(std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::int64_t glen,
                             bool wide) {
        // A failed allocation and a builder status of 1 (count array unavailable) both map to
        // info_no_memory.
        if (!work_.allocate(n_, glen, wide)) return info_no_memory;
        std::int32_t status = 0;
        // 8-byte ia only reaches here with wide true, because order sets wide from wide_ia. This
        // branch therefore always fills ptr8.
        if constexpr (sizeof(IaInt) == 8)
            status = build_adjacency_graph8(n_, ia, ja, work_.ptr8.span(), work_.adj.span());
        else if (wide) status = build_ordering_graph8(n_, ia, ja, work_.ptr8.span(), work_.adj.span());
        else status = build_ordering_graph(n_, ia, ja, work_.ptr4.span(), work_.adj.span());
        return status == 0 ? info_ok : info_no_memory;
    }

    kivra_module_state& st_;
    std::int32_t n_, verbose_;
    bool talk_;
    ordering_work work_;
    std::int32_t ndense_ = 0;
};

// perm is a permutation of 1..n and iperm its inverse; false also when the
// marks cannot be allocated (info 1 rather than 6).
std::int32_t check_permutation(std::int32_t n, std::span<const std::int32_t> perm,
                               std::span<const std::int32_t> iperm) {
    // Rejects any entry outside 1..n, any j whose iperm does not point back to k, and any value
    // seen twice. For example, perm = {2, 3, 1} passes only with iperm = {3, 1, 2}.
    solver_array<std::int32_t> seen;
    if (!seen.allocate(n)) return info_no_memory;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t j = perm[k - 1];
        if (j < 1 || j > n || iperm[j - 1] != k || seen[j - 1] != 0) return info_order_trouble;
        seen[j - 1] = 1;
    }
    return info_ok;
}

// Shared body of both entries. It runs argument checks, the state step check, the input check,
// allocation, ordering, optional postorder and the final check. Only then does it copy the result
// out and record it.
template <class IaInt>
void order_impl(std::int32_t n, std::span<const IaInt> ia, std::span<const std::int32_t> ja, std::int32_t method,
                std::int32_t& info, std::span<std::int32_t> perm, std::span<std::int32_t> iperm,
                std::int32_t verbose) {
    const bool talk = verbosity(verbose) >= 3;
    if (n < 1) {  // refused before the first use initialises anything
        if (talk) print_formatted("(A,I10)", {"   ERR_PARAM: n<1", n});
        info = info_bad_argument;
        return;
    }
    auto& st = initialised_state();
    // Ordering may be repeated while the state is at or before STAT_ORD, but not once a later step
    // has run.
    if (st.status() > STAT_ORD) {
        if (talk) print_formatted("(A,I10)", {"   ERR_STEP: status>STAT_ORD", st.status()});
        info = info_wrong_step;
        return;
    }
    // An empty perm or iperm means the caller wants no copy of it. A non-empty one must hold at
    // least n entries.
    const auto shorter = [n](std::span<std::int32_t> a) {
        return !a.empty() && static_cast<std::int64_t>(a.size()) < n;
    };
    if (shorter(perm) || shorter(iperm)) {
        info = info_bad_argument;
        return;
    }
    // Timing starts only after the argument and state checks.
    const double cpu0 = cpu_seconds();
    const std::int32_t count0 = count_clock();

    if (const std::int32_t code = detail::check_input(n, ia, ja)) {
        info = code;
        return;
    }
    // 1-based pointers: ia[n] is one past the last stored entry.
    const std::int64_t nnz = static_cast<std::int64_t>(ia[n]) - 1;

    // Releases both state arrays, so a failed ordering leaves no permutation in the state.
    const auto fail = [&](std::int32_t code) {
        st.perm.release();
        st.iperm.release();
        info = code;
    };
    if (!st.perm.allocate(n) || !st.iperm.allocate(n)) return fail(info_no_memory);
    ordering_run run(st, n, verbose);
    if (const std::int32_t code = run.order(ia, ja, method, perm)) return fail(code);
    // Natural and user orderings are kept exactly as given. Other methods are postordered only
    // when IPAR postorder is positive.
    if (method != 8 && method != 9 && st.IPAR(ipar::postorder) > 0) run.postorder(ia, ja);
    run.say("   checking...");
    if (const std::int32_t code = check_permutation(n, st.perm.span(), st.iperm.span())) return fail(code);

    if (!perm.empty()) std::copy_n(st.perm.data(), n, perm.begin());
    if (!iperm.empty()) std::copy_n(st.iperm.data(), n, iperm.begin());
    st.IPAR(ipar::ndense) = run.ndense();
    // The step status and counters are recorded only after every check has passed.
    st.IPAR(ipar::status) = STAT_ORD;
    st.IPAR(ipar::neq) = n;
    st.IPAR(ipar::nnz) = nnz;
    st.IPAR(ipar::method_used) = method;
    st.RPAR(rpar::order_cpu) = cpu_seconds() - cpu0;
    st.RPAR(rpar::order_wall) = kivra_elapsed_time(count0, count_clock());
    info = info_ok;
}

}  // namespace

// Public entry for 4-byte row pointers. ja and the permutations are 4-byte for both entries.
void kivra_order(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                 std::int32_t method, std::int32_t& info, std::span<std::int32_t> perm,
                 std::span<std::int32_t> iperm, std::int32_t verbose) {
    order_impl<std::int32_t>(n, ia, ja, method, info, perm, iperm, verbose);
}
// Public entry for 8-byte row pointers. Among the graph methods, only 1 to 3 are available on this
// path.
void kivra_order8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                  std::int32_t method, std::int32_t& info, std::span<std::int32_t> perm,
                  std::span<std::int32_t> iperm, std::int32_t verbose) {
    order_impl<std::int64_t>(n, ia, ja, method, info, perm, iperm, verbose);
}

}  // namespace tallix::kivrapak
