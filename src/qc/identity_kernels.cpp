// The genomic identity kernels: every pair of animals of two genotype sets
// (or of one set with itself) compared on the markers called in both, and
// the pairs whose share of equal genotypes exceeds a threshold reported one
// line each, "(4I10,F8.5)": i, j, matches, compared, ratio.
//
// The rows i of set 1 are cut into chunks of about equal numbers of pairs,
// fixed by the sizes of the sets alone; the chunks are shared out among the
// threads as they come free, and each chunk's lines are written under the
// program's one critical section in chunk order, so that the report is the
// same whatever the number of threads.
#include <omp.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "markers/packed_genotypes.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/qc_genomic.h"
#include "qc/unpacked_kernels.h"

namespace tallix::qc_genomic {

namespace {

// The progress line a kernel writes on thread 0 once a minute.
enum class progress_form { none, seconds, minutes };

// Chunks a row count is cut into, before they are shared out.
constexpr std::int64_t identity_chunks = 4096;

// The start row (0-based) of every chunk and the end: consecutive rows of
// about total/identity_chunks pairs each.
std::vector<std::int64_t> row_chunks(std::int64_t rows1, std::int64_t rows2, bool self) {
    const auto pairs_of = [&](std::int64_t i) { return self ? std::max<std::int64_t>(rows2 - i - 1, 0) : rows2; };
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < rows1; ++i) total += pairs_of(i);
    const std::int64_t target = std::max<std::int64_t>(1, total / identity_chunks);
    std::vector<std::int64_t> starts{0};
    std::int64_t filled = 0;
    for (std::int64_t i = 0; i < rows1; ++i) {
        filled += pairs_of(i);
        if (filled >= target && i + 1 < rows1) {
            starts.push_back(i + 1);
            filled = 0;
        }
    }
    starts.push_back(rows1);
    return starts;
}

// The chunks' report lines, written in chunk order as soon as every chunk
// before them is done.
class ordered_report {
public:
    ordered_report(int unit, std::size_t chunks) : unit_(unit), lines_(chunks), done_(chunks, false) {}

    // Called by the thread that finished chunk c.
    void finish(std::size_t c, std::string&& lines) {
#pragma omp critical
        {
            lines_[c] = std::move(lines);
            done_[c] = true;
            for (; next_ < done_.size() && done_[next_]; ++next_) {
                if (!lines_[next_].empty()) {
                    lines_[next_].pop_back();  // the last line end: write_line ends the record
                    write_line(unit_, lines_[next_]);
                }
                std::string().swap(lines_[next_]);
            }
        }
    }

private:
    int unit_;
    std::vector<std::string> lines_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
};

// The identity loop over the pairs of rows1 x rows2 animals; `pair(i, j,
// matches, compared)` counts one pair (0-based).
template <class Pair>
void identity_loop(std::int64_t rows1, std::int64_t rows2, bool self, double threshold, std::int64_t& count,
                   int unit, std::int32_t threads, progress_form form, Pair pair) {
    const std::vector<std::int64_t> chunks = row_chunks(rows1, rows2, self);
    const auto chunk_count = static_cast<std::int64_t>(chunks.size()) - 1;
    const tallix::format line_format("(4I10,F8.5)");
    ordered_report report(unit, static_cast<std::size_t>(chunk_count));
    std::atomic<std::int64_t> rows_done{0}, found{0};
    const double start = wall_seconds();
    double reference = start;
    std::int64_t progress_lines = 0;
    std::int64_t total = 0;

#pragma omp parallel num_threads(std::max(threads, 1)) if (threads >= 2) reduction(+ : total)
    {
        const bool first_thread = omp_get_thread_num() == 0;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t c = 0; c < chunk_count; ++c) {
            std::string lines;
            for (std::int64_t i = chunks[static_cast<std::size_t>(c)]; i < chunks[static_cast<std::size_t>(c) + 1]; ++i) {
                if (first_thread && form != progress_form::none && wall_seconds() - reference > 60.0) {
                    reference = wall_seconds();
                    ++progress_lines;
                    const std::string line =
                        form == progress_form::seconds
                            ? "   Checked " + i0(rows_done.load()) + " individuals in " + i0(60 * progress_lines) +
                                  " seconds."
                            : "   elapsed " + i0(progress_lines) + " min. " + i0(rows_done.load()) + " checked, " +
                                  i0(found.load()) + " duplications found.";
                    write_line(stdout_unit, line);
                }
                for (std::int64_t j = self ? i + 1 : 0; j < rows2; ++j) {
                    std::int32_t matches = 0, compared = 0;
                    pair(i, j, matches, compared);
                    const double ratio = static_cast<double>(matches) / static_cast<double>(compared);
                    if (!(ratio > threshold)) continue;
                    ++total;
                    ++found;
                    line_format.write_text({i + 1, j + 1, matches, compared, ratio}, lines);
                    lines.push_back('\n');
                }
                ++rows_done;
            }
            report.finish(static_cast<std::size_t>(c), std::move(lines));
        }
    }
    count = total;
}

// The letters: -2 for a mode other than S or D, -1 for a refused
// orientation; the mode's self flag otherwise.
std::optional<bool> identity_letters(char orientation, char mode, bool packed, std::int32_t& status) {
    const bool self = mode == 'S' || mode == 's';
    if (!self && mode != 'D' && mode != 'd') {
        status = -2;
        return std::nullopt;
    }
    const bool t = orientation == 'T' || orientation == 't', n = orientation == 'N' || orientation == 'n';
    if (!t && !(n && !packed)) {
        status = -1;
        return std::nullopt;
    }
    status = 0;
    return self;
}

template <class T>
void unpacked_identity(dense::matrix_ref<const T> set1, dense::matrix_ref<const T> set2, char orientation, char mode,
                       double threshold, std::int64_t& count, int unit, std::int32_t& status, std::int32_t threads) {
    count = 0;
    const auto self = identity_letters(orientation, mode, false, status);
    if (!self) return;
    const bool by_row = orientation == 'N' || orientation == 'n';
    identity_loop(by_row ? set1.rows() : set1.cols(), by_row ? set2.rows() : set2.cols(), *self, threshold, count, unit,
                  threads, progress_form::seconds,
                  [&](std::int64_t i, std::int64_t j, std::int32_t& matches, std::int32_t& compared) {
                      if constexpr (std::is_same_v<T, double>)
                          qc::count_compared_equal_real64(qc::animal_genotypes(set1, by_row, i),
                                                          qc::animal_genotypes(set2, by_row, j), matches, compared);
                      else
                          qc::count_compared_equal_int8(qc::animal_genotypes(set1, by_row, i),
                                                        qc::animal_genotypes(set2, by_row, j), matches, compared);
                  });
}

template <markers::packed_word W>
void packed_identity(dense::matrix_ref<const W> set1, dense::matrix_ref<const W> set2, char orientation, char mode,
                     double threshold, std::int64_t& count, int unit, std::int32_t& status, std::int32_t threads,
                     progress_form form) {
    count = 0;
    const auto self = identity_letters(orientation, mode, true, status);
    if (!self) return;
    identity_loop(set1.cols(), set2.cols(), *self, threshold, count, unit, threads, form,
                  [&](std::int64_t i, std::int64_t j, std::int32_t& matches, std::int32_t& compared) {
                      const std::span<const W> a = set1.column(i), b = set2.column(j);
                      if constexpr (std::is_same_v<W, std::uint32_t>)
                          markers::count_matching_genotypes_32(a, b, matches, compared);
                      else
                          markers::count_matching_genotypes_64(a, b, matches, compared);
                  });
}

}  // namespace

void QC_CHECK_GENOMIC_IDENTITY_KERNEL_REAL64(dense::matrix_ref<const double> set1, dense::matrix_ref<const double> set2,
                                             char orientation, char mode, double threshold, std::int64_t& count,
                                             int unit, std::int32_t& status, std::int32_t threads) {
    unpacked_identity(set1, set2, orientation, mode, threshold, count, unit, status, threads);
}

void QC_CHECK_GENOMIC_IDENTITY_KERNEL_INT8(dense::matrix_ref<const std::int8_t> set1,
                                           dense::matrix_ref<const std::int8_t> set2, char orientation, char mode,
                                           double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                           std::int32_t threads) {
    unpacked_identity(set1, set2, orientation, mode, threshold, count, unit, status, threads);
}

void QC_CHECK_GENOMIC_IDENTITY_KERNEL_32(dense::matrix_ref<const std::uint32_t> set1,
                                         dense::matrix_ref<const std::uint32_t> set2, char orientation, char mode,
                                         double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                         std::int32_t threads) {
    packed_identity(set1, set2, orientation, mode, threshold, count, unit, status, threads, progress_form::minutes);
}

void QC_CHECK_GENOMIC_IDENTITY_KERNEL_64(dense::matrix_ref<const std::uint64_t> set1,
                                         dense::matrix_ref<const std::uint64_t> set2, char orientation, char mode,
                                         double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                         std::int32_t threads) {
    packed_identity(set1, set2, orientation, mode, threshold, count, unit, status, threads, progress_form::none);
}

void QC_CHECK_GENOMIC_IDENTITY_KERNEL_32_V1(dense::matrix_ref<const std::uint32_t> set1,
                                            dense::matrix_ref<const std::uint32_t> set2, char orientation, char mode,
                                            double threshold, std::int64_t& count, int unit, std::int32_t& status,
                                            std::int32_t threads) {
    packed_identity(set1, set2, orientation, mode, threshold, count, unit, status, threads, progress_form::none);
}

}  // namespace tallix::qc_genomic
