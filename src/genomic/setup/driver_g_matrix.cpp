// The G stage of the set-up driver: G built from the genotypes, read from
// its file or built as APY blocks, then handed to the path that adjusts it
// (the dense G here, the APY blocks apart), or, with no G built here, only
// the final A22 reported.
#include "apy/apysub.h"
#include "genomic/grm/g_matrix.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "genomic/setup/driver_run.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::genomic {

namespace g_construction {

void build_g(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    if (o.msg >= 1) print_formatted("(/,a)", {" Creating G Matrix"});
    create_g(run.G, o.G.which, run.prepared);
    print_statistics_if_verbose(run.G, o.G);
    if (o.G.save && o.save_all_G) {
        print_file_line(" Saving G in file: ", "Gini");
        write_matrix_file(run.G, "Gini", std::nullopt);
    }
    if (o.saveRawGOrig) {
        print_file_line(" Saving Raw G with OriginalID in file: ", "G_Raw_Orig.txt");
        write_matrix_file_orig(run.G, "G_Raw_Orig.txt");
    }
    print_matrix_if_detailed(run.G, "Gmatrix", "(100(f7.2,x))");
}

void build_apy_g_blocks() {
    const genomic_options& o = genomic_opts();
    apysub::apy& apy = genomic_apy();
    create_g_apy(apy, o.G.which);
    if (o.msg > 100) {
        print("wjj   :", std::span<const double>(apy.wjj.data()));
        print("denomY:", std::span<const double>(apy.denomY.data()));
        apysub::print_apy(apy);
    }
}

}  // namespace g_construction

void obtain_g(genomic_driver_run& run) {
    const genomic_options& o = genomic_opts();
    if (o.G.make) {
        g_construction::build_g(run);
    } else if (o.G.read) {
        print_file_line(" Reading G from file: ", o.G.name);
        read_grm_file(run.G, o.G, genomic_geno().nGen);
    } else if (o.ApyGi.make) {
        g_construction::build_apy_g_blocks();
    }

    if (o.G.make)
        adjust_dense_g(run);
    else if (o.ApyGi.make)
        adjust_apy_g_blocks(run);
    else
        report_final_a22_only();
}

}  // namespace tallix::genomic
