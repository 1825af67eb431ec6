// The equations of the animal effect's random group: the checks before any
// change, and the products of a matrix over the animals with the members'
// rows and entries (gathered trait by trait into one block, one DGEMM,
// scattered back).
#include <algorithm>
#include <string>

#include "dense/blas_calls.h"
#include "genomic_state/genomic.h"
#include "genomic/hinv_blocks/mme_member_equations.h"
#include "model/model_desc.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic::mme {

namespace {

std::string n_text(std::int64_t v) { return std::to_string(v); }

// C := M B for B of n rows (C and B n x cols, contiguous).
dense::matrix<double> times_block(dense::matrix_ref<const double> M, const dense::matrix<double>& B) {
    // M must be square of order B.rows(), which is passed both as the row count of C and as the
    // inner dimension; B and C are addressed with their own leading dimensions.
    dense::matrix<double> C(B.rows(), B.cols());
    // With no rows or no columns, BLAS is not called and C is returned as constructed.
    if (B.rows() > 0 && B.cols() > 0)
        dense::blas::gemm('N', 'N', B.rows(), B.cols(), B.rows(), 1.0, M.data(), M.ld(), B.data(), B.ld(), 0.0,
                          C.data(), C.ld());
    return C;
}

}  // namespace

// Every check runs before the list is returned, so a caller that changes nothing until it has the
// members stops with its equations untouched. A group size of zero passes and gives an empty list.
std::vector<member_block> group_members(std::string_view routine, std::int32_t effect, std::int32_t group_size,
                                        std::int32_t traits, std::int64_t n,
                                        std::initializer_list<equation_limit> limits) {
    const model::model_desc& md = model::current_model();
    const std::string r(routine);
    const std::int32_t e = effect, g = group_size;
    if (e < 1 || e > md.neff) stop(r + ": animal effect " + n_text(e) + " is outside 1.." + n_text(md.neff));
    // The last member is effect e + g - 1, summed in 64 bits; with neff = 5, e = 4 and g = 3 it
    // would be 6, and the run stops.
    if (g < 0 || std::int64_t{e} + g - 1 > md.neff)
        stop(r + ": the random group of effect " + n_text(e) + " (" + n_text(g) + " effects) runs past effect " +
             n_text(md.neff));
    const std::int64_t t = traits;
    if (t < 1) stop(r + ": " + n_text(t) + " traits");

    // The equations before effect e come from the levels of effects 1..e-1, scaled by the number
    // of traits below.
    std::int64_t levels_before = 0;
    for (std::int32_t f = 1; f < e; ++f) levels_before += md.nlev(f);
    std::vector<member_block> members;
    for (std::int32_t f = e; f < e + g; ++f) {
        if (md.nlev(f) != n)
            stop(r + ": effect " + n_text(f) + " has " + n_text(md.nlev(f)) + " levels, expected " + n_text(n) +
                 " animals");
        // Worked: t = 2, effects 1 and 2 with 3 and 10 levels, e = 3 and n = 100 give
        // levels_before = 13, first = 27 and last = 226; the next member starts at 227.
        const member_block m{f, t * levels_before + 1, t * (levels_before + n), traits};
        // Only last needs comparing, since first is at least 1; each limit is tested for each
        // member.
        for (const equation_limit& limit : limits) {
            if (m.last > limit.size)
                stop(r + ": the equations of effect " + n_text(f) + " end at " + n_text(m.last) + ", beyond the " +
                     n_text(limit.size) + " " + std::string(limit.what));
        }
        members.push_back(m);
        levels_before += md.nlev(f);
    }
    return members;
}

std::vector<member_block> animal_group_members(std::string_view routine, std::int64_t n,
                                               std::initializer_list<equation_limit> limits) {
    const model::model_desc& md = model::current_model();
    const std::int32_t e = animal_effect();
    // Checked here as well because random_group(e) is read before group_members repeats the test.
    if (e < 1 || e > md.neff)
        stop(std::string(routine) + ": animal effect " + n_text(e) + " is outside 1.." + n_text(md.neff));
    return group_members(routine, e, md.random_group(e), md.ntrait, n, limits);
}

void check_order(std::string_view routine, std::string_view what, const sparsem::densem& m, std::int64_t expected,
                 std::string_view of) {
    // Both the order and the stored length (n squared, formed in 64 bits) must agree; when a
    // caller passes m.n itself as expected, only the stored length is tested.
    if (m.n != expected || static_cast<std::int64_t>(m.a.size()) != std::int64_t{m.n} * m.n)
        stop(std::string(routine) + ": " + std::string(what) + " has order " + n_text(m.n) + ", expected " +
             n_text(expected) + " (" + std::string(of) + ")");
}

// The views read a.data() as a square of order n, which check_order's length test backs.
dense::matrix_ref<double> view_of(sparsem::densem& m) { return {m.a.data(), m.n, m.n}; }
dense::matrix_ref<const double> view_of(const sparsem::densem& m) { return {m.a.data(), m.n, m.n}; }

void premultiply_member_rows(dense::matrix_ref<const double> M, const member_block& member, sparsem::densem& lhs) {
    // top is the zero-based row of the member's first equation; n comes from M, so M must be of
    // the order of the member's level count.
    const std::int64_t n = M.rows(), t = member.traits, neq = lhs.n, top = member.first - 1;
    const dense::matrix_ref<double> L = view_of(lhs);
    // Column tr * neq + q of B: trait tr's rows of the member in column q.
    dense::matrix<double> B(n, t * neq);
    // Each trait gets an n by neq block, and the blocks sit side by side, so one product covers
    // every trait and column. With t = 2, top = 26 and neq = 300, animal 1, trait 1 and column 5
    // is row 29 of L and column 305 of B.
    for (std::int64_t q = 0; q < neq; ++q)
        for (std::int64_t l = 0; l < n; ++l)
            for (std::int64_t tr = 0; tr < t; ++tr) B(l, tr * neq + q) = L(top + l * t + tr, q);
    // The product goes into a separate C because each new row depends on all n old rows of its
    // trait.
    const dense::matrix<double> C = times_block(M, B);
    // Only the gathered rows are written back; the other members' rows stay as they were.
    for (std::int64_t q = 0; q < neq; ++q)
        for (std::int64_t l = 0; l < n; ++l)
            for (std::int64_t tr = 0; tr < t; ++tr) L(top + l * t + tr, q) = C(l, tr * neq + q);
}

void premultiply_member_entries(dense::matrix_ref<const double> M, const member_block& member,
                                std::span<const double> x, std::span<double> y) {
    const std::int64_t n = M.rows(), t = member.traits, top = member.first - 1;
    dense::matrix<double> B(n, t);
    // All of the member's entries of x are copied before any entry of y is written, which is what
    // lets y be the same span as x.
    for (std::int64_t l = 0; l < n; ++l)
        for (std::int64_t tr = 0; tr < t; ++tr) B(l, tr) = x[static_cast<std::size_t>(top + l * t + tr)];
    const dense::matrix<double> C = times_block(M, B);
    for (std::int64_t l = 0; l < n; ++l)
        for (std::int64_t tr = 0; tr < t; ++tr) y[static_cast<std::size_t>(top + l * t + tr)] = C(l, tr);
}

void print_member_line(const member_block& member) {
    print("block of equations", static_cast<std::int32_t>(member.first), static_cast<std::int32_t>(member.last));
}

// Each member is updated with the same H. The ranges from group_members do not overlap, so the
// order of the members does not change the result.
void premultiply_members_by_h(dense::matrix_ref<const double> H, const std::vector<member_block>& members,
                              sparsem::densem& lhs, std::span<double> rhs, const member_update_lines& lines) {
    const std::int32_t msg = genomic_opts().msg;
    if (lines.print_group_size) print(static_cast<std::int32_t>(members.size()));
    for (const member_block& m : members) {
        print_member_line(m);
        // The whole LHS is printed before and after each member's rows change, once msg reaches
        // print_matrices_from.
        if (msg >= lines.print_matrices_from) {
            print("Matrix MME ");
            sparsem::print_densem(lhs);
        }
        print("Calculating H*LHS ...");
        if (!lines.after_lhs_line.empty()) print(lines.after_lhs_line);
        float t0 = a22matrix::get_cpu_time();
        premultiply_member_rows(H, m, lhs);
        if (msg >= lines.print_matrices_from) {
            print("Matrix MME Modified");
            sparsem::print_densem(lhs);
        }
        print("Calculating H*LHS ... elapsed time", a22matrix::get_cpu_time() - t0);
        t0 = a22matrix::get_cpu_time();
        print("Calculating H*RHS ...");
        // rhs is both input and output, which works because premultiply_member_entries gathers
        // before it writes.
        premultiply_member_entries(H, m, rhs, rhs);
        print("Calculating H*RHS ... elapsed time", a22matrix::get_cpu_time() - t0);
        print("End Genomic update ...");
    }
}

// The two list lengths must add up to n, with every entry in 1..n, because the builders below
// index M with these numbers minus one.
void check_genotype_lists(std::string_view routine, std::int64_t n) {
    const genomic_genotypes& geno = genomic_geno();
    auto inside = [&](const std::vector<std::int32_t>& ids) {
        return std::all_of(ids.begin(), ids.end(), [&](std::int32_t a) { return a >= 1 && a <= n; });
    };
    if (static_cast<std::int64_t>(geno.genId.size()) != geno.nGen ||
        static_cast<std::int64_t>(geno.nonGenId.size()) != n - geno.nGen || !inside(geno.genId) ||
        !inside(geno.nonGenId))
        stop(std::string(routine) + ": the genotype lists do not match the " + n_text(n) + " pedigree animals");
}

void add_genotyped_block(dense::matrix_ref<double> M, dense::matrix_ref<const double> GmA22) {
    const std::vector<std::int32_t>& gen = genomic_geno().genId;
    // GmA22 is in genotype order and is scattered to pedigree positions: with genId = {7, 3},
    // GmA22(0, 1) is added to M(6, 2). Its order must be genId.size().
    for (std::size_t j = 0; j < gen.size(); ++j)
        for (std::size_t i = 0; i < gen.size(); ++i)
            M(gen[i] - 1, gen[j] - 1) += GmA22(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j));
}

void add_conditional_relationships(dense::matrix_ref<double> M, dense::matrix_ref<const double> A,
                                   dense::matrix_ref<const double> GmA22, dense::matrix_ref<const double> A22inv,
                                   bool print_steps) {
    const genomic_genotypes& geno = genomic_geno();
    const std::vector<std::int32_t>& gen = geno.genId;
    const std::vector<std::int32_t>& non = geno.nonGenId;
    const std::int64_t ng = static_cast<std::int64_t>(gen.size()), nn = static_cast<std::int64_t>(non.size());
    auto step = [&](std::string_view label) {
        if (print_steps) print(label);
    };
    // This is a column-major product whose leading dimensions are the row counts, so the views
    // passed here must have no padding. With a zero dimension nothing is called and c keeps its
    // contents.
    auto gemm = [](char tb, std::int64_t m, std::int64_t n, std::int64_t k, const double* a, const double* b,
                   double beta, double* c) {
        if (m > 0 && n > 0 && k > 0) dense::blas::gemm('N', tb, m, n, k, 1.0, a, m, b, tb == 'N' ? k : n, beta, c, m);
    };

    step("A12A22i");
    // W and P start at zero so that the loops reading them see zeros when a product is skipped for
    // an empty dimension.
    dense::matrix<double> A12(nn, ng), W(nn, ng, 0.0), P(nn, ng, 0.0);
    // A12 is read from A, not from M, with rows from nonGenId and columns from genId.
    for (std::int64_t j = 0; j < ng; ++j)
        for (std::int64_t i = 0; i < nn; ++i) A12(i, j) = A(non[i] - 1, gen[j] - 1);
    gemm('N', nn, ng, ng, A12.data(), A22inv.data(), 0.0, W.data());
    // These labels only mark steps, because M already holds what the caller gave (A for H).
    step("H=A");
    step("H(22,22)");
    add_genotyped_block(M, GmA22);
    step("A12A22i*GmA22");
    gemm('N', nn, ng, ng, W.data(), GmA22.data(), 0.0, P.data());
    step("H(1,2)");
    for (std::int64_t j = 0; j < ng; ++j)
        for (std::int64_t i = 0; i < nn; ++i) M(non[i] - 1, gen[j] - 1) += P(i, j);
    step("H(2,1)");
    // This block is overwritten rather than added to, becoming the transpose of the block just
    // updated, whatever it held before.
    for (std::int64_t j = 0; j < ng; ++j)
        for (std::int64_t i = 0; i < nn; ++i) M(gen[j] - 1, non[i] - 1) = M(non[i] - 1, gen[j] - 1);
    step("H(1,1)");
    // The others-by-others block is gathered into a contiguous M11 so that one product can add to
    // it in place.
    dense::matrix<double> M11(nn, nn);
    for (std::int64_t k = 0; k < nn; ++k)
        for (std::int64_t i = 0; i < nn; ++i) M11(i, k) = M(non[i] - 1, non[k] - 1);
    // With transb = 'T' this computes M11 += P W', which is W GmA22 W'; beta = 1 keeps the
    // gathered values.
    gemm('T', nn, nn, ng, P.data(), W.data(), 1.0, M11.data());
    for (std::int64_t k = 0; k < nn; ++k)
        for (std::int64_t i = 0; i < nn; ++i) M(non[i] - 1, non[k] - 1) = M11(i, k);
}

}  // namespace tallix::genomic::mme
