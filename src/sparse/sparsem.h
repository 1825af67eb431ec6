// SPARSEM: the sparse and dense matrix containers of the library and the
// operations on them: hash-stored assembly, compressed rows with 32-bit and
// 64-bit counts, full and packed dense forms; conversions, copies, blocks,
// printing, traces, quadratic forms, SOR solves and solves with an exported
// LDL' factor.
//
// Indices that callers see are 1-based. Compressed rows keep their 1-based
// values in 0-based vectors: ia[i - 1] is the 1-based start of row i, and
// ja[p - 1], a[p - 1] hold the element at 1-based position p. A hash table
// holds slot s (1-based) in table[3(s - 1) .. 3(s - 1) + 2] as
// (row, column, value). Dense matrices are column-major.
//
// A refusal prints its message lines on standard output and stops
// (tallix::stop); nothing returns a status.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_arrays.h"

namespace tallix::sparsem {

// ---------------------------------------------------------------------------
// Module hash settings
// ---------------------------------------------------------------------------

// Shared by every hash matrix of the process. Every initialisation in mode 2
// sets power_of_two, growth 2.0 and the fill limit 0.8 (single precision).
struct hash_settings {
    std::int32_t hash_mode = 2;           // 2: power-of-two tables, lookup3 search; else prime search
    float growth_factor = 1.5f;           // factor by which add_hashm enlarges a table
    float fill_limit = 0.9f;              // occupancy above which add_hashm enlarges a table
    bool power_of_two = false;            // initialisations round sizes up to a power of two
    std::int32_t default_hash_size = 5000;
};

const hash_settings& current_hash_settings();
// Replaces the settings (tests; nothing in the library calls it).
void reset_hash_settings(const hash_settings& settings = {});

// ---------------------------------------------------------------------------
// Containers
// ---------------------------------------------------------------------------

// Storage of hash tables: tables of 2 MB and more are aligned to and backed
// by huge pages where the system offers them (their slots are visited at
// random, so the fewer address translations the better).
template <class T>
struct table_allocator {
    using value_type = T;
    table_allocator() = default;
    template <class U>
    table_allocator(const table_allocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_table_bytes(count * sizeof(T))); }
    void deallocate(T* p, std::size_t count) noexcept { release_table_bytes(p, count * sizeof(T)); }
    friend bool operator==(const table_allocator&, const table_allocator&) { return true; }

    static void* allocate_table_bytes(std::size_t bytes);
    static void release_table_bytes(void* p, std::size_t bytes) noexcept;
};

// Square sparse matrix held in an open-addressing hash table of
// (row, column, value) slots; the assembly form.
struct sparse_hashm {
    std::int32_t n = 0;
    std::int64_t hash_size = 0;     // slots (columns of table)
    std::int64_t filled = 0;        // occupied slots
    std::int32_t status = 0;        // 0 not initialised, 1 ready, 2 sorted by the SOR solver
    char storage = 'u';             // 'u' upper triangle only, 'f' any (row, column)
    std::vector<double, table_allocator<double>> table;  // 3 x hash_size, column-major; empty when not allocated
    std::uint64_t generation = 0;   // changes whenever the table is built, emptied or reordered
};

// Compressed rows; Ptr is the width of nnz and of the row starts.
template <class Ptr>
struct basic_ija {
    std::int32_t n = 0;
    std::int32_t ncols = 0;         // columns of a rectangular block; 0 for a square matrix
    Ptr nnz = 0;
    bool sorted = false;
    std::int32_t inverse = 0;       // -1 once inverted in place by the factorisation interface
    large_vector<Ptr> ia;           // n+1 1-based row starts; empty when not allocated
    large_vector<std::int32_t> ja;  // 1-based columns
    large_vector<double> a;
    std::string tag = sizeof(Ptr) == 4 ? "IJA4" : "IJA8";
    std::uint64_t generation = 0;   // changes whenever the arrays are rebuilt or reordered

    bool allocated() const { return !ia.empty(); }
};
using sparse_ija = basic_ija<std::int32_t>;
using sparse_ija8 = basic_ija<std::int64_t>;

// Dense square matrix, column-major: element (i, j) at a[(j-1)n + i-1].
struct densem {
    std::int32_t n = 0;
    large_vector<double> a;
};

// Symmetric matrix held as its upper triangle row by row: (i, j), i <= j,
// at a[dense_symm_position(i, j, n) - 1]. Orders up to 46340.
struct dense_symm {
    std::int32_t n = 0;
    std::vector<double> a;
};

struct ll_node {
    std::int32_t col = 0;
    float val = 0.0f;
    std::unique_ptr<ll_node> next;
};

// Linked-list form with an initialiser only.
struct sparse_ll {
    std::int32_t n = 0;
    std::optional<std::vector<ll_node>> rows;  // row heads; absent when not allocated
};

// ---------------------------------------------------------------------------
// Construction and reset
// ---------------------------------------------------------------------------

// Makes A an empty ready matrix of order n. A size below 2 is taken as 2.
// storage "f..." (lower-case f first) gives full storage, anything else upper.
void init_hashm(sparse_hashm& A, std::int32_t n, std::optional<std::int64_t> hash_size = std::nullopt,
                std::optional<std::string_view> storage = std::nullopt);
void init_hashm4(sparse_hashm& A, std::int32_t n, std::int32_t hash_size,
                 std::optional<std::string_view> storage = std::nullopt);
void reset_hashm(sparse_hashm& A);

void reset_ija(sparse_ija& A);
void reset_ija8(sparse_ija8& A);
// As reset_ija when the arrays are allocated; otherwise nothing at all.
void release_ija(sparse_ija& A);
void release_ija8(sparse_ija8& A);

void init_densem(densem& A, std::int32_t n);
void reset_densem(densem& A);
void init_dense_symm(dense_symm& A, std::int32_t n);
void reset_dense_symm(dense_symm& A);
void init_ll(sparse_ll& A, std::int32_t n);

// ---------------------------------------------------------------------------
// Element access: value first, then row i and column j, then the matrix
// ---------------------------------------------------------------------------

void add_densem(double value, std::int32_t i, std::int32_t j, densem& A);
void set_densem(double value, std::int32_t i, std::int32_t j, densem& A);
double get_densem(std::int32_t i, std::int32_t j, const densem& A);

// Stop with "Warning !!! this is an upper-triangular matrix" when i > j.
void add_dense_symm(double value, std::int32_t i, std::int32_t j, dense_symm& A);
void set_dense_symm(double value, std::int32_t i, std::int32_t j, dense_symm& A);
double get_dense_symm(std::int32_t i, std::int32_t j, const dense_symm& A);
// 1-based packed position of (i, j) in an upper triangle of order n; (j, i) when j < i.
std::int32_t dense_symm_position(std::int32_t i, std::int32_t j, std::int32_t n);

// Adds value to (i, j), creating it and growing the table when needed.
void add_hashm(double value, std::int32_t i, std::int32_t j, sparse_hashm& A);
// Sets (i, j) to value, creating it; never grows the table.
void set_hashm(double value, std::int32_t i, std::int32_t j, sparse_hashm& A);
// Value of (i, j), 0 when not stored.
double get_hashm(std::int32_t i, std::int32_t j, const sparse_hashm& A);

// First element of row i with column j, 0 when none.
double get_ija(std::int32_t i, std::int32_t j, const sparse_ija& A);
double get_ija8(std::int32_t i, std::int32_t j, const sparse_ija8& A);
void sort_ija(sparse_ija& A);
void sort_ija8(sparse_ija8& A);

// ---------------------------------------------------------------------------
// Search and rounding
// ---------------------------------------------------------------------------

// The smallest power of two not below x, for x >= 2 (2 for smaller x).
std::int64_t next_power_of_two(std::int64_t x);

// Slot search with prime multipliers and a step of 17 over a table of `rows`
// values a slot (key in the first key.size() rows, at most 10). Mode 0 find,
// 1 find or insert, other: locate. Returns the slot, 0 (absent, mode 0) or
// -1 after 5000 probes.
std::int32_t hash_search_prime_ij(std::span<const double> key, std::span<double> table, std::int32_t size,
                                  std::int32_t rows, std::int32_t mode, std::int32_t& filled);

// ---------------------------------------------------------------------------
// Printing (standard output)
// ---------------------------------------------------------------------------

// option: "int..." selects element lines where a form has them; format: a
// complete format text such as "(100F10.5)" for the dense rows.
void print_densem(const densem& A, std::optional<std::string_view> option = std::nullopt,
                  std::optional<std::string_view> format = std::nullopt);
void print_dense_symm(const dense_symm& A, std::optional<std::string_view> option = std::nullopt,
                      std::optional<std::string_view> format = std::nullopt);
void print_hashm(const sparse_hashm& A, std::optional<std::string_view> option = std::nullopt,
                 std::optional<std::string_view> format = std::nullopt);
void print_ija(const sparse_ija& A, std::optional<std::string_view> option = std::nullopt,
               std::optional<std::string_view> format = std::nullopt);
void print_ija8(const sparse_ija8& A, std::optional<std::string_view> option = std::nullopt,
                std::optional<std::string_view> format = std::nullopt);
// x has extents (m, k), column-major; one record per column in 20F8.2.
void print_matrix_r4(std::span<const float> x, std::int32_t m, std::int32_t k);

// ---------------------------------------------------------------------------
// Traces of products of symmetric matrices, tr(A B) and tr(A B_blk)
// ---------------------------------------------------------------------------

double TRACE_IJA(const sparse_ija& A, const sparse_ija& B);
double TRACE_IJA8(const sparse_ija8& A, const sparse_ija8& B);
double TRACE_HASHM(const sparse_hashm& A, const sparse_hashm& B);
double TRACE_DENSEM(const densem& A, const densem& B);

// B_blk(k, l) = B(ifst + (k-1) step, jfst + (l-1) step), of A's order.
double TRACEBLOCK_IJA(const sparse_ija& A, const sparse_ija& B, std::int32_t ifst, std::int32_t ilst,
                      std::int32_t jfst, std::int32_t jlst, std::int32_t step = 1);
double TRACEBLOCK_IJA8(const sparse_ija8& A, const sparse_ija8& B, std::int32_t ifst, std::int32_t ilst,
                       std::int32_t jfst, std::int32_t jlst, std::int32_t step = 1);
double TRACEBLOCK_IJA_HASHM(const sparse_ija& A, const sparse_hashm& B, std::int32_t ifst, std::int32_t ilst,
                            std::int32_t jfst, std::int32_t jlst, std::int32_t step = 1);
double TRACEBLOCK_IJA8_HASHM(const sparse_ija8& A, const sparse_hashm& B, std::int32_t ifst, std::int32_t ilst,
                             std::int32_t jfst, std::int32_t jlst, std::int32_t step = 1);
double BLOCKTRACE_HASHM(const sparse_hashm& A, const sparse_hashm& B, std::int32_t ifst, std::int32_t ilst,
                        std::int32_t jfst, std::int32_t jlst, std::int32_t step = 1);
double BLOCKTRACE_DENSEM(const densem& A, const densem& B, std::int32_t ifst, std::int32_t ilst,
                         std::int32_t jfst, std::int32_t jlst, std::int32_t step = 1);

// ---------------------------------------------------------------------------
// Compressed rows from hash storage
// ---------------------------------------------------------------------------

// Upper rows, each with its diagonal first (0 when absent), then its
// off-diagonal entries in table-slot order. option 1: both triangles.
void CONVERT_HASH_IJA(sparse_ija& result, const sparse_hashm& A);
void CONVERT_HASH_IJA_GENERAL(sparse_ija& result, const sparse_hashm& A,
                              std::optional<std::int32_t> option = std::nullopt);
void CONVERT_HASH_IJA8(sparse_ija8& result, const sparse_hashm& A);
void CONVERT_HASH_IJA_GENERAL8(sparse_ija8& result, const sparse_hashm& A,
                               std::optional<std::int32_t> option = std::nullopt);

// The matrix that the products with A use, in compressed rows with 64-bit
// counts, for products from rows: for storage 'u' both triangles of the
// symmetric matrix of the stored upper triangle, each row with its diagonal
// first (0 when absent); for any other letter every stored element in its
// own row. Entries in table-slot order. An index outside 1..n stops with
// "<routine>: index out of range". The arrays are taken with a status:
// false, with result reset, when the memory cannot be had. A is not changed.
bool hash_product_rows(sparse_ija8& result, const sparse_hashm& A, std::string_view routine);

// Bare triplet table (3 x nhash) into caller-supplied compressed rows: every
// slot in use in its row, slot order, no diagonal first. Slots with indices
// outside 1..n are emptied in the table and reported.
void hashia(std::span<double> table, std::int32_t nhash, std::int32_t n, std::span<std::int32_t> ia,
            std::span<std::int32_t> ja, std::span<double> a, std::int32_t m);

// Block rows ifst..ilst by columns jfst..jlst of an upper-stored hash matrix,
// numbered from 1 within the block. A diagonal block keeps the diagonal-first
// layout; any other block holds its entries with column above row only.
void CONVERT_HASH_IJA_BLOCK(sparse_ija& result, const sparse_hashm& A, std::int32_t ifst, std::int32_t ilst,
                            std::int32_t jfst, std::int32_t jlst,
                            std::optional<std::string_view> label = std::nullopt);

// ---------------------------------------------------------------------------
// Conversions between forms: (result, source)
// ---------------------------------------------------------------------------

void convert_dense_symm_densem(densem& result, const dense_symm& source);
void convert_hashm_densem(densem& result, const sparse_hashm& source);
void convert_ija_densem(densem& result, const sparse_ija& source);
void convert_ija8_densem(densem& result, const sparse_ija8& source);
void convert_ija_hashm(sparse_hashm& result, const sparse_ija& source);
void convert_ija8_hashm(sparse_hashm& result, const sparse_ija8& source);
void convert_densem_hashm(sparse_hashm& result, const densem& source);
void convert_densem_dense_symm(dense_symm& result, const densem& source);
void convert_densem_ija(sparse_ija& result, const densem& source);
void convert_densem_ija8(sparse_ija8& result, const densem& source);

// ---------------------------------------------------------------------------
// Copies, width changes and storage-kind changes: (result, source)
// ---------------------------------------------------------------------------

void copy_densem(densem& result, const densem& source);
void copy_dense_symm(dense_symm& result, const dense_symm& source);
void copy_hashm(sparse_hashm& result, const sparse_hashm& source);
void HASHM_UPPER_FULL(sparse_hashm& result, const sparse_hashm& source);
void HASHM_FULL_UPPER(sparse_hashm& result, const sparse_hashm& source);
void copy_ija(sparse_ija& result, const sparse_ija& source);
void copy_ija8(sparse_ija8& result, const sparse_ija8& source);
void CONVERT_IJA_IJA8(sparse_ija8& result, const sparse_ija& source);
void CONVERT_IJA8_IJA(sparse_ija& result, const sparse_ija8& source);

// ---------------------------------------------------------------------------
// Iterative solution by successive over-relaxation
// ---------------------------------------------------------------------------

// Settings of the iterative solvers of the library, one copy for the process.
struct solver_options {
    float criterion = 1e-10f;         // stop once criterion > measure
    std::int32_t max_rounds = 1000;
    float relaxation = 1.0f;
    bool zero_start = true;           // container solvers start from x = 0
    std::int32_t residual_period = 100;
    std::int32_t verbosity = 2;       // closing report from 2 on
};

const solver_options& current_solver_options();
// Each present argument replaces its setting.
void set_solver_options(std::optional<float> criterion = std::nullopt,
                        std::optional<std::int32_t> max_rounds = std::nullopt,
                        std::optional<float> relaxation = std::nullopt,
                        std::optional<bool> zero_start = std::nullopt,
                        std::optional<std::int32_t> residual_period = std::nullopt);
// Back to the initial settings (tests).
void reset_solver_options();

// Container forms: x is the start (0 with zero_start) and the solution.
void SOLVE_DENSEM(const densem& A, std::span<const double> b, std::span<double> x);
void SOLVE_DENSE_SYMM(const dense_symm& A, std::span<const double> b, std::span<double> x);
// Compacts and sorts A's table at the first solve (status 2 afterwards).
void SOLVE_SPARSE_HASHM(sparse_hashm& A, std::span<const double> b, std::span<double> x);
void SOLVE_SPARSE_IJA(const sparse_ija& A, std::span<const double> b, std::span<double> x);
void SOLVE_SPARSE_IJA8(const sparse_ija8& A, std::span<const double> b, std::span<double> x);

// Plain-array forms: always start from the incoming x.
void SOLVE_DENSEM_ARRAYS(std::int32_t n, std::span<const double> a, std::span<const double> b,
                         std::span<double> x);
void SOLVE_DENSE_SYMM_ARRAYS(std::int32_t n, std::span<const double> a, std::span<const double> b,
                             std::span<double> x);
// table: 3 x count, compacted and sorted by row, then column.
void SOLVE_SPARSE_HASHM_ARRAYS(std::int32_t n, std::span<const double> table, std::span<const double> b,
                               std::span<double> x, std::int64_t count);
void SOLVE_SPARSE_IJA_ARRAYS(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::span<const double> b, std::span<double> x);
void SOLVE_SPARSE_IJA8_ARRAYS(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                              std::span<const double> a, std::span<const double> b, std::span<double> x);

// Table kernels on a column-major table of m rows and size columns.
// compact_slots: moves the count occupied columns (first row not 0) to
// columns 1..count in their order, zeros behind.
void compact_slots(std::span<double> table, std::int64_t size, std::int64_t m, std::int64_t count);
void compact_slots4(std::span<double> table, std::int32_t size, std::int32_t m, std::int32_t count);
// sort_slots: columns 1..count ascending by the truncated values of the key
// rows (1-based row numbers, compared in order); the first `moved` rows of
// each column travel together.
void sort_slots(std::span<double> table, std::int64_t size, std::int64_t m, std::int64_t count,
                std::int64_t moved, std::span<const std::int32_t> keys, std::int64_t nkeys);
void sort_slots4(std::span<double> table, std::int32_t size, std::int32_t m, std::int32_t count,
                 std::int32_t moved, std::span<const std::int32_t> keys, std::int32_t nkeys);

// ---------------------------------------------------------------------------
// Quadratic and bilinear forms x'Ay
// ---------------------------------------------------------------------------

double QUADR_DENSEM(std::span<const double> x, const densem& A, std::span<const double> y);
double QUADR_HASHM(std::span<const double> x, const sparse_hashm& A, std::span<const double> y);
double QUADR_IJA(std::span<const double> x, const sparse_ija& A, std::span<const double> y);
double QUADR_IJA8(std::span<const double> x, const sparse_ija8& A, std::span<const double> y);
double QUADR_IJA_MULT(std::span<const double> x, const sparse_ija& A, std::span<const double> y);

// ---------------------------------------------------------------------------
// Solves with an exported LDL' factor (row k: pivot d(k), then U(k, j), j > k)
// ---------------------------------------------------------------------------

// x: b on entry, the solution on return. perm(k) = original index of factor
// row k; iperm its inverse; perm wins when both are given. An equation whose
// pivot is 0 gets 0.
void solve_fact_ija(const sparse_ija& F, std::span<double> x,
                    std::optional<std::span<const std::int32_t>> perm = std::nullopt,
                    std::optional<std::span<const std::int32_t>> iperm = std::nullopt);
void solve_fact_ija8(const sparse_ija8& F, std::span<double> x,
                     std::optional<std::span<const std::int32_t>> perm = std::nullopt,
                     std::optional<std::span<const std::int32_t>> iperm = std::nullopt);
// X: nrhs x n column-major; column k holds equation k of every right-hand side.
void solve_fact_ija_multi(const sparse_ija& F, std::int32_t nrhs, std::span<double> X,
                          std::optional<std::span<const std::int32_t>> perm = std::nullopt,
                          std::optional<std::span<const std::int32_t>> iperm = std::nullopt);
void solve_fact_ija_multi8(const sparse_ija8& F, std::int32_t nrhs, std::span<double> X,
                           std::optional<std::span<const std::int32_t>> perm = std::nullopt,
                           std::optional<std::span<const std::int32_t>> iperm = std::nullopt);
void solve_fact_multi_kernel(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<const double> a, std::int32_t nrhs, std::span<double> X);
void solve_fact_multi_kernel8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                              std::span<const double> a, std::int32_t nrhs, std::span<double> X);

// Half solves with B = L L', L = U' D^(1/2): forward y = L^-1 x over rows
// first..last, backward x = L'^-1 y over all rows. A zero pivot gives 0.
void inv_fact_rows(std::int32_t last, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                   std::span<const double> a, std::span<double> x, std::int32_t first);
void inv_fact_rows8(std::int32_t last, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                    std::span<const double> a, std::span<double> x, std::int32_t first);
// X: leading dimension ldx; equation k of vector i at X[(k-1) ldx + i-1], i <= nrhs.
void inv_fact_rows_multi(std::int32_t last, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::span<const double> a, std::span<double> X, std::int32_t ldx, std::int32_t nrhs,
                         std::int32_t first);
void inv_fact_rows_multi8(std::int32_t last, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                          std::span<const double> a, std::span<double> X, std::int32_t ldx, std::int32_t nrhs,
                          std::int32_t first);
void inv_fact_t(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                std::span<const double> a, std::span<double> x);
void inv_fact_t8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                 std::span<const double> a, std::span<double> x);

// ---------------------------------------------------------------------------
// Block extraction: rows i1, i1+step, .. i2 by columns j1, j1+step, .. j2
// ---------------------------------------------------------------------------

densem BLOCK_DENSEM(const densem& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                    std::int32_t step = 1);
sparse_hashm BLOCK_HASHM(const sparse_hashm& A, std::int32_t i1, std::int32_t i2, std::int32_t j1,
                         std::int32_t j2, std::int32_t step = 1);
sparse_ija BLOCK_IJA(const sparse_ija& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                     std::int32_t step = 1);
sparse_ija8 BLOCK_IJA8(const sparse_ija8& A, std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2,
                       std::int32_t step = 1);
// |x - y| / max(|x|, |y|), 0 when both are 0.
double relative_difference(double x, double y);

}  // namespace tallix::sparsem
