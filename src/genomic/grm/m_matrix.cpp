// The M matrix A22i (G - A22) A22i for the diagonal of H, made from the
// module matrices or read from its file.
#include <string>

#include "dense/symmetric_products.h"
#include "genomic/grm/diagnostics.h"
#include "genomic/hinv_blocks/matrix_files.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

// Quotes the trimmed file name for the progress lines, so trailing blanks of a fixed-width name
// are not shown inside the quotes.
std::string m_file_quoted(std::string_view name) { return "\"" + std::string(trim_right(name)) + "\""; }

// Needs G - A22 and A22i already filled, and stops otherwise. M is built by two symmetric products
// through a scratch matrix and is saved only when the M_mat save flag is set.
void make_m_matrix(const genomic_options& opts, genomic_matrices& mats) {
    print("Create M = A22i * (G-A22) * A22i");
    if (mats.GmA22.a.empty() || mats.A22i.a.empty()) {
        print("GmA22 and/or A22i not allocated. Review your options to make it.");
        stop();
    }
    utilities::stopwatch_start("start");
    // The order is the genotyped count, not GmA22's own n, so both inputs are taken to be nGen x
    // nGen.
    const std::int32_t n = genomic_geno().nGen;
    sparsem::densem product;
    sparsem::init_densem(product, n);
    sparsem::init_densem(mats.M, n);
    // Both factors are symmetric: (G - A22) A22i, then A22i times that.
    dense::INTERFACE_BLAS_DSYMM('L', 'L', n, n, 1.0, mats.GmA22.a.data(), n, mats.A22i.a.data(), n, 0.0,
                                product.a.data(), n);
    // Only the left operand must be symmetric. The second call uses the non-symmetric product as
    // its general right-hand side, which gives A22i ((G - A22) A22i).
    dense::INTERFACE_BLAS_DSYMM('L', 'L', n, n, 1.0, mats.A22i.a.data(), n, product.a.data(), n, 0.0,
                                mats.M.a.data(), n);
    sparsem::reset_densem(product);
    // GmA22 is released here, so any later step that needs it must build it again.
    sparsem::reset_densem(mats.GmA22);
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print_formatted("(A,F8.1)", {"       elapsed time=", seconds});
    if (!opts.M_mat.save) return;
    print_formatted("(3A)", {" M = A22i * (G-A22) * A22i: ", m_file_quoted(opts.M_mat.name), ""});
    if (opts.new_format)
        printGmA22_densem_newfmt(mats.M, opts.M_mat.name,
                                 {.mode = opts.matrix_format, .binary = opts.binaries_files, .tag = opts.M_mat.tag});
    else
        printGmA22_densem(mats.M, opts.M_mat.name, {.mode = "internal", .binary = opts.binaries_files});
}

}  // namespace

void create_m_mat() {
    const genomic_options& opts = genomic_opts();
    genomic_matrices& mats = genomic_mats();
    print("M_mat");
    print("create", opts.M_mat.make);
    print("read", opts.M_mat.read);
    // When make and read are both set, the matrix read from the file replaces the one just made.
    if (opts.M_mat.make) make_m_matrix(opts, mats);
    if (opts.M_mat.read) {
        print_formatted("(3A)", {" Reading  M = A22i * (G-A22) * A22i from file: ", m_file_quoted(opts.M_mat.name), ""});
        read_grm_file(mats.M, opts.M_mat, genomic_geno().nGen);
    }
    print("m_mat done.");
}

}  // namespace tallix::genomic
