/*
 * Allocates zeroed arrays through fallible_calloc, retrying after the installed new handler as
 * operator new does.
 */
#include "platform/large_arrays.h"

#include <cstdint>
#include <cstdlib>

#include "platform/fallible.h"

namespace tallix {

void* allocate_large_array(std::size_t count, std::size_t size) {
    if (size != 0 && count > PTRDIFF_MAX / size) throw std::bad_alloc();
    for (;;) {
        // A zero count asks for one element, so the result is never null.
        if (void* p = fallible_calloc(count > 0 ? count : 1, size)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace tallix
