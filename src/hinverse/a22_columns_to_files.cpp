// The APY pieces of A22 written to files as their columns are finished:
// one A22py column file (COMPUTE_APYBLOCK_A22_ONEPYFILE_EX) or one block
// file a block of young animals (COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX).
#include <algorithm>
#include <atomic>
#include <set>

#include "platform/format.h"
#include "platform/stop.h"
#include "hinverse/a22_column_team.h"
#include "hinverse/a22_work_units.h"

namespace tallix::hinverse {

namespace {

// Writes that fail inside the team are collected and stopped on after it.
class file_writes {
public:
    // One or more items under the lock the identity checks' file writers share.
    template <class Write>
    void locked(Write&& write) {
        // The named critical section serializes every write under that name, across routines. A
        // failure only sets the flag, so no thread stops inside the team.
        int iostat = 0;
#pragma omp critical(tallix_shared_file_writes)
        iostat = write();
        if (iostat != 0) failed_.store(true, std::memory_order_relaxed);
    }
    // Called after the team has finished, on the calling thread.
    void stop_if_failed(std::string_view routine) const {
        if (failed_.load()) stop("ERROR: " + std::string(routine) + ": a write to a work file failed");
    }

private:
    std::atomic<bool> failed_{false};
};

// Every unit emptied or rewound for the build, once all passed their checks.
void restart_units(std::string_view routine, std::int32_t first, std::int32_t second,
                   std::span<const std::int32_t> others) {
    // Any unit that cannot be rewound stops the run. Callers call this only after every check has
    // passed, so a rejected call leaves all files as they were.
    const auto restart = [&](std::int32_t u) {
        if (detail::restart_for_writing(u) != 0) stop("ERROR: " + std::string(routine) + ": cannot rewind a work file");
    };
    restart(first);
    restart(second);
    for (const std::int32_t u : others) restart(u);
}

// The column item of core position u: u, its genotype index, the values.
int write_column_item(int unit, std::int32_t u, std::int32_t index, std::span<const double> values) {
    // One record holds u, the genotype index, then the values.
    return detail::write_item(unit, {as_bytes_of(u), as_bytes_of(index), as_bytes_of(values)});
}

// The Ayy diagonal file, one value an item, by the calling thread.
void write_young_diagonal(std::string_view routine, const detail::column_source& source, std::int32_t ncore,
                          std::span<const std::int32_t> order, std::int32_t yy_unit) {
    // One record is written per young position, ncore+1..ngen, in core-first order. This runs
    // outside the team, so a failed write stops at once.
    for (std::int32_t p = ncore + 1; p <= source.ngen(); ++p) {
        const double value = source.diagonal_at(order, p);
        if (detail::write_item(yy_unit, {as_bytes_of(value)}) != 0)
            stop("ERROR: " + std::string(routine) + ": a write to a work file failed");
    }
}

}  // namespace

void COMPUTE_APYBLOCK_A22_ONEPYFILE_EX(const a22_column_input& in, std::int32_t ncore,
                                       std::span<const std::int32_t> order, std::int32_t pp_unit,
                                       std::int32_t py_unit, std::int32_t yy_unit, std::int32_t& status,
                                       const a22_column_options& opt) {
    constexpr std::string_view routine = "COMPUTE_APYBLOCK_A22_ONEPYFILE_EX";
    status = 1;
    if (!detail::column_input_sound(in) || !detail::core_order_sound(in.ngen, ncore, order)) return;
    status = 2;
    // Status 2 covers bad units, and it is returned before any unit is rewound.
    if (pp_unit == py_unit || pp_unit == yy_unit || py_unit == yy_unit) return;
    for (const std::int32_t u : {pp_unit, py_unit, yy_unit})
        if (!detail::writable_unformatted(u)) return;
    restart_units(routine, pp_unit, py_unit, {&yy_unit, 1});
    const detail::column_source source(in);
    const bool statistics = opt.mean_diagonal || opt.mean_off_diagonal;
    detail::print_configuration(in, opt.verbosity, " with files");
    file_writes writes;
    // The diagonal file is written serially, before the team starts.
    write_young_diagonal(routine, source, ncore, order, yy_unit);
    detail::column_team team(source, opt.threads, opt.verbosity);
    team.run([&](detail::column_thread& th) {
        team.print_threads(th, " Building A22pp and A22py");
        team.core_columns(th, ncore, order, [&](std::int32_t u, std::span<const double> column) {
            const std::int32_t index = order[static_cast<std::size_t>(u - 1)];
            // Both writes happen in one critical section, so the k-th item of the A22pp file and
            // the k-th item of the A22py file belong to the same animal. If the A22pp write fails,
            // the A22py write is skipped.
            writes.locked([&] {
                const int r = write_column_item(pp_unit, u, index, column.first(static_cast<std::size_t>(ncore)));
                // The A22py item holds the column's ngen - ncore young entries.
                return r != 0 ? r : write_column_item(py_unit, u, index, column.subspan(static_cast<std::size_t>(ncore)));
            });
        });
        if (statistics) team.young_columns_for_statistics(th, ncore, order);
    });
    writes.stop_if_failed(routine);
    if (statistics) team.report_means(in.ngen, opt);
    status = 0;
}

void COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX(const a22_column_input& in, std::int32_t ncore,
                                         std::span<const std::int32_t> order, std::int32_t pp_unit,
                                         std::span<const std::int32_t> block_units, std::int32_t yy_unit,
                                         std::int32_t& status, const a22_column_options& opt) {
    constexpr std::string_view routine = "COMPUTE_APYBLOCK_A22_MULTIPYFILE_EX";
    status = 1;
    if (!detail::column_input_sound(in) || !detail::core_order_sound(in.ngen, ncore, order)) return;
    status = 2;
    // The set is smaller than the list only when a unit repeats.
    if (block_units.empty() ||
        std::set<std::int32_t>(block_units.begin(), block_units.end()).size() != block_units.size())
        return;
    if (pp_unit == yy_unit || !detail::writable_unformatted(pp_unit) || !detail::writable_unformatted(yy_unit)) return;
    for (const std::int32_t u : block_units)
        if (!detail::writable_unformatted(u) || u == pp_unit || u == yy_unit) return;
    restart_units(routine, pp_unit, yy_unit, block_units);
    const detail::column_source source(in);
    const std::int32_t nyoung = in.ngen - ncore;
    const auto units = static_cast<std::int32_t>(block_units.size());
    // The longest block sets each thread's buffer size, so every block fits in it.
    const std::int32_t nblocks = detail::young_blocks(nyoung, units);
    std::int32_t longest = 0;
    for (std::int32_t b = 1; b <= nblocks; ++b) longest = std::max(longest, detail::young_block_of(nyoung, units, b).length());
    detail::print_configuration(in, opt.verbosity, " with files");
    file_writes writes;
    write_young_diagonal(routine, source, ncore, order, yy_unit);
    detail::column_team team(source, opt.threads, opt.verbosity);
    team.run([&](detail::column_thread& th) {
        team.print_threads(th, " Building A22pp");
        team.core_columns(th, ncore, order, [&](std::int32_t u, std::span<const double> column) {
            writes.locked([&] {
                return write_column_item(pp_unit, u, order[static_cast<std::size_t>(u - 1)],
                                         column.first(static_cast<std::size_t>(ncore)));
            });
        });
#pragma omp barrier
        // This line prints after the barrier, once every A22pp column has been written.
        if (th.t == 0 && opt.verbosity >= 1)
            print_formatted("(A,I0,A,I0,A,I0)",
                            {" Building A22py with ", nblocks, " blocks; buffer size ", ncore, " x ", longest});
        // The view covers y's first ngen entries, which each core_first_column call refreshes.
        const std::span<const double> column(th.y.data(), static_cast<std::size_t>(in.ngen));
        std::vector<double> buffer(static_cast<std::size_t>(ncore) * static_cast<std::size_t>(longest));
        // Blocks are dealt to threads in contiguous runs. Block b, which is 1-based, goes to
        // block_units[b-1].
        const auto mine = detail::column_team::share(th, nblocks);
        for (auto b = static_cast<std::int32_t>(mine.first) + 1; b <= mine.last; ++b) {
            const detail::young_block yb = detail::young_block_of(nyoung, units, b);
            // The buffer holds ncore core values for each young animal of the block, one animal
            // after another. Example: ncore 3 and a block starting at position 5 put t = 6 at
            // offset 3.
            for (std::int32_t t = yb.first; t <= yb.last; ++t) {
                source.core_first_column(order, ncore + t, th.y, th.w);
                std::copy_n(column.begin(), ncore, buffer.begin() + static_cast<std::ptrdiff_t>(t - yb.first) * ncore);
                th.add_to_sums(column, ncore + t);
                team.finished(th);
            }
            // Only ncore times the block's length values are written. The rest of the buffer is
            // unused for shorter blocks.
            const std::span<const double> block(buffer.data(), static_cast<std::size_t>(ncore) * yb.length());
            writes.locked([&] { return detail::write_item(block_units[static_cast<std::size_t>(b - 1)], {as_bytes_of(block)}); });
        }
    });
    writes.stop_if_failed(routine);
    // Every column was computed, so the means are reported without checking whether any was asked
    // for. Each mean is still written only where its pointer is set.
    team.report_means(in.ngen, opt);
    status = 0;
}

}  // namespace tallix::hinverse
