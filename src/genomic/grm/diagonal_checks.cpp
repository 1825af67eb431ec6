// Screening of the diagonals: genotyped animals whose genomic self-
// relationship G(i,i) is implausibly high or low (listed, and marked for
// removal when asked), and animals whose diagonal of the G-inverse is below
// that of the A22-inverse (listed in "Check_Diagonal_GimA22i").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "genomic/grm/g_matrix.h"
#include "genomic/grm/g_matrix_detail.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// One line of an outlying diagonal d of genotyped animal i (1-based).
void print_outlier(std::string_view heading_with_ids, std::string_view heading, std::int32_t i, double d,
                   bool removed) {
    const genomic_genotypes& geno = genomic_geno();
    if (genomic_opts().readOrigId) {
        // i is 1-based, so the genotype list is read at i - 1.
        const std::int32_t id = geno.genId[static_cast<std::size_t>(i - 1)];
        print_formatted("(A,2(I0,1X),A,1X,F5.2,A)", {heading_with_ids, i, id, trim_right(genomic_ped().OrigID(id)), d,
                                                    removed ? " Removed" : " not Removed"});
    } else {
        print_formatted("(A,I0,1X,F5.2,A)", {heading, i, d, removed ? " Removed" : " Not Removed"});
    }
}

}  // namespace

void check_diagonal_g(const sparsem::densem& G) {
    const genomic_options& options = genomic_opts();
    // Marks are written straight into the module's exclusion codes, which later steps read.
    std::vector<std::int32_t>& exclusion = genomic_geno().animal_exclusion;
    print_formatted("(/,A,/)", {" Check for diagonal of genomic relationship matrix"});
    std::int32_t removed = 0, kept = 0;
    // With removal on, an outlier gets exclusion code 3 and is counted as removed; otherwise it is
    // only counted as kept.
    const auto mark = [&](std::int32_t i, bool remove) {
        if (remove) {
            exclusion[static_cast<std::size_t>(i - 1)] = 3;
            ++removed;
        } else {
            ++kept;
        }
    };
    for (std::int32_t i = 1; i <= G.n; ++i) {
        // Column-major diagonal offset (i-1)(n+1): for n = 3 and i = 2 it is element 4.
        const double d = G.a[static_cast<std::size_t>((i - 1) * (std::int64_t{G.n} + 1))];
        // Both tests are strict, so a diagonal equal to a threshold is not flagged.
        if (d > options.high_threshold_diagonal_g) {
            mark(i, options.check_high_diagonal_g);
            print_outlier(" ** High Diagonal of genotype (#genotype, renumber ID, original ID) ",
                          " ** High Diagonal of genotype ", i, d, options.check_high_diagonal_g);
        }
        if (d < options.low_threshold_diagonal_g) {
            mark(i, options.check_low_diagonal_g);
            print_outlier(" ** Low Diagonal of genotype (#genotype, renumber ID, original ID) ",
                          " ** Low Diagonal of genotype ", i, d, options.check_low_diagonal_g);
        }
    }
    // The summary reports the removed count when either check removes, and otherwise the kept
    // count.
    if (options.check_high_diagonal_g || options.check_low_diagonal_g)
        print_formatted("(/,A,I0)", {" Check for diagonal of genomic relationship matrix, genotypes removed: ", removed});
    else
        print_formatted("(/,A,I0)", {" Check for diagonal of genomic relationship matrix, genotypes not removed: ", kept});
}

void check_diagonal_gima22i(const sparsem::densem& Gi, const sparsem::densem& A22i) {
    // On a mismatch of orders this prints one line and returns without output.
    if (!grm_detail::orders_match("check_diagonal_gima22i", Gi, A22i)) return;
    print_formatted("(/,A,/)", {" Check for diagonal of Inverse Genomic - Inverse of pedigree relationship matrix"});
    const std::int64_t n = Gi.n;
    // The order of Gi indexes both matrices, which the check above made equal.
    const auto diagonal = [n](const sparsem::densem& m, std::int64_t i) { return m.a[static_cast<std::size_t>(i * (n + 1))]; };
    std::int32_t count = 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (diagonal(Gi, i) < diagonal(A22i, i)) ++count;
    // When no diagonal is lower, nothing more is printed and no file is opened.
    if (count == 0) return;

    constexpr int unit = check_diagonal_unit;
    const std::string file = "Check_Diagonal_GimA22i";
    open_unit(unit, {.file = file, .status = file_status::replace, .action = file_action::write});
    // The closer closes the unit on every exit from here.
    const unit_closer closer(unit);
    print_formatted("(A,I0)", {" Number of genotypes with G^ii < A22^ii: ", count});
    print_formatted("(A)", {" Genotype number, renumber id and Gi-A22i print in file: \"" + file + "\""});
    const genomic_genotypes& geno = genomic_geno();
    const bool orig_ids = genomic_opts().readOrigId;
    for (std::int64_t i = 0; i < n; ++i) {
        // A second pass repeats the test, so the file lists exactly the counted animals.
        if (!(diagonal(Gi, i) < diagonal(A22i, i))) continue;
        // Each listed difference is negative, since Gi's diagonal is the lower one.
        const double difference = diagonal(Gi, i) - diagonal(A22i, i);
        const auto number = static_cast<std::int32_t>(i + 1);
        const std::int32_t id = geno.genId[static_cast<std::size_t>(i)];
        if (orig_ids)
            write_formatted(unit, "(A,2(I0,1X),A,1X,F10.5,A)",
                            {" ** G Inverse lower than A22 Inverse - Diagonal of genotype ", number, id,
                             trim_right(genomic_ped().OrigID(id)), difference});
        else
            write_formatted(unit, "(A,2(I0,1X),F10.5,A)",
                            {" ** G Inverse lower than A22 Inverse - Diagonal of genotype ", number, id, difference});
    }
}

}  // namespace tallix::genomic
