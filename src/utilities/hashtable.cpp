// Hashtable: lookup3 probing, insertion, growth in memory or through a
// scratch file, printing, and the packing of texts into key words.
#include "utilities/hashtable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/format.h"
#include "platform/huge_pages.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::utilities {

namespace {

static_assert(std::endian::native == std::endian::little, "scratch rows are written little-endian");

// Probing stops after this many occupied slots whose keys differ, and the caller gets slot 0.
constexpr int failed_comparison_limit = 5000;

// The words in one slot column: the key rows, then the data rows.
std::int64_t rows_of(const Hashtable& ht) { return static_cast<std::int64_t>(ht.keylen) + ht.datalen; }

// trunc(float(nentry) * 0.8f), the product in double.
std::int64_t fill_limit(std::int64_t nentry) {
    // With the factor near 0.8, nentry 65536 gives 52428, so the 52428th insertion triggers
    // growth.
    return static_cast<std::int64_t>(static_cast<double>(static_cast<float>(nentry)) * sp(0.8));
}

struct probe_outcome {
    std::int64_t slot;  // 0 when the search gave up
    bool found;
};

// Probe sequence: h = hashword2(keylen, key, keylen), then each further h
// seeded by the previous; slot h mod nentry + 1.
std::int64_t first_hash(word_view key, std::int32_t keylen) { return lookup3_hashword2(keylen, key, keylen); }
// h is never negative because hashword2 shifts its result right by one bit, so the slot is always
// in 1..nentry.
std::int64_t slot_of(std::int64_t h, std::int64_t nentry) { return h % nentry + 1; }

probe_outcome probe(word_view key, std::int32_t keylen, const std::int32_t* table, std::int64_t rows,
                    std::int64_t nentry) {
    std::int64_t h = first_hash(key, keylen);
    for (int failed = 0;;) {
        const std::int64_t s = slot_of(h, nentry);
        const std::int32_t* column = table + (s - 1) * rows;
        // Emptiness is read from data word 1, the entry number, not from the key rows: entry
        // numbers start at 1, so an all-zero key can still be stored. The first empty slot reached
        // is both the find answer and the insertion point.
        if (column[keylen] == 0) return {s, false};
        bool equal = true;
        for (std::int32_t k = 0; k < keylen && equal; ++k) equal = static_cast<std::uint32_t>(column[k]) == key[k];
        if (equal) return {s, true};
        if (++failed == failed_comparison_limit) return {0, false};
        // Each next probe depends only on the key and the previous hash, so the same key retraces
        // the same sequence after growth.
        h = lookup3_hashword2(keylen, key, h);
    }
}

// A new zeroed table of `words` words in place of the old one; its slots are
// visited at random, so it asks for huge pages before it is written.
void new_zeroed_table(std::vector<std::int32_t>& table, std::size_t words) {
    // Swapping with an empty vector frees the old storage first. Reserving before the advice lets
    // the huge-page request cover pages that nothing has touched yet; assign then zeroes every
    // slot.
    std::vector<std::int32_t>().swap(table);
    table.reserve(words);
    advise_huge_pages(table.data(), words * sizeof(std::int32_t));
    table.assign(words, 0);
}

// Places a whole row of a growing table into the first empty slot of its key
// (or the slot holding the same key).
void place_row(const std::int32_t* row, Hashtable& ht) {
    const std::int64_t rows = rows_of(ht);
    // Whole rows are copied, entry number included, so entry numbers survive growth. The new table
    // is zeroed and larger, so a row only stops here if probing gives up.
    const probe_outcome at = probe(word_view(row), ht.keylen, ht.table.data(), rows, ht.nentry);
    if (at.slot == 0) stop("hashtable_expand: entry could not be placed");
    std::copy(row, row + rows, ht.table.data() + (at.slot - 1) * rows);
}

void announce_growth(const Hashtable& ht, std::string_view where, std::int64_t old_nentry) {
    if (ht.verbose)
        write_line(stdout_unit, "   hash expanded on " + std::string(where) + ": entries from " + i0(old_nentry) +
                                    " to " + i0(ht.nentry));
}

void need_table(const Hashtable& ht, std::string_view routine) {
    if (ht.nentry < 1 || ht.table.empty()) stop(std::string(routine) + ": table not initialised");
}

}  // namespace

void hashtable_init(Hashtable& ht, std::int32_t keylen, std::int32_t nentry, std::int32_t datalen,
                    std::string_view storage, bool verbose) {
    if (keylen < 1) stop("hashtable_init: keylen must be at least 1, got " + i0(keylen));
    // Insertion writes data words 1..4, so fewer than four would overrun the slot.
    if (datalen < 4) stop("hashtable_init: datalen must be at least 4, got " + i0(datalen));
    ht.datalen = datalen;
    ht.nentry = std::max(nentry, 1);
    ht.storage = fit(storage, 3);
    ht.verbose = verbose;
    ht.keylen = keylen;
    // The all-zero table makes every slot empty.
    new_zeroed_table(ht.table, static_cast<std::size_t>(rows_of(ht) * ht.nentry));
    ht.nfilled = 0;
    ht.maxfill = fill_limit(ht.nentry);
}

// nentry of -1 makes find and insert stop until hashtable_init runs again.
void hashtable_reset(Hashtable& ht) {
    ht.table.clear();
    ht.table.shrink_to_fit();
    ht.nentry = -1;
    ht.nfilled = 0;
    ht.maxfill = 0;
    ht.keylen = 0;
    ht.storage = "fil";
    ht.verbose = true;
}

void hashtable_find(word_view key, const Hashtable& ht, std::int32_t& entry, std::int64_t& slot) {
    need_table(ht, "hashtable_find");
    const probe_outcome at = probe(key, ht.keylen, ht.table.data(), rows_of(ht), ht.nentry);
    slot = at.slot;
    if (at.slot == 0)
        entry = -1;
    else
        entry = at.found ? ht.table[(at.slot - 1) * rows_of(ht) + ht.keylen] : 0;
}

void hashtable_prefetch(word_view key, const Hashtable& ht) {
    // Unlike find and insert, an uninitialised table is silently ignored here, and only the first
    // probe's slot is touched.
    if (ht.nentry < 1 || ht.table.empty()) return;
    const std::int64_t s = slot_of(first_hash(key, ht.keylen), ht.nentry);
    __builtin_prefetch(ht.table.data() + (s - 1) * rows_of(ht));
}

void hashtable_insert(word_view key, Hashtable& ht, std::int32_t& entry, std::int64_t& slot) {
    need_table(ht, "hashtable_insert");
    const std::int64_t rows = rows_of(ht);
    const probe_outcome at = probe(key, ht.keylen, ht.table.data(), rows, ht.nentry);
    slot = at.slot;
    if (at.slot == 0) {
        entry = -1;
        return;
    }
    std::int32_t* column = ht.table.data() + (at.slot - 1) * rows;
    if (at.found) {
        entry = column[ht.keylen];
        return;
    }
    // Counting first makes entries 1, 2, 3 ... and keeps nfilled equal to the last entry given.
    ++ht.nfilled;
    entry = static_cast<std::int32_t>(ht.nfilled);
    for (std::int32_t k = 0; k < ht.keylen; ++k) column[k] = static_cast<std::int32_t>(key[k]);
    std::int32_t* data = column + ht.keylen;
    data[0] = entry;
    // Data words past the fourth keep the zeros of the freshly zeroed table, because rows are only
    // ever placed into empty slots.
    data[1] = data[2] = data[3] = -1;
    // Growth happens after the new key is stored, so this call's entry is already final; only its
    // slot can change.
    if (ht.nfilled >= ht.maxfill) {
        hashtable_expand(ht, starts_with_padded(ht.storage, "mem") ? "memory" : "file");
        // The key has moved: give the slot it holds now.
        slot = probe(key, ht.keylen, ht.table.data(), rows, ht.nentry).slot;
    }
}

void hashtable_expand(Hashtable& ht, std::string_view how) {
    const std::int64_t rows = rows_of(ht);
    const std::int64_t old_nentry = ht.nentry;
    // The new size is twice the old one, e.g. 65536 slots become 131072.
    const auto grown = static_cast<std::int64_t>(2.0 * static_cast<double>(static_cast<float>(old_nentry)));
    const bool in_memory = starts_with_padded(how, "mem");

    if (in_memory) {
        // The old and new tables are both held in memory until the loop ends.
        std::vector<std::int32_t> old = std::move(ht.table);
        new_zeroed_table(ht.table, static_cast<std::size_t>(rows * grown));
        ht.nentry = grown;
        for (std::int64_t s = 0; s < old_nentry; ++s) {
            const std::int32_t* row = old.data() + s * rows;
            // A positive entry number marks an occupied row. Rows go back in old-slot order, which
            // does not matter because each row keeps its own entry number.
            if (row[ht.keylen] > 0) place_row(row, ht);
        }
    } else {
        // One table at a time: the occupied rows go to a private scratch
        // stream, the old table is released, and the rows come back.
        open_spec spec;
        spec.file = unique_file_name("hashtable_expansion");
        spec.form = file_form::unformatted;
        spec.access = file_access::stream;
        spec.status = file_status::scratch;
        int iostat = 0;
        const int unit = open_new_unit(spec, &iostat);
        if (unit == 0) stop("ERROR: hashtable_expand: cannot open scratch file " + spec.file);
        std::int64_t written = 0;
        for (std::int64_t s = 0; s < old_nentry; ++s) {
            const std::span<const std::int32_t> row(ht.table.data() + s * rows, static_cast<std::size_t>(rows));
            // Only occupied rows are written, and `written` counts them so that exactly that many
            // are read back.
            if (row[ht.keylen] <= 0) continue;
            if (stream_write(unit, as_bytes_of(row)) != 0) stop("ERROR: hashtable_expand: cannot write scratch file");
            ++written;
        }
        // The old rows are already in the scratch stream, so the old table can be released by
        // new_zeroed_table before the larger one is built.
        ht.nentry = grown;
        new_zeroed_table(ht.table, static_cast<std::size_t>(rows * grown));
        std::vector<std::int32_t> buffer(static_cast<std::size_t>(rows));
        for (std::int64_t r = 0; r < written; ++r) {
            if (stream_read(unit, as_writable_bytes_of(buffer), r == 0 ? 1 : 0) != 0)
                stop("ERROR: hashtable_expand: cannot read scratch file");
            place_row(buffer.data(), ht);
        }
        close_unit(unit);
    }
    announce_growth(ht, in_memory ? "memory" : "file", old_nentry);
    // The fill limit is recomputed for the new size, e.g. 52428 becomes 104857 at 131072 slots.
    ht.maxfill = fill_limit(ht.nentry);
}

void hashtable_print(const Hashtable& ht) {
    write_line(stdout_unit, "Hashtable");
    print_formatted("(a,i10)", {" nentry  =", ht.nentry});
    print_formatted("(a,i10)", {" keylen  =", ht.keylen});
    print_formatted("(a,i10)", {" nfilled =", ht.nfilled});
    print_formatted("(a,i10)", {" maxfill =", ht.maxfill});
    print_formatted("(a,i10)", {" datalen =", ht.datalen});
    if (ht.table.empty() || ht.nentry < 1) return;
    // The format is built from keylen and datalen: the slot number, the key words, two blanks,
    // then the data words.
    const tallix::format slot_line("(i5,':'," + i0(ht.keylen) + "i11,2x," + i0(ht.datalen) + "i11)");
    const std::int64_t rows = rows_of(ht);
    for (std::int64_t s = 1; s <= ht.nentry; ++s) {
        const std::int32_t* column = ht.table.data() + (s - 1) * rows;
        write_formatted(stdout_unit, slot_line,
                        {s, std::span<const std::int32_t>(column, static_cast<std::size_t>(ht.keylen)),
                         std::span<const std::int32_t>(column + ht.keylen, static_cast<std::size_t>(ht.datalen))});
    }
}

namespace {

template <class W>
void pack_chars(std::int32_t n, std::string_view text, std::span<W> words) {
    constexpr std::size_t per_word = sizeof(W);
    // ceil(n / bytes per word) words are written: n = 5 with 4-byte words fills two words, the
    // second holding character 5 in its lowest byte and zeros above. Positions past the end of
    // text but within n are packed as blanks.
    const std::size_t count = n > 0 ? (static_cast<std::size_t>(n) + per_word - 1) / per_word : 0;
    for (std::size_t w = 0; w < count; ++w) {
        std::make_unsigned_t<W> word = 0;
        for (std::size_t b = 0; b < per_word; ++b) {
            const std::size_t i = w * per_word + b;
            if (i >= static_cast<std::size_t>(n)) break;
            const auto c = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
            word |= static_cast<std::make_unsigned_t<W>>(c) << (8 * b);
        }
        words[w] = static_cast<W>(word);
    }
}

template <class W>
void unpack_chars(std::int32_t n, std::span<const W> words, std::string& text) {
    constexpr std::size_t per_word = sizeof(W);
    // Only min(text.size(), n) characters are written; text is never resized, so a short string
    // takes fewer characters.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(std::max(n, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const auto word = static_cast<std::make_unsigned_t<W>>(words[i / per_word]);
        text[i] = static_cast<char>((word >> (8 * (i % per_word))) & 0xFFu);
    }
}

}  // namespace

void str_to_words4(std::int32_t n, std::string_view text, std::span<std::int32_t> words) { pack_chars(n, text, words); }
void str_to_words8(std::int32_t n, std::string_view text, std::span<std::int64_t> words) { pack_chars(n, text, words); }
void words4_to_str(std::int32_t n, std::span<const std::int32_t> words, std::string& text) { unpack_chars(n, words, text); }
void words8_to_str(std::int32_t n, std::span<const std::int64_t> words, std::string& text) { unpack_chars(n, words, text); }

std::int32_t hashtable_free_unit(std::optional<std::int32_t> first, std::optional<std::int32_t> second) {
    // second takes precedence over first, and 10 is used when neither is given.
    const std::int32_t start = second ? *second : first ? *first : 10;
    return first_free_unit(start, 1000).value_or(-1);
}

}  // namespace tallix::utilities
