/*
 * Prints the genomic configuration. print_genomic_options takes the shared options record from
 * genomic_opts and prints a table for G and then for A22, Gi, A22i, GmA22 and GimA22i. Each of
 * these five is checked for dense storage right after its table. Last come the allele-frequency,
 * scaling, regression, tuning and GimA22i weight settings.
 */
#include "genomic/setup/options_printout.h"

#include <string>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::genomic {

namespace {

// Every matrix of the table but G is held as a dense square matrix.
void require_densem(const matrix_spec& spec) {
    // Trailing blanks are trimmed first, so a padded "densem" passes.
    if (trim_right(spec.storage) == "densem") return;
    print("Wrong Type: ", trim_right(spec.description), " ", trim_right(spec.name), " ", trim_right(spec.storage));
    stop();
}

}  // namespace

void print_genomic_options_row(const matrix_spec& spec) {
    // Read takes precedence over make, so a record with both flags shows "Read".
    const char* mode = spec.read ? "Read" : spec.make ? "Make" : "None";
    const std::string method = spec.read || spec.make ? format_text("(i1)", {spec.which}) : std::string(" ");
    print();
    print(trim_right(spec.description));
    print("  Make/Read   Which  Save Test File       StorageType");
    print("     ", mode, "        ", method, "    ", spec.save, "   ", spec.test, "  ", trim_right(spec.name), "  ",
          trim_right(spec.storage));
}

void print_genomic_options() {
    const genomic_options& options = genomic_opts();
    print();
    print("Current OPTIONS ");
    print_genomic_options_row(options.G);
    // G is printed but never checked. Each other record is checked after its row, so the offending
    // row is already printed when the run stops.
    for (const matrix_spec* spec : {&options.A22, &options.Gi, &options.A22i, &options.GmA22, &options.GimA22i}) {
        print_genomic_options_row(*spec);
        require_densem(*spec);
    }
    print();
    print_formatted("(a)", {" Other options"});
    print_formatted("(a,a)", {"    Allele Frequency file:    ", fit(options.FreqFile, 100)});
    print_formatted("(a,i0)", {"    Center Allele Frequency:  ", options.whichfreq});
    print_formatted("(a,i0)", {"    Scale  Allele Frequency:  ", options.whichfreqScale});
    print_formatted("(a,i0)", {"    Scale  Method:            ", options.whichScale});
    print_formatted("(a,l7)", {"    Regression G on A:        ", options.RegGonA});
    print_formatted("(a,i0)", {"    Tuned G Method:          ", options.tunedG});
    print_formatted("(a)", {" "});
    print_formatted("(a)", {"    Creation of GimA22i "});
    print_formatted("(a)", {"       tau inv(alpha G + beta A22 + gamma I + delta) - omega inv(A22)"});
    print_formatted("(a,2f8.3)", {"             alpha,beta     ", options.alpha, options.beta});
    print_formatted("(a,2f8.3)", {"             gamma,delta    ", options.gamma, options.delta});
    print_formatted("(a,2f8.3)", {"             tau,omega      ", options.tau, options.omega});
    print();
}

}  // namespace tallix::genomic
