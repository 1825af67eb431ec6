// The components of the A22-inverse from the genomic pedigree: the working
// pedigree and its inbreeding, the blocks of its A-inverse by Henderson's
// rules (Henderson 1976) in the genotyped-first numbering, the factor of
// Ai11 through the sparse factorisation interface, and the diagonal.
#include <algorithm>
#include <cmath>

#include "genomic_state/genomic.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "hinverse/detail.h"
#include "hinverse/genomic_a22i.h"
#include "sparseop/sparseop.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

// Every progress message goes out as one text item through the "(a)" format.
void print_line(std::string_view text) { print_formatted("(a)", {text}); }

// The working pedigree of whichA22 with its inbreeding.
a22matrix::redped working_pedigree(std::int32_t whichA22) {
    const genomic_options& o = genomic_opts();
    a22matrix::redped rp;
    // Codes 1 and 2 take the genomic pedigree whole: its n members, the codes of its column 1 as
    // old ids, its genotyped ids, and an F of zeros to be filled below. Codes 3 and 4 fill rp
    // through the two extraction routines.
    if (whichA22 <= 2) {
        const genomic_pedigree& g = genomic_ped();
        rp.n = g.nanim;
        rp.ped_cols = g.ped_cols;
        // Both vectors are indexed 1..n, so slot 0 is padding and stays 0.
        rp.oldid.assign(static_cast<std::size_t>(rp.n) + 1, 0);
        for (std::int32_t i = 1; i <= rp.n; ++i) rp.oldid[i] = g.ped(i, 1);
        rp.genid = genomic_geno().genId;
        rp.F.assign(static_cast<std::size_t>(rp.n) + 1, 0.0);
    } else if (whichA22 == 3) {
        a22matrix::extract_redped(rp);
    } else {
        a22matrix::extract_redped_force(rp);
    }
    // External inbreeding, when asked for, replaces the computed one for every whichA22. Otherwise
    // codes 1 and 2 pass only rp.F, and codes 3 and 4 pass the whole working pedigree.
    if (o.ReadExternalInbreeding) {
        print_line("    Read external inbreeding coefficients");
        a22matrix::read_redped_inbreeding(rp, o.external_inbreeding_file);
    } else if (whichA22 <= 2) {
        a22matrix::compute_ped_inbreeding(rp.F);
    } else {
        a22matrix::compute_redped_inbreeding(rp);
    }
    return rp;
}

// Every genotyped animal names its own member of 1..n.
void require_genotyped_members(std::span<const std::int32_t> genid, std::int32_t n) {
    // Indexed by member, so a code outside 1..n or a code named twice stops the run. With genid
    // {2, 2} and n = 3, the second 2 finds taken[2] set and the message names genotyped animal 2.
    std::vector<bool> taken(static_cast<std::size_t>(n) + 1, false);
    for (std::size_t k = 0; k < genid.size(); ++k) {
        const std::int32_t member = genid[k];
        if (member < 1 || member > n || taken[static_cast<std::size_t>(member)])
            stop("ERROR: make_a22i_components: genotyped animal " + i0(static_cast<std::int64_t>(k) + 1) +
                 " has no valid pedigree member");
        taken[static_cast<std::size_t>(member)] = true;
    }
}

// The comparisons of the debug mode with the dense A22-inverse: its
// diagonal against A22iD, and its product with a vector of tens against
// the components' one.
void debug_comparisons(std::optional<std::span<double>> A22iD, const sparsem::densem* A22i, const sparse_ija& Ai21,
                       const sparse_ija& Ai22) {
    const genomic_a22i_components& c = genomic_a22i();
    const std::int32_t ngen = Ai22.n;
    // The dense matrix must be ngen by ngen to be compared with the blocks.
    if (A22i == nullptr || A22i->n != ngen) {
        print_line("DEBUG: A22i not available, comparisons skipped");
        return;
    }
    auto a22i = [&](std::int32_t i, std::int32_t j) { return sparsem::get_densem(i, j, *A22i); };
    if (A22iD) {
        double sum = 0.0, max_abs = 0.0, max_rel = 0.0;
        for (std::int32_t i = 1; i <= ngen; ++i) {
            // A22iD is indexed from 0 and the dense matrix from 1.
            const double e = std::abs((*A22iD)[static_cast<std::size_t>(i - 1)] - a22i(i, i));
            sum += e;
            max_abs = std::max(max_abs, e);
            max_rel = std::max(max_rel, e / a22i(i, i));
        }
        print_formatted("(a,es12.4)", {"DEBUG: avg absdiff (A22iD-A22i)", sum / ngen});
        print_formatted("(a,es12.4)", {"DEBUG: max absdiff (A22iD-A22i)", max_abs});
        print_formatted("(a,es12.4)", {"DEBUG: max reldiff (A22iD-A22i)", max_rel});
    }
    const std::vector<double> tens(static_cast<std::size_t>(ngen), 10.0);
    std::vector<double> p(static_cast<std::size_t>(ngen), 0.0);
    // p is the components' product with the tens, built from the exported factor, Ai21, Ai22 and
    // iperm. The q below is the dense product, the row sum times ten.
    a22matrix::A22I_TIMES_VECTOR(1.0, c.Ai11f, Ai21, Ai22, c.iperm, tens, 0.0, p);
    double max_abs = 0.0, squares = 0.0;
    for (std::int32_t i = 1; i <= ngen; ++i) {
        double q = 0.0;
        for (std::int32_t j = 1; j <= ngen; ++j) q += a22i(i, j) * 10.0;
        const double e = p[static_cast<std::size_t>(i - 1)] - q;
        max_abs = std::max(max_abs, std::abs(e));
        squares += e * e;
    }
    print_formatted("(a,es12.4)", {"DEBUG: max absdiff (p-q)", max_abs});
    print_formatted("(a,es12.4)", {"DEBUG: mse         (p-q)", squares / ngen});
}

}  // namespace

// For each member k of 1..m, adds the nine products of Henderson's rule over animal, sire and dam
// into the block that owns the pair. A pair goes to H22 when both genotyped-first numbers are at
// most ngen, to H21 when one is, and to H11 when none is. Both orders of a pair are added, so H21
// gets (x, y) and (y, x) for a genotyped animal with a non-genotyped parent.
void fill_ainverse_blocks(const a22matrix::redped& ped, std::int32_t m, std::int32_t ngen,
                          std::span<const std::int32_t> perm, sparse_hashm& H11, sparse_hashm& H21,
                          sparse_hashm& H22) {
    constexpr double weight[3] = {1.0, -0.5, -0.5};  // animal, sire, dam
    for (std::int32_t k = 1; k <= m; ++k) {
        std::int32_t code[3] = {ped.ped(k, 1), ped.ped(k, 2), ped.ped(k, 3)};
        // A code outside 1..m, such as 0 or one above the members, counts as an unknown parent,
        // and as no entry in the animal column.
        for (std::int32_t& x : code)
            if (x < 1 || x > m) x = 0;
        // 4 / delta sums 1 - F(p) for a known parent, 2 for an unknown one.
        auto parent_term = [&](std::int32_t p) { return p == 0 ? 2.0 : 1.0 - ped.F[static_cast<std::size_t>(p)]; };
        // With F = 0 for the parents: both known give 4 / (1 + 1) = 2, one known gives 4 / (1 + 2)
        // = 4/3, and none gives 4 / (2 + 2) = 1.
        const double delta = 4.0 / (parent_term(code[1]) + parent_term(code[2]));
        // Pairs by position: with sire = dam all four parent terms meet at (s, s).
        for (int a = 0; a < 3; ++a) {
            if (code[a] == 0) continue;
            // perm is indexed by the member code and gives the genotyped-first number.
            const std::int32_t x = perm[static_cast<std::size_t>(code[a])];
            for (int b = 0; b < 3; ++b) {
                if (code[b] == 0) continue;
                const std::int32_t y = perm[static_cast<std::size_t>(code[b])];
                const int genotyped = (x <= ngen) + (y <= ngen);
                sparse_hashm& H = genotyped == 2 ? H22 : genotyped == 1 ? H21 : H11;
                // For delta = 2, the animal-sire entry is 1 * 2 * -0.5 = -1 and the sire-dam entry
                // is 0.25 * 2 = 0.5.
                sparsem::add_hashm(weight[a] * delta * weight[b], x, y, H);
            }
        }
    }
}

// Prints rows 1..nrows of a 1-based compressed-row matrix as dense rows. Rows beyond A.n print as
// zeros, and columns outside 1..ncols are dropped.
void print_ija_dense(const sparse_ija& A, std::int32_t nrows, std::int32_t ncols) {
    std::vector<double> row(static_cast<std::size_t>(std::max(ncols, 0)));
    for (std::int32_t i = 1; i <= nrows; ++i) {
        std::fill(row.begin(), row.end(), 0.0);
        if (i <= A.n)  // the first element of a column stands, as get_ija reads it
            for (std::int32_t p = A.ia[static_cast<std::size_t>(i)] - 1; p >= A.ia[static_cast<std::size_t>(i - 1)]; --p) {
                const std::int32_t j = A.ja[static_cast<std::size_t>(p - 1)];
                if (j >= 1 && j <= ncols) row[static_cast<std::size_t>(j - 1)] = A.a[static_cast<std::size_t>(p - 1)];
            }
        print_formatted("(100f12.5)", {std::span<const double>(row)});
    }
}

void reset_pedigree_inbreeding(double value) {
    genomic_pedigree& g = genomic_ped();
    // Every animal gets value; slot 0 is padding and is set back to 0.
    g.F.assign(static_cast<std::size_t>(g.nanim) + 1, value);
    g.F[0] = 0.0;
}

void make_a22i_components(std::int32_t whichA22, sparse_ija& Ai11, sparse_ija& Ai22, sparse_ija& Ai21,
                          std::optional<std::span<double>> A22iD, const sparsem::densem* A22i) {
    // Only codes 1 to 4 have a working pedigree.
    if (whichA22 < 1 || whichA22 > 4)
        stop("ERROR: make_a22i_components: whichA22 must be 1 to 4, not " + i0(whichA22));
    const genomic_options& o = genomic_opts();
    genomic_a22i_components& c = genomic_a22i();

    // The working pedigree; every member not genotyped goes to block 1.
    print_line("    Extracting pedigree and computing inbreeding coefficients");
    utilities::stopwatch_start("start");
    const a22matrix::redped rp = working_pedigree(whichA22);
    const auto ngen = static_cast<std::int32_t>(rp.genid.size());
    require_genotyped_members(rp.genid, rp.n);
    const std::int32_t members = rp.n;
    std::int32_t n = members;
    // With every member genotyped, block 1 would be empty. One extra member, numbered ngen + 1 and
    // given no pedigree line, makes Ai11 a 1 x 1 zero block; with 5 members all genotyped, n = 6
    // and nnongen = 1.
    if (n == ngen) {
        print_line(" NOTE: All animals are genotyped: Ai11 and Ai21 will not be defined.");
        print_line("       The program adds zero elements to Ai11 and Ai21 to make it");
        print_line("       possible to compute A22i-components.");
        n = ngen + 1;  // a member without pedigree line holds the zero block 1
    }
    const std::int32_t nnongen = n - ngen;
    a22i_detail::print_elapsed();

    sparse_hashm H11, H21, H22;
    sparsem::init_hashm(H11, n);
    sparsem::init_hashm(H21, n);
    sparsem::init_hashm(H22, ngen);
    std::vector<std::int32_t> perm(static_cast<std::size_t>(n) + 1, 0);
    // perm is sized for n, the extra member included.
    a22matrix::make_genotyped_first_perm(rp.genid, n, ngen, perm);
    if (members == ngen) {
        // Zero entries give the extra member a place in Ai11 and Ai21, in both orders for H21, as
        // fill_ainverse_blocks writes them.
        sparsem::add_hashm(0.0, ngen + 1, ngen + 1, H11);
        sparsem::add_hashm(0.0, 1, ngen + 1, H21);
        sparsem::add_hashm(0.0, ngen + 1, 1, H21);
    }
    if (o.saveRedped) a22matrix::save_redped(rp);

    print_line("    Creating full A-inverse on memory");
    utilities::stopwatch_start("start");
    // Passes members, not n, so the extra member takes no Henderson terms.
    fill_ainverse_blocks(rp, members, ngen, perm, H11, H21, H22);
    a22i_detail::print_elapsed();

    // Blocks in the genotyped-first numbering: genotyped 1..ngen, the others after.
    print_line("    Converting hash to ija");
    print_formatted("(a,4i10)", {"Ai11", ngen + 1, n, ngen + 1, n});
    print_formatted("(a,4i10)", {"Ai21", 1, ngen, ngen + 1, n});
    print_formatted("(a,4i10)", {"Ai22", 1, ngen, 1, ngen});
    utilities::stopwatch_start("start");
    // Each block call names rows first..last and then columns first..last, as the lines printed
    // above list them. H21 holds both orders, and Ai21 takes rows 1..ngen.
    sparsem::CONVERT_HASH_IJA_BLOCK(Ai11, H11, ngen + 1, n, ngen + 1, n, "On convertion of Ai11");
    sparsem::CONVERT_HASH_IJA_BLOCK(Ai21, H21, 1, ngen, ngen + 1, n, "On convertion of Ai21");
    sparsem::CONVERT_HASH_IJA_BLOCK(Ai22, H22, 1, ngen, 1, ngen, "On convertion of Ai22");
    sparsem::sort_ija(Ai21);
    sparsem::sort_ija(Ai22);
    // Dense printing happens only in this debug mode and only below 20 rows per side.
    if (o.debug_noA22directinv && ngen < 20 && nnongen < 20) {
        print("A11s");
        print_ija_dense(Ai11, nnongen, nnongen);
        print("A21s");
        print_ija_dense(Ai21, ngen, nnongen);
        print("A22s");
        print_ija_dense(Ai22, ngen, ngen);
    }
    // The hash matrices are no longer needed once the blocks are in ija form.
    sparsem::reset_hashm(H11);
    sparsem::reset_hashm(H21);
    sparsem::reset_hashm(H22);
    a22i_detail::print_elapsed();

    // P Ai11 P' = U' D U; iperm(ord(k)) = k.
    print_formatted("(a,i10)", {"    Sparse factorization for Ai11; non-genotyped animals=", nnongen});
    print_line(sparseop::use_kivra() ? "    Sparse package: KIVRA" : "    Sparse package: MORVEL");
    utilities::stopwatch_start("start");
    sparseop::MORVEL90R4("factorization", Ai11);
    a22i_detail::print_elapsed(true);
    std::vector<std::int32_t> ord(static_cast<std::size_t>(nnongen));
    sparseop::MORVEL90R4("perm", Ai11, {.PERM = std::span<std::int32_t>(ord)});
    c.iperm.assign(static_cast<std::size_t>(nnongen), 0);
    // Inverts ord: with ord = {3, 1, 2}, iperm becomes {2, 3, 1}.
    for (std::int32_t k = 1; k <= nnongen; ++k) c.iperm[static_cast<std::size_t>(ord[static_cast<std::size_t>(k - 1)] - 1)] = k;
    sparseop::MORVEL90R4("stat", Ai11);
    print_line("    Exporting the factor of Ai11");
    utilities::stopwatch_start("start");
    // The factor goes into the library's components, where the diagonal step and the debug product
    // find it together with iperm.
    sparseop::MORVEL90R4("export", Ai11, {.factija = &c.Ai11f});
    a22i_detail::print_elapsed();

    if (A22iD) {
        print_formatted("(/,a)", {"    Computing exact/approximated diagonals of A22i for preconditioner"});
        utilities::stopwatch_start("start");
        // This needs the exported factor and iperm, so it comes after the export.
        compute_a22i_diagonals(*A22iD, Ai11, Ai21, Ai22, c.Ai11f, c.iperm, o.threads_A22iDiag, o.nMCrounds, o.nmRHS);
        a22i_detail::print_elapsed();
    }
    if (o.debug_noA22directinv) debug_comparisons(A22iD, A22i, Ai21, Ai22);

    // The factorisation and Ai11 are reset here, while Ai21, Ai22 and the exported factor remain.
    // The genomic pedigree's inbreeding is then zeroed.
    sparseop::MORVEL90R4("reset", Ai11);
    sparsem::reset_ija(Ai11);
    reset_pedigree_inbreeding(0.0);
}

}  // namespace tallix::genomic
