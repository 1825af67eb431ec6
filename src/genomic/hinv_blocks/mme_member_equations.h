// The equations of the animal effect's random group in dense mixed-model
// equations, and the products of a matrix over the animals with them.
//
// Layout: effect f holds ntrait x nlev(f) consecutive equations, level by
// level with the traits of one level adjacent; level l, trait t of the
// effect is equation first(f) + (l - 1) ntrait + t - 1, with
// first(f) = ntrait (nlev(1) + ... + nlev(f - 1)) + 1. A matrix M over the
// n animals (the levels of every member) acts on a member's equations as
// M (x) I(ntrait): each trait's equations, at stride ntrait, are multiplied
// by M. With one trait that is M times the member's rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "sparse/sparsem.h"

namespace tallix::genomic::mme {

// One member effect of the group, its equations first..last (1-based) and
// the number of traits of the layout.
struct member_block {
    std::int32_t effect = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int32_t traits = 1;
};

// A vector or matrix the members' equations must fit in: its number of
// equations (the order of a coefficient matrix, the length of a vector)
// and how a message names them ("equations of the LHS").
struct equation_limit {
    std::int64_t size = 0;
    std::string_view what;
};

// The members of the group of `group_size` effects that begins at effect
// `effect`, with `traits` traits, after the checks that come before any
// change; each failing check stops with one line that begins with
// `routine`: the effect within 1..neff with its group inside the model, at
// least one trait, every member with n levels, and the equations of every
// member inside every limit.
std::vector<member_block> group_members(std::string_view routine, std::int32_t effect, std::int32_t group_size,
                                        std::int32_t traits, std::int64_t n,
                                        std::initializer_list<equation_limit> limits);
// The same for the group that begins at the module's animal effect, with
// its group size and the number of traits from the model description.
std::vector<member_block> animal_group_members(std::string_view routine, std::int64_t n,
                                               std::initializer_list<equation_limit> limits);

// Stops with "<routine>: <what> has order <order>, expected <expected>
// (<of>)" unless the densem is allocated with order `expected`.
void check_order(std::string_view routine, std::string_view what, const sparsem::densem& m, std::int64_t expected,
                 std::string_view of);

// The densem's matrix as a view (its order as given by n).
dense::matrix_ref<double> view_of(sparsem::densem& m);
dense::matrix_ref<const double> view_of(const sparsem::densem& m);

// Rows of `member` in the coefficient matrix (order neq) replaced by
// (M (x) I(ntrait)) times themselves, every column: one product over all
// traits and columns.
void premultiply_member_rows(dense::matrix_ref<const double> M, const member_block& member, sparsem::densem& lhs);
// y's entries of `member` := (M (x) I(ntrait)) times x's entries of the
// member; y may be x.
void premultiply_member_entries(dense::matrix_ref<const double> M, const member_block& member,
                                std::span<const double> x, std::span<double> y);

// "block of equations" with the member's first and last equation.
void print_member_line(const member_block& member);

// The lines and matrix printouts of the premultiplication of each member by
// H, which differ between the entries.
struct member_update_lines {
    bool print_group_size = true;          // the group size alone on one line first
    std::string_view after_lhs_line;       // after "Calculating H*LHS ..." (empty: none)
    std::int32_t print_matrices_from = 6;  // msg from which the LHS printouts appear
};

// For each member in turn: its rows of the LHS and its entries of the RHS
// premultiplied by H, with the progress lines and processor times.
void premultiply_members_by_h(dense::matrix_ref<const double> H, const std::vector<member_block>& members,
                              sparsem::densem& lhs, std::span<double> rhs, const member_update_lines& lines);

// Stops with "<routine>: the genotype lists do not match the <n> pedigree
// animals" unless genId holds nGen and nonGenId n - nGen pedigree numbers
// in 1..n.
void check_genotype_lists(std::string_view routine, std::int64_t n);

// M(genId(i), genId(j)) += GmA22(i, j).
void add_genotyped_block(dense::matrix_ref<double> M, dense::matrix_ref<const double> GmA22);

// M (n x n, pedigree order) += the conditional genomic relationships
//     [W GmA22 W'  W GmA22 ; GmA22 W'  GmA22],  W = A12 A22inv,
// index 1 the animals of nonGenId, 2 those of genId: M = A gives H, M = 0
// gives H - A. Its genotyped-by-others block is then set to the transpose
// of the others-by-genotyped block. With print_steps the step labels of the
// construction of H are printed.
void add_conditional_relationships(dense::matrix_ref<double> M, dense::matrix_ref<const double> A,
                                   dense::matrix_ref<const double> GmA22, dense::matrix_ref<const double> A22inv,
                                   bool print_steps);

}  // namespace tallix::genomic::mme
