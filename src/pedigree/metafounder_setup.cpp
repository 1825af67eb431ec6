// The set-up of one random effect's metafounders (Gamma, k, inbreeding with
// Gamma, Mendelian-sampling variances) or unknown parent groups (Sigma, the
// A22star form) into a metafounders_info record.
#include <algorithm>

#include "dense/diagonals.h"
#include "dense/eigen_repair.h"
#include "dense/ginv.h"
#include "pedigree/metafounders.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::metafounders {

namespace {

// Whether each set-up reads its matrix file; a value passed holds for the
// later calls that pass none.
struct setup_state {
    bool read_gamma_file = true;
    bool read_sigma_file = true;
};
setup_state g_setup;

// The texts in which the two set-ups differ.
struct setup_kind {
    bool for_metafounders;
    std::string_view routine;
    std::string_view count_label;
    std::string_view matrix_label;
    std::string_view inverse_label;
    std::string_view repair_message;
};
constexpr setup_kind metafounder_kind{
    true,         "setup_metafounders", " * the number of metafounders ",
    " * Gamma =", " * Gamma inverse =", "  --> Warning !!! Gamma not positive definite: fixed <-- "};
constexpr setup_kind group_kind{
    false,        "setup_a22star",      " * the number of UPGs         ",
    " * Sigma =", " * Sigma inverse =", "  --> Warning !!! Sigma not positive definite: fixed <-- "};

// The pedigree of the real animals, parents by animal number (entries 0..nreal).
struct group_pedigree {
    std::int32_t nreal = 0;
    std::int32_t nmf = 0;
    std::vector<pedigreesub::parents> ped;
};

open_spec reading(std::string_view name) {
    open_spec spec;
    spec.file = std::string(trim_right(name));
    spec.status = file_status::old;
    spec.action = file_action::read;
    return spec;
}

void open_pedigree_or_stop(int unit, std::string_view name) {
    const int ios = unit == 0 ? iostat_not_open : open_unit(unit, reading(name));
    if (ios != 0) stop(free_line_of("cant open pedfile", trim_right(name), "iostat= ", ios));
}

void release_arrays(metafounders_info& info) {
    info.gamma = {};
    info.gammainv = {};
    info.F = {};
    info.D = {};
    info.nmf = 0;
}

// Whether the record holds its arrays for nreal animals and nmf groups (a
// record set up before keeps them).
bool arrays_held(const metafounders_info& info, std::int32_t nreal, std::int32_t nmf) {
    const auto codes = static_cast<std::size_t>(nreal) + static_cast<std::size_t>(nmf) + 1;
    return info.gamma.rows() == nmf && info.gammainv.rows() == nmf && info.F.size() == codes &&
           info.D.size() == static_cast<std::size_t>(nreal) + 1;
}

// Sizes the record's arrays for nreal animals and nmf groups, keeping those
// it holds already.
void allocate_arrays(metafounders_info& info, std::int32_t nreal, std::int32_t nmf) {
    const auto codes = static_cast<std::size_t>(nreal) + static_cast<std::size_t>(nmf) + 1;
    if (!arrays_held(info, nreal, nmf)) {
        info.gamma = dense::matrix<double>(nmf, nmf);
        info.gammainv = dense::matrix<double>(nmf, nmf);
        info.D.assign(static_cast<std::size_t>(nreal) + 1, 0.0);
    }
    info.F.assign(codes, 0.0);
}

void print_rows(dense::matrix_ref<const double> m) {
    std::vector<double> row(static_cast<std::size_t>(m.cols()));
    for (std::int64_t i = 0; i < m.rows(); ++i) {
        for (std::int64_t j = 0; j < m.cols(); ++j) row[static_cast<std::size_t>(j)] = m(i, j);
        print_formatted("(3x,100g12.4)", {std::span<const double>(row)});
    }
}

void print_values(std::string_view label, std::span<const double> v) {
    print_formatted("(a)", {label});
    for (std::size_t i = 1; i < v.size(); ++i) print_formatted("(3x,g16.8)", {v[i]});
}

// Group g is code nreal + g, and Gamma is dense over groups 1..nmf, so
// codes may leave groups that no line names. A group count above the parents
// the pedigree lines can name (two a line) and above a hundred (a small
// Gamma, whatever the pedigree), or above the order whose square LAPACK can
// index, cannot be meant.
std::int32_t group_limit(std::int32_t nreal) {
    constexpr std::int64_t small_gamma = 100, lapack_order = 46340;
    return static_cast<std::int32_t>(std::min(std::max(2 * std::int64_t{nreal}, small_gamma), lapack_order));
}

// Counts the animals and groups of the pedigree file and, when there are
// groups, loads the parents (nothing is sized for the groups yet). Returns
// false at status 1 (no groups). A code that is not a pedigree code, or a
// group count that cannot be meant, stops.
bool load_pedigree(const setup_kind& kind, std::string_view pedfile, metafounders_info& info, std::int32_t verbosity,
                   std::int32_t& status, group_pedigree& p) {
    const file_info entry = inquire_file(trim_right(pedfile));
    const bool was_open = entry.opened;
    const int unit = was_open ? entry.unit : ped_free_unit();
    if (!was_open) open_pedigree_or_stop(unit, pedfile);
    status = -1;
    std::int32_t nids = 0;
    pedigreesub::scan_pedigree_ids(unit, p.nreal, nids);
    close_unit(unit);
    status = setup_no_groups;
    p.nmf = nids - p.nreal;
    if (p.nmf <= 0) return false;

    const auto refuse_line = [&kind](std::int32_t line) {
        stop("ERROR: " + std::string(kind.routine) + ": invalid code in pedigree line " + i0(line));
    };
    // Codes above 0 but no animal number above 0: the animal code of every
    // line, the first included, is below 1.
    if (p.nreal < 1) refuse_line(1);
    if (p.nmf > group_limit(p.nreal))
        stop("ERROR: " + std::string(kind.routine) + ": parent code " + i0(nids) + " makes " + i0(p.nmf) +
             " groups for " + i0(p.nreal) + " animals; at most " + i0(group_limit(p.nreal)) + " can be set up");
    info.nmf = p.nmf;
    p.ped.assign(static_cast<std::size_t>(p.nreal) + 1, pedigreesub::parents{});
    if (verbosity > 0) {
        print_formatted("(a,i10)", {" * the number of real animals ", p.nreal});
        print_formatted("(a,i10)", {" * the number of IDs          ", nids});
        print_formatted("(a,i10)", {kind.count_label, p.nmf});
    }

    open_pedigree_or_stop(unit, pedfile);
    std::int32_t a = 0, s = 0, d = 0;
    for (std::int32_t line = 1; line <= p.nreal; ++line) {
        if (read_list(unit, {&a, &s, &d}) != 0) break;
        if (a < 1 || a > p.nreal || s < 0 || d < 0) refuse_line(line);
        p.ped[a] = {s, d};
    }
    if (verbosity > 1 && p.nreal > 0 && p.nreal < 20)
        for (std::int32_t i = 1; i <= p.nreal; ++i) print_formatted("(3i4)", {i, p.ped[i].sire, p.ped[i].dam});
    rewind_unit(unit);
    if (!was_open) close_unit(unit);
    return true;
}

// Sizes the record and reads its gamma from the named file, checked against
// the groups before anything is sized for them. Returns false at status -2
// (no file; the arrays are sized) or 2 (rejected; the arrays are released).
bool read_matrix_file(const setup_kind& kind, std::string_view file, std::string_view format, metafounders_info& info,
                      const group_pedigree& p, std::int32_t& status) {
    status = setup_file_missing;
    const int unit = ped_free_unit();
    if (unit == 0 || open_unit(unit, reading(file)) != 0) {
        allocate_arrays(info, p.nreal, p.nmf);
        return false;
    }
    status = setup_matrix_error;
    std::int32_t code = check_gamma_file_order(unit, format, p.nmf);
    if (code == 0) {
        allocate_arrays(info, p.nreal, p.nmf);
        read_gamma(unit, format, info.gamma, code);
    }
    close_unit(unit);
    if (kind.for_metafounders)
        print("   status info from reading gamma", code);
    else
        print(code, "info from reading sigma");
    if (code != 0) {
        release_arrays(info);
        return false;
    }
    return true;
}

// Repairs gamma when it is not positive definite and forms its inverse.
void repair_and_invert(const setup_kind& kind, metafounders_info& info, std::int32_t verbosity) {
    dense::fix_positive_definite_r8(info.gamma, kind.repair_message, 1e-50, nullptr, true);
    info.gammainv = dense::ginv_fn_r8(info.gamma);
    if (verbosity > 1) {
        print_formatted("(a)", {kind.inverse_label});
        print_rows(info.gammainv);
    }
}

void write_inbreeding_output(std::string_view name, const metafounders_info& info, std::int32_t nreal) {
    print_formatted("(a,a)", {" * saving inbreeding coefficients to ", quoted(name)});
    open_spec spec;
    spec.file = std::string(trim_right(name));
    spec.status = file_status::replace;
    spec.action = file_action::write;
    const int unit = ped_free_unit();
    int ios = unit == 0 ? iostat_not_open : open_unit(unit, spec);
    if (ios == 0) {
        const auto codes = static_cast<std::int32_t>(info.F.size() - 1);
        for (std::int32_t c = 1; c <= codes && ios == 0; ++c) {
            const std::int32_t group = c > nreal ? 1 : 0;
            ios = write_line(unit, fmt("(i0,1x,g16.8,1x,i0)", c, info.F[c], group) + "\r");
        }
        const int closed = close_unit(unit);
        if (ios == 0) ios = closed;
    }
    if (ios != 0) print_formatted("(a)", {"   failed - skip."});
}

}  // namespace

void setup_metafounders(std::string_view pedfile, std::string_view gammafile, metafounders_info& info,
                        std::int32_t& status, const setup_options& options, std::string_view output_file) {
    const setup_kind& kind = metafounder_kind;
    if (options.read) g_setup.read_gamma_file = *options.read;
    if (options.compute_k) info.compute_k = *options.compute_k;
    const std::int32_t verbosity = options.verbosity;

    group_pedigree p;
    if (!load_pedigree(kind, pedfile, info, verbosity, status, p)) return;
    const auto unknown =
        std::count_if(p.ped.begin() + 1, p.ped.end(), [](pedigreesub::parents q) { return q.sire == 0 || q.dam == 0; });
    if (unknown > 0)
        print_formatted("(a,i0,a)",
                        {"WARNING: ", unknown, " animals have an unknown parent while metafounders are used"});

    if (g_setup.read_gamma_file) {
        if (!read_matrix_file(kind, gammafile, options.format, info, p, status)) return;
        if (verbosity >= 0) {
            print_formatted("(a)", {kind.matrix_label});
            print_rows(info.gamma);
        }
    } else {
        print_formatted("(a)", {"not reading gamma"});
        if (!arrays_held(info, p.nreal, p.nmf)) stop("ERROR: setup_metafounders: Gamma not read");
        allocate_arrays(info, p.nreal, p.nmf);
    }
    repair_and_invert(kind, info, verbosity);

    status = setup_inbreeding_error;
    if (verbosity > 0) print_formatted("(a)", {" * computing inbreeding coefficients"});
    pedigreesub::inbreeding_options o;
    o.newid = options.newid;
    o.Gamma = info.gamma;
    std::int32_t code = 0;
    pedigreesub::compute_inbreeding(p.ped, info.F, code, o);
    if (code != 0) {
        if (verbosity > 0) print_formatted("(a,i0)", {" > Error in inbreeding computations = ", code});
        release_arrays(info);
        return;
    }
    if (verbosity > 1) print_values(" * inbreeding coefficients =", info.F);
    if (!trim_right(output_file).empty()) write_inbreeding_output(output_file, info, p.nreal);
    if (info.compute_k) {
        info.scale_k = scale_k_from_gamma(info.gamma);
        if (verbosity >= 0) print_formatted("(a,g12.4)", {" * Scale_k =", info.scale_k});
    }
    mendelian_variances(p.ped, p.nreal, info.F, info.D);
    if (verbosity >= 2) print_values(" * D =", info.D);
    info.nreal = p.nreal;
    status = setup_done;
}

void setup_a22star(std::string_view pedfile, std::string_view sigmafile, metafounders_info& info, std::int32_t& status,
                   std::optional<std::string_view> inbreeding_file, const setup_options& options) {
    const setup_kind& kind = group_kind;
    if (options.read) g_setup.read_sigma_file = *options.read;
    info.compute_k = options.compute_k.value_or(false);
    info.mf = false;
    const std::int32_t verbosity = options.verbosity;

    group_pedigree p;
    if (!load_pedigree(kind, pedfile, info, verbosity, status, p)) return;

    if (g_setup.read_sigma_file) {
        if (!read_matrix_file(kind, sigmafile, options.format, info, p, status)) {
            std::fill(info.D.begin(), info.D.end(), 0.0);
            return;
        }
    } else {
        print_formatted("(a)", {"not reading sigma - identity matrix"});
        allocate_arrays(info, p.nreal, p.nmf);
        info.gamma = dense::identity_r8(info.gamma);
    }
    std::fill(info.D.begin(), info.D.end(), 0.0);
    if (verbosity >= 0) {
        print_formatted("(a)", {kind.matrix_label});
        print_rows(info.gamma);
    }
    repair_and_invert(kind, info, verbosity);

    status = setup_inbreeding_error;
    std::int32_t code = 0;
    if (inbreeding_file) {
        read_inbreeding_file(*inbreeding_file, p.nreal, p.nreal + p.nmf, info.gamma, info.F, code);
    } else {
        if (verbosity > 1) print_formatted("(a)", {" * computing inbreeding coefficients"});
        pedigreesub::inbreeding_options o;
        o.newid = options.newid;
        pedigreesub::compute_inbreeding(p.ped, info.F, code, o);
        for (std::int32_t g = 1; g <= p.nmf; ++g) info.F[p.nreal + g] = info.gamma(g - 1, g - 1) - 1.0;
    }
    if (code != 0) {
        if (verbosity > 0) print_formatted("(a,i0)", {" > Error in inbreeding computations/reading = ", code});
        release_arrays(info);
        return;
    }
    if (verbosity >= 2) print_values(" * inbreeding coefficients =", info.F);
    info.nreal = p.nreal;
    status = setup_done;
}

void reset_setup_state() { g_setup = setup_state{}; }

}  // namespace tallix::metafounders
