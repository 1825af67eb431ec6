// Delta x for the conditional genomic relationships: the products with A by
// Colleau's method, those with inv(A22) and G - A22 over the genotyped
// animals, and the equation flags that tell the two kinds of animal apart.
#include <algorithm>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/conditional_relationships.h"
#include "genomic/hinv_blocks/random_group.h"
#include "model/model_desc.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

// Flags every equation of the group's animals in the listed animals as
// `flag`; above level 15 one line per equation (k, equation, animal).
void flag_equations(const hinv_detail::random_group& group, std::span<const std::int32_t> animals, char flag,
                    std::vector<char>& status) {
    const bool lines = genomic_opts().msg > 15;
    for (std::size_t k = 0; k < animals.size(); ++k)
        for (std::int32_t i = 1; i <= group.ngroup; ++i)
            for (std::int32_t t = 1; t <= group.ntr; ++t) {
                const std::int64_t q = group.equation(i, animals[k], t);
                status[static_cast<std::size_t>(q - 1)] = flag;
                if (lines) print(static_cast<std::int32_t>(k + 1), q, animals[k]);
            }
}

void build_equation_flags(const hinv_detail::random_group& group, std::size_t equations) {
    std::vector<char>& status = genomic_mats().eqGenStatus;
    const genomic_genotypes& geno = genomic_geno();
    print(" Computing H matrix operations -  Conditional Genomic Realtionships");
    status.assign(equations, '0');
    if (genomic_opts().msg > 10) print("Equations for UnGenotyped");
    flag_equations(group, geno.nonGenId, '1', status);
    if (genomic_opts().msg > 10) print("Equations for Genotyped");
    flag_equations(group, geno.genId, '2', status);
}

// From level 15: the step's label, then for every equation i and two values.
void print_step(std::string_view label, std::span<const double> a, std::span<const double> b) {
    if (genomic_opts().msg < 15) return;
    print(label);
    for (std::size_t i = 0; i < a.size(); ++i) print(static_cast<std::int64_t>(i + 1), a[i], b[i]);
}

// to[i] = from[i] (or += with add) where the flag of equation i is `flag`.
void copy_flagged(std::span<const char> status, char flag, std::span<const double> from, std::span<double> to,
                  bool add) {
    for (std::size_t i = 0; i < status.size(); ++i)
        if (status[i] == flag) to[i] = (add ? to[i] : 0.0) + from[i];
}

}  // namespace

void DeltaColleau_times_y(std::span<double> y, std::span<const double> x, std::int32_t eff,
                          std::span<const std::int32_t> offset, std::int32_t ngroup, std::int32_t ntr,
                          std::optional<std::int32_t> msg) {
    constexpr std::string_view routine = "DeltaColleau_times_y";
    const hinv_detail::random_group group{routine, eff, ngroup, ntr, offset, model::current_model()};
    hinv_detail::check_same_size(routine, "lengths of y and x", std::ssize(y), std::ssize(x));
    if (group.combinations() == 0) return;
    group.check();
    const genomic_genotypes& geno = genomic_geno();
    const std::int32_t nanim = genomic_ped().nanim;
    hinv_detail::check_same_size(routine, "animals with and without genotype and nanim",
                                 std::int64_t{geno.nGen} + std::ssize(geno.nonGenId), nanim);
    group.check_equations(nanim, std::ssize(x), "x");

    std::vector<char>& status = genomic_mats().eqGenStatus;
    if (status.size() != x.size()) build_equation_flags(group, x.size());

    const sparsem::densem& A22i = genomic_mats().A22i;
    const sparsem::densem& GmA22 = genomic_mats().GmA22;
    std::vector<double> w1(x.size(), 0.0), w2(x.size(), 0.0);
    // w1 = A [x1; 0]: A11 x1 and A21 x1.
    copy_flagged(status, '1', x, w2, false);
    a22matrix::NRM_times_w8(w1, w2, eff, offset, ngroup, ntr, msg);
    std::fill(w2.begin(), w2.end(), 0.0);
    copy_flagged(status, '2', w1, w2, false);
    print_step("after colleau", w2, w1);
    // s = inv(A22) A21 x1 + x2.
    std::fill(w1.begin(), w1.end(), 0.0);
    ADelta_times_y_densem(A22i, w1, w2, eff, offset, ngroup, ntr, msg);
    print_step("after A22invers*v", w1, w2);
    copy_flagged(status, '2', x, w1, true);
    print_step("after [ I  I ] * V", w1, x);
    // r = (G - A22) s, the genotyped part of Delta x.
    std::fill(w2.begin(), w2.end(), 0.0);
    ADelta_times_y_densem(GmA22, w2, w1, eff, offset, ngroup, ntr, msg);
    print_step("@ R step GmA22 * s ", w2, w1);
    copy_flagged(status, '2', w2, y, true);
    print_step("@ Q step putting result for genotyped in final vector y ", y, w2);
    // A12 inv(A22) r, the part of the animals without genotype.
    std::fill(w1.begin(), w1.end(), 0.0);
    ADelta_times_y_densem(A22i, w1, w2, eff, offset, ngroup, ntr, msg);
    print_step("@ N.1 step  Ainverse times Q ", y, w1);
    std::fill(w2.begin(), w2.end(), 0.0);
    a22matrix::NRM_times_w8(w2, w1, eff, offset, ngroup, ntr, msg);
    copy_flagged(status, '1', w2, y, true);
    print_step("@ final step ", y, w2);
}

}  // namespace tallix::genomic
