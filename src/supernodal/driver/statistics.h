// The statistics report of the solver (dispatcher task 80): sizes, methods,
// supernodes, memory figures and step times from the parameter tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tallix::kivrapak {

// Prints the report on standard output: an empty line, the banner and a
// line of hyphens, then "  No sparse matrix is given." at status 1 or less,
// or the 35 lines of the report and an empty line. `index_width`, the byte
// width of the caller's row starts (4 or 8), is printed when given.
// Initialises the solver first on its first use.
void kivra_statistics(std::optional<std::int32_t> index_width = {});

// The commonest width snode(s+1) - snode(s), s = 1..ns, and how many
// supernodes have it (the smallest width among equally common ones); 0 and
// 0 when ns < 1. snode must hold ns + 1 entries.
void most_frequent_supernode_width(std::int32_t ns, std::span<const std::int32_t> snode, std::int32_t& width,
                                   std::int32_t& count);

}  // namespace tallix::kivrapak
