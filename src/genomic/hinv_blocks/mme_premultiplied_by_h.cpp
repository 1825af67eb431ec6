// Dense mixed-model equations premultiplied by H conditioned on G - A22, by
// H built with GmA22 packed, and by A when no animal is genotyped; the entries
// of the storage kinds that have no implementation.
#include <string>

#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/mme_member_equations.h"
#include "genomic/hinv_blocks/mme_premultiplied_by_h.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace {

// The checks every entry with genotypes makes before anything changes.
std::vector<mme::member_block> checked_genomic_members(std::string_view routine, const sparsem::densem& LHS,
                                                       std::span<double> RHS, const sparsem::densem& A) {
    // n is the pedigree count from the genomic state; A and both genotype lists are checked
    // against it.
    const std::int64_t n = genomic_ped().nanim;
    // With LHS.n as the expected order, this tests only that the LHS stores LHS.n squared values.
    mme::check_order(routine, "the LHS", LHS, LHS.n, "equations");
    mme::check_order(routine, "A", A, n, "pedigree animals");
    mme::check_genotype_lists(routine, n);
    // The members' equations must fit both the LHS order and the RHS length, and every check has
    // run before anything is modified.
    return mme::animal_group_members(
        routine, n, {{LHS.n, "equations of the LHS"}, {static_cast<std::int64_t>(RHS.size()), "entries of the RHS"}});
}

// The index vectors and H, from message level `print_from`.
void print_lists_and_h(const sparsem::densem& H, std::int32_t print_from) {
    // Below print_from nothing is printed, the index lists included.
    if (genomic_opts().msg < print_from) return;
    print("Index vector ID genotyped");
    print(genomic_geno().genId);
    print("Index vector ID un-genotyped");
    print(genomic_geno().nonGenId);
    print("Matrix H");
    sparsem::print_densem(H);
}

// H of the pedigree animals from A, GmA22 and the A22-inverse.
sparsem::densem h_conditioned_on_gma22(const sparsem::densem& A, const sparsem::densem& GmA22,
                                       const sparsem::densem& A22inv, bool print_steps, std::int32_t print_from) {
    sparsem::densem H;
    // H starts as a copy of A, so the conditional terms are added on top of A and the caller's A
    // is left unchanged.
    sparsem::copy_densem(H, A);
    mme::add_conditional_relationships(mme::view_of(H), mme::view_of(A), mme::view_of(GmA22), mme::view_of(A22inv),
                                       print_steps);
    print_lists_and_h(H, print_from);
    return H;
}

// This never returns: the line is printed and stop() ends the run. The stubs below leave their
// arguments unnamed because none is read.
[[noreturn]] void not_implemented(std::string_view routine) {
    print(std::string(routine) + ": not yet implemented");
    stop();
}

}  // namespace

void modMME_H_GmA22_densem(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                           const sparsem::densem& GmA22, const sparsem::densem& A22inv) {
    constexpr std::string_view routine = "modMME_H_GmA22_densem";
    const std::vector<mme::member_block> members = checked_genomic_members(routine, LHS, RHS, A);
    // GmA22 and the A22-inverse must be of order nGen, which equals the genId length checked
    // above, because add_conditional_relationships sizes its blocks by genId.
    mme::check_order(routine, "GmA22", GmA22, genomic_geno().nGen, "genotyped animals");
    mme::check_order(routine, "the A22-inverse", A22inv, genomic_geno().nGen, "genotyped animals");

    print("Setting up matrix using H conditioning on G-A22");
    // msg above 5 matches the threshold 6 used for the other printouts of this entry.
    if (genomic_opts().msg > 5) {
        print("Matrix A22-1");
        sparsem::print_densem(A22inv);
    }
    // The step labels are printed, and the lists and H are printed from msg 6.
    const sparsem::densem H = h_conditioned_on_gma22(A, GmA22, A22inv, true, 6);
    mme::premultiply_members_by_h(mme::view_of(H), members, LHS, RHS, {true, "dgemm", 6});
}

void modMME_C_GmA22_dense_symm(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A,
                               const sparsem::dense_symm& GmA22) {
    constexpr std::string_view routine = "modMME_C_GmA22_dense_symm";
    const std::vector<mme::member_block> members = checked_genomic_members(routine, LHS, RHS, A);
    const std::int64_t nGen = genomic_geno().nGen;
    // The packed upper triangle needs at least nGen (nGen + 1) / 2 values, for example 10 for nGen
    // = 4.
    if (GmA22.n != nGen || static_cast<std::int64_t>(GmA22.a.size()) < nGen * (nGen + 1) / 2)
        stop(std::string(routine) + ": GmA22 has order " + std::to_string(GmA22.n) + ", expected " +
             std::to_string(nGen) + " (genotyped animals)");
    // The A22-inverse comes from the module's state, not from an argument, and must also be of
    // order nGen.
    const sparsem::densem& A22i = genomic_mats().A22i;
    mme::check_order(routine, "A22i", A22i, nGen, "genotyped animals");

    print("modMME_C_GmA22_modMME_C_GmA22_dense_symm: not yet implemented");
    sparsem::densem full;
    // The packed GmA22 is expanded to a full densem so that the same dense construction of H
    // serves.
    sparsem::convert_dense_symm_densem(full, GmA22);
    print("Setting up matrix using H conditioning on G-A22");
    if (genomic_opts().msg > 15) {
        print("Matrix A22-1");
        sparsem::print_densem(A22i);
    }
    // Here no step labels are printed, and this entry's printouts start at msg 15 instead of 6.
    const sparsem::densem H = h_conditioned_on_gma22(A, full, A22i, false, 15);
    mme::premultiply_members_by_h(mme::view_of(H), members, LHS, RHS, {true, "", 15});
}

void modMME_H_A_densem(sparsem::densem& LHS, std::span<double> RHS, const sparsem::densem& A) {
    constexpr std::string_view routine = "modMME_H_A_densem";
    mme::check_order(routine, "the LHS", LHS, LHS.n, "equations");
    // A's own order serves as the animal count, so this tests only its stored length, and no
    // genotype lists are consulted.
    mme::check_order(routine, "A", A, A.n, "animals");
    const std::vector<mme::member_block> members = mme::animal_group_members(
        routine, A.n, {{LHS.n, "equations of the LHS"}, {static_cast<std::int64_t>(RHS.size()), "entries of the RHS"}});
    print("Setting up matrix using H conditioning on G-A22 WITH NO GENOTYPES H=A");
    // A itself acts as H and is only read.
    mme::premultiply_members_by_h(mme::view_of(A), members, LHS, RHS, {true, "dgemm for H*LHS", 6});
}

void modMMEGmA22_densem(sparsem::densem& LHS, std::span<double> RHS, sparsem::densem& A, const sparsem::densem& GmA22) {
    constexpr std::string_view routine = "modMMEGmA22_densem";
    const std::vector<mme::member_block> members = checked_genomic_members(routine, LHS, RHS, A);
    mme::check_order(routine, "GmA22", GmA22, genomic_geno().nGen, "genotyped animals");
    print("Setting up matrix using  G-A22");
    // A is changed in place: GmA22 goes into its genotyped block, A is then used as H, and no
    // other part of H is formed.
    mme::add_genotyped_block(mme::view_of(A), mme::view_of(GmA22));
    // A is printed under the heading "Matrix H", since it now plays that part.
    print_lists_and_h(A, 6);
    // This entry leaves out the group size line.
    mme::premultiply_members_by_h(mme::view_of(A), members, LHS, RHS, {false, "", 6});
}

// Each stub reads none of its arguments and stops with the routine's name.
void modMMEGmA22_sparse_hashm(sparsem::densem&, std::span<double>, sparsem::densem&, const sparsem::sparse_hashm&) {
    not_implemented("modMMEGmA22_sparse_hashm");
}
void modMMEGmA22_dense_symm(sparsem::densem&, std::span<double>, sparsem::densem&, const sparsem::dense_symm&) {
    not_implemented("modMMEGmA22_dense_symm");
}
void modMMEGmA22_dense_symm_hash(sparsem::densem&, std::span<double>, sparsem::densem&, const sparsem::sparse_hashm&) {
    not_implemented("modMMEGmA22_dense_symm_hash");
}
void modMMEGmA22_sparse_hashmB(sparsem::densem&, std::span<double>, sparsem::densem&, const sparsem::sparse_hashm&) {
    not_implemented("modMMEGmA22_sparse_hashmB");
}
void modMME_C_GmA22_sparse_hashm(sparsem::densem&, std::span<double>, const sparsem::densem&,
                                 const sparsem::sparse_hashm&) {
    not_implemented("modMME_C_GmA22_sparse_hashm");
}
void modMME_C_GmA22_dense_symm_hashm(sparsem::densem&, std::span<double>, const sparsem::densem&,
                                     const sparsem::sparse_hashm&) {
    not_implemented("modMME_C_GmA22_dense_symm_hashm");
}
void modMME_C_GmA22_sparse_hashmB(sparsem::densem&, std::span<double>, const sparsem::densem&,
                                  const sparsem::sparse_hashm&) {
    not_implemented("modMME_C_GmA22_sparse_hashmB");
}

}  // namespace tallix::genomic
