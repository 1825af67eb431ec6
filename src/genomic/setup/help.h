// The command-line help of the genomic library and of two programs of the
// family, the mixed-model solver and the Gibbs sampler. Each printer ends
// the process with status 0 once it has printed its text.
#pragma once

namespace tallix::genomic {

// Prints the documentation of the genomic OPTION keywords and ends the
// process.
[[noreturn]] void print_genomic_help();
// Prints the genomic help and ends the process when an argument of the
// command line is "--help" (trailing blanks ignored); otherwise returns.
void print_help_if_asked();
// The first of "--help" and "--help-genomic" on the command line prints the
// program's own help or the genomic help and ends the process; without
// either the printer returns.
void print_mixed_model_help();
void print_gibbs_sampler_help();

}  // namespace tallix::genomic
