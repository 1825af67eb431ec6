// Fill-reducing orderings of the supernodal solver: structure checks and
// ordering graphs, elimination trees and postorders, approximate minimum
// degree (AMD), AMD after splitting off dense rows, quasi-dense AMD (QAMD),
// approximate minimum fill (AMF), multiple minimum degree (MMD), quotient
// minimum degree (QMD) and the METIS placeholders.
//
// Conventions. Every number that enters or leaves is 1-based, whatever the
// storage: a row-pointer array `ia` of n+1 entries starts with ia[0] = 1,
// column numbers are 1..n. An ordering graph (`xadj` of n+1 list starts,
// `adj` of vertex numbers) holds each off-diagonal pair in both lists and no
// diagonal. The permutation pair: perm[k-1] = the
// input index placed k-th (new to old), iperm[i-1] = the new position of
// input index i (old to new). Functions with a suffix 8 take 8-byte row
// pointers or work arrays; 48 and 84 name mixed widths, input first.
//
// Status: every routine that can fail returns its status (no status
// argument): the checks their codes, the graph builders 1 when their count
// array cannot be had, the ordering entries and kernels 0 or an info code
// of the solver when they cannot finish without leaving their arrays:
// info_order_trouble for an internal inconsistency, info_order_overflow
// when the work size cannot be represented or is too small.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "supernodal/info_codes.h"

namespace tallix::kivrapak {

// ---- Structure checks and graph sizing ------------------------------------

// Returns ierr: 0 valid; -1 when ia(1) != 1 (or n < 0, or ia holds fewer
// than n+1 starts); -(i+1) for the first ia(i+1) < 1, else for the first
// ia(i+1) below ia(i) or beyond ia(n+1); k for the first position k with
// ja(k) outside 1..n (or missing from ja). Rows are not checked for
// duplicates, column order or triangle (find_csr_fault in input_check.h is
// the complete check).
std::int32_t check_ia_ja(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja);
std::int32_t check_ia_ja8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja);

// glen = 2 x the stored entries whose column differs from their row.
std::int64_t get_size_for_graph_robust(std::int32_t n, std::span<const std::int32_t> ia,
                                       std::span<const std::int32_t> ja);
std::int64_t get_size_for_graph_robust8(std::int32_t n, std::span<const std::int64_t> ia,
                                        std::span<const std::int32_t> ja);
// The former sizing entry: says to use get_size_for_graph_robust and stops.
[[noreturn]] void get_size_for_graph(std::int32_t a, std::int32_t b);

// ---- Ordering graphs --------------------------------------------------------
// Symmetric adjacency graph of a compressed-row structure in the input
// numbering. input: n, ia (n+1), ja. output: xadj (n+1), adj (at least glen
// entries, cleared first). Returns 0, or 1 when the count array cannot be
// obtained (the graph is then left cleared). Diagonal entries and columns
// outside 1..n are skipped; each list holds its neighbours in the order the
// row scan meets them, a repeated neighbour only once (so a pair stored
// twice or in both triangles gives the graph of the pair stored once), and
// xadj(n+1) - 1 is the length of the lists.
std::int32_t build_ordering_graph(std::int32_t n, std::span<const std::int32_t> ia,
                                  std::span<const std::int32_t> ja, std::span<std::int32_t> xadj,
                                  std::span<std::int32_t> adj);
std::int32_t build_ordering_graph8(std::int32_t n, std::span<const std::int32_t> ia,
                                   std::span<const std::int32_t> ja, std::span<std::int64_t> xadj,
                                   std::span<std::int32_t> adj);
std::int32_t build_adjacency_graph8(std::int32_t n, std::span<const std::int64_t> ia,
                                    std::span<const std::int32_t> ja, std::span<std::int64_t> xadj,
                                    std::span<std::int32_t> adj);

// The same graph for the permuted matrix: vertex iperm(i) stands for row i;
// pairs mapping to one vertex are dropped; no range test (the structure is
// checked beforehand). input: n, ia, ja, iperm. output: xadj, adj.
void build_permuted_graph(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                          std::span<const std::int32_t> iperm, std::span<std::int32_t> xadj,
                          std::span<std::int32_t> adj);
void build_permuted_graph48(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                            std::span<const std::int32_t> iperm, std::span<std::int64_t> xadj,
                            std::span<std::int32_t> adj);
void build_permuted_graph8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                           std::span<const std::int32_t> iperm, std::span<std::int64_t> xadj,
                           std::span<std::int32_t> adj);
void build_permuted_graph84(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                            std::span<const std::int32_t> iperm, std::span<std::int32_t> xadj,
                            std::span<std::int32_t> adj);

// ---- Elimination tree, postorder, permutations ------------------------------

// parent(j) > j, or 0 for a root, from the neighbours below each vertex
// (Liu 1986, with path compression). input: n, graph (n+1, lists).
// output: parent (n).
void elimination_tree(std::int32_t n, std::span<const std::int32_t> xadj, std::span<const std::int32_t> adj,
                      std::span<std::int32_t> parent);
void elimination_tree8(std::int32_t n, std::span<const std::int64_t> xadj, std::span<const std::int32_t> adj,
                       std::span<std::int32_t> parent);

// Depth-first postorder of a forest: post(k) = the vertex k-th; children
// and roots in ascending order, children before their parent.
void postorder_tree(std::int32_t n, std::span<const std::int32_t> parent, std::span<std::int32_t> post);

// Renumbers by a postorder. in/out: parent (renumbered tree), post (reset
// to the identity), perm (new perm(k) = old perm(post(k))). output: iperm,
// its inverse. Entries outside 1..n are never used as subscripts.
void apply_postorder(std::int32_t n, std::span<std::int32_t> parent, std::span<std::int32_t> post,
                     std::span<std::int32_t> perm, std::span<std::int32_t> iperm);

// iperm(perm(i)) = i; entries of perm outside 1..n are skipped.
void invert_permutation(std::int32_t n, std::span<const std::int32_t> perm, std::span<std::int32_t> iperm);

// ---- The workspace of the minimum degree and fill kernels --------------------
// The arrays the AMD, QAMD and AMF kernels share, all of the kernel's width
// (int32 or int64), n entries each unless told. in: iwlen (the length of
// ws), node_ptr and node_len (the lists), ws(1..pfree-1) the lists, pfree,
// sv_size (sv_size(1) < 0 on entry: every size 1). out: prev_link(k) = the
// node eliminated k-th, elem_len(i) = the position of node i, node_ptr and
// sv_size the assembly tree, pfree = peak workspace use, n_compress =
// compressions. work: degree, next_link, mark. (In the 4-byte kernels'
// other naming: iwlen, pe, pfree, len, iw, nv, elen, last, ncmpa, degree,
// next, w.) The method entries build one from the ordering graph.
// long_list: the AMD kernel keeps the lists of at least this length at the
// start aside (the 64 longest), which changes its cost, never its result
// (0: 10 sqrt(n), at least 16).
template <class Int>
struct ordering_workspace {
    Int iwlen = 0, pfree = 0, n_compress = 0, long_list = 0;
    std::span<Int> node_ptr{}, node_len{}, ws{}, sv_size{}, elem_len{}, prev_link{}, degree{}, next_link{}, mark{};
};

// ---- Approximate minimum degree ---------------------------------------------
// The kernel on the workspace of n nodes; deg_head (n) is its work too.
int amd_kernel(std::int32_t n, ordering_workspace<std::int32_t>& w, std::span<std::int32_t> deg_head);
int amd_kernel8(std::int64_t n, ordering_workspace<std::int64_t>& w, std::span<std::int64_t> deg_head);

// Method entries: in: n, adj. in/out: the graph's pointer array xadj,
// overwritten by the assembly tree. out: perm, iperm (n each).
int amd_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm);
int amd_order8(std::int32_t n, std::span<std::int64_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm);

// ---- AMD with dense-row preprocessing -------------------------------------

// Rows whose degree, counting neighbours not yet found dense, exceeds
// trunc(dense_factor sqrt(n)) are set aside; the others are ordered by the
// AMD kernel (8-byte work arrays when int_kind is 8) on the graph they
// induce, and the dense rows follow, the first one found last.
// in: n, ia, ja (the structure the graph came from). in/out: xadj, adj (the
// full graph; the reduced graph and the assembly tree on return). out: perm,
// iperm, ndense. Prints its statistics when |verbose| > 2.
int amdpre_order(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                 std::span<std::int32_t> xadj, std::span<std::int32_t> adj,
                 std::span<std::int32_t> perm, std::span<std::int32_t> iperm, double dense_factor = 1.0,
                 std::int32_t* ndense = nullptr, std::int32_t verbose = 0, std::int32_t int_kind = 4);

// Graph of the kept rows (new_index > 0) in their new numbers.
void build_reduced_graph(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const std::int32_t> new_index, std::span<std::int32_t> xadj,
                         std::span<std::int32_t> adj);

// The split alone: out: new_index (n), dense_list (rows in the order found),
// ndense, nsparse; the graph is replaced by the reduced one when rows are dense.
void split_dense_rows(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                      std::span<std::int32_t> xadj, std::span<std::int32_t> adj,
                      std::span<std::int32_t> new_index, std::span<std::int32_t> dense_list,
                      double dense_factor = 1.0, std::int32_t* ndense = nullptr, std::int32_t* nsparse = nullptr,
                      std::int32_t verbose = 0);
void split_dense_rows8(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                       std::span<std::int64_t> xadj, std::span<std::int32_t> adj,
                       std::span<std::int32_t> new_index, std::span<std::int32_t> dense_list,
                       double dense_factor = 1.0, std::int32_t* ndense = nullptr, std::int32_t* nsparse = nullptr,
                       std::int32_t verbose = 0);

// The merge alone: in: iperm(1..nsparse) of the reduced problem. out: perm
// and iperm of all n rows, dense rows last in reverse order of detection.
void merge_dense_order(std::int32_t n, std::span<const std::int32_t> new_index,
                       std::span<const std::int32_t> dense_list, std::span<std::int32_t> perm,
                       std::span<std::int32_t> iperm, std::int32_t ndense, std::int32_t nsparse);

// Method 11: announces that it is not supported and stops.
[[noreturn]] void amdpre0_order(std::int32_t n, std::span<const std::int32_t> xadj,
                                std::span<const std::int32_t> adj, std::span<std::int32_t> perm,
                                std::span<std::int32_t> iperm);

// ---- Quasi-dense approximate minimum degree ---------------------------------
// The settings of the kernel: total (the size of all variables), dense_mode
// (1: a restart ends quasi-dense detection), dense_param (< 1: no
// quasi-dense detection).
template <class Int>
struct qamd_settings {
    Int total = 0, dense_mode = 2, dense_param = 1;
};
// The kernel on the workspace of n nodes, with dense_in (n) and deg_head
// (`total` entries) as its own work. sv_size(1) < 0 on entry: every size is
// 1; otherwise sv_size holds the sizes of a graph of supervariables. Stops
// on the kernel's internal errors.
int qamd_kernel(const qamd_settings<std::int32_t>& settings, std::int32_t n, ordering_workspace<std::int32_t>& w,
                std::span<std::int32_t> dense_in, std::span<std::int32_t> deg_head);
int qamd_kernel8(const qamd_settings<std::int64_t>& settings, std::int64_t n, ordering_workspace<std::int64_t>& w,
                 std::span<std::int64_t> dense_in, std::span<std::int64_t> deg_head);
int qamd_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm);
int qamd_order8(std::int32_t n, std::span<std::int64_t> xadj, std::span<const std::int32_t> adj,
                std::span<std::int32_t> perm, std::span<std::int32_t> iperm);

// ---- Approximate minimum fill -----------------------------------------------
// The kernel on the workspace of n nodes, with fill_score (n) and deg_head
// (n_buckets + 2 entries, buckets 0..n_buckets+1) as its own work. A
// negative node_len(i) on entry marks a halo variable, ordered last;
// n_compress comes back -(n+1) when the halo merge does not account for
// every variable. Stops when no pivot is found.
int amf_kernel(std::int32_t n, std::int32_t n_buckets, ordering_workspace<std::int32_t>& w,
               std::span<std::int32_t> fill_score, std::span<std::int32_t> deg_head);
int amf_kernel8(std::int64_t n, std::int64_t n_buckets, ordering_workspace<std::int64_t>& w,
                std::span<std::int64_t> fill_score, std::span<std::int64_t> deg_head);
int amf_order(std::int32_t n, std::span<std::int32_t> xadj, std::span<const std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm);
int amf_order8(std::int32_t n, std::span<std::int64_t> xadj, std::span<const std::int32_t> adj,
               std::span<std::int32_t> perm, std::span<std::int32_t> iperm);

// ---- Multiple minimum degree (Liu 1985) ------------------------------------
// in: n, xadj (n+1), delta (< 0: one node per degree update), max_tag.
// in/out: adj (overwritten by the quotient graph). out: iperm (position of
// each node), perm (node at each position), subscript_bound (a bound on the
// compressed row subscripts of the factor). work: deg_head, sn_size,
// elem_link, mark (n each). n <= 0 leaves everything untouched.
int GENMMD(std::int32_t n, std::span<const std::int32_t> xadj, std::span<std::int32_t> adj,
           std::span<std::int32_t> iperm, std::span<std::int32_t> perm, std::int32_t delta,
           std::span<std::int32_t> deg_head, std::span<std::int32_t> sn_size, std::span<std::int32_t> elem_link,
           std::span<std::int32_t> mark, std::int32_t max_tag, std::int64_t& subscript_bound,
           std::int32_t long_list = 0);

// Method 4: GENMMD on the ordering graph (adj is overwritten).
int mmd_order(std::int32_t n, std::span<const std::int32_t> xadj, std::span<std::int32_t> adj,
              std::span<std::int32_t> perm, std::span<std::int32_t> iperm, std::int32_t delta = 0,
              std::int64_t* nofsub = nullptr);

// ---- Quotient minimum degree (George and Liu 1981) --------------------------
// in: n, xadj. in/out: adj (overwritten). out: perm, iperm, subscript_bound
// (sum of the pivots' degrees). work: degree, mark, reach_set, nbr_set,
// sn_size, sn_link (n each).
int qmd_ordering(std::int32_t n, std::span<const std::int32_t> xadj, std::span<std::int32_t> adj,
                 std::span<std::int32_t> perm, std::span<std::int32_t> iperm, std::span<std::int32_t> degree,
                 std::span<std::int32_t> mark, std::span<std::int32_t> reach_set, std::span<std::int32_t> nbr_set,
                 std::span<std::int32_t> sn_size, std::span<std::int32_t> sn_link,
                 std::int64_t& subscript_bound);

// ---- METIS entries (placeholders: no partitioning library is linked) --------

// Hands the graph to METIS_NodeND with numbering flag 1 and the eight option
// words (zeros when absent).
void metis_order(std::int32_t n, std::span<const std::int32_t> xadj, std::span<const std::int32_t> adj,
                 std::span<std::int32_t> perm, std::span<std::int32_t> iperm,
                 const std::array<std::int32_t, 8>* options = nullptr);
// Prints its notice and returns the identity in perm and iperm.
void METIS_NodeND(std::int32_t n, std::span<const std::int32_t> xadj, std::span<const std::int32_t> adj,
                  std::int32_t numflag, std::span<const std::int32_t> options, std::span<std::int32_t> perm,
                  std::span<std::int32_t> iperm);
// Not implemented: print their error line and return identities.
void METIS_NodeND8(std::int64_t n, std::span<const std::int64_t> xadj, std::span<const std::int64_t> adj,
                   std::span<std::int64_t> perm, std::span<std::int64_t> iperm);
void GENMMD8(std::int64_t n, std::span<const std::int64_t> xadj, std::span<const std::int64_t> adj,
             std::span<std::int64_t> iperm, std::span<std::int64_t> perm, std::int64_t delta,
             std::int64_t* count = nullptr);

}  // namespace tallix::kivrapak
