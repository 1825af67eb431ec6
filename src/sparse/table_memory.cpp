// Memory of hash tables: huge-page backed from 2 MB on.
#include <cstdlib>
#include <new>

#include "platform/huge_pages.h"
#include "sparse/sparsem.h"

namespace tallix::sparsem {

namespace {

std::size_t rounded(std::size_t bytes) { return (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes; }

// A failed allocation goes to the process's out-of-memory handler, as
// operator new's would.
[[noreturn]] void out_of_memory() {
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
}

}  // namespace

template <>
void* table_allocator<double>::allocate_table_bytes(std::size_t bytes) {
    if (bytes < huge_page_bytes) {
        if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
        out_of_memory();
    }
    void* p = std::aligned_alloc(huge_page_bytes, rounded(bytes));
    if (p == nullptr) out_of_memory();
    advise_huge_pages(p, rounded(bytes));
    return p;
}

template <>
void table_allocator<double>::release_table_bytes(void* p, std::size_t) noexcept {
    std::free(p);
}

}  // namespace tallix::sparsem
