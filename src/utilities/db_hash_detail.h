// What the keyed record table's own files share: the component flags, key
// packing, the slot search of a table and the growth trigger.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/db_hash.h"

namespace tallix::utilities::detail {

// The flags select_db_hash sets (both at once); off at start.
bool db_jenkins_selected();
bool db_pow2_selected();

// Slots of a table asked for `requested`: at least one, rounded up to a
// power of two for the Murmur3 search (which masks with size - 1).
std::int32_t aligned_size(std::int32_t requested, bool pow2);

// The state check of the record operations with its passing case inline.
inline void require_state(const keyed_table& db, std::int32_t required, std::string_view routine) {
    if (required > 0 ? db.status == required : db.status >= -required) [[likely]]
        return;
    check_db_state(db, required, routine);
}

// Whether `current` addresses a slot (1..size). One unsigned comparison:
// the value arrives late from the slot search, and a single branch on it
// keeps look-ups overlapping.
inline bool current_in_table(const keyed_table& db) {
    return static_cast<std::uint32_t>(db.current - 1) < static_cast<std::uint32_t>(db.size);
}

// Words of the key field (the key occupies words 1..k of every record).
inline std::int32_t key_word_count(const keyed_table& db) { return db.field_specs[db.index - 1].last; }
inline std::int32_t* record(keyed_table& db, std::int32_t slot) {
    return db.records.data() + static_cast<std::int64_t>(slot - 1) * db.reclen;
}
inline const std::int32_t* record(const keyed_table& db, std::int32_t slot) {
    return db.records.data() + static_cast<std::int64_t>(slot - 1) * db.reclen;
}
inline bool slot_filled(const keyed_table& db, std::int32_t slot) {
    const std::int32_t* r = record(db, slot);
    for (std::int32_t w = 0; w < key_word_count(db); ++w)
        if (r[w] != 0) return true;
    return false;
}

// A short word buffer for packed values: no allocation up to 16 words.
class packed_words {
public:
    explicit packed_words(std::size_t n) : n_(n) {
        if (n > small_.size()) large_.resize(n);
    }
    std::int32_t* data() { return n_ > small_.size() ? large_.data() : small_.data(); }
    std::span<std::int32_t> span() { return {data(), n_}; }

private:
    std::size_t n_;
    std::array<std::int32_t, 16> small_{};
    std::vector<std::int32_t> large_;
};

// Text packed four characters to a word, the first character in the lowest
// byte: trailing blanks removed, then blank-padded or cut to 4 * words.size().
void pack_text(std::string_view value, std::span<std::int32_t> words);
// The first `nchars` characters held by packed words.
std::string unpack_text(const std::int32_t* words, std::size_t nchars);

// The slot search of the table's mode; a search that gives up stops.
std::int32_t search_slot(keyed_table& db, std::span<const std::int32_t> key, std::int32_t mode);

}  // namespace tallix::utilities::detail
