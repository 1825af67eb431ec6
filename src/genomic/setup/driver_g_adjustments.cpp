// The dense G of the set-up driver from its construction to its final form:
// the diagnostics against A22, the regression on A22, the tuning to A22
// before or after blending, the blend alpha G + beta A22, the constants
// gamma (diagonal) and delta (every element), then the final statistics of
// A22 and G with their matrix and diagonal files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "genomic/grm/apy_ginverse.h"
#include "genomic/grm/diagnostics.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/grm/matrix_statistics.h"
#include "genomic/grm/regression.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic {

namespace g_adjustments {

// Intermediate G files need both switches. "SaveG" alone saves only the final G.
bool save_intermediate() {
    const genomic_options& o = genomic_opts();
    return o.G.save && o.save_all_G;
}

// An intermediate G under its fixed file name, only with "SaveG all".
void save_intermediate_g(const sparsem::densem& G, std::string_view file,
                         std::string_view message = " Saving G in file: ") {
    if (!save_intermediate()) return;
    print_file_line(message, file);
    write_matrix_file(G, file, std::nullopt);
}

// The correlation of genomic and pedigree inbreeding from both diagonals.
void compare_inbreeding(const sparsem::densem& G, const sparsem::densem& A22) {
    cor_inbreeding(diagonal_of(G), diagonal_of(A22));
}

// The removed animals zeroed again, then the statistics and the
// intermediate file of one adjustment.
void after_adjustment(sparsem::densem& G, std::string_view file) {
    // An adjustment can make the rows and columns of removed animals nonzero again, so they are
    // zeroed before the statistics and the file see G.
    RemoveFromGenotyped(G);
    print_statistics_if_verbose(G, genomic_opts().G);
    save_intermediate_g(G, file);
}

void tune_to_a22(sparsem::densem& G) {
    // Unlike the other adjustments, tuning prints no statistics here.
    tune_g(G, genomic_mats().A22, genomic_opts().tunedG);
    RemoveFromGenotyped(G);
    save_intermediate_g(G, "G_sugest", " Saving G suggested in file: ");
}

void blend_with_a22(sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    const sparsem::densem& A22 = genomic_mats().A22;
    print("");
    print_formatted("(a,2f10.3)", {" Blend G as alpha*G + beta*A22: (alpha,beta)", o.alpha, o.beta});
    // Only n is compared. The element loop below relies on G.a and A22.a having the same size.
    if (G.n != A22.n) stop(free_line_of("Blend G and A22, Matrices with different dimesions"));
    // Each element is changed in place. With alpha 0.95, beta 0.05, G 1.10 and A22 1.00, the
    // result is 0.95*1.10 + 0.05*1.00 = 1.095.
    for (std::size_t k = 0; k < G.a.size(); ++k) G.a[k] = o.alpha * G.a[k] + o.beta * A22.a[k];
    after_adjustment(G, "G_Alpha_Beta");
    print_matrix_if_detailed(G, "Blend  alpha*G + beta*A22 ", "(100(f7.2,x))");
}

void add_gamma(sparsem::densem& G) {
    const double gamma = genomic_opts().gamma;
    print("");
    print_formatted("(a,2f10.3)", {"Adjust G as G + I gamma ", gamma});
    const std::int64_t n = G.n;
    // In an n by n array the diagonal element i sits at i*(n+1); for n = 3 that is 0, 4 and 8. The
    // product is formed in 64 bits so that large n does not overflow.
    for (std::int64_t i = 0; i < n; ++i) G.a[static_cast<std::size_t>(i * (n + 1))] += gamma;
    after_adjustment(G, "G_gamma");
    print_matrix_if_detailed(G, "Adjust G as G + I gamma ", "(100(f7.2,x))");
}

// "G_delta" always in the element-by-element layout of the new format.
void add_delta(sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    print("");
    print_formatted("(a,2f10.3)", {"Adjust G as G + delta ", o.delta});
    // delta is added to every element, including the rows of removed animals, and
    // RemoveFromGenotyped zeroes those rows again.
    for (double& x : G.a) x += o.delta;
    RemoveFromGenotyped(G);
    print_statistics_if_verbose(G, o.G);
    if (save_intermediate()) {
        print_file_line(" Saving G in file: ", "G_delta");
        // In the new format G_delta is forced into the internal mode without a tag, whatever
        // matrix_format says. The older format takes the shared writer.
        if (o.new_format)
            printGmA22_densem_newfmt(G, "G_delta", {.mode = "internal", .binary = o.binaries_files});
        else
            write_matrix_file(G, "G_delta", std::nullopt);
    }
    print_matrix_if_detailed(G, "Adjust G as G + delta  ", "(100(f7.2,x))");
}

// The diagonal of G over the animals still in use.
void histogram_of_kept_diagonal(const sparsem::densem& G) {
    // The exclusion flags are indexed by genotype position like the diagonal. A nonzero flag
    // leaves that animal's diagonal out of the histogram.
    const std::vector<std::int32_t>& exclusion = genomic_geno().animal_exclusion;
    const std::vector<double> diagonal = diagonal_of(G);
    std::vector<double> kept;
    for (std::size_t i = 0; i < diagonal.size(); ++i)
        if (exclusion[i] == 0) kept.push_back(diagonal[i]);
    print_histogram(kept, "Diagonal of G", genomic_opts().graphics);
}

// Header, statistics and file of the final A22; zero_removed zeroes the
// removed animals first.
void report_final_a22(sparsem::densem& A22, bool zero_removed) {
    const genomic_options& o = genomic_opts();
    print_matrix_header("  Final Pedigree-Based Matrix ", false, 30);
    // adjust_dense_g has already zeroed A22 before its final report, so that path passes false.
    // The path without a dense G passes use_a22.
    if (zero_removed) RemoveFromGenotyped(A22);
    matrix_statistics(A22, o.A22);
    if (o.A22.save) save_matrix(A22, o.A22, " Saving A22 in file: ");
}

void final_a22_with_files(sparsem::densem& A22) {
    const genomic_options& o = genomic_opts();
    report_final_a22(A22, false);
    if (o.saveDiagA22Orig) {
        print_file_line("Diagonals of A22 printed in file ", "DiagA22Orig.txt");
        write_diagonal_orig("DiagA22Orig.txt", diagonal_of(A22));
    }
    if (o.saveA22Orig) {
        print_file_line(" Saving A22 with OriginalID in file: ", "A22_Orig.txt");
        write_matrix_file_orig(A22, "A22_Orig.txt");
    }
}

void final_g_with_files(sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    sparsem::densem& A22 = genomic_mats().A22;
    print_matrix_header("  Final Genomic Matrix ");
    matrix_statistics(G, o.G);
    if (o.use_a22) {
        // The inbreeding correlation and the diagonal regression need A22 to have been made in
        // this run.
        if (o.A22.make) {
            compare_inbreeding(G, A22);
            RegGonADiag(G, A22);
        }
        // The false flag matches the diagnostics at the start of adjust_dense_g. The regression
        // adjustment under "Adjusting G on A" passes true.
        RegGonA(G, A22, false);
        COR_OFFDIAG(G, A22);
    }
    // The diagonal is taken once, after the final statistics, and shared by the three diagonal
    // files.
    const std::vector<double> diagonal = diagonal_of(G);
    if (o.saveDiagGOrig) {
        print_file_line("Diagonals of G printed in file ", "DiagGOrig.txt");
        write_diagonal_orig("DiagGOrig.txt", diagonal);
    }
    if (o.saveDiagG) {
        print_file_line("Diagonals of G printed in file (binary) ", "DiagG");
        write_diagonal_binary("DiagG", diagonal);
    }
    if (o.saveDiagGRen) {
        print_file_line("Diagonals of G printed in file ", "DiagGRen.txt");
        write_diagonal_ren("DiagGRen.txt", diagonal);
    }
    if (o.saveGOrig) {
        print_file_line(" Saving G with OriginalID in file: ", "G_Orig.txt");
        write_matrix_file_orig(G, "G_Orig.txt");
    }
    if (o.G.save) save_matrix(G, o.G, " Saving G in file: ");
}

}  // namespace g_adjustments

void adjust_dense_g(genomic_driver_run& run) {
    using namespace g_adjustments;
    const genomic_options& o = genomic_opts();
    sparsem::densem& G = run.G;
    sparsem::densem& A22 = genomic_mats().A22;
    // Tuning needs A22, so it is off whenever A22 is not in use, whatever tuning_on says.
    const bool tuning = o.use_a22 && o.tuning_on;

    if (o.plotpca) calculate_pca(G, o.graphics);
    if (o.G_eigen) matrix_eigenvalues(G, o.G);
    // Removed animals are zeroed in G and A22 before any diagnostics, so they do not enter the
    // correlations and regressions.
    RemoveFromGenotyped(G);
    if (o.use_a22) RemoveFromGenotyped(A22);
    detect_similar_samples(G);
    if (o.use_a22 && o.A22.make && o.msg >= 1) compare_inbreeding(G, A22);
    if (o.msg >= 1 && o.use_a22) {
        RegGonA(G, A22, false);
        COR_OFFDIAG(G, A22);
    }

    if (o.RegGonA && o.use_a22) {
        print("");
        print("Adjusting G on A");
        RegGonA(G, A22, true);
        print_statistics_if_verbose(G, o.G);
        save_intermediate_g(G, "Gadj");
        print_matrix_if_detailed(G, "G RegOn A", "(100(f8.3,x))");
    }

    // tunedG_first puts the tuning before the blend. Otherwise it runs after gamma and delta, so G
    // is tuned at most once.
    if (o.tunedG_first) {
        if (tuning) {
            print_formatted("(a)", {" Tuning G prior to blending with A22"});
            tune_to_a22(G);
        } else {
            print_formatted("(a)", {" No tuning before blending"});
        }
    }
    // With alpha 1 and beta 0 the blend would leave G unchanged, so it runs only when they differ
    // from that or blend_g forces it.
    if (o.use_a22 && (o.alpha != 1.0 || o.beta != 0.0 || o.blend_g)) blend_with_a22(G);
    if (o.gamma != 0.0) add_gamma(G);
    if (o.delta != 0.0) add_delta(G);
    if (!o.tunedG_first && tuning) tune_to_a22(G);

    // A22 is zeroed again just before the final report, which is why final_a22_with_files asks
    // report_final_a22 not to do it.
    if (o.use_a22) RemoveFromGenotyped(A22);
    histogram_of_kept_diagonal(G);
    check_diagonal_g(G);

    // The final A22 and its files are reported before the final G.
    if (o.A22.make) final_a22_with_files(A22);
    final_g_with_files(G);
}

void report_final_a22_only() {
    const genomic_options& o = genomic_opts();
    // The removed animals of A22 are zeroed here only when A22 is in use.
    if (o.A22.make) g_adjustments::report_final_a22(genomic_mats().A22, o.use_a22);
}

}  // namespace tallix::genomic
