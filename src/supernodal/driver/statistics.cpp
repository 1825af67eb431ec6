// The statistics report of the solver state.
#include "supernodal/driver/statistics.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/format.h"
#include "supernodal/driver/state_copies.h"
#include "supernodal/solver_state.h"

namespace tallix::kivrapak {
namespace {

// Scans the table in order and returns the name of the first pair whose code matches; a code not
// in the table, such as ordering code 6, prints as "Unknown".
template <std::size_t N>
std::string_view name_of(std::int64_t code, const std::pair<std::int64_t, std::string_view> (&names)[N]) {
    for (const auto& [k, name] : names)
        if (k == code) return name;
    return "Unknown";
}

// Keyed by the value of IPAR method_used; codes 6, 7 and 10 are absent and fall through to
// "Unknown".
constexpr std::pair<std::int64_t, std::string_view> ordering_names[] = {
    {0, "METIS"}, {1, "AMD"},         {2, "QAMD"}, {3, "AMF"},     {4, "MMD"},
    {5, "AMDPRE"}, {8, "No ordering"}, {9, "User"}, {11, "AMDpre0"}};
constexpr std::pair<std::int64_t, std::string_view> factor_type_names[] = {{1, "Cholesky"}, {2, "LDL"}};
constexpr std::pair<std::int64_t, std::string_view> factorization_names[] = {
    {2, "SN LL"}, {3, "SN MF"}, {4, "SN MF w/OpenMP"}};
constexpr std::pair<std::int64_t, std::string_view> inversion_names[] = {
    {2, "SELINV"}, {3, "INVMF"}, {4, "INVMF w/OpenMP"}};

// Count is turned into a double before the multiplication, so a large entry count cannot overflow
// 64-bit integers; for example, 2,097,152 eight-byte entries give 16.0 MB.
double megabytes(std::int64_t count, std::int64_t bytes) { return static_cast<double>(count) * bytes / 1024 / 1024; }

}  // namespace

// Sorts the ns widths so that equal widths sit next to each other, then measures each run. The
// strict comparison keeps the first, and therefore smallest, width when counts tie. For example,
// snode = 1,3,5,6 with ns = 3 gives widths 2,2,1, sorted 1,2,2, so width 2 and count 2.
void most_frequent_supernode_width(std::int32_t ns, std::span<const std::int32_t> snode, std::int32_t& width,
                                   std::int32_t& count) {
    width = 0;
    count = 0;
    // With no supernodes the outputs stay 0 and 0, and nothing is allocated.
    if (ns < 1) return;
    std::vector<std::int32_t> widths(static_cast<std::size_t>(ns));
    // Indexes snode from 0, so the span must hold ns + 1 entries; a shorter span reads out of
    // range.
    for (std::int32_t s = 0; s < ns; ++s) widths[s] = snode[s + 1] - snode[s];
    std::sort(widths.begin(), widths.end());
    // Start jumps to the end of each run, so every sorted width is visited once.
    for (std::size_t start = 0; start < widths.size();) {
        std::size_t end = start;
        while (end < widths.size() && widths[end] == widths[start]) ++end;
        if (static_cast<std::int32_t>(end - start) > count) {
            width = widths[start];
            count = static_cast<std::int32_t>(end - start);
        }
        start = end;
    }
}

// Every figure comes from IPAR and RPAR. Only the supernode lines read an array (snode), and only
// when it is present.
void kivra_statistics(std::optional<std::int32_t> index_width) {
    const kivra_module_state& st = initialised_state();
    const auto& p = st.IPAR;
    const auto& r = st.RPAR;
    console_write("\n");
    console_write(std::string(" KIVRA: Velstrand  Version ") + kivra_version_text + "\n");
    console_write(std::string(62, '-') + "\n");
    // A state still at the initial status gets the banner and a single message line, with no
    // figures.
    if (st.status() <= STAT_INIT) {
        console_write("  No sparse matrix is given.\n");
        return;
    }
    const std::int64_t ns = p(ipar::ns);
    print_formatted("(A)", {" Original MME:"});
    print_formatted("(A,I14)", {"   No. of Equations                =", p(ipar::neq)});
    print_formatted("(A,I14)", {"   No. of Nonzeros                 =", p(ipar::nnz)});
    // The index width line appears only when the caller supplies it.
    if (index_width) print_formatted("(A,I14)", {"   IA byte type                    =", *index_width});
    print_formatted("(A,A14)", {"   Ordering Method                 =", name_of(p(ipar::method_used), ordering_names)});
    print_formatted("(A,A14)", {"   Factor Type                     =", name_of(p(ipar::factor_type), factor_type_names)});
    print_formatted("(A,A14)",
         {"   Algorithm for Factorization     =", name_of(p(ipar::fact_algorithm), factorization_names)});
    print_formatted("(A,A14)", {"   Algorithm for Inversion         =", name_of(p(ipar::inv_algorithm), inversion_names)});
    print_formatted("(A)", {" Supernodes (SNs):"});
    print_formatted("(A,I14)", {"   No. of SNs.                     =", ns});
    if (st.snode.present()) {
        // A partition left over from older work (a state file keeps arrays
        // it does not carry) may not describe ns supernodes: then zeros.
        const bool described = ns >= 1 && st.snode.size() > ns;
        // These stay zero when the partition does not describe ns supernodes, so the four lines
        // below still print.
        std::int32_t width = 0, count = 0, last = 0;
        if (described) {
            // Width of the last supernode from 0-based starts; with snode = 1,3,5,6 and ns = 3 it
            // is 6 - 5 = 1.
            last = st.snode[ns] - st.snode[ns - 1];
            most_frequent_supernode_width(static_cast<std::int32_t>(ns), st.snode.span(), width, count);
        }
        print_formatted("(A,I14)", {"   No. of Cols. in the Last SN.    =", last});
        print_formatted("(A,I14)", {"   Frequent No. of Cols.           =", width});
        print_formatted("(A,I14)", {"   Its Count                       =", count});
        // The share of supernodes with the common width; count 2 of ns 3 prints 66.66667.
        print_formatted("(A,F14.5)", {"   Its Ratio (%)                   =", described ? count * 100.0 / ns : 0.0});
    }
    print_formatted("(A,I14)", {"   Threshold of Split              =", p(ipar::nsplit)});
    print_formatted("(A)", {" Factor (L):"});
    print_formatted("(A,I14)", {"   User-defined Constraint         =", p(ipar::constraints)});
    print_formatted("(A,I14)", {"   Rank                            =", p(ipar::rank)});
    // The constraint count is derived as neq minus rank, not read from a table entry.
    print_formatted("(A,I14)", {"   No. of Constraints              =", p(ipar::neq) - p(ipar::rank)});
    print_formatted("(A,I14)", {"   Panel Size                      =", p(ipar::panel_size)});
    print_formatted("(A,2ES14.3)",
         {"   Tolerances for Kachman mod.     =", r(rpar::kachman_relative), r(rpar::kachman_absolute)});
    print_formatted("(A,I14)", {"   Detection of Panel Size (1:YES) =", p(ipar::auto_panel)});
    print_formatted("(A)", {" Memory:"});
    print_formatted("(A,I14)", {"   No. of Effective Entries in L   =", p(ipar::nnz_l)});
    print_formatted("(A,I14)", {"   No. of Allocated Entries in L   =", p(ipar::nlnz)});
    // Each allocated entry of L is counted as 8 bytes.
    print_formatted("(A,F14.1)", {"   Storage for L              (MB) =", megabytes(p(ipar::nlnz), 8)});
    // Estimates 3ns + 3 + 3neq + nbsub four-byte integers; for example, ns = 3, neq = 6 and nbsub
    // = 10 give 40 integers, or 160 bytes.
    print_formatted("(A,F14.1)", {"   Storage for Integer Arrays (MB) =",
                       megabytes(3 * ns + 3 + 3 * p(ipar::neq) + p(ipar::nbsub), 4)});
    // Both temporary sizes are counted in 8-byte words.
    print_formatted("(A,F14.1)", {"   Temp. Mem. for FACT.       (MB) =", megabytes(p(ipar::maxmem), 8)});
    print_formatted("(A,F14.1)", {"   Temp. Mem. for INV.        (MB) =", megabytes(p(ipar::maxtmp), 8)});
    print_formatted("(A)", {" CPU & System Time in the last call:"});
    // Each timing line prints the CPU figure and then the wall figure from a pair of RPAR entries.
    print_formatted("(A,2F14.1)", {"   Ordering                  (sec) =", r(rpar::order_cpu), r(rpar::order_wall)});
    print_formatted("(A,2F14.1)", {"   Symbolic Fact.            (sec) =", r(rpar::symfac_cpu), r(rpar::symfac_wall)});
    print_formatted("(A,2F14.1)", {"   Numerical Fact.           (sec) =", r(rpar::numfac_cpu), r(rpar::numfac_wall)});
    print_formatted("(A,2F14.1)", {"   Sparse Inversion          (sec) =", r(rpar::spinv_cpu), r(rpar::spinv_wall)});
    print_formatted("(A,2F14.1)", {"   Solution                  (sec) =", r(rpar::solve_cpu), r(rpar::solve_wall)});
    console_write("\n");
}

}  // namespace tallix::kivrapak
