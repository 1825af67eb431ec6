// The supernodal factor printed as a dense lower triangle, for inspecting
// small problems.
#include <string>
#include <vector>

#include "platform/format.h"
#include "supernodal/output_detail.h"
#include "supernodal/sx2_storage.h"

namespace tallix::kivrapak {

// Prints n rows of n values; entries above the diagonal and unstored entries print as 0.0. The
// default format is "(100F10.5)".
void print_sx2_factor(std::int64_t n, const sx2_factor& L, std::optional<std::string_view> title,
                      std::optional<std::string_view> descriptor) {
    const std::string row_format = detail::descriptor_format(descriptor, "(100F10.5)");
    detail::print_title(title);
    if (n < 1) return;
    std::vector<double> row(static_cast<std::size_t>(n));
    for (std::int64_t i = 1; i <= n; ++i) {
        for (std::int64_t j = 1; j <= n; ++j) {
            // Positions are 1-based and 0 means not stored; entries above the diagonal are skipped
            // without a lookup.
            const std::int64_t pos = j <= i ? sx2_locate(L, i, j).pos : 0;
            row[j - 1] = pos > 0 ? L.ELNZ[pos - 1] : 0.0;
        }
        print_formatted(row_format, {std::span<const double>(row)});
    }
}

}  // namespace tallix::kivrapak
