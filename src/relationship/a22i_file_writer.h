// The writer of A22icomponents files on unit 456, shared by this module's
// layouts and the genomic library's: unformatted, one framed
// record an item; text, one item a line (tags A6, reals F20.12, integers
// I10, headers 3I10, an empty array one empty line), lines ending in CR LF
// or in LF as the layout asks. A failed open or write closes the unit and stops
// with "ERROR: <routine>: cannot open <file>" (or "cannot write").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sparse/sparsem.h"

namespace tallix::a22matrix {

// F20.12 writes x without asterisks, so that the text form reads it back.
bool fits_text_form(double x);

// The items of one layout ("A22ISP", "A22IS2"): its tag, omega, the groups
// Ai11f, Ai21, Ai22 (an empty one left out with skip_empty), iperm and
// A22iD. Before the file is opened every matrix's arrays are checked
// against its header and, for the text form, every value against F20.12:
// "ERROR: <routine>: value <v> of <item> too large for the text form of
// the A22icomponents file".
void write_a22ic_items(std::string_view routine, std::string_view layout, bool skip_empty, bool crlf,
                       const sparsem::sparse_ija& Ai11f, const sparsem::sparse_ija& Ai21,
                       const sparsem::sparse_ija& Ai22, std::span<const double> A22iD,
                       std::span<const std::int32_t> iperm, std::string_view file, bool unformatted, double omega);

class a22ic_writer {
public:
    // Opens the file on unit 456, replacing it.
    a22ic_writer(std::string_view routine, std::string_view file, bool unformatted, bool crlf);
    void tag(std::string_view t);  // blank-padded or cut to 6 characters
    void real(double x);
    void size(std::int32_t s);
    void header(const sparsem::sparse_ija& M);  // n, ncols, nnz
    void values(std::span<const std::int32_t> v);
    void values(std::span<const double> v);
    void close();

private:
    template <class T>
    void value_lines(std::span<const T> v);
    void record(std::initializer_list<std::span<const std::byte>> parts);
    void line(const std::string& text);
    [[noreturn]] void fail(std::string_view what);

    std::string routine_, file_;
    bool unformatted_, crlf_;
};

}  // namespace tallix::a22matrix
