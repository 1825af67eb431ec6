// The conditional genomic relationships formed densely and applied block by
// block to the equations of the animal effect's group.
#include <string>
#include <utility>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/delta_conditional.h"
#include "genomic/hinv_blocks/mme_member_equations.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

// The matrix is moved in and replaces whatever A the module held before; nothing checks it until
// DeltaConditional_times_x runs.
void set_dense_A(sparsem::densem A) { genomic_mats().A = std::move(A); }

void DeltaConditional_times_x(std::span<double> y, std::span<const double> x, std::int32_t eff,
                              std::span<const std::int32_t> /*offset*/, std::int32_t ngroup, std::int32_t ntr) {
    constexpr std::string_view routine = "DeltaConditional_times_x";
    const genomic_matrices& mats = genomic_mats();
    const std::int64_t n = genomic_ped().nanim, nGen = genomic_geno().nGen;
    // Both the order and the storage must fit nanim, so an A left over from a different pedigree
    // stops here before y is touched.
    if (mats.A.n != n || static_cast<std::int64_t>(mats.A.a.size()) != n * n)
        stop("DeltaConditional_times_x: dense A not set");
    // All the checks, those of group_members on the lengths of x and y included, run before the
    // dense Delta is formed or y changes.
    mme::check_order(routine, "A22i", mats.A22i, nGen, "genotyped animals");
    mme::check_order(routine, "GmA22", mats.GmA22, nGen, "genotyped animals");
    mme::check_genotype_lists(routine, n);
    const std::vector<mme::member_block> members = mme::group_members(
        routine, eff, ngroup, ntr, n,
        {{static_cast<std::int64_t>(x.size()), "entries of x"}, {static_cast<std::int64_t>(y.size()), "entries of y"}});

    print("Setting up matrix using H conditioning on G-A22");
    print(static_cast<std::int32_t>(n), "animals");
    print(mats.A.n, mats.A.a.empty() ? 0.0 : mats.A.a[0], mats.A22i.n);
    sparsem::densem delta;
    sparsem::init_densem(delta, static_cast<std::int32_t>(n));
    // Delta is formed once over all nanim animals and is shared by every member below.
    mme::add_conditional_relationships(mme::view_of(delta), mme::view_of(mats.A), mme::view_of(mats.GmA22),
                                       mme::view_of(mats.A22i), false);
    print(ngroup);
    // Each member block applies the same Delta to its own equations; entries of y outside every
    // block keep their values.
    for (const mme::member_block& m : members) {
        mme::print_member_line(m);
        print("Calculating H*LHS ...");
        mme::premultiply_member_entries(mme::view_of(delta), m, x, y);
        print("End matrix multiplications DeltaConditional_times_x ...");
    }
}

}  // namespace tallix::genomic
