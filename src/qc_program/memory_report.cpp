// The memory the large arrays of a quality-control record take.
#include "qc_program/detail.h"
#include "qc_program/qc_input_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// Megabytes of an array while it is there.
template <class Array>
double size_of(const std::optional<Array>& array, std::int64_t bytes) {
    // An absent array counts as 0 MB, so arrays that were never built add nothing to any group or
    // to the total.
    if (!array) return 0.0;
    // The branch is picked at compile time by the array's shape: a type with a values member
    // counts its values, one with rows() counts rows() times cols(), and anything else counts
    // size(). In every case bytes is the width of one element, so the count times bytes gives the
    // megabytes.
    if constexpr (requires { array->values; })
        return detail::megabytes(static_cast<std::int64_t>(array->values.size()), bytes);
    else if constexpr (requires { array->rows(); })
        return detail::megabytes(array->rows() * array->cols(), bytes);
    else
        return detail::megabytes(static_cast<std::int64_t>(array->size()), bytes);
}

}  // namespace

void qc_memory_report(const qc_state& state) {
    // A dry run builds no arrays worth reporting, so it prints nothing here.
    if (state.dry_run) return;
    const std::int32_t log = detail::step_log(state);
    const auto line = [&](std::string_view label, double mb) {
        qc::qc_message(std::string(label) + detail::decimal_text(mb) + " MB", state.screen_level, log);
    };
    qc::qc_message("   Memory usage:", state.screen_level, log, 1);
    double hash = 0.0;
    // The hash table is counted at 4 bytes per slot. It stands in no group of its own and is added
    // to the total apart from the other three sums.
    if (!state.id_table.table.empty()) {
        hash = detail::megabytes(static_cast<std::int64_t>(state.id_table.table.size()), 4);
        line("      hash table               = ", hash);
    }
    // The pedigree table: a sire and a dam for animals 1..n.
    const double pedigree =
        state.pedigree_table ? detail::megabytes(2 * (std::ssize(*state.pedigree_table) - 1), 4) : 0.0;
    const double integers = pedigree + size_of(state.genotyped_parents, 4) +
                            size_of(state.id_table_index, 8) + size_of(state.marker_chromosome, 4) +
                            size_of(state.sex_chromosomes, 4) + size_of(state.marker_flags, 4) +
                            size_of(state.animal_flags, 4) + size_of(state.marker_mask_pack32, 4);
    // The minor allele frequencies are the only real array, at 8 bytes each.
    const double reals = size_of(state.maf, 8);
    // Every genotype store is summed, but only the stores that are present add to the sum.
    const double genotypes = size_of(state.genotypes_pack32, 4) + size_of(state.genotypes_int8, 1) +
                             size_of(state.genotypes_real64, 8) + size_of(state.xrefid, 4);
    line("      integer variables        = ", integers);
    line("      real variables           = ", reals);
    line("      genotypes                = ", genotypes);
    // The total adds the hash table to the three groups printed above, so it is larger than their
    // sum whenever the hash table is present.
    line("      Total memory usage       = ", hash + integers + reals + genotypes);
}

}  // namespace tallix::qc_args
