// The state of the supernodal solver: one record for the whole process
// (`kivra_module_state`) with the status word, the integer and real
// parameter tables IPAR and RPAR, and the arrays of the ordering, the
// supernodal structure and the factor; its initialisation, the parameter
// setters and getters, and the constraints on equations.
//
// Index conventions: IPAR(k) and RPAR(k) are 1-based, k = 1..128. Every
// value held in the arrays keeps its 1-based meaning (equations, columns,
// supernodes, positions in ELNZ and BSUB); the arrays themselves are
// indexed from 0, so that snode(s) is snode[s - 1]. See docs/supernodal.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "supernodal/solver_array.h"

namespace tallix::kivrapak {

// Status word IPAR(1).
inline constexpr std::int32_t STAT_INIT = 1;     // initialised, nothing computed
inline constexpr std::int32_t STAT_ORD = 10;     // perm, iperm
inline constexpr std::int32_t STAT_SYMFAC = 20;  // structure allocated, values zero
inline constexpr std::int32_t STAT_NUMFAC = 30;  // factor in ELNZ
inline constexpr std::int32_t STAT_SPINV = 40;   // selected inverse in ELNZ

// Factor types, IPAR(19). The factor is LDL' exactly when IPAR(19) = type_LDL.
inline constexpr std::int32_t type_LL = 1;
inline constexpr std::int32_t type_LDL = 2;

// Entries of IPAR by meaning (the code k of IPAR(k)).
namespace ipar {
inline constexpr std::int32_t status = 1;
inline constexpr std::int32_t constraints = 2;     // 1 once the caller's constraint marks are stored
inline constexpr std::int32_t auto_panel = 3;      // detect the panel size
inline constexpr std::int32_t nthreads = 4;        // of the inversion
inline constexpr std::int32_t panel_size = 10;     // d of the factor storage
inline constexpr std::int32_t kachman_block = 11;  // block size of the Kachman diagonal factorisation
inline constexpr std::int32_t nsplit = 12;         // widest non-root supernode
inline constexpr std::int32_t order_method = 13;
inline constexpr std::int32_t want_logdet = 14;
inline constexpr std::int32_t kachman = 15;
inline constexpr std::int32_t limC = 16;
inline constexpr std::int32_t blksz = 17;
inline constexpr std::int32_t spdopt = 18;
inline constexpr std::int32_t factor_type = 19;
inline constexpr std::int32_t fact_algorithm = 20;
inline constexpr std::int32_t inv_algorithm = 21;
inline constexpr std::int32_t matrix_loaded = 22;  // numeric step factorises ELNZ as it stands
inline constexpr std::int32_t postorder = 23;
inline constexpr std::int32_t mmd_delta = 29;
inline constexpr std::int32_t metis_options = 30;  // 30..37
inline constexpr std::int32_t neq = 41;
inline constexpr std::int32_t nnz = 42;
inline constexpr std::int32_t ns = 43;
inline constexpr std::int32_t nlnz = 44;       // allocated length of ELNZ
inline constexpr std::int32_t nheight = 45;    // sum of the supernodes' block heights
inline constexpr std::int32_t nbsub = 46;      // length of BSUB
inline constexpr std::int32_t maxcolcnt = 47;  // largest column count of L
inline constexpr std::int32_t method_used = 48;
inline constexpr std::int32_t maxmem = 49;
inline constexpr std::int32_t maxtmp = 50;
inline constexpr std::int32_t rank = 51;
inline constexpr std::int32_t nmarked = 53;
inline constexpr std::int32_t nnz_l = 54;  // entries of L
inline constexpr std::int32_t ndense = 56;
inline constexpr std::int32_t own_axpy = 90;
}  // namespace ipar

// Entries of RPAR by meaning.
namespace rpar {
inline constexpr std::int32_t kachman_relative = 10;
inline constexpr std::int32_t kachman_absolute = 11;
inline constexpr std::int32_t amdpre_factor = 12;
inline constexpr std::int32_t logdet = 41;
inline constexpr std::int32_t order_cpu = 51, order_wall = 52;
inline constexpr std::int32_t symfac_cpu = 53, symfac_wall = 54;
inline constexpr std::int32_t numfac_cpu = 55, numfac_wall = 56;
inline constexpr std::int32_t solve_cpu = 57, solve_wall = 58;
inline constexpr std::int32_t spinv_cpu = 59, spinv_wall = 60;
}  // namespace rpar

inline constexpr std::int32_t parameter_count = 128;

// A parameter table, entries 1..128.
template <class T>
struct parameter_table {
    std::array<T, parameter_count> entry{};
    T& operator()(std::int32_t k) { return entry[static_cast<std::size_t>(k - 1)]; }
    const T& operator()(std::int32_t k) const { return entry[static_cast<std::size_t>(k - 1)]; }
};

// The low 32 bits of a table entry, as the steps read most of them.
constexpr std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(v); }

struct kivra_module_state {
    logical4 first_call = true4;  // cleared by kivra_init
    parameter_table<std::int64_t> IPAR;
    parameter_table<double> RPAR;
    // neq = IPAR(41), ns = IPAR(43), nLNZ = IPAR(44), nBSUB = IPAR(46).
    solver_array<std::int32_t> perm;          // neq: perm(k) = caller's equation placed k-th
    solver_array<std::int32_t> iperm;         // neq: iperm(perm(k)) = k
    solver_array<std::int32_t> snode;         // ns + 1: first column of each supernode, then neq + 1
    solver_array<std::int32_t> sol2snode;     // neq: supernode of each column
    solver_array<std::int32_t> snode_parent;  // ns: parent supernode, 0 for a root
    solver_array<std::int64_t> EXTLNZ;        // ns + 1: first position of each value block in ELNZ
    solver_array<std::int64_t> XBSUB;         // ns + 1: first position of each row list in BSUB
    solver_array<std::int32_t> BSUB;          // nBSUB: off-diagonal rows, ascending per supernode
    solver_array<double> ELNZ;                // nLNZ: the value blocks
    solver_array<logical4> iszero;            // neq: dropped or constrained equations (permuted numbering)
    solver_array<std::int32_t> EXIDIAG;       // neq: diagonal position inside the block, never saved

    std::int32_t status() const { return low32(IPAR(ipar::status)); }
    // The factor type: LDL' exactly when IPAR(19) = type_LDL, Cholesky LL'
    // otherwise. Every reader of the factor asks this one question.
    bool factor_is_ldl() const { return low32(IPAR(ipar::factor_type)) == type_LDL; }
    void release_arrays();
};

// The process's one solver state, as it stands (no initialisation).
kivra_module_state& solver_state();
// The solver state after the first-use rule: initialised when first_call is set.
kivra_module_state& initialised_state();
// Program start: status 0, first_call set, tables zero, every array absent (tests).
void reset_solver_state();

// Fills two tables with the defaults of kivra_init (status 1 included).
void default_tables(parameter_table<std::int64_t>& ipar_table, parameter_table<double>& rpar_table);

// ---- Parameter tables ---------------------------------------------------------

// Releases every array, restores the default tables and clears first_call.
void kivra_init();

// Sets IPAR(code) from ival8, else ival, by the entry's set rule. info: 22
// for a code outside 1..128 or no value; 0 otherwise, a refused value
// included.
void kivra_set_ipar(std::int32_t code, std::optional<std::int32_t> ival, std::optional<std::int64_t> ival8,
                    std::int32_t* info = nullptr);
// Sets RPAR(10), RPAR(11) or RPAR(12) to a value >= 0; other codes are ignored.
void kivra_set_rpar(std::int32_t code, double rval, std::int32_t* info = nullptr);
// ival receives the low 32 bits of IPAR(code) when given, else ival8 the entry.
void kivra_get_ipar(std::int32_t code, std::int32_t* ival, std::int64_t* ival8, std::int32_t* info = nullptr);
void kivra_get_rpar(std::int32_t code, double& rval, std::int32_t* info = nullptr);

// Every code 1..128 of each array given, in the order ipars4, ipars8,
// rpars, dpars, through the set rules, without reports.
void kivra_set_all_params(const std::array<std::int32_t, parameter_count>* ipars4,
                          const std::array<double, parameter_count>* rpars,
                          const std::array<std::int64_t, parameter_count>* ipars8 = nullptr,
                          const std::array<double, parameter_count>* dpars = nullptr);
void kivra_get_all_params(std::array<std::int32_t, parameter_count>* ipars4,
                          std::array<double, parameter_count>* rpars,
                          std::array<std::int64_t, parameter_count>* ipars8 = nullptr);

// Caller-held tables with the defaults, positions 1..n (n >= 90 holds them
// all); the state is not touched.
void kivra_default_params(std::int32_t n, std::span<std::int64_t> ipar_table, std::span<double> rpar_table);

// ---- Constraints on equations -----------------------------------------------
// Marks in the caller's numbering, con(i) for equation i (bit 0 set: constrained).

// Needs status >= 20 and iszero (info 3) and n <= neq with con holding n
// marks (info 5); stores iszero(iperm(i)) = con(i), IPAR(2) = 1.
void kivra_set_constraints(std::int32_t n, std::span<const logical4> con, std::int32_t& info);
// Needs status >= 30 (info 3) and n <= neq (info 5); con(i) = iszero(iperm(i)).
void kivra_get_constraints(std::int32_t n, std::span<logical4> con, std::int32_t& info);

// Makes the constrained rows and columns of a matrix trivial: entries of a
// marked row or column become diag on the diagonal and 0 elsewhere, b(i) = 0
// for marked i. When the state holds iszero the marks are also stored there
// (info 5 when n exceeds neq).
void kivra_apply_constraints(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::span<double> a, std::span<const logical4> con, double diag,
                             std::int32_t& info, std::span<double> b = {});
void kivra_apply_constraints8(std::int32_t n, std::span<const std::int64_t> ia, std::span<const std::int32_t> ja,
                              std::span<double> a, std::span<const logical4> con, double diag,
                              std::int32_t& info, std::span<double> b = {});

}  // namespace tallix::kivrapak
