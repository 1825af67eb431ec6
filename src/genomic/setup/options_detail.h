// What the files of the genomic option reader share: the lookups, the
// readings of numbers from words, and the keyword families in their lookup
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "genomic/genomic.h"
#include "genomic/setup/options.h"

namespace tallix::genomic::options_detail {

// One lookup of a keyword of one spelling.
option_words lookup(std::string_view keyword);

// Readings of word k of a lookup (k within 1..n). A word that does not read
// stops with the keyword's "is not a valid number" line.
// A real in single precision.
float word_real(const option_words& o, std::int32_t k);
// The real truncated toward zero.
std::int32_t word_truncated(const option_words& o, std::int32_t k);
// An integer written as one ([sign]digits).
std::int32_t word_integer(const option_words& o, std::int32_t k);
// The same, or nothing when the word is not an integer (for keywords with
// a message of their own).
std::optional<std::int32_t> word_integer_if(const option_words& o, std::int32_t k);

// The "is not a valid number" stop.
[[noreturn]] void not_a_number(const option_words& o, std::int32_t k);

// tol_ginv, read on every call.
void read_tol_ginv(genomic_options& opts);
// Takes the first of SNP_file, PLINK_file and PLINK_bfile that names a file
// and echoes it; false when none does.
bool read_genotype_file(genomic_options& opts, const option_words& snp, const option_words& ped,
                        const option_words& bed);

// The keyword families, each in its lookup order.
void read_file_options(genomic_options& opts);
void read_matrix_options(genomic_options& opts);
void read_save_options(genomic_options& opts);
void read_g_options(genomic_options& opts);
void read_qc_options(genomic_options& opts);
void read_snp_options(genomic_options& opts);

// The local date and time of the clock seeds.
date_time options_clock();

}  // namespace tallix::genomic::options_detail
