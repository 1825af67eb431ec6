// The A22-inverse of the mode without direct inversion of A22, held as the
// components of the A-inverse of the genotyped animals' pedigree (read from
// the components file or built), and the diagonal files of the A22-inverse
// and of GimA22i.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic {

namespace {

// The components then stand for omega times the A22-inverse,
// omega Ai22 - (sqrt(omega) Ai21) Ai11^-1 (sqrt(omega) Ai21)', and A22iD is
// its diagonal; the factor of Ai11 stays as it is. Omega is not negative in
// this mode (the option checks refuse it).
void apply_omega(genomic_a22i_components& c, double omega) {
    if (omega == 1.0) return;
    print_formatted("(/,a,f10.3)", {" Adjusting A22-inverse : Omega * A22-inverse ", omega});
    for (double& d : c.A22iD) d *= omega;
    sparseop::scale_ija(c.Ai22, omega);
    sparseop::scale_ija(c.Ai21, std::sqrt(omega));
}

void build_components(const genomic_driver_run& run, genomic_a22i_components& c) {
    const genomic_options& o = genomic_opts();
    const genomic_metafounders& mf = genomic_mf();
    sparse_ija Ai11;
    const std::optional<std::span<double>> diagonal(c.A22iD);
    if (mf.metafounders_on || o.A22star) {
        const auto e = static_cast<std::size_t>(run.effect - 1);
        print_formatted("(/,a)", {mf.metafounders_on
                                      ? " Creating Submatrices Ai22, Ai21, and the factor of Ai11 with metafounders"
                                      : " Creating Submatrices Ai22, Ai21, and the factor of Ai11 for A22star"});
        get_a22i_components(mf.effect_subp[e], mf.mfinfo[e].gammainv, Ai11, c.Ai22, c.Ai21, diagonal,
                            mf.metafounders_on);
    } else {
        print_formatted("(/,a)", {" Creating Submatrices Ai22, Ai21, and the factor of Ai11 "});
        make_a22i_components(o.A22.which, Ai11, c.Ai22, c.Ai21, diagonal);
    }
}

void print_components_file_line(std::string_view message) {
    write_line(stdout_unit, "");
    print_file_line(message, genomic_opts().a22i_components_file);
}

}  // namespace

void stop_if_unqualified_genotypes() {
    if (std::ranges::none_of(genomic_geno().animal_exclusion, [](std::int32_t code) { return code != 0; })) return;
    const std::string stars = " " + std::string(74, '*');
    for (const std::string_view line :
         {std::string_view(stars), std::string_view(" ERROR: Animals with unqualified genotypes were found."),
          std::string_view("   On noA22directinv mode, all genotyped animals must be qualified."),
          std::string_view("   To generate \"clean\" data, add OPTION saveCleanSNPs to a parameter file."),
          std::string_view("   Please run the program again after preparing the new data file,"),
          std::string_view("   or just turn off quality-control with \"no_quality_control\" option."),
          std::string_view(stars)})
        print_formatted("(a)", {line});
    stop();
}

void obtain_a22i_components(const genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    if (o.H_method != 7) return;
    stop_if_unqualified_genotypes();
    genomic_a22i_components& c = genomic_a22i();
    c.A22iD.assign(static_cast<std::size_t>(genomic_geno().nGen), 0.0);
    if (o.ReadA22InverseComponents) {
        print_components_file_line(" Reading components of A22-inverse from file: ");
        read_a22icomponents(c.Ai11f, c.Ai21, c.Ai22, c.A22iD, o.a22i_components_file, o.binaries_files, o.omega);
        apply_omega(c, o.omega);
        return;
    }
    build_components(run, c);
    apply_omega(c, o.omega);
    if (!o.SaveA22InverseComponents) return;
    print_components_file_line(" Saving components of A22-inverse in file: ");
    save_a22icomponents(c.Ai11f, c.Ai21, c.Ai22, c.A22iD, o.a22i_components_file, o.binaries_files, o.omega);
}

namespace {

constexpr std::string_view diag_a22i_file = "DiagA22i_ren.txt";
constexpr std::string_view diag_gima22i_file = "DiagGimA22i_ren.txt";

void write_a22i_diagonal() {
    const sparsem::densem& A22i = genomic_mats().A22i;
    const std::vector<double>& A22iD = genomic_a22i().A22iD;
    print_file_line("Diagonals of A22i printed in file ", diag_a22i_file);
    if (!A22i.a.empty()) write_diagonal_orig(diag_a22i_file, diagonal_of(A22i));
    else if (!A22iD.empty()) write_diagonal_orig(diag_a22i_file, A22iD);
    else print_formatted("(a)", {"... No A22-inverse in this situation."});
}

// Lines "(i0,1x,g0.10)": the pedigree code of genotyped animal k and the
// difference of the diagonals; with both diagonals also the two of them.
void write_difference_lines(std::span<const double> gi, std::span<const double> a22i, bool with_both) {
    const std::vector<std::int32_t>& genId = genomic_geno().genId;
    for (std::size_t k = 0; k < gi.size(); ++k) {
        if (with_both)
            write_formatted_or_stop(matrix_file_unit, "(i0,3(1x,g0.10))", {genId[k], gi[k] - a22i[k], gi[k], a22i[k]});
        else
            write_formatted_or_stop(matrix_file_unit, "(i0,1x,g0.10)", {genId[k], gi[k] - a22i[k]});
    }
}

// The diagonal of the APY G-inverse blocks by genotyped animal.
std::vector<double> apy_inverse_diagonal() {
    const apysub::apy& a = genomic_apy();
    std::vector<double> d(static_cast<std::size_t>(a.nGen));
    apysub::apy_block_diagonal(a, d);
    return d;
}

void write_gima22i_diagonal() {
    const genomic_options& o = genomic_opts();
    const genomic_matrices& m = genomic_mats();
    const std::vector<double>& A22iD = genomic_a22i().A22iD;
    if (!m.GimA22i.a.empty()) {
        print_file_line("Diagonals of GimA22i printed in file ", diag_gima22i_file);
        write_diagonal_ren(diag_gima22i_file, diagonal_of(m.GimA22i));
        return;
    }
    // The file exists, empty, when there is nothing to write.
    const matrix_file out("write_gima22i_diagonal", diag_gima22i_file, file_kind::text, true);
    if (!o.apy_block) {
        if (m.Gi.a.empty()) print_formatted("(a)", {" ... saveDiagGimA22iRen: no Gi and A22i - skip."});
        else if (!A22iD.empty()) write_difference_lines(diagonal_of(m.Gi), A22iD, false);
        else if (!m.A22i.a.empty()) write_difference_lines(diagonal_of(m.Gi), diagonal_of(m.A22i), false);
        else print_formatted("(a)", {" ... saveDiagGimA22iRen (with dense Gi): no A22 is allocated - skip."});
    } else if (!A22iD.empty()) {
        write_difference_lines(apy_inverse_diagonal(), A22iD, o.precise_diag_output >= 1);
    } else {
        print_formatted("(a)", {" ... saveDiagGimA22iRen (with ApyGi): no A22 is allocated - skip."});
    }
}

}  // namespace

void write_inverse_diagonal_files() {
    const genomic_options& o = genomic_opts();
    if (o.saveDiagA22iRen) write_a22i_diagonal();
    if (o.saveDiagGimA22iRen) write_gima22i_diagonal();
}

}  // namespace tallix::genomic
