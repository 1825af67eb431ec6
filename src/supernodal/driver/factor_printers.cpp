// The factor as dense tables of values, positions or supernodes, and the
// queries on the permutation, the supernodes and the version.
#include "supernodal/driver/factor_printers.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "supernodal/driver/state_copies.h"
#include "supernodal/factor_access.h"
#include "supernodal/output_detail.h"

namespace tallix::kivrapak {
namespace {

// Rows 1..neq element by element, each cell given by cell(pos, j) for the
// position pos of L(i, j) (0 when not stored).
template <class Cell>
void print_position_table(const sx2_factor& L, std::optional<std::string_view> title,
                          std::optional<std::string_view> descriptor, Cell&& cell) {
    const std::string f = detail::descriptor_format(descriptor, "(I4)");
    detail::print_title(title);
    // Only the lower triangle is looked up. Cells with j > i get position 0, so the upper part
    // prints as zeros in both tables.
    for (std::int64_t i = 1; i <= L.neq; ++i) {
        // element_row gathers the row's neq cells and prints them as one line.
        detail::element_row row(f);
        for (std::int64_t j = 1; j <= L.neq; ++j) row.add(cell(j <= i ? sx2_locate(L, i, j).pos : 0, j));
        row.print();
    }
}

}  // namespace

void print_sx2_positions(const sx2_factor& L, std::optional<std::string_view> title,
                         std::optional<std::string_view> descriptor) {
    print_position_table(L, title, descriptor, [](std::int64_t pos, std::int64_t) { return pos; });
}

void print_sx2_supernodes(const sx2_factor& L, std::optional<std::string_view> title,
                          std::optional<std::string_view> descriptor) {
    print_position_table(L, title, descriptor, [&](std::int64_t pos, std::int64_t j) {
        // A stored entry shows sol2snode(j), the supernode of its column j; an unstored one shows
        // 0.
        return pos > 0 ? L.sol2snode[j - 1] : 0;
    });
}

void kivra_print_factor(std::optional<std::string_view> title, std::optional<std::string_view> descriptor,
                        bool positions, bool supernodes) {
    kivra_module_state& st = initialised_state();
    if (st.status() < STAT_NUMFAC) return;
    const sx2_factor L = state_factor(st);
    // Title and descriptor travel in 80-character buffers, always passed on.
    const std::string title80 = fit(title.value_or(""), 80);
    const auto chosen = [&](std::string_view fallback) { return fit(descriptor.value_or(fallback), 80); };
    // positions takes precedence when both flags are set; only the values table uses the F11.5
    // default.
    if (positions) {
        print_sx2_positions(L, title80, chosen("I5"));
    } else if (supernodes) {
        print_sx2_supernodes(L, title80, chosen("I5"));
    } else {
        print_sx2_factor(L.neq, L, title80, chosen("F11.5"));
    }
}

// The title is ignored. A given format is cut to 80 characters, and perm and iperm each go out in
// a single write.
void kivra_print_permutation(std::optional<std::string_view>, std::optional<std::string_view> format) {
    const kivra_module_state& st = initialised_state();
    if (st.status() < STAT_SYMFAC) return;
    const std::string f = format ? std::string(format->substr(0, 80)) : "(30I3)";
    print_formatted(f, {st.perm.span()});
    print_formatted(f, {st.iperm.span()});
}

void kivra_get_permutation(std::span<std::int32_t> perm_out, std::span<std::int32_t> iperm_out) {
    const kivra_module_state& st = initialised_state();
    if (st.status() < STAT_SYMFAC) return;
    const auto copy = [](const solver_array<std::int32_t>& from, std::span<std::int32_t> to) {
        // Copies as many leading elements as both the array and the output hold, so an empty
        // output copies nothing.
        std::copy_n(from.data(), std::min<std::int64_t>(from.size(), static_cast<std::int64_t>(to.size())),
                    to.begin());
    };
    copy(st.perm, perm_out);
    copy(st.iperm, iperm_out);
}

void kivra_print_supernodes() {
    const kivra_module_state& st = initialised_state();
    const std::int64_t ns = low32(st.IPAR(ipar::ns));
    // snode must hold ns + 1 entries because the widths read snode[s + 1]. For snode = {1, 3, 4}
    // and ns = 2, the lines are 1 2 and 2 1.
    if (!st.snode.present() || ns > 20 || st.snode.size() <= std::max<std::int64_t>(ns, 0)) return;
    std::vector<std::int32_t> numbers(static_cast<std::size_t>(std::max<std::int64_t>(ns, 0)));
    std::iota(numbers.begin(), numbers.end(), 1);
    std::vector<std::int32_t> widths(numbers.size());
    for (std::size_t s = 0; s < widths.size(); ++s) widths[s] = st.snode[s + 1] - st.snode[s];
    print_formatted("(A)", {"SuperNodes:"});
    print_formatted("(100I5)", {numbers});
    print_formatted("(100I5)", {widths});
}

std::string kivra_version() { return kivra_version_text; }

void kivra_get_sol2snode(std::span<std::int32_t> out) {
    // Reads the state without initialising it. Any failed condition zero-fills all of out, not
    // just neq elements.
    const kivra_module_state& st = solver_state();
    const std::int64_t neq = low32(st.IPAR(ipar::neq));
    if (st.sol2snode.present() && neq >= 1 && st.sol2snode.size() >= neq &&
        static_cast<std::int64_t>(out.size()) >= neq) {
        std::copy_n(st.sol2snode.data(), neq, out.begin());
        return;
    }
    std::fill(out.begin(), out.end(), 0);
}

}  // namespace tallix::kivrapak
