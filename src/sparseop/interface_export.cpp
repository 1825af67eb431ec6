// The factor of the compact engine as compressed rows ("export"), and the
// dump of the matrix to "xx_ija4.bin" / "xx_ija8.bin" (either width).
#include <type_traits>

#include "platform/format.h"
#include "platform/units.h"
#include "sparseop/interface_detail.h"
#include "sparseop/morvel_detail.h"

namespace tallix::sparseop::interface_detail {

// Exports the compact engine's factor into factija as compressed rows. A state below 2 prints a
// notice and returns an unjudged outcome. A driver failure is returned unchanged before factija is
// touched.
outcome compact_export(call4& c) {
    if (c.t.fact_state < 2) {
        print("MORVEL90: no factorization to export");
        return {.judged = false};
    }
    morvel90_state& s = state4();
    std::int32_t sizes[11] = {};
    // Driver code 81 reports sizes into aux: entry 0 is maxju, entry 1 is maxu, and entries 4 to
    // 10 place the factor's segments within the work words.
    morvel_args a = standard_driver_args(c, 81);
    a.aux = sizes;
    const outcome o = run_driver(a);
    if (o.code != 0) return o;
    const std::int32_t maxju = sizes[0], maxu = sizes[1];
    if (c.verbose >= 2) {
        print_formatted("(A,I10)", {"maxju=", maxju});
        print_formatted("(A,I10)", {"maxu= ", maxu});
    }
    sparse_ija& f = *c.args.factija;
    // factija is reset before its arrays are sized, so nothing from an earlier content remains.
    sparsem::reset_ija(f);
    const std::int32_t n = std::max(c.matrix.n, 0);
    f.n = c.matrix.n;
    // One slot per row plus maxu: for n=4 and maxu=6, ja and a hold 10 entries and ia holds 5.
    f.nnz = n + maxu;
    f.ia.assign(static_cast<std::size_t>(n) + 1, 0);
    f.ja.assign(static_cast<std::size_t>(f.nnz), 0);
    f.a.assign(static_cast<std::size_t>(f.nnz), 0.0);
    const morvel_detail::segments at{sizes[4], sizes[5], sizes[6], sizes[7], sizes[8], sizes[9], sizes[10], 0};
    const morvel_detail::factor_view factor(morvel_detail::work_words(s.work.span()), at, n);
    morvel_detail::morvel_export_factor(factor, f.ia, f.ja, f.a);
    return o;
}

// Writes the matrix to N::dump_file as unformatted records. The records are the tag, then a header
// of order, entry count and the widths of indices, pointers, values and right-hand side, then ia,
// ja and a, and finally the right-hand side when one is given.
template <class Ptr>
void dump_matrix(call_context<Ptr>& c) {
    using N = names<Ptr>;
    using morvel_detail::write_record_or_stop;
    const auto& args = c.args;
    if (std::is_same_v<Ptr, std::int32_t> && c.verbose >= 1) print("morvel90: dump ija to \"xx_ija4.bin\"");
    // The width is 8 for RS8, 4 for RS and 0 when neither is given, so the header tells a reader
    // whether a last record follows.
    const std::int32_t rhs_width = args.RS8 ? 8 : args.RS ? 4 : 0;
    int iostat = 0;
    const int unit = open_new_unit(
        {.file = std::string(N::dump_file), .form = file_form::unformatted, .status = file_status::replace}, &iostat);
    // A unit of 0 means the file did not open; the call prints a line and stops.
    if (unit == 0) {
        print_entry_line<Ptr>(": cannot open " + std::string(N::dump_file));
        stop();
    }
    const auto& M = c.matrix;
    const std::int32_t n = M.n, index_width = 4, pointer_width = sizeof(Ptr), value_width = 8;
    // The entry count comes from the length of ja, not from nnz.
    const Ptr entries = static_cast<Ptr>(M.ja.size());
    write_record_or_stop(unit, {std::as_bytes(std::span(N::dump_tag))});
    write_record_or_stop(unit, {as_bytes_of(n), as_bytes_of(entries), as_bytes_of(index_width),
                                as_bytes_of(pointer_width), as_bytes_of(value_width), as_bytes_of(rhs_width)});
    write_record_or_stop(unit, {as_bytes_of(M.ia)});
    write_record_or_stop(unit, {as_bytes_of(M.ja)});
    write_record_or_stop(unit, {as_bytes_of(M.a)});
    if (args.RS8) write_record_or_stop(unit, {as_bytes_of(*args.RS8)});
    else if (args.RS) write_record_or_stop(unit, {as_bytes_of(*args.RS)});
    morvel_detail::close_written_or_stop(unit, N::dump_file);
}

// The template is defined in this file, so both widths are instantiated here for their callers.
template void dump_matrix(call_context<std::int32_t>& c);
template void dump_matrix(call_context<std::int64_t>& c);

}  // namespace tallix::sparseop::interface_detail
