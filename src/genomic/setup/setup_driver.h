// The genomic set-up as the mixed-model programs call it: the library banner,
// the thread counts, the run of the set-up driver for one random effect with
// its restart on the clean genotype files, the state a run leaves behind, and
// the memory report of that state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "genomic/setup/memory_report.h"
#include "relationship/a22matrix.h"

namespace tallix::genomic {

// Version texts of the library and of its set-up module (5 characters each).
inline constexpr std::string_view genomic_setup_library_version = "1.900";

// Switches of the set-up that no OPTION line sets; a calling program sets
// them before `SETUP_GENOMIC`.
struct genomic_setup_switches {
    std::int32_t setup_genomic_mode = 1;  // 2: `SETUP_GENOMIC` prints the banner and builds nothing
    bool use_self_fertilisation = false;  // A22 by Colleau's method with self-fertilisation
    bool keep_gpy_in_memory = true;       // APY block mode holds Gpy in memory
    bool keep_genotypes = false;          // Z stays after the run
};
genomic_setup_switches& setup_switches();

// The whole genomic set-up of one random effect whose renumbered pedigree
// the caller holds open on pedigree_unit: what it builds stays in the
// genomic state for the caller's mixed-model equations.
void SETUP_GENOMIC(std::int32_t effect, std::int32_t pedigree_unit);

// The set-up driver: pedigree, genotypes and their quality control, A22, G
// with its adjustments (or the APY blocks), the inverses, GimA22i, the
// A22-inverse components and the files the options ask for. Sets restart
// (and returns) when quality control asks for a second run on its clean
// files.
void SETUP_GENOMIC_MAIN(std::int32_t effect, std::int32_t pedigree_unit, bool& restart);

// Sets the thread count of later parallel regions to n when n is above 0;
// count receives the number of threads of a default parallel region before
// the change.
void SET_NUMBER_OF_THREADS(std::int32_t n, std::int32_t& count);

// Sets the thread count of later parallel regions: n when given (the run
// time's maximum when n is below 1); without n, the integer in
// OMP_NUM_THREADS (the maximum when it is not a positive integer), or 4 when
// the variable is missing or longer than 16 characters. Verbose above 0
// prints the count.
void SET_DEFAULT_OMP_NUM_THREADS(std::optional<std::int32_t> n = std::nullopt,
                                 std::optional<std::int32_t> verbose = std::nullopt);

// The boxed banner of the library for an effect; the thread number shown is
// thread_option when it is above 0, else thread_count. The module version,
// when given, has a line of its own under the title.
void print_genomic_library_banner(std::int32_t effect, std::string_view library_version,
                                  std::optional<std::string_view> module_version, std::int32_t thread_option,
                                  std::int32_t thread_count);

// The banner alone: the thread count of the options (when above 0) set for
// later parallel regions, then the library banner for the effect.
void SETUP_GENOMIC2(std::int32_t effect);

// One run of the set-up driver for (effect, pedigree unit); it sets restart
// when the genotypes are to be read again from the clean files that its
// quality control wrote.
using genomic_setup_driver = std::function<void(std::int32_t effect, std::int32_t pedigree_unit, bool& restart)>;

// Checks that the groups of the effect were set up when metafounders or
// A22star are in use (else stops with a note for developers), warns about
// options that do not suit metafounders, empties the state a previous run
// left, then runs the driver and, when it asks for it, runs it once more on
// the clean files without quality control. The caller's thread count is
// restored on return.
void setup_genomic_run(std::int32_t effect, std::int32_t pedigree_unit, const genomic_setup_driver& driver);

// The reduced pedigree of the genotyped animals with its inbreeding, built
// by the APY stage for the statistics of A22 and the blend; it stays until
// reset_genomic_state.
a22matrix::redped& genomic_redped();

// Empties what a set-up run builds (the dense matrices of genotyped order but
// M and the diagonal of G, the equation flags of the conditional products,
// the A22-inverse components, the pedigree arrays, the reduced pedigree and
// the genotype data but the marker names). The options, the APY structure
// and the marker names stay.
void reset_genomic_state();

}  // namespace tallix::genomic
