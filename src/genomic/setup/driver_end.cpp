// The end of a run of the set-up driver: the A22-inverse components and the
// diagonal files, the final Z, M with the diagonal of G, the T factor, the
// release of what only the run needed (with the copy of G that the
// preconditioned solvers of H methods 4 to 6 read), the memory report, the
// closing line and the thread count of the caller.
#include <omp.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "genomic/grm/diagnostics.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/memory_report.h"
#include "genomic/setup/setup_driver.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "hinverse/genomic_a22i.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

constexpr std::string_view final_z_file = "finalZ.txt";

// The extremes of Z and its rows, one line per animal in "(*(f6.2))".
void write_final_z() {
    print_matrix_header("  Final Z Matrix ", true);
    const dense::matrix<double>& stored = genomic_geno().Z;
    const std::span<const double> values = stored.values();
    const double largest = values.empty() ? std::numeric_limits<double>::lowest() : std::ranges::max(values);
    const double smallest = values.empty() ? std::numeric_limits<double>::max() : std::ranges::min(values);
    print_formatted("(a,f8.4)", {" maximum value: ", largest});
    print_formatted("(a,f8.4)", {" minimum value: ", smallest});
    write_line(stdout_unit, "");
    print_file_line(" The final Z-matrix printed in file ", final_z_file);
    if (stored.empty()) {
        print_formatted("(a)", {" ... but Z-matrix is not allocated - skip."});
        return;
    }
    const genotypes_ref<double> Z = Z_view();
    const matrix_file out("write_final_z", final_z_file, file_kind::text, true);
    std::vector<double> row(static_cast<std::size_t>(Z.nsnp()));
    for (std::int64_t i = 0; i < Z.ngen(); ++i) {
        for (std::int64_t j = 0; j < Z.nsnp(); ++j) row[static_cast<std::size_t>(j)] = Z(i, j);
        write_formatted_or_stop(matrix_file_unit, "(*(f6.2))", {row});
    }
}

// M = A22i (G - A22) A22i and the diagonal of G for the second method of
// diag(H). Without G (GmA22 read, say) the diagonal is that of GmA22 plus
// that of A22; it is taken before M is made, which releases GmA22.
void obtain_m_and_g_diagonal(const genomic_driver_run& run) {
    genomic_matrices& m = genomic_mats();
    std::vector<double> g_diagonal;
    if (!run.G.a.empty()) {
        g_diagonal = diagonal_of(run.G);
    } else if (!m.GmA22.a.empty() && !m.A22.a.empty()) {
        g_diagonal = diagonal_of(m.GmA22);
        const std::vector<double> a22 = diagonal_of(m.A22);
        for (std::size_t k = 0; k < g_diagonal.size(); ++k) g_diagonal[k] += a22[k];
    } else {
        stop("methodDiagH 2: no G to take its diagonal from");
    }
    create_m_mat();
    m.G_diag = std::move(g_diagonal);
}

// The T factor of single-step evaluations with T, read or built, and saved.
void obtain_t_factor() {
    const genomic_options& o = genomic_opts();
    dense::matrix<double>& T = genomic_mats().T;
    if (o.T.read) {
        if (o.new_format) read_dense_full_binary(T, o.T.name, genomic_geno().nGen, o.T.tag);
        else read_ijv_matrix(T, o.T.name, o.binaries_files);
    } else {
        CREATET(T);
    }
    if (!o.T.save) return;
    if (o.new_format)
        printT_densem(T.ref(), o.T.name, {.mode = o.matrix_format, .binary = o.binaries_files, .tag = o.T.tag});
    else
        printT_densem(T.ref(), o.T.name, {.mode = "internal", .binary = o.binaries_files});
}

// What only the run needed goes: its work vectors, the genotypes (unless the
// caller keeps them) and G, copied first into Gpcg for H methods 4 to 6.
void release_run(genomic_driver_run& run) {
    run.prepared = precreateg_context{};
    if (!setup_switches().keep_genotypes) genomic_geno().Z = dense::matrix<double>();
    const std::int32_t h_method = genomic_opts().H_method;
    if (h_method >= 4 && h_method <= 6 && !run.G.a.empty()) sparsem::copy_densem(genomic_mats().Gpcg, run.G);
    sparsem::reset_densem(run.G);
}

void print_closing_line() {
    double seconds = 0.0;
    utilities::setup_stopwatch("stop", &seconds);
    const std::string_view frame = "*--------------------------------------------------*";
    print_formatted("(/,a)", {frame});
    print_formatted("(a,f10.3,a)", {"* Setup Genomic Done !!!, elapsed time: ", seconds, " *"});
    print_formatted("(a,/)", {frame});
}

}  // namespace

void finish_driver_run(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    obtain_a22i_components(run);
    write_inverse_diagonal_files();
    if (o.SaveFinalZ) write_final_z();
    if (o.methodDiagH == 2) obtain_m_and_g_diagonal(run);
    if (o.T.make) obtain_t_factor();
    release_run(run);
    if (o.msg >= 1) {
        print_matrix_header("  Current Memory Usage ", false, 30);
        print_memory_report();
    }
    print_closing_line();
    // The run set the thread count of the options at its start.
    if (o.num_threads_ondrisk > 0) omp_set_num_threads(run.start_thread_count);
}

}  // namespace tallix::genomic
