// Memory visited at random (the slots of hash tables) gains from huge pages:
// fewer page faults when it is first written, fewer address translations
// after.
#pragma once

#include <cstddef>

namespace tallix {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Asks the system to back the whole huge pages inside [p, p + bytes) by huge
// pages, where it offers them. Call it before the memory is first written;
// it changes nothing else.
void advise_huge_pages(void* p, std::size_t bytes);

}  // namespace tallix
