// Genomic options: the methods of A22, its inverse and the G-inverse, the
// plots, the thread counts, the marker storage and message level, the
// format of the matrix files and the checks of the inverses. The format
// switches are looked up in a fixed order, so that a later one overrides an
// earlier one whatever the order of the lines.
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic::options_detail {

namespace {

using go = genomic_options;

// A thread count: the echo shows the number given, the setter keeps at
// least one thread.
void read_threads(const option_words& o, std::string_view echo, void (*set)(std::int32_t)) {
    // The count must be an integer word; "4.0" stops with the not-a-number line.
    const std::int32_t threads = word_integer(o, 1);
    print_formatted("(a,i0)", {echo, threads});
    set(threads);
}

// Table order fixes which row wins. old_format follows new_format, no_full_binary follows
// full_binary, and no_save_stream follows save_stream, so the negative form wins when both are
// given. full_binary after saveAscii restores the "full" format but leaves binaries_files false.
const keyword_action method_format_keywords[] = {
    {"whichA22", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.A22.which = word_integer(o, 1);
         print("* Which method to get A22(whichA22=2):", opts.A22.which);
     }},
    {"whichA22i", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.A22i.which = word_integer(o, 1);
         print("* Which method to get A22 Inverse (whichA22i=3):", opts.A22i.which);
     }},
    {"whichGi", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.Gi.which = word_integer(o, 1);
         print("* Which method to get G Inverse (whichGi=3):", opts.Gi.which);
     }},
    {"graphics", {}, acts_when::present, "* Create graphs with GNUPLOT (default=.false.)",
     [](go& opts, const option_words& o) {
         opts.graphics = true;
         // Only exactly one word reads a graphics time. With no value or with two or more words,
         // just the flag is set.
         if (o.n != 1) return;
         opts.graphics_time = word_truncated(o, 1);
         print_formatted("(a,i0)", {" * Time for graphics: ", opts.graphics_time});
     }},
    {"Manhattan_plot", {}, acts_when::present, "* Create Manhattan plot with GNUPLOT (default=.false.)",
     [](go& opts, const option_words&) {
         // One keyword turns on three flags, marking the Manhattan plot as requested and drawn
         // with gnuplot.
         opts.Manhattan_plot = opts.manhattan_plot_gnuplot = opts.manhattan_plot_set = true;
     }},
    {"Manhattan_plot_R", {}, acts_when::present, "* Create Manhattan plot with R (default=.false.)",
     [](go& opts, const option_words&) { opts.Manhattan_plot_R = true; }},
    {"Manhattan_plot_R_format", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // At most three characters are kept: "jpeg" gives "jpe", while "ps" stays "ps".
         opts.Manhattan_plot_R_format = std::string(o.word(1).substr(0, 3));
         print("* Set file format for plots (default=\"pdf\")", opts.Manhattan_plot_R_format);
     }},
    {"plotsnp", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The word is truncated, so "2.7" selects 2.
         opts.plotsnp = word_truncated(o, 1);
         print_formatted("(a,i0)", {" * Plot snp effects (1- abs(y), or 2- abs(y/sd) (default=2): ", opts.plotsnp});
     }},
    {"nthreads", {}, acts_when::valued, {},
     [](go&, const option_words& o) {
         // This and num_threads_ondrisk call the same setter. num_threads_ondrisk comes later in
         // the table, so it wins when both are given.
         read_threads(o, " * Set number of threads for ondrisk calculations: ", set_genomic_threads);
     }},
    {"nthreadsiod", {}, acts_when::valued, {},
     [](go&, const option_words& o) {
         // This and num_threads_iod call the same setter, so num_threads_iod, applied later, wins
         // when both are given.
         read_threads(o, " * Set number of threads for Matvec operations in IOD programs: ", set_iod_threads);
     }},
    {"num_threads_ondrisk", {}, acts_when::valued, {},
     [](go&, const option_words& o) {
         read_threads(o, " * Set number of threads for ondrisk calculations: ", set_genomic_threads);
     }},
    {"num_threads_iod", {}, acts_when::valued, {},
     [](go&, const option_words& o) {
         read_threads(o, " * Set number of threads for MatVec operations in IOD programs: ", set_iod_threads);
     }},
    {"fastread", {}, acts_when::alone, {},
     [](go&, const option_words&) { stop(free_line_of(" This system does not support \"fastread\".")); }},
    {"transpose_markers", {}, acts_when::alone, "* Storage Marker in transpose format  (default=.false.)",
     [](go& opts, const option_words&) { opts.transpose_markers = true; }},
    {"msg", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // The level must be an integer word; "1.5" stops with the not-a-number line.
         opts.msg = word_integer(o, 1);
         print_formatted("(a,i0)", {" * Message log output (default=0): ", opts.msg});
     }},
    {"binaries_files", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         const std::int32_t binary = word_integer(o, 1);
         // Only 0 or 1 changes the setting. Any other integer leaves binaries_files as it was, but
         // the echo still prints it.
         if (binary == 1 || binary == 0) opts.binaries_files = binary == 1;
         print("* Matrix in binary format(default=.true.) :", opts.binaries_files);
     }},
    {"saveAscii", {}, acts_when::alone, "* Matrix in Ascii format(default=binary)",
     [](go& opts, const option_words&) {
         // Clears both binary flags and sets the "internal" format. A later full_binary row can
         // set full_binary and "full" again.
         opts.binaries_files = opts.full_binary = false;
         opts.matrix_format = "internal";
     }},
    {"new_format", {}, acts_when::alone, "* New format (default=.false.)",
     [](go& opts, const option_words&) { opts.new_format = true; }},
    {"old_format", {}, acts_when::alone, "* Set OLD format to read and save matrices",
     [](go& opts, const option_words&) { opts.new_format = false; }},
    {"full_binary", {}, acts_when::alone, "* Full binary format (default=.false.)",
     [](go& opts, const option_words&) {
         // Sets the "full" format but leaves binaries_files as it is.
         opts.full_binary = true;
         opts.matrix_format = "full";
     }},
    {"no_full_binary", {}, acts_when::alone, "* Full binary format (default=.false.)",
     [](go& opts, const option_words&) {
         // Its echo text is the same as full_binary's, so the log does not show which of the two
         // acted.
         opts.full_binary = false;
         opts.matrix_format = "internal";
     }},
    {"save_stream", {}, acts_when::alone, "* Full binary format stream",
     [](go& opts, const option_words&) { opts.save_stream = true; }},
    {"no_save_stream", {}, acts_when::alone, "* Full binary format sequential ",
     [](go& opts, const option_words&) { opts.save_stream = false; }},
    {"CheckA22Inverse", "checkA22Inverse", acts_when::alone, "* CheckA22Inverse (default=.false.)",
     [](go& opts, const option_words&) { opts.A22i.test = true; }},
    {"CheckGInverse", "checkGInverse", acts_when::alone, "* CheckGInverse (default=.false.)",
     [](go& opts, const option_words&) { opts.Gi.test = true; }},
    {"force_extract_pedigree", {}, acts_when::alone,
     "* force_extract_pedigree (default=.false.): force run for the looped pedigree",
     [](go& opts, const option_words&) { opts.force_extract_pedigree = true; }},
};

}  // namespace

// Runs the method and format table in order, so later rows override earlier ones as noted above.
void read_method_format_options(genomic_options& opts) { apply_keywords(opts, method_format_keywords); }

}  // namespace tallix::genomic::options_detail
