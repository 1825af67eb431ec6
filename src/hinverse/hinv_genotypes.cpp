// Genotypes for the APY blocks: loading a marker file into packed words,
// allele frequencies and the APY denominators.
#include <cmath>
#include <numeric>
#include <vector>

#include "apy/apysub.h"
#include "markers/bitwise_markers_core.h"
#include "markers/genotype_file_format.h"
#include "markers/marker_text_files.h"
#include "markers/plink_files.h"
#include "markers/text_data_files.h"
#include "hinverse/hinv_genotypes.h"

namespace tallix::hinverse {

namespace {

// Gives the 32-bit words per animal at 16 markers a word, rounded up: 16 markers give 1 word, 17
// give 2, 33 give 3.
std::int32_t words_of(std::int32_t markers) { return (markers - 1) / 16 + 1; }

}  // namespace

void hinv_load_genotypes(std::string_view file, std::int32_t markers, std::int32_t animals,
                         markers::packed_genotype_matrix32& M, std::int32_t& status,
                         std::span<const std::int32_t> map) {
    status = 0;
    const std::string format = markers::detect_genotype_file_format(file);
    std::int32_t read_status = 0;
    if (format.starts_with("bed")) {
        status = 11;
        M = markers::packed_genotype_matrix32(words_of(markers), animals);
        markers::read_bed_pack32(file, markers, animals, 'T', 'N', M.ref(), read_status, map);
    } else if (format.starts_with("tex")) {
        status = 1;
        std::int32_t before = 0, width = 0, decimals = 0, found = 0;
        markers::scan_text_genotype_file(file, before, width, decimals, found);
        // This return comes before M is reassigned, so M stays untouched and the status stays 1.
        if (found != markers || width > 1) return;
        status = 2;
        M = markers::packed_genotype_matrix32(words_of(markers), animals);
        // With no map, line k goes to column k. With a map, the mapped reader places each line.
        if (map.empty())
            markers::gzip_read_genotypes_pack32(file, 'T', 'N', before, markers, animals, M.ref(), read_status);
        else
            markers::gzip_read_genotypes_mapped_pack32(file, 'T', 'N', before, markers, animals, map, M.ref(), read_status);
    } else {
        // The format detector named neither a PLINK binary nor a text file.
        status = -1;
        return;
    }
    if (read_status == 0) status = 0;
}

void hinv_allele_frequencies(std::int32_t markers, dense::matrix_ref<const std::uint32_t> M, std::span<double> freq,
                             std::int32_t& status) {
    // The counter fills per marker the number of calls and the sum of codes.
    std::vector<std::int32_t> called(static_cast<std::size_t>(markers)), sum(static_cast<std::size_t>(markers));
    markers::ALLELE_COUNTS_32(M, 'T', called, sum, status);
    // On a counter failure, freq is left as it was.
    if (status != 0) return;
    // A marker without a call has no frequency to estimate: 0.0, as the
    // packed frequency kernel gives it.
    for (std::int32_t j = 0; j < markers; ++j)
        freq[static_cast<std::size_t>(j)] = called[static_cast<std::size_t>(j)] > 0
                                                ? sum[static_cast<std::size_t>(j)] * 0.5 / called[static_cast<std::size_t>(j)]
                                                : 0.0;
}

// Each marker adds 2p(1−p) to sum2pq; for example, p = 0.25 adds 0.375. The packed kernel then
// fills d per animal, and each scale is sqrt(sum2pq / d).
void hinv_apy_denominators(std::int32_t markers, std::int32_t animals, dense::matrix_ref<const std::uint32_t> M,
                           std::span<const double> freq, double& sum2pq, std::span<double> scale, std::int32_t& status,
                           double* mean_denominator) {
    std::vector<double> d(static_cast<std::size_t>(animals));
    sum2pq = 0.0;
    for (std::int32_t j = 0; j < markers; ++j) {
        const double p = freq[static_cast<std::size_t>(j)];
        sum2pq += 2.0 * p * (1.0 - p);
    }
    std::int64_t missing = 0;
    // The missing-call count filled by the kernel is not passed back to the caller.
    apysub::COMPUTE_DENOMY_WITH_PACKED_GENOTYPES32(animals, markers, words_of(markers), 5, M, freq, d, sum2pq, missing);
    for (std::int32_t i = 0; i < animals; ++i)
        scale[static_cast<std::size_t>(i)] = std::sqrt(sum2pq / d[static_cast<std::size_t>(i)]);
    // The mean is taken over all animals' d values.
    if (mean_denominator) *mean_denominator = std::accumulate(d.begin(), d.end(), 0.0) / animals;
    // Status is always 0, since nothing above reports a failure.
    status = 0;
}

}  // namespace tallix::hinverse
