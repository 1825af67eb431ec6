// The genomic identity kernels: every pair of animals of two genotype sets
// (or of one set with itself) compared on the markers called in both, and
// the pairs whose share of equal genotypes exceeds a threshold reported one
// line each, "(4I10,F8.5)": i, j, matches, compared, ratio.
//
// The rows i of set 1 are cut into blocks fixed by the sizes of the sets
// alone; the blocks are shared out among the threads as they come free, and
// each block's lines are written under the program's one critical section in
// block order, so that the report is the same whatever the number of
// threads.
#include <omp.h>

#include <algorithm>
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

// Rows of set 1 compared together: every row of set 2 is read once for all
// of them, while they stay in the cache.
constexpr std::int64_t identity_block_rows = 16;

// The blocks' report lines, written in block order as soon as every block
// before them is done.
class ordered_report {
public:
    ordered_report(int unit, std::size_t blocks) : unit_(unit), lines_(blocks), done_(blocks, false) {}

    // Called by the thread that finished block c.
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

// One pair above the threshold.
struct identity_pair {
    std::int64_t i, j;
    std::int32_t matches, compared;
};

// The identity loop over the pairs of rows1 x rows2 animals; `pair(i, j,
// matches, compared)` counts one pair (0-based). Blocks of rows of set 1 go
// to the threads as they come free; within a block the pairs are counted row
// of set 2 by row of set 2, and the block's lines written in the order of i,
// then j.
template <class Pair>
void identity_loop(std::int64_t rows1, std::int64_t rows2, bool self, double threshold, std::int64_t& count,
                   int unit, std::int32_t threads, progress_form form, Pair pair) {
    const std::int64_t blocks = (rows1 + identity_block_rows - 1) / identity_block_rows;
    const tallix::format line_format("(4I10,F8.5)");
    ordered_report report(unit, static_cast<std::size_t>(blocks));
    std::atomic<std::int64_t> rows_done{0}, found{0};
    double reference = wall_seconds();
    std::int64_t progress_lines = 0;
    std::int64_t total = 0;

#pragma omp parallel num_threads(std::max(threads, 1)) if (threads >= 2) reduction(+ : total)
    {
        const bool first_thread = omp_get_thread_num() == 0;
        std::vector<identity_pair> above;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t block = 0; block < blocks; ++block) {
            const std::int64_t first = block * identity_block_rows, last = std::min(rows1, first + identity_block_rows);
            above.clear();
            for (std::int64_t j = self ? first + 1 : 0; j < rows2; ++j) {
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
                for (std::int64_t i = first; i < (self ? std::min(last, j) : last); ++i) {
                    std::int32_t matches = 0, compared = 0;
                    pair(i, j, matches, compared);
                    const double ratio = static_cast<double>(matches) / static_cast<double>(compared);
                    if (!(ratio > threshold)) continue;
                    above.push_back({i, j, matches, compared});
                    ++found;
                }
            }
            std::sort(above.begin(), above.end(), [](const identity_pair& x, const identity_pair& y) {
                return x.i != y.i ? x.i < y.i : x.j < y.j;
            });
            std::string lines;
            for (const identity_pair& p : above) {
                line_format.write_text({p.i + 1, p.j + 1, p.matches, p.compared,
                                        static_cast<double>(p.matches) / static_cast<double>(p.compared)},
                                       lines);
                lines.push_back('\n');
            }
            total += static_cast<std::int64_t>(above.size());
            rows_done += last - first;
            report.finish(static_cast<std::size_t>(block), std::move(lines));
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
