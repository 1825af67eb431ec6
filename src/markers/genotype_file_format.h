// Genotype file formats: telling a PLINK .bed file from a text marker file,
// the header of a marker map file, the conversion of a text marker file of
// digit genotypes into a .bed file with placeholder companions, and two
// small text utilities.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallix::markers {

// The format of a genotype file, a text of 7 characters: "bed" (a valid
// .bed header), "text" (a first line that scans as a marker line; plain or
// gzip-compressed) or "unknown". Callers compare the first three
// characters. A missing or empty file is "unknown".
std::string detect_genotype_file_format(std::string_view file);

// The format and its counts: for "bed" the markers are the lines of the
// .bim file and the animals those of the .fam file beside it (the names end
// in "bim" and "fam" in place of "bed"); for "text" the markers (or real
// values) of the first line and the lines of the file, real_values -1 for a
// file of fixed-width reals. Progress lines go to standard output at
// verbosity 1 or more, except " file format: text snp file", printed always.
void detect_genotype_file_counts(std::string_view file, std::int32_t& real_values, std::int32_t& markers,
                                 std::int32_t* animals = nullptr, std::int32_t verbosity = 1);

// Data lines of a marker map file and whether its first line is a header
// (a word SNPID, SNP_ID, NAME, POS, BPPOS, LOCATION or CHR in any case among
// its first four words). Status: 0; 1 no data lines; -1 no such file; -2 it
// cannot be opened. A file already open on a unit is read there, rewound,
// and left open.
void inspect_map_file(std::string_view file, std::int32_t& lines, bool& header, std::int32_t& status);

// The blank-separated words of the text, each cut or blank-padded to its
// element's length, as many as the array holds; a separator character is
// taken as a blank too.
void split_into_words(std::string_view text, std::int32_t& count, std::span<std::string> words,
                      std::optional<char> separator = std::nullopt);
// The same for at most four words.
void split_first_four_words(std::string_view text, std::int32_t& count, std::span<std::string> words);
// The text with a-z upper-cased up to its last non-blank.
std::string upcase_string(std::string_view text);

// Converts a plain text marker file of digit genotypes into a new SNP-major
// .bed file. Status: 0 written; 1 not a digit-genotype text file; 2 no
// memory; 3 reading failed; 4 writing failed (a .bed file of that name
// exists already, or it could not be written).
void convert_text_to_bed(std::string_view text_file, std::string_view bed_file, std::int32_t& status);
// Placeholder .fam (one line per line of the text file) and .bim (one line
// per marker) for a digit-genotype text file. Status: 0 written; 1 not a
// valid digit-genotype text file.
void write_fam_for_text(std::string_view text_file, std::string_view fam_file, std::int32_t& status);
void write_bim_for_text(std::string_view text_file, std::string_view bim_file, std::int32_t& status);

}  // namespace tallix::markers
