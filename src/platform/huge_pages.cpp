/*
 * Asks the kernel to back with huge pages only the whole huge pages that lie inside the given
 * range.
 */
#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tallix {

void advise_huge_pages(void* p, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
    // With start 0x300000 and 3 MiB, first is 0x400000 and last is 0x600000, so one page is
    // advised.
    const std::uintptr_t last = (start + bytes) / huge_page_bytes * huge_page_bytes;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tallix
