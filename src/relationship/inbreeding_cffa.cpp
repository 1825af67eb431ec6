// The additive relationship of two animals of the module pedigree by the
// tabular recursion, memoising inbreeding coefficients in the module F
// (-1.0: not yet known), and the inbreeding of every animal through it.
//
// The recursion a(x, x) = 1 + F(x), F(x) = a(sire, dam) / 2, and
// a(x, y) = (a(x, sire(y)) + a(x, dam(y))) / 2 for the younger y runs on
// explicit stacks: pairs still to expand, each with the product of the
// halvings on its way, and one frame per inbreeding coefficient being
// computed (its pairs lie above the frame's base), so that the memo fills in
// the order of the recursion and no call is as deep as the pedigree.
#include <numeric>
#include <vector>

#include "genomic_state/genomic.h"
#include "platform/clocks.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "relationship/detail.h"

namespace tallix::a22matrix {

namespace {

std::vector<double>& memo_of(const genomic::genomic_pedigree& g) {
    std::vector<double>& F = genomic::genomic_ped().F;
    if (std::ssize(F) < std::int64_t{g.nanim} + 1) stop("CFFA: not allocated f");
    return F;
}

double cffa_walk(std::int32_t a, std::int32_t b, const genomic::genomic_pedigree& g, std::vector<double>& F) {
    struct pair_entry {
        std::int32_t a, b;
        double weight;
    };
    struct frame {
        std::int32_t animal;  // whose F the frame computes; 0 for the asked pair
        double sum;
        std::size_t base;
    };
    const std::int32_t N = g.nanim;
    auto code = [N](std::int32_t c) { return c >= 1 && c <= N ? c : 0; };
    std::vector<pair_entry> pending{{a, b, 1.0}};
    std::vector<frame> frames{{0, 0.0, 0}};
    for (;;) {
        if (pending.size() == frames.back().base) {
            const frame done = frames.back();
            if (frames.size() == 1) return done.sum;
            F[done.animal] = 0.5 * done.sum;
            frames.pop_back();
            continue;
        }
        const pair_entry e = pending.back();
        pending.pop_back();
        const std::int32_t x = code(e.a), y = code(e.b);
        if (x == 0 || y == 0) continue;
        if (x == y) {
            if (F[x] == -1.0) {  // F(x) first, then this pair again
                pending.push_back(e);
                frames.push_back({x, 0.0, pending.size()});
                pending.push_back({g.ped(x, 2), g.ped(x, 3), 1.0});
            } else {
                frames.back().sum += e.weight * (1.0 + F[x]);
            }
            continue;
        }
        const std::int32_t young = std::max(x, y), old = std::min(x, y);
        pending.push_back({old, g.ped(young, 3), 0.5 * e.weight});
        pending.push_back({old, g.ped(young, 2), 0.5 * e.weight});
    }
}

}  // namespace

double CFFA(std::int32_t a, std::int32_t b) {
    const genomic::genomic_pedigree& g = genomic::genomic_ped();
    std::vector<double>& F = memo_of(g);
    return cffa_walk(a, b, g, F);
}

double inbreeding_cffa_one(std::int32_t a) {
    const genomic::genomic_pedigree& g = genomic::genomic_ped();
    std::vector<double>& F = memo_of(g);
    if (F[a] != -1.0) return F[a];
    const std::int32_t s = g.ped(a, 2), d = g.ped(a, 3);
    if (s == 0 || d == 0) return 0.0;
    return 0.5 * cffa_walk(s, d, g, F);
}

void compute_inbreeding_cffa() {
    genomic::genomic_pedigree& g = genomic::genomic_ped();
    const std::int32_t N = g.nanim;
    g.F.assign(static_cast<std::size_t>(N) + 1, -1.0);
    g.F[0] = 0.0;
    write_line(stdout_unit, "Calculating Inbreeding by recursive function");
    const float t0 = get_cpu_time();
    for (std::int32_t j = 1; j <= N; ++j) {
        detail::print_progress(" about", j, N);
        if (g.F[j] == -1.0) g.F[j] = inbreeding_cffa_one(j);
    }
    print("   Calculating Inbreeding by recursive function .. elapsed time", get_cpu_time() - t0);
    print("   Mean inbreeding: ", std::accumulate(g.F.begin(), g.F.end(), 0.0) / (N + 1.0), N);
}

}  // namespace tallix::a22matrix
