// The metafounder pedigree module's pedigree: reading with the hole check,
// the rows of the IDs, the parents-first renumbering with the metafounders
// first, and Gamma by the metafounders' pedigree IDs with the scale factor k.
#include <algorithm>

#include "dense/eigen_repair.h"
#include "dense/ginv.h"
#include "dense/print_matrix.h"
#include "pedigree/ancestor_walk.h"
#include "pedigree/metafounders.h"
#include "pedigree/mf_pedigree_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::mf_pedigree {

namespace {

// Fixed unit number, opened and closed inside read_gamma_coefficients.
constexpr int gamma_unit = 9001;

struct pedigree_line_scan {
    std::int32_t lines = 0;
    std::int32_t highest = 0;          // highest number in any column
    std::int32_t unknown_parents = 0;  // lines with exactly one parent 0 (an unknown parent)
};

// One pass over the lines (ID, sire, dam) of the unit, rewound before and
// after; stops when the line count differs from the highest number.
pedigree_line_scan scan_pedigree_lines(int unit) {
    pedigree_line_scan scan;
    rewind_unit(unit);
    std::int32_t a = 0, s = 0, d = 0;
    // Reading ends at the first line that read_list cannot read (nonzero return).
    while (read_list(unit, {&a, &s, &d}) == 0) {
        ++scan.lines;
        scan.highest = std::max({scan.highest, a, s, d});
        // Counts lines where exactly one of sire and dam is 0.
        if ((s == 0) != (d == 0)) ++scan.unknown_parents;
    }
    rewind_unit(unit);
    // The line count must equal the largest number in any column. For example, 5 lines whose
    // largest number is 6 stop here.
    if (scan.lines != scan.highest)
        stop(free_line_of(scan.lines, "lines read", scan.highest,
                          "max id do not match, there is a hole in the pedigree"));
    return scan;
}

}  // namespace

// After the check, the highest number equals the line count.
std::int32_t count_pedigree_lines(int unit) { return scan_pedigree_lines(unit).highest; }

void read_mf_pedigree() {
    mf_pedigree_state& st = detail::state();
    const int unit = st.mf_ped_unit;
    const pedigree_line_scan scan = scan_pedigree_lines(unit);
    // The warning is printed before the reading pass, which then stops at the first line with
    // exactly one parent 0.
    if (scan.unknown_parents > 0)
        print_formatted("(a,i0,a)", {"WARNING: ", scan.unknown_parents,
                                     " animals have an unknown parent while metafounders are used"});
    const std::int32_t n = scan.highest;
    st.mf_nanim = n;
    // Rows are indexed by ID, entries 0..n. The scan guarantees that every number read is at most
    // n.
    st.mf_ped.assign(static_cast<std::size_t>(n) + 1, mf_ped_line{});
    std::int32_t a = 0, s = 0, d = 0;
    for (std::int32_t line = 1; read_list(unit, {&a, &s, &d}) == 0; ++line) {
        if (a < 1 || s < 0 || d < 0) stop("ERROR: read_mf_pedigree: invalid code in pedigree line " + i0(line));
        mf_ped_line& row = st.mf_ped[a];
        row = {a, s, d, 0};
        // A line with both parents 0 marks a metafounder; any other line must give both parents.
        if (s == 0 && d == 0)
            row.metafounder = 1;
        else if (s == 0 || d == 0)
            stop(free_line_of("individual in ped line", a, a, s, d, "is neither a metafounder nor an individual"));
    }
    st.mf_nmf = static_cast<std::int32_t>(
        std::count_if(st.mf_ped.begin() + 1, st.mf_ped.end(), [](const mf_ped_line& r) { return r.metafounder == 1; }));
    st.mf_nreal = n - st.mf_nmf;
    print("number of metafounders: ", st.mf_nmf, " real individuals ", st.mf_nreal);
    // Leaves the unit at its start for the next reader.
    rewind_unit(unit);
}

bool is_metafounder(std::int32_t id) {
    const mf_pedigree_state& st = mf_state();
    // An ID outside the rows is not a metafounder.
    return id >= 1 && id < std::ssize(st.mf_ped) && st.mf_ped[id].metafounder == 1;
}

void build_posinped() {
    mf_pedigree_state& st = detail::state();
    const std::int32_t n = st.mf_nanim;
    // posinped[a] is the row holding animal a, or -1 when no row names it.
    st.posinped.assign(static_cast<std::size_t>(n) + 1, -1);
    for (std::int32_t r = 1; r <= n; ++r) {
        const std::int32_t a = st.mf_ped[r].animal;
        if (a >= 1 && a <= n) st.posinped[a] = r;
    }
}

std::int32_t find_in_posinped(std::int32_t id) {
    const mf_pedigree_state& st = mf_state();
    const std::int32_t n = st.mf_nanim;
    // An ID outside the table reads as -1 and so stops below.
    const std::int32_t row = id >= 1 && id < std::ssize(st.posinped) ? st.posinped[id] : -1;
    if (row < 1 || row > n) stop(free_line_of("animal", id, "not found in posinped"));
    return row;
}

// Every walk takes an animal's parents that are IDs of the pedigree before
// the animal (sire line, then dam line); the metafounders, numbered
// beforehand, are never entered. A loop leaves its members and their
// descendants unnumbered.
void RenumParenFirst(std::span<std::int32_t> order) {
    mf_pedigree_state& st = detail::state();
    const std::int32_t n = st.mf_nanim;
    if (std::ssize(order) != std::int64_t{n} + 1) stop("RenumParenFirst, size does not match");
    print_formatted("(a)", {"   Renumber parents first !!"});
    std::vector<std::int32_t> newpos(static_cast<std::size_t>(n) + 1, 0);
    std::fill(order.begin(), order.end(), 0);
    // mf_counter is shared state holding the last position given; the walks continue from nmf.
    st.mf_counter = 0;
    for (std::int32_t id = 1; id <= n; ++id)
        if (st.mf_ped[id].metafounder == 1) newpos[id] = ++st.mf_counter;
    print(st.mf_counter, "metafounders");
    std::vector<std::int32_t> path;
    const auto parents_of = [&](std::int32_t a) -> const mf_ped_line& { return st.mf_ped[a]; };
    const auto in_pedigree = [n](std::int32_t c) { return c >= 1 && c <= n; };
    for (std::int32_t id = 1; id <= n; ++id)
        pedigreesub::number_ancestors_walk(id, newpos, st.mf_counter, path, parents_of, in_pedigree);
    for (std::int32_t id = 1; id <= n; ++id) {
        // Any animal left without a position stops the run, so order is complete on return.
        if (newpos[id] <= 0) {
            const mf_ped_line& r = st.mf_ped[id];
            stop(free_line_of(id, r.animal, r.sire, r.dam, r.metafounder,
                              "Animal not renumber, possible loop,Check pedigree!!"));
        }
        order[newpos[id]] = id;
    }
}

void read_gamma_coefficients() {
    mf_pedigree_state& st = detail::state();
    const std::int32_t n = st.mf_nanim;
    const std::int32_t nmf = st.mf_nmf;
    // The metafounder positions come from the renumbering, so RenumParenFirst must have run.
    if (std::ssize(st.mf_newid) != std::int64_t{n} + 1 || std::ssize(st.mf_order) != std::int64_t{n} + 1)
        stop("ERROR: read_gamma_coefficients: the pedigree is not renumbered");
    // Both matrices start as nmf x nmf. mf_gammainv keeps this initial value when nmf exceeds 9.
    st.mf_gamma = dense::matrix<double>(nmf, nmf);
    st.mf_gammainv = dense::matrix<double>(nmf, nmf);
    const std::string name(trim_right(st.mf_gamma_file));
    print_formatted("(a)", {"reading gamma coefficients from " + name});
    open_spec spec;
    spec.file = name;
    spec.status = file_status::old;
    spec.action = file_action::read;
    if (open_unit(gamma_unit, spec) != 0)
        stop("ERROR: read_gamma_coefficients: cannot open the Gamma file \"" + name + "\"");
    // Closes the Gamma unit before stopping.
    const auto refuse = [](const std::string& line) {
        close_unit(gamma_unit);
        stop(line);
    };

    // Matrix form: nmf rows of nmf values, where row p belongs to the metafounder at position p+1,
    // that is, the (p+1)-th metafounder by increasing ID.
    if (st.mf_gamma_matrix_form) {
        std::vector<double> row(static_cast<std::size_t>(nmf));
        for (std::int32_t p = 0; p < nmf; ++p) {
            if (read_list(gamma_unit, {std::span<double>(row)}) != 0)
                refuse("ERROR: read_gamma_coefficients: cannot read row " + i0(p + 1) + " of the Gamma file \"" + name +
                       "\"");
            for (std::int32_t q = 0; q < nmf; ++q) st.mf_gamma(p, q) = row[q];
        }
    } else {
        std::int32_t count = 0;
        std::int32_t i = 0, j = 0;
        double value = 0.0;
        // Triplet form: i and j are pedigree IDs mapped to positions. For example, with
        // metafounders 4 and 7 only, the line "7 4 0.3" sets Gamma(1,0) and Gamma(0,1).
        while (read_list(gamma_unit, {&i, &j, &value}) == 0) {
            ++count;
            if (!is_metafounder(i) || !is_metafounder(j))
                refuse(free_line_of("incoherent values for gamma", i, j, value));
            const std::int32_t p = st.mf_newid[i];
            const std::int32_t q = st.mf_newid[j];
            const double held = st.mf_gamma(p - 1, q - 1);
            // A pair given twice with different values stops. A held 0 is taken as unset and may
            // be overwritten, and pairs never given stay 0.
            if (held != 0.0 && held != value)
                refuse(free_line_of("incoherent values for gamma", st.mf_order[p], st.mf_order[q], held, value));
            // Every value must lie within -1..1.
            if (value > 1.0 || value < -1.0)
                refuse(free_line_of("incoherent values for gamma", st.mf_order[p], st.mf_order[q], value));
            st.mf_gamma(p - 1, q - 1) = value;
            st.mf_gamma(q - 1, p - 1) = value;
        }
        print("number of values read", count);
    }
    close_unit(gamma_unit);
    // Gamma is repaired in place when it is not positive definite, with the warning printed.
    dense::fix_positive_definite_r8(st.mf_gamma, "  --> Warning !!! Gamma not positive definite: fixed <-- ", 1e-50);
    constexpr std::int32_t largest_inverted = 9;
    // Gamma is printed and inverted only when there are at most 9 metafounders.
    if (nmf > largest_inverted) return;
    dense::print_matrix_r8(st.mf_gamma, "Gamma matrix");
    st.mf_gammainv = dense::ginv_fn_r8(st.mf_gamma);
    dense::print_matrix_r8(st.mf_gammainv, "Gamma^-1 matrix");
}

void mf_k_factor() {
    mf_pedigree_state& st = detail::state();
    if (!st.mf_use_metafounders) {
        // Without metafounders, k = 1 and no scaling applies.
        st.mf_k = 1.0;
        return;
    }
    // k is derived from Gamma, so read_gamma_coefficients must come first.
    st.mf_k = metafounders::scale_k_from_gamma(st.mf_gamma);
    print("k correction factor, varu_related = varu_unrelated/k", st.mf_k);
}

}  // namespace tallix::mf_pedigree
