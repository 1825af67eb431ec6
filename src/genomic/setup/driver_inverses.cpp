// GmA22 and the inverses of the set-up driver: G - A22, omega times the
// inverse of A22 and tau times the inverse of G (or the dense APY
// G-inverse), each built or read, scaled, reported and saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "apy/apysub.h"
#include "genomic/grm/apy_ginverse.h"
#include "genomic/grm/diagnostics.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/grm/inverse.h"
#include "genomic/grm/matrix_statistics.h"
#include "genomic/hinv_blocks/gma22.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic {

namespace inverse_steps {

void obtain_gma22(const sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    genomic_matrices& m = genomic_mats();
    // GmA22 is built from G and A22 with a factor of 1.0, or read with nGen as its dimension. With
    // neither option m.GmA22 is left as it was.
    if (o.GmA22.make) {
        print_formatted("(a)", {" Creating GmA22"});
        create_gma22_densem(G, m.A22, m.GmA22, 1.0);
        if (o.GmA22.save) save_matrix(m.GmA22, o.GmA22, " Saving GmA22 in file: ");
    } else if (o.GmA22.read) {
        print_file_line(" Reading GmA22 from file: ", o.GmA22.name);
        read_grm_file(m.GmA22, o.GmA22, genomic_geno().nGen);
    }
}

void gma22_statistic(const sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    // The statistic needs both G and A22, each either made or read in this run.
    if ((o.G.make || o.G.read) && (o.A22.make || o.A22.read)) {
        print_formatted("(/,a)", {" * Calculating AvgOffdiag(G-A22)"});
        gma22_stat("GmA22stat", G, genomic_mats().A22);
    } else {
        print_formatted("(a)", {"* No support to calculate AvgOffdiag(G-A22), just skip."});
    }
}

// The eigenvalues of a matrix that is held; an empty one is named and
// skipped.
void eigenvalues_if_held(const sparsem::densem& M, const matrix_spec& spec) {
    // An n of 0 marks a matrix never allocated. The note uses the record's name without trailing
    // blanks.
    if (M.n == 0) {
        print_formatted("(a)", {" NOTE: " + std::string(trim_right(spec.name)) + " is not allocated - no eigenvalues."});
        return;
    }
    matrix_eigenvalues(M, spec);
}

// An inverse times its factor (omega or tau), the removed animals zeroed
// again; nothing when the factor is exactly 1 (a NaN factor is applied).
bool scale_inverse(sparsem::densem& M, std::string_view message, double factor) {
    // The comparison is exact: an omega of 0.9 scales every element by 0.9, and only exactly 1
    // skips. The returned flag tells the caller whether to print the statistics again.
    if (factor == 1.0) return false;
    print("");
    print_formatted("(a,f10.3)", {message, factor});
    sparseop::scale_densem(M, factor);
    RemoveFromGenotyped(M);
    return true;
}

void final_inverse_statistics(sparsem::densem& M, const matrix_spec& spec, std::string_view title) {
    print_matrix_header(title);
    matrix_statistics(M, spec);
}

void obtain_a22_inverse() {
    const genomic_options& o = genomic_opts();
    genomic_matrices& m = genomic_mats();
    constexpr std::string_view omega_line = " Adjusting A22-inverse : Omega * A22-inverse ";
    constexpr std::string_view title = "  Final A22 Inv Matrix ";
    if (o.A22i.make) {
        print_formatted("(/,a)", {" Creating A22-inverse "});
        create_inverse(m.A22i, m.A22, o.A22i.which);
        print_statistics_if_verbose(m.A22i, o.A22i);
        if (scale_inverse(m.A22i, omega_line, o.omega)) print_statistics_if_verbose(m.A22i, o.A22i);
        final_inverse_statistics(m.A22i, o.A22i, title);
        if (o.A22i.save) save_matrix(m.A22i, o.A22i, " Saving A22-inverse in file: ");
        if (o.saveA22InverseOrig) save_matrix_orig(m.A22i, o.A22i, " Saving A22-inverse with OriginalID in file: ");
        print_matrix_if_detailed(m.A22i, "A22 Inverse", "(100(f7.2,x))");
        if (o.A22i.test) check_inverse(m.A22, m.A22i, o.A22i);
    } else if (o.A22i.read) {
        if (o.read_orig_inverse)
            print_file_line(" Reading A22-inverse with OrigID from file: ", o.A22i.orig_name);
        else
            print_file_line(" Reading A22-inverse from file: ", o.A22i.name);
        read_grm_file(m.A22i, o.A22i, genomic_geno().nGen);
        print_statistics_if_verbose(m.A22i, o.A22i);
        // On the read path the returned flag is ignored, so no second statistics follow the
        // scaling.
        scale_inverse(m.A22i, omega_line, o.omega);
        final_inverse_statistics(m.A22i, o.A22i, title);
    }
}

// G with its rows and columns in the order of the APY permutation.
sparsem::densem in_apy_order(const sparsem::densem& G) {
    const apysub::apy& apy = genomic_apy();
    const std::int64_t n = G.n;
    sparsem::densem P{.n = G.n, .a = large_vector<double>(G.a.size())};
    // P(k,l) = G(iperm(k), iperm(l)). The permutation is 1-based and the arrays are column-major.
    // If iperm(1) is 3, then P's first row and column are G's third.
    for (std::int64_t l = 0; l < n; ++l)
        for (std::int64_t k = 0; k < n; ++k)
            P.a[static_cast<std::size_t>(k + l * n)] =
                G.a[static_cast<std::size_t>((apy.iperm(k + 1) - 1) + (apy.iperm(l + 1) - 1) * n)];
    return P;
}

void build_g_inverse(const sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    sparsem::densem& Gi = genomic_mats().Gi;
    if (o.apy_full) {
        print_formatted("(3a)", {" Creating APY G-inverse "});
        print_formatted("(3a)", {" The G-inverse will be completely replaced with an \"APY\" G-inverse."});
        print_matrix_if_detailed(G, "ORIGINAL G", "(100F10.5)");
        // The reordered copy is only built above msg 100, where it is printed. Without this test
        // the copy would be built for nothing.
        if (o.msg > 100) print_matrix_if_detailed(in_apy_order(G), "ORIGINAL G (reordered)", "(100F10.5)");
        // The integer division gives 0 for msg up to 100 and 1 from 101 to 201.
        create_apy_ginverse_dense(Gi, G, genomic_apy(), o.Gi.which, o.msg / 101);
        print_matrix_if_detailed(Gi, "APY G-INVERSE", "(100F10.5)");
    } else {
        print_formatted("(3a)", {" Creating G-inverse "});
        create_inverse(Gi, G, o.Gi.which);
    }
}

// The G-inverse file: under dense APY the zeros are left out of the
// element-by-element layout; otherwise the file carries the tuning
// coefficients a and b of G.
void save_g_inverse(const sparsem::densem& Gi) {
    const genomic_options& o = genomic_opts();
    print("");
    print_file_line(" Saving G-inverse in file: ", o.Gi.name);
    // There are three layouts: the older writer, the APY G-inverse in the new format, and the
    // dense G-inverse in the new format with the tuning coefficients.
    if (!o.new_format) {
        write_matrix_file(Gi, o.Gi.name, o.Gi.tag);
    } else if (o.apy_full) {
        // The zeros are left out only in the new format's internal mode. Any other matrix_format
        // writes every element through the shared writer.
        if (trim_right(o.matrix_format) == "internal") {
            print_formatted("(3a)", {" Skip nonzero elements for APY-G-inverse "});
            printGmA22_densem_newfmt(Gi, o.Gi.name,
                                     {.mode = "internal", .binary = o.binaries_files, .skip_zeros = true});
        } else {
            print_formatted("(3a)", {" All elements including zero for APY-G-inverse "});
            write_matrix_file(Gi, o.Gi.name, o.Gi.tag);
        }
    } else {
        if (o.msg >= 1) print("saving Gi with extra_r", o.tunedG_a, o.tunedG_b);
        // a and b go into the file as two extra real values, in that order.
        const double extra_r[] = {o.tunedG_a, o.tunedG_b};
        printGmA22_densem_newfmt(
            Gi, o.Gi.name, {.mode = o.matrix_format, .binary = o.binaries_files, .tag = o.Gi.tag, .extra_r = extra_r});
    }
}

void obtain_g_inverse(const sparsem::densem& G) {
    const genomic_options& o = genomic_opts();
    sparsem::densem& Gi = genomic_mats().Gi;
    constexpr std::string_view tau_line = " Adjusting G-inverse : Tau * G-inverse ";
    constexpr std::string_view title = "  Final Genomic Inv Matrix ";
    if (o.Gi.make) {
        print("");
        build_g_inverse(G);
        print_statistics_if_verbose(Gi, o.Gi);
        if (scale_inverse(Gi, tau_line, o.tau)) print_statistics_if_verbose(Gi, o.Gi);
        final_inverse_statistics(Gi, o.Gi, title);
        if (o.Gi.save) save_g_inverse(Gi);
        if (o.saveGInverseOrig) save_matrix_orig(Gi, o.Gi, " Saving G-inverse with OriginalID in file: ");
        print_matrix_if_detailed(Gi, "G Inverse", "(100(f7.2,x))");
        if (o.Gi.test) check_inverse(G, Gi, o.Gi);
    } else if (o.Gi.read) {
        if (o.read_orig_inverse)
            print_formatted("(4a)", {" Reading G-inverse with OrigID from file: ", "\"",
                                     fit(o.Gi.orig_name, std::max<std::size_t>(100, o.Gi.orig_name.size())), "\""});
        else
            print_file_line(" Reading G-inverse from file: ", o.Gi.name);
        read_grm_file(Gi, o.Gi, genomic_geno().nGen);
        print_statistics_if_verbose(Gi, o.Gi);
        // As with the A22-inverse read from file, tau is applied without printing the statistics
        // again.
        scale_inverse(Gi, tau_line, o.tau);
        final_inverse_statistics(Gi, o.Gi, title);
    }
}

}  // namespace inverse_steps

void obtain_gma22_and_inverses(genomic_driver_run& run) {
    using namespace inverse_steps;
    const genomic_options& o = genomic_opts();
    const genomic_matrices& m = genomic_mats();
    // GmA22 comes first from the working G, before either inverse is built or read.
    obtain_gma22(run.G);
    if (o.SaveGmA22stat) gma22_statistic(run.G);
    if (o.GmA22_eigen) {
        eigenvalues_if_held(run.G, o.G);
        eigenvalues_if_held(m.A22, o.A22);
        eigenvalues_if_held(m.GmA22, o.GmA22);
    }
    // The A22-inverse is handled before the G-inverse. Each can be made or read independently, and
    // check_inverse tests it against its own source matrix.
    obtain_a22_inverse();
    obtain_g_inverse(run.G);
}

}  // namespace tallix::genomic
