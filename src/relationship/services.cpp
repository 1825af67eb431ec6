// Small services of the genomic library: a file-existence stop, the mean of
// a vector and the processor time.
#include <numeric>

#include "platform/clocks.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"

namespace tallix::a22matrix {

void check_file_exist(std::string_view name) {
    const std::string_view trimmed = trim_right(name);
    if (inquire_file(trimmed).exists) return;
    stop("Error in open \"" + std::string(trimmed) + "\" file not exist");
}

double vector_mean(std::span<const double> v) {
    if (v.empty()) return 0.0;
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

float get_cpu_time() { return cpu_seconds_single(); }

}  // namespace tallix::a22matrix
