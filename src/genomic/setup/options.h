// The genomic option reader and its companions: the registration of the
// genomic OPTION keywords in the command-line option list, the reader that
// turns the OPTION lines of the parameter file (open on unit 40) into the
// option record `genomic_opts()` (genomic_state/genomic.h), the lookup of a
// keyword that has two spellings, the thread-count setters, the xorshift
// generators (Marsaglia 2003) and a few small routines on dense matrices and
// integer tables.
//
// A genomic OPTION number is read from the whole word, in single precision
// for a real (then widened to double); a word that is no number stops the
// run with
//     ERROR: OPTION <keyword>: "<word>" is not a valid number
// unless the keyword has a message of its own. File names are held whole.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "platform/clocks.h"
#include "relationship/a22i_components.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// The result of one OPTION lookup: the words after the keyword, whole.
struct option_words {
    std::int32_t n = -1;             // number of words after the keyword; -1 when absent
    std::string keyword;             // the spelling found (the first one asked when absent)
    std::vector<std::string> words;  // the n words, without blanks

    bool present() const { return n >= 0; }
    // Word k (1-based); empty beyond n.
    std::string_view word(std::int32_t k) const {
        return k >= 1 && k <= n ? std::string_view(words[static_cast<std::size_t>(k - 1)]) : std::string_view();
    }
};

// Adds the 236 genomic keywords to the command-line option list, in the
// order the reader documents them, without documentation lines.
void register_genomic_options();

// Reads the genomic OPTION lines into `genomic_opts()`: restores the
// defaults of `genomic_option_defaults` (and `make` of G, Gi, A22, A22i and
// GimA22i), takes the genotype file and tol_ginv, and, when a genotype file
// is named, every keyword family in its fixed lookup order. The order of the
// lookups decides, not the order of the lines. program_name (its first 50
// characters) is kept for the run; some keywords are refused for some
// programs.
void read_genomic_options(std::optional<std::string_view> program_name = std::nullopt);

// Looks up a keyword accepted in two spellings; both present stops the run
// with " Both options were set <first> and <second>".
option_words get_option_pair(std::string_view first, std::string_view second);

// The local date and time the reader draws clock seeds from (tests replace
// it; an empty function restores the system clock).
void set_genomic_options_clock(std::function<date_time()> clock);

// Thread counts of the genomic set-up and of the iteration-on-data solver:
// n, or 1 when n is below 1.
void set_genomic_threads(std::int32_t n);
void set_iod_threads(std::int32_t n);

// xorshift128: the state and the step shared with the sampled diagonal of
// the A22-inverse; the words are unsigned 32-bit patterns.
using a22matrix::xorshift128_state;
using a22matrix::xorshift128_next;
// 123456789, 362436069, 521288629, 88675123.
std::array<std::int32_t, 4> xorshift_default_seeds();
// The 32-bit generator: default state 2463534242, held as its int32 bit
// pattern (-1831433054); one step y ^= y << 13, y ^= y >> 17, y ^= y << 5
// (logical shifts) returns the new state.
std::int32_t xorshift32_default_seed();
std::int32_t xorshift32_next(std::int32_t& y);

// Writes a(i,i), i = 1..n, one record "(f10.6)" each, on the unit.
void write_densem_diagonal(int unit, const sparsem::densem& a);
// v(k) = table(k, 4), k = 1..n; then the entries that are 0 get offset+1,
// offset+2, ... in order of position. table has at least n rows and 4
// columns; v at least n entries.
void fill_missing_ids(dense::matrix_ref<const std::int32_t> table, std::int32_t n, std::int32_t offset,
                      std::span<std::int32_t> v);
// a becomes the diagonal matrix of order n with a(i,i) = v(i).
void diagonal_from_vector(std::int32_t n, sparsem::densem& a, std::span<const double> v);
// True when one of codes(1..n) is 17, the random type add_an_self.
bool has_self_fertilisation(std::int32_t n, std::span<const std::int32_t> codes);

}  // namespace tallix::genomic
