// GmA22 and GimA22i in three storage kinds, and the storage checks of the
// matrix records.
#include "genomic/hinv_blocks/gma22.h"

#include <algorithm>
#include <string>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

namespace {

struct gma22_weights {
    double factor, wG, wA;
    // The element as the creators add it into a zeroed result.
    double operator()(double g, double a) const { return 0.0 + factor * (wG * g + wA * a); }
};

// Fills all n*n elements in the order the inputs store them, 9 of them for n = 3. Ax is read for
// as many elements, which holds because create_gma22 has already stopped when the two orders
// differ.
void fill(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::densem& result, gma22_weights w) {
    const std::size_t count = static_cast<std::size_t>(Gx.n) * static_cast<std::size_t>(Gx.n);
    // The result is reset only when its shape is wrong. An aliased input already has the right
    // shape, so its values survive until each one is read and then overwritten.
    if (result.n != Gx.n || result.a.size() != count) {
        sparsem::reset_densem(result);
        result.a.resize(count);
        result.n = Gx.n;
    }
    // Element by element from the same element of the inputs, so that the
    // result may be one of them.
    const double* g = Gx.a.data();
    const double* a = Ax.a.data();
    double* r = result.a.data();
    for (std::size_t k = 0; k < count; ++k) r[k] = w(g[k], a[k]);
}

// The upper triangle is stored packed row by row, n(n+1)/2 entries: for n = 3, positions 0 to 5
// hold (1,1), (1,2), (1,3), (2,2), (2,3), (3,3). Only the elements of Gx and Ax with j >= i are
// read.
void fill(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::dense_symm& result, gma22_weights w) {
    const std::int32_t n = Gx.n;
    sparsem::init_dense_symm(result, n);
    std::size_t pos = 0;  // the upper triangle row by row
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= n; ++j)
            result.a[pos++] += w(sparsem::get_densem(i, j, Gx), sparsem::get_densem(i, j, Ax));
}

// Keys are the pedigree codes of the genotyped animals, not their positions. Taking min and max
// keeps each key in the upper triangle even where genId is not ascending, so with genId = {40, 7}
// element (1,2) goes to (7,40).
void fill(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::sparse_hashm& result, gma22_weights w) {
    const std::int32_t n = Gx.n;
    const std::vector<std::int32_t>& genId = genomic_geno().genId;
    // genId is read at positions 0 to n-1, so a shorter list stops the run before any of it is
    // indexed.
    if (std::ssize(genId) < n)
        stop(free_line_of("create_gma22_hashm: genotyped animals", static_cast<std::int32_t>(genId.size()),
                          "; matrix order", n));
    sparsem::init_hashm(result, n);
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = i; j <= n; ++j) {
            const std::int32_t r = genId[static_cast<std::size_t>(i - 1)];
            const std::int32_t c = genId[static_cast<std::size_t>(j - 1)];
            sparsem::add_hashm(w(sparsem::get_densem(i, j, Gx), sparsem::get_densem(i, j, Ax)), std::min(r, c),
                               std::max(r, c), result);
        }
    }
}

// The three creators share this. The order check comes before fill, which reads both inputs up to
// the order of Gx.
template <class Result>
void create_gma22(const sparsem::densem& Gx, const sparsem::densem& Ax, Result& result, gma22_weights w,
                  std::string_view storage) {
    const float t0 = a22matrix::get_cpu_time();
    const bool talk = genomic_opts().msg > 0;
    if (talk) write_line(stdout_unit, std::string("Calculating GmA22/GimA22i Matrix ").append(storage).append(" storage"));
    if (Gx.n != Ax.n) {
        write_line(stdout_unit, "");
        write_line(stdout_unit, "Dimension of G(i) and A22(i) not match !!!! ");
        print(" G(i)   N=", Gx.n);
        print(" A22(i) N=", Ax.n);
        stop();
    }
    fill(Gx, Ax, result, w);
    if (talk) print("Calculating GmA22/GimA22i Matrix...elapsed time", a22matrix::get_cpu_time() - t0);
}

// The record's storage passes only when, with trailing blanks removed, it equals the expected
// lowercase name exactly. The capitalised names passed to create_gma22 serve only as message
// labels.
void check_type(const matrix_spec& spec, std::string_view storage) {
    if (trim_right(spec.storage) == storage) return;
    stop(std::string("Wrong Type: ")
             .append(trim_right(spec.description))
             .append(" ")
             .append(trim_right(spec.name))
             .append(" ")
             .append(trim_right(spec.storage)));
}

}  // namespace

void create_gma22_densem(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::densem& result,
                         double factor, double wG, double wA) {
    create_gma22(Gx, Ax, result, {factor, wG, wA}, "Densem");
}

void create_gma22_dense_symm(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::dense_symm& result,
                             double factor, double wG, double wA) {
    create_gma22(Gx, Ax, result, {factor, wG, wA}, "Dense_symm");
}

void create_gma22_hashm(const sparsem::densem& Gx, const sparsem::densem& Ax, sparsem::sparse_hashm& result,
                        double factor, double wG, double wA) {
    create_gma22(Gx, Ax, result, {factor, wG, wA}, "Sparse_hashm");
}

void check_type_densem([[maybe_unused]] const sparsem::densem& matrix, const matrix_spec& spec) {
    check_type(spec, "densem");
}
void check_type_dense_symm([[maybe_unused]] const sparsem::dense_symm& matrix, const matrix_spec& spec) {
    check_type(spec, "dense_symm");
}
void check_type_hashm([[maybe_unused]] const sparsem::sparse_hashm& matrix, const matrix_spec& spec) {
    check_type(spec, "sparse_hashm");
}

}  // namespace tallix::genomic
