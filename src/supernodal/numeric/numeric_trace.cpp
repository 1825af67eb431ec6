// The announced and the traced forms of the Kachman factorisation: the same
// kernel, with its start and end lines, or with the whole factor printed
// around every update of every supernode and a timing line per supernode on
// unit 100, for following the factorisation on small matrices.
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "supernodal/numeric/numeric.h"
#include "supernodal/numeric/numeric_detail.h"

namespace tallix::kivrapak {
namespace {

class factor_trace final : public detail::numfac_observer {
public:
    explicit factor_trace(const sx2_factor& L) : L_(L) {}

    void target_begin(std::int32_t J) override {
        c_[0] = count_clock();
        print_formatted("(A,I8)", {" Supernode", J});
        c_[1] = count_clock();
        dump("before");
        c_[2] = count_clock();
    }
    void update_begin(std::int32_t J, std::int32_t F) override { print_formatted("(A,2I4)", {"gather SJ,SK=", J, F}); }
    void update_end(std::int32_t, std::int32_t) override { dump("intermediate"); }
    void updates_done(std::int32_t) override {
        c_[3] = count_clock();
        dump("end");
        c_[4] = count_clock();
        c_[5] = count_clock();  // nothing is accumulated aside to be subtracted here
        c_[6] = count_clock();
    }
    void factorised(std::int32_t J, std::int32_t nK) override {
        c_[7] = count_clock();
        const detail::supernode_shape S = detail::shape_of(L_, J);
        print(J, nK);
        write_formatted_or_stop(100, "(I8,2I7,I6,4F10.2)",
                                {J, S.w, S.m, nK, seconds(0, 1), seconds(2, 3), seconds(4, 5), seconds(6, 7)});
        dump("final_in_SJ");
    }

private:
    void dump(std::string_view title) const { print_sx2_factor(L_.neq, L_, title, "(G13.5)"); }
    double seconds(int from, int to) const {
        return static_cast<double>(std::int64_t{c_[to]} - c_[from]) / count_clock_rate;
    }

    const sx2_factor& L_;
    std::int32_t c_[8] = {};
};

}  // namespace

void kivra_numfac_snll_kachman_idx(const sx2_factor& L, std::int32_t ns, std::span<logical4> iszero, bool ldl,
                                   double tol_abs, double tol_rel, std::int32_t nb, std::int64_t maxMEM,
                                   std::int32_t& rank, std::int32_t& error) {
    print_formatted("(A,L2)", {"SNLL LDL=", ldl});
    detail::left_looking_factor(L, ns, detail::kachman_options(iszero, ldl, tol_abs, tol_rel, nb, maxMEM), rank, error);
    if (!ldl) print_formatted("(A)", {"* LDL conversion is not performed."});
}

void kivra_numfac_snll_kachman_test(const sx2_factor& L, std::int32_t ns, std::span<logical4> iszero, bool ldl,
                                    double tol_abs, double tol_rel, std::int32_t nb, std::int64_t maxMEM,
                                    std::int32_t& rank, std::int32_t& error) {
    print_formatted("(A)", {"OMP_TEST_VERSION"});
    factor_trace trace(L);
    detail::kernel_options opt = detail::kachman_options(iszero, ldl, tol_abs, tol_rel, nb, maxMEM);
    opt.observer = &trace;
    detail::left_looking_factor(L, ns, opt, rank, error);
}

}  // namespace tallix::kivrapak
