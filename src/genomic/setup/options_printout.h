// The printout of the genomic configuration: one small table per matrix
// record (made or read, method, save and test flags, file and storage) and
// the options of the allele frequencies, the scaling, the regression on A22,
// the tuning and the weights of GimA22i.
#pragma once

#include "genomic_state/genomic.h"

namespace tallix::genomic {

// The table of one matrix record: its description, a header and one line
// with "Read", "Make" or "None" and the method digit (blank for "None").
void print_genomic_options_row(const matrix_spec& spec);

// The current configuration on standard output. The matrices it lists,
// except G, must be held as "densem": any other storage kind stops the run
// with "Wrong Type: " and the record's description, name and storage, after
// the rows already printed.
void print_genomic_options();

}  // namespace tallix::genomic
