// The APY block files: their transfers, the APY inverse of the G they hold,
// and its shift, linear scaling and printout. Gpp and Gyy are read and
// written whole, Gpy one block of columns at a time at the position it was
// read from, so the file is never copied.
#include <algorithm>
#include <vector>

#include "dense/lapack_inverses.h"
#include "dense/symmetric_products.h"
#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace detail {

namespace {

// Names the file when the unit is open, otherwise the unit number.
[[noreturn]] void stop_on_transfer(std::string_view routine, std::string_view what, int unit) {
    const unit_info info = inquire_unit(unit);
    stop("ERROR: " + std::string(routine) + ": failed to " + std::string(what) + " " +
         (info.opened ? info.name : "unit " + std::to_string(unit)));
}

}  // namespace

// position 1 is the start of the file. Gpy blocks use gpy_position, so each block is read back
// from the same place it is written to.
void read_block_values(std::string_view routine, int unit, std::span<double> values, std::int64_t position) {
    if (stream_read(unit, std::as_writable_bytes(values), position) != 0) stop_on_transfer(routine, "read", unit);
}

void write_block_values(std::string_view routine, int unit, std::span<const double> values, std::int64_t position) {
    if (stream_write(unit, std::as_bytes(values), position) != 0) stop_on_transfer(routine, "write", unit);
}

}  // namespace detail

namespace {

// The young columns of block b (from 0) of bs columns.
struct column_block {
    std::int32_t first;  // from 0
    std::int32_t width;
};
// Splits nYoung columns into blocks of bs, the last one narrower. For example, 10 columns with bs
// 4 give {0,4}, {4,4}, {8,2}. nYoung 0 gives no blocks.
std::vector<column_block> blocks_of(std::int32_t nYoung, std::int32_t bs) {
    std::vector<column_block> blocks;
    for (std::int32_t first = 0; first < nYoung; first += bs) blocks.push_back({first, std::min(bs, nYoung - first)});
    return blocks;
}

void timed_line(std::int32_t verbose) {
    if (verbose > 0) detail::print_step_time("     elapsed time = ");
}

// Every stored element g of Gpp becomes pp(i, j, g), of Gyy yy(g), and,
// when rewrite_gpy, of Gpy py(g); files rewritten in place.
template <class Pp, class Yy, class Py>
void adjust_files(std::string_view routine, std::int32_t nCore, std::int32_t nYoung, apy_block_units units,
                  std::int32_t block_size, std::int32_t verbose, Pp&& pp, Yy&& yy, bool rewrite_gpy, Py&& py) {
    detail::require_block_size(block_size);
    // A block is never wider than nYoung. With no young animals, bs and the buffer are empty.
    const std::int32_t bs = std::min(block_size, std::max(nYoung, 0));
    std::vector<double> Gpp(static_cast<std::size_t>(nCore) * nCore), Gyy(static_cast<std::size_t>(nYoung));
    std::vector<double> block(static_cast<std::size_t>(nCore) * bs);

    apy_stopwatch_start("start");
    if (verbose > 0) print(" ... reading and scaling Gpp and Gyy");
    detail::read_block_values(routine, units.Gpp, Gpp, 1);
    for (std::int32_t j = 0; j < nCore; ++j)
        for (std::int32_t i = 0; i < nCore; ++i) {
            // Gpp is held column-major, with element (i, j) at i + j·nCore. pp sees every element
            // of both triangles.
            double& g = Gpp[i + std::int64_t{j} * nCore];
            g = pp(i, j, g);
        }
    detail::read_block_values(routine, units.Gyy, Gyy, 1);
    for (double& g : Gyy) g = yy(g);
    timed_line(verbose);

    apy_stopwatch_start("start");
    if (verbose > 0) print(" ... writing Gpp and Gyy to files");
    detail::write_block_values(routine, units.Gpp, Gpp, 1);
    detail::write_block_values(routine, units.Gyy, Gyy, 1);
    timed_line(verbose);
    // Without rewrite_gpy the Gpy file is neither read nor written.
    if (!rewrite_gpy) return;

    apy_stopwatch_start("start");
    if (verbose > 0) print(" ... reading, scaling, and writing Gpy");
    // Each block is read, changed and written back at its own position, so only one block of Gpy
    // is in memory.
    for (const column_block& b : blocks_of(nYoung, bs)) {
        const std::span<double> values = std::span(block).first(static_cast<std::size_t>(b.width) * nCore);
        detail::read_block_values(routine, units.Gpy, values, detail::gpy_position(nCore, b.first));
        for (double& g : values) g = py(g);
        detail::write_block_values(routine, units.Gpy, values, detail::gpy_position(nCore, b.first));
    }
    timed_line(verbose);
}

}  // namespace

void apy_inverse_kernel_v1_files(std::int32_t nCore, std::int32_t nYoung, apy_block_units units,
                                 std::int32_t block_size, std::int32_t verbose, std::int32_t mode, double value) {
    constexpr std::string_view routine = "apy_inverse_kernel_v1_files";
    detail::require_block_size(block_size);
    const std::int32_t bs = std::min(block_size, std::max(nYoung, 0));
    // BLAS requires a leading dimension of at least 1, even when nCore is 0.
    const std::int32_t ld = std::max(nCore, 1);
    std::vector<double> Gpp(static_cast<std::size_t>(nCore) * nCore), Gyy(static_cast<std::size_t>(nYoung));
    // B holds the Gpy columns of the current block. A holds Gpp⁻¹ times those columns.
    std::vector<double> A(static_cast<std::size_t>(nCore) * bs), B(A.size());
    if (verbose > 0) print_formatted("(A,I0)", {" Kernel of APY-inverse [v1] with files; block size = ", bs});
    const auto step_time = [&](std::string_view text) {
        if (verbose > 0) detail::print_step_time(text);
    };
    const auto columns_of = [&](const column_block& b) {
        return std::span(B).first(static_cast<std::size_t>(b.width) * nCore);
    };
    // " Done n columns in s sec." at most once a minute, verbose 2 and above.
    struct progress_lines {
        std::int32_t verbose;
        // Times start when each pass builds its own progress_lines, so each pass reports its own
        // elapsed time.
        double start = wall_seconds(), last = start;
        void after(std::int32_t done) {
            // Prints only at verbose 2 or more, and only after more than 60 seconds since the last
            // line.
            if (verbose < 2 || wall_seconds() - last <= 60.0) return;
            last = wall_seconds();
            print_formatted("(A,I0,A,F8.1,A)", {" Done ", done, " columns in ", last - start, " sec."});
        }
    };

    apy_stopwatch_start("start");
    if (verbose > 0) print(" ... reading Gpp and Gyy");
    detail::read_block_values(routine, units.Gpp, Gpp, 1);
    detail::read_block_values(routine, units.Gyy, Gyy, 1);
    step_time("     elapsed time = ");

    apy_stopwatch_start("start");
    std::int32_t rank = 0;
    double log_det = 0.0;
    // Gpp is inverted in place with tolerance 1e-10. All later passes use this inverse.
    dense::GETINVERSE(Gpp, nCore, 1e-10, rank, &log_det);
    step_time(" ... Inversion of Gpp elapsed time");

    // Pass 1: each block of Gpy becomes sqrt(1/m) P in place.
    apy_stopwatch_start("start");
    detail::mendelian_terms terms;
    progress_lines first_pass{verbose};
    for (const column_block& b : blocks_of(nYoung, bs)) {
        const std::span<double> columns = columns_of(b);
        detail::read_block_values(routine, units.Gpy, columns, detail::gpy_position(nCore, b.first));
        // A = Gpp⁻¹·Gpy for this block, using the lower triangle of the inverse. Mode and value
        // are passed on to scale_block_columns.
        dense::INTERFACE_BLAS_DSYMM('L', 'L', nCore, b.width, 1.0, Gpp.data(), ld, columns.data(), ld, 0.0, A.data(),
                                    ld);
        detail::scale_block_columns(nCore, b.first, b.width, columns.data(), A.data(), Gyy, mode, value, terms);
        detail::write_block_values(routine, units.Gpy, columns, detail::gpy_position(nCore, b.first));
        first_pass.after(b.first + b.width);
    }
    detail::print_term_summary(terms, nYoung, value);
    step_time(" ... Built Gpp, Gpy, Gyy elapsed time");

    // Pass 2: Gpp gains P M^-1 P'.
    apy_stopwatch_start("start");
    progress_lines second_pass{verbose};
    // Starts only after pass 1 has rewritten every block, because it rereads the scaled columns
    // from the file.
    for (const column_block& b : blocks_of(nYoung, bs)) {
        const std::span<double> columns = columns_of(b);
        detail::read_block_values(routine, units.Gpy, columns, detail::gpy_position(nCore, b.first));
        // DSYRK adds columns·columns' to the lower triangle of Gpp only. Since the columns hold
        // sqrt(1/m)·P, the sum is P·M⁻¹·P'.
        dense::INTERFACE_BLAS_DSYRK('L', 'N', nCore, b.width, 1.0, columns.data(), ld, 1.0, Gpp.data(), ld);
        second_pass.after(b.first + b.width);
    }
    step_time(" ... DSYRK elapsed time");

    // Pass 3: Gpy becomes -P M^-1.
    apy_stopwatch_start("start");
    for (const column_block& b : blocks_of(nYoung, bs)) {
        const std::span<double> columns = columns_of(b);
        detail::read_block_values(routine, units.Gpy, columns, detail::gpy_position(nCore, b.first));
        // Uses the Gyy entries of this block's columns, starting at b.first.
        detail::unscale_columns(nCore, b.width, columns.data(), std::span(Gyy).subspan(b.first, b.width));
        detail::write_block_values(routine, units.Gpy, columns, detail::gpy_position(nCore, b.first));
    }
    step_time(" ... Updated Gpy elapsed time");

    // Gpp and Gyy are written only after all three passes, since pass 2 still adds to Gpp in
    // memory.
    detail::write_block_values(routine, units.Gpp, Gpp, 1);
    detail::write_block_values(routine, units.Gyy, Gyy, 1);
}

void apy_files_shift(std::int32_t nCore, std::int32_t nYoung, apy_block_units units, std::int32_t block_size,
                     double a, double b, std::int32_t verbose) {
    // Example with a 0.01 and b 0: Gpp diagonals and all Gyy gain 0.01, and Gpy is not rewritten.
    // b is added to every Gpp and Gpy element but never to Gyy. If both are 0, no file is touched.
    if (a == 0.0 && b == 0.0) return;
    adjust_files(
        "apy_files_shift", nCore, nYoung, units, block_size, verbose,
        [&](std::int32_t i, std::int32_t j, double g) {
            if (a != 0.0 && i == j) g += a;
            return b != 0.0 ? g + b : g;
        },
        [&](double g) { return a != 0.0 ? g + a : g; }, b != 0.0, [&](double g) { return g + b; });
}

void apy_files_scale(std::int32_t nCore, std::int32_t nYoung, apy_block_units units, std::int32_t block_size,
                     double a, double b, std::int32_t verbose) {
    if (a == 0.0 && b == 1.0) return;
    // Every element of all three blocks becomes g·b + a. For example, g 0.5, b 0.9, a 0.1 gives
    // 0.55. a 0 with b 1 leaves the files untouched.
    const auto linear = [&](double g) { return g * b + a; };
    adjust_files(
        "apy_files_scale", nCore, nYoung, units, block_size, verbose,
        [&](std::int32_t, std::int32_t, double g) { return linear(g); }, linear, true, linear);
}

void print_apy_files(std::int32_t nCore, std::int32_t nYoung, apy_block_units units, std::int32_t block_size,
                     std::int32_t reading_mode) {
    constexpr std::string_view routine = "print_apy_files";
    detail::require_block_size(block_size);
    std::vector<double> Gpp(static_cast<std::size_t>(nCore) * nCore), Gyy(static_cast<std::size_t>(nYoung));
    detail::read_block_values(routine, units.Gpp, Gpp, 1);
    apy_print_matrix(nCore, nCore, {Gpp.data(), nCore, nCore}, "Gpp");
    write_line(stdout_unit, "Gyy");
    detail::read_block_values(routine, units.Gyy, Gyy, 1);
    for (const double g : Gyy) print_formatted("(ES13.5)", {g});
    // With reading_mode 2 or more, all of Gpy is read at once from position 1. Otherwise it is
    // read and printed one block of columns at a time.
    if (reading_mode >= 2) {
        std::vector<double> Gpy(static_cast<std::size_t>(nCore) * nYoung);
        detail::read_block_values(routine, units.Gpy, Gpy, 1);
        apy_print_matrix(nCore, nYoung, {Gpy.data(), nCore, nYoung}, "Gpy");
        return;
    }
    const std::int32_t bs = std::min(block_size, std::max(nYoung, 0));
    std::vector<double> block(static_cast<std::size_t>(nCore) * bs);
    for (const column_block& b : blocks_of(nYoung, bs)) {
        const std::span<double> values = std::span(block).first(static_cast<std::size_t>(b.width) * nCore);
        detail::read_block_values(routine, units.Gpy, values, detail::gpy_position(nCore, b.first));
        apy_print_matrix(nCore, b.width, {values.data(), nCore, b.width}, "Gpy block");
    }
}

}  // namespace tallix::apysub
