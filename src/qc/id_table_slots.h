// The slots of an ID table (a Hashtable of identifier keys): the data words
// and key words of a slot and the identifier it holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "utilities/hashtable.h"

namespace tallix::qc {

// Data word k (from 1) and the key words of slot `slot` (from 1) of a
// Hashtable.
inline std::int32_t& data_word(utilities::Hashtable& t, std::int64_t slot, std::int32_t k) {
    return t.table[static_cast<std::size_t>((slot - 1) * (t.keylen + std::int64_t{t.datalen}) + t.keylen + k - 1)];
}
inline std::int32_t data_word(const utilities::Hashtable& t, std::int64_t slot, std::int32_t k) {
    return t.table[static_cast<std::size_t>((slot - 1) * (t.keylen + std::int64_t{t.datalen}) + t.keylen + k - 1)];
}
inline std::span<const std::int32_t> key_words(const utilities::Hashtable& t, std::int64_t slot) {
    return {t.table.data() + (slot - 1) * (t.keylen + std::int64_t{t.datalen}), static_cast<std::size_t>(t.keylen)};
}
// The identifier held by a slot, without trailing blanks.
std::string slot_identifier(const utilities::Hashtable& t, std::int64_t slot);

}  // namespace tallix::qc
