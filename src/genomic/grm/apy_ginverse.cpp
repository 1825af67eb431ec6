// The drivers of the APY G-inverse around the kernels of the APY module,
// the P matrix file, and the zeroing of removed samples.
#include "genomic/grm/apy_ginverse.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "dense/thread_rule.h"
#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "genomic/grm/wall_time.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// The kernels take the blocks as flat arrays: their lengths must be those
// of the counts.
void require_block_extents(const apysub::apy& a) {
    // The counts are widened to 64 bits before multiplying, so nCore * nCore cannot wrap a 32-bit
    // int: 50000 core animals give 2.5e9 elements.
    const std::int64_t nc = a.nCore, ny = a.nYoung;
    if (a.Gpp.size() != nc * nc || a.Gpy.size() != nc * ny || a.Gyy.size() != ny)
        stop(free_line_of("create_apy_ginverse: blocks do not match the counts of core and young animals:", a.nCore,
                          a.nYoung));
}

// Element (i, j) := element (j, i) above the diagonal.
void mirror_lower_triangle(sparsem::densem& m) {
    // Copies the lower triangle into the upper one, column-major: for column j, each row i above
    // the diagonal takes element (j, i). Only the lower triangle with its diagonal holds values,
    // so this leaves the matrix fully symmetric.
    const std::int64_t n = m.n;
    for (std::int64_t j = 1; j < n; ++j)
        for (std::int64_t i = 0; i < j; ++i)
            m.a[static_cast<std::size_t>(i + j * n)] = m.a[static_cast<std::size_t>(j + i * n)];
}

}  // namespace

void create_apy_ginverse(apysub::apy& a, std::int32_t verbosity, std::optional<std::int32_t> block_size,
                         std::int32_t method, double value) {
    print_wall_time_above_msg_0();
    require_block_extents(a);
    genomic_matrices& mats = genomic_mats();
    const bool snpapy = genomic_opts().snpapy;
    std::span<double> Gppi;
    // The copy of Gpp has to be taken before the kernel runs. The kernel turns the blocks in place
    // into the blocks of the G-inverse, so copying afterwards would capture the inverse instead.
    // When snpapy is off, Gppi stays an empty span.
    if (snpapy) {
        sparsem::init_densem(mats.snpapy_Gpp, a.nCore);
        std::copy(a.Gpp.data().begin(), a.Gpp.data().end(), mats.snpapy_Gpp.a.begin());
        sparsem::init_densem(mats.snpapy_Gppi, a.nCore);
        Gppi = mats.snpapy_Gppi.a;
    }
    // A given block size selects the blocked kernel, which also takes the method and the value.
    // Otherwise the other kernel runs and both of those are ignored.
    if (block_size)
        apysub::apy_inverse_kernel_v1(a.nCore, a.nYoung, a.Gpp.data(), a.Gpy.data(), a.Gyy.data(), *block_size,
                                      verbosity, method, value, Gppi);
    else
        apysub::apy_inverse_kernel(a.nCore, a.nYoung, a.Gpp.data(), a.Gpy.data(), a.Gyy.data(), verbosity, Gppi);
    if (snpapy) {
        mirror_lower_triangle(mats.snpapy_Gpp);
        mirror_lower_triangle(mats.snpapy_Gppi);
    }
    // This reads Gpy and Gyy after the kernel has rewritten them in place, so it has to stay after
    // the kernel call.
    if (genomic_opts().savePmatrix) PRINTPMATRIX(a);
    print_wall_time_above_msg_0();
}

void PRINTPMATRIX(const apysub::apy& a) {
    const std::int64_t nc = a.nCore, ny = a.nYoung;
    std::vector<double> P(static_cast<std::size_t>(nc * ny));
    const large_vector<double>& Gpy = a.Gpy.data();
    const large_vector<double>& Gyy = a.Gyy.data();
#pragma omp parallel for schedule(static) num_threads(dense::loop_threads(double(nc) * ny))
    // P(i, j) = -Gpy(i, j) / Gyy(j), column-major with nc rows and one column per young animal.
    // For example, Gpy = 0.4 and Gyy = 2.0 give -0.2. Columns are independent of each other, so
    // they are split across threads.
    for (std::int64_t j = 0; j < ny; ++j) {
        const double f = -1.0 / Gyy[static_cast<std::size_t>(j)];
        for (std::int64_t i = 0; i < nc; ++i)
            P[static_cast<std::size_t>(i + j * nc)] = Gpy[static_cast<std::size_t>(i + j * nc)] * f;
    }

    if (open_unit(pmatrix_unit, {.file = "Pmatrix", .status = file_status::replace, .action = file_action::write}) !=
        iostat_ok)
        stop(free_line_of("ERROR: PRINTPMATRIX: cannot open \"Pmatrix\""));
    // Closes the Pmatrix unit when the function returns.
    unit_closer closer(pmatrix_unit);
    const std::vector<std::int32_t>& genId = genomic_geno().genId;
    // A position maps to its 1-based index through iperm, and the index minus 1 gives the pedigree
    // code in genId. Young column jj sits at position nc + jj.
    const auto id_at = [&](std::int64_t position) { return genId[static_cast<std::size_t>(a.iperm(position) - 1)]; };
    write_formatted_or_stop(pmatrix_unit, "(A)", {"ii    jj  ID_ii   ID_jj   val"});
    const format record("(4I12,F20.8)");
    // Writes nc * ny lines, one per core-young pair, with all young animals of a core animal
    // before the next core animal.
    for (std::int64_t ii = 1; ii <= nc; ++ii)
        for (std::int64_t jj = 1; jj <= ny; ++jj)
            if (write_formatted(pmatrix_unit, record,
                                {static_cast<std::int32_t>(ii), static_cast<std::int32_t>(jj), id_at(ii),
                                 id_at(nc + jj), P[static_cast<std::size_t>(ii - 1 + (jj - 1) * nc)]}) != iostat_ok)
                stop(free_line_of("ERROR: PRINTPMATRIX: cannot write \"Pmatrix\""));
}

void create_apy_chol(apysub::apy& a, std::int32_t verbosity) {
    print_wall_time_above_msg_0();
    apysub::apy_cholesky_kernel(a.nCore, a.nYoung, a.Gpp.data(), a.Gpy.data(), a.Gyy.data(), verbosity);
}

void create_apy_ginverse_dense(sparsem::densem& result, const sparsem::densem& G, const apysub::apy& a,
                               [[maybe_unused]] std::int32_t method, std::int32_t verbosity) {
    const std::int32_t nGen = genomic_geno().nGen;
    // G must cover exactly the genotyped animals, since the result is sized nGen x nGen.
    if (G.n != nGen)
        stop(free_line_of("create_apy_ginverse_dense: order of G differs from the genotyped animals:", G.n, nGen));
    sparsem::init_densem(result, nGen);
    print_wall_time_above_msg_0();
    apysub::apy_inverse_dense({result.a.data(), nGen, nGen}, {G.a.data(), nGen, nGen}, a, verbosity);
    print_wall_time_above_msg_0();
}

void RemoveFromGenotyped(sparsem::densem& M) {
    const genomic_genotypes& geno = genomic_geno();
    const std::vector<std::int32_t>& flags = geno.animal_exclusion;
    if (genomic_opts().msg > 0) {
        // This counts every positive flag in the list, including any beyond the order of M.
        const auto flagged = std::count_if(flags.begin(), flags.end(), [](std::int32_t f) { return f > 0; });
        print("Zero out in flaged samples:", static_cast<std::int32_t>(flagged));
    }
    if (M.n != geno.nGen) {
        print("RemoveFromGenotyped: Error matrices not match!!!", M.n, geno.nGen);
        stop();
    }
    const std::int64_t n = M.n;
    // Only the first min(n, number of flags) animals are checked. Rows past the end of the flag
    // list are left untouched.
    const std::int64_t flagged_ct = std::min<std::int64_t>(n, std::ssize(flags));
    for (std::int64_t l = 0; l < flagged_ct; ++l) {
        if (flags[static_cast<std::size_t>(l)] <= 0) continue;
        // Clears both row l and column l, then sets the diagonal to 1. For example, with n = 3 and
        // only animal 1 flagged, row 1 and column 1 become 0 and M(1, 1) becomes 1.0.
        for (std::int64_t k = 0; k < n; ++k)
            M.a[static_cast<std::size_t>(l + k * n)] = M.a[static_cast<std::size_t>(k + l * n)] = 0.0;
        M.a[static_cast<std::size_t>(l + l * n)] = 1.0;
    }
}

}  // namespace tallix::genomic
