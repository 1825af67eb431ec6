// The genotypes of a set-up run: the genotype file read, its quality control
// and the preparation of Z (or of the packed APY columns), the singular and
// eigenvalues of Z, the user's stop and the return for a second run on the
// clean files.
#include "dense/print_matrix.h"
#include "genomic/grm/diagnostics.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "genomic_state/fixed_units.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

void read_genotype_file(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    print_formatted("(/,a)", {" Reading SNP file"});
    const float start = cpu_seconds_single();
    std::int32_t nsnp = 0;
    snp_read_formats formats;
    read_snp_file(genotype_file_unit, nsnp, run.prepared.first_column, run.prepared.real_width, formats);
    print_formatted("(a,i0)", {"    Number of Genotyped animals: ", genomic_geno().nGen});
    print_formatted("(a,f0.2)", {"    Reading SNP file elapsed time: ", cpu_seconds_single() - start});
    if (o.msg >= 100 && o.apy_block) {
        // The packed words printed as the signed integers they are stored as.
        const apysub::apy& a = genomic_apy();
        dense::print_matrix_i4(dense::matrix_ref<const std::int32_t>(
            reinterpret_cast<const std::int32_t*>(a.Mp.data().data()), a.Mp.extent(0), a.Mp.extent(1)));
    }
}

void prepare_packed_genotypes(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    apysub::apy& a = genomic_apy();
    precreateg_apy(a, o.G.which, o.whichfreq, run.prepared);
    if (!o.snpapy_read) return;
    genomic_matrices& m = genomic_mats();
    read_grm_dense_full_seq(m.snpapy_Gpp, "Gpp", a.nCore, "DUMMY     ");
    read_grm_dense_full_seq(m.snpapy_Gppi, "Gppi", a.nCore, "DUMMY     ");
}

void quality_control_and_prepare_z(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    genomic_matrices& m = genomic_mats();
    run.prepared.genotype_unit = genotype_file_unit;
    run.prepared.xref_unit = xref_file_unit;
    run.prepared.A22 = &m.A22;
    run.prepared.A22i = &m.A22i;
    PRECREATEG(o.G.which, o.whichfreq, run.prepared);
    dense::matrix<double>& Z = genomic_geno().Z;
    if (o.snp_svd) snp_svd_z(Z.ref());
    if (o.snp_eigen) snp_eigen_zz(Z.ref(), o.transpose_markers);
}

}  // namespace

bool read_genotypes_and_check(genomic_driver_run& run, bool& restart) {
    const genomic_options& o = genomic_opts();
    // Only the quality control of this run writes clean files to restart on.
    bool quality_control_ran = false;
    if (o.read_snp) {
        read_genotype_file(run);
        if (o.apy_block) {
            prepare_packed_genotypes(run);
        } else {
            quality_control_and_prepare_z(run);
            quality_control_ran = true;
        }
    }
    if (o.stop_after_quality_control) {
        print_formatted("(/,a,/)", {"Program stops due to the request by the user."});
        stop_on_request();
    }
    if (o.restart_after_quality_control) {
        if (!quality_control_ran) {
            print_formatted("(a)", {" NOTE: restart_after_quality_control ignored: no quality control in this run"});
        } else {
            close_unit(genotype_file_unit);
            close_unit(xref_file_unit);
            restart = true;
            return false;
        }
    }
    if (o.noA22directinv > 0) stop_if_unqualified_genotypes();
    return true;
}

}  // namespace tallix::genomic
