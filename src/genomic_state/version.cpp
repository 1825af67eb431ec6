// The genomic library's version banner and the build information.
#include "dense/maths_kernel.h"
#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "platform/clocks.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

void SHOW_GENOMIC_VERSION() {
    const bool with_mkl = dense::mkl_available();
    // Without MKL the reported kernel thread count is 1.
    const std::int32_t kernel_threads = with_mkl ? dense::get_mkl_max_threads() : 1;
    // fit makes the MKL label exactly 8 characters wide.
    write_line(stdout_unit, std::string("Genomic module ").append(genomic_library_version).append(" ").append(
                                fit(with_mkl ? "with MKL" : "no MKL", 8)));
    // The buffer is pre-filled with 198 blanks for get_mkl_version to write into. After trailing
    // blanks are trimmed, the line is skipped if nothing remains.
    std::string version(198, ' ');
    dense::get_mkl_version(version);
    if (!trim_right(version).empty()) write_line(stdout_unit, trim_right(version));

    write_line(stdout_unit, "  OMP_NUM_THREADS=" + i0(dense::default_team_size()) + " (supposed to be changed by options)");
    if (with_mkl) write_line(stdout_unit, "  MKL_MAX_THREADS=" + i0(kernel_threads));
    write_line(stdout_unit, "  OMP_STACKSIZE=" + get_environment("OMP_STACKSIZE", 8).value);
    print_build_info();
}

// Prints the compiler text, then the build date and time on one line.
void print_build_info() {
    write_line(stdout_unit, compiler_text());
    write_line(stdout_unit, "Compiled on " + build_date() + " " + build_time());
}

}  // namespace tallix::genomic
