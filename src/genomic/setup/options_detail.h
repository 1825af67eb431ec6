// What the files of the genomic option reader share: the lookups, the
// readings of numbers from words, and the keyword families in their lookup
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "genomic_state/genomic.h"
#include "genomic/setup/options.h"

namespace tallix::genomic::options_detail {

// One lookup of a keyword of one spelling.
option_words lookup(std::string_view keyword);

// Readings of word k of a lookup (k within 1..n). A word that does not read
// stops with the keyword's "is not a valid number" line.
// A real in single precision.
float word_real(const option_words& o, std::int32_t k);
// A real in double precision (the keywords read in free format).
double word_double(const option_words& o, std::int32_t k);
// The real truncated toward zero.
std::int32_t word_truncated(const option_words& o, std::int32_t k);
// An integer written as one ([sign]digits).
std::int32_t word_integer(const option_words& o, std::int32_t k);
// The same, or nothing when the word is not an integer (for keywords with
// a message of their own).
std::optional<std::int32_t> word_integer_if(const option_words& o, std::int32_t k);

// The "is not a valid number" stop.
[[noreturn]] void not_a_number(const option_words& o, std::int32_t k);

// When a keyword acts: only standing alone, whenever present, or only with
// a value.
enum class acts_when { alone, present, valued };
bool acts(const option_words& o, acts_when when);

// A keyword of a family that a table can hold: its spellings (second empty
// for one), when it acts, its list-directed echo (empty when the action
// writes its own lines) and the action.
struct keyword_action {
    std::string_view first, second;
    acts_when when;
    std::string_view echo;
    void (*act)(genomic_options& opts, const option_words& o);
};
// Looks the keywords up in table order (a pair through `get_option_pair`)
// and applies each that acts.
void apply_keywords(genomic_options& opts, std::span<const keyword_action> keywords);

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
void read_export_options(genomic_options& opts);
void read_tuning_options(genomic_options& opts);
void read_inverse_mode_options(genomic_options& opts);
void read_method_format_options(genomic_options& opts);

// The consistency checks and derived settings after the last keyword.
void check_genomic_options(genomic_options& opts);

// The local date and time of the clock seeds.
date_time options_clock();

}  // namespace tallix::genomic::options_detail
