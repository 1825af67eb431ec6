// Hashtable: an open-addressing table of keys of `keylen` 32-bit words with
// data words beside each key. Keys receive entry numbers 1, 2, 3 ... in the
// order of first insertion; the numbers never change. The table doubles when
// 80 % full, in memory ("mem") or through a scratch file (any other
// storage, the default "fil"). Slots follow lookup3_hashword2 (hashing.h).
//
// Column s (1-based slot) of `table`: rows 1..keylen the key, row keylen + 1
// (data word 1) the entry number, 0 while the slot is empty, further data
// words the caller's. A new entry's data words 1..4 are (entry, -1, -1, -1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/hashing.h"

namespace tallix::utilities {

struct Hashtable {
    std::string storage = "fil";  // 3 characters
    bool verbose = true;          // print a line at each growth
    std::int64_t nentry = -1;     // slots
    std::int64_t nfilled = 0;     // keys stored, the last entry number given
    std::int64_t maxfill = 0;     // growth when nfilled reaches it
    std::int32_t keylen = 0;
    std::int32_t datalen = 4;
    std::vector<std::int32_t> table;  // (keylen + datalen) x nentry
};

// nentry below 1 is raised to 1; keylen below 1 and datalen below 4 stop.
void hashtable_init(Hashtable& ht, std::int32_t keylen, std::int32_t nentry = 65536, std::int32_t datalen = 4,
                    std::string_view storage = "fil", bool verbose = true);
void hashtable_reset(Hashtable& ht);

// entry and slot of a present key; entry 0 and the empty slot where it would
// go when absent; entry -1 and slot 0 when the search gives up after 5000
// failed comparisons. `key` holds at least keylen words.
void hashtable_find(word_view key, const Hashtable& ht, std::int32_t& entry, std::int64_t& slot);
// Asks the processor for the slot where a search for `key` starts, and
// changes nothing: a caller that knows its next keys ahead lets their first
// memory waits overlap.
void hashtable_prefetch(word_view key, const Hashtable& ht);
// Find-or-insert; an absent key gets entry nfilled + 1. The slot returned is
// where the key is after any growth the insertion caused.
void hashtable_insert(word_view key, Hashtable& ht, std::int32_t& entry, std::int64_t& slot);
// Doubles the table: in memory when `how` begins with "mem", else through a
// scratch file.
void hashtable_expand(Hashtable& ht, std::string_view how);
void hashtable_print(const Hashtable& ht);

// Characters 1..n of text packed four (eight) to a word, the first character
// in the lowest byte; bytes past n are zero. `words` holds ceil(n/4) (ceil(n/8)).
void str_to_words4(std::int32_t n, std::string_view text, std::span<std::int32_t> words);
void str_to_words8(std::int32_t n, std::string_view text, std::span<std::int64_t> words);
// The inverse: characters 1..n of `text` (as far as it reaches) from the words.
void words4_to_str(std::int32_t n, std::span<const std::int32_t> words, std::string& text);
void words8_to_str(std::int32_t n, std::span<const std::int64_t> words, std::string& text);

// The first unit not in use from `second`, else `first`, else 10, up to
// 1000; -1 when none.
std::int32_t hashtable_free_unit(std::optional<std::int32_t> first = std::nullopt,
                                 std::optional<std::int32_t> second = std::nullopt);

}  // namespace tallix::utilities
