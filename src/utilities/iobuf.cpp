// Buffered unit I/O through record pairs.
#include "utilities/iobuf.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::utilities {

namespace {

// Per-unit state. `opened` is 1 while the unit may be used. `write_count` counts the words waiting
// in `buffer` to be written. `read_length` and `read_position` give how many words of the loaded
// pair there are and how many have been handed out. One buffer of `bufsize` words serves both
// writing and reading.
struct iobuf_unit {
    std::int32_t opened = 0;
    std::int32_t bufsize = 0;
    std::int32_t write_count = 0;
    std::int32_t read_length = 0;
    std::int32_t read_position = 0;
    std::vector<std::int32_t> buffer;
};

// Units 1..89,999; an entry exists once the unit was opened.
std::unordered_map<std::int32_t, iobuf_unit> g_units;

// Writes the first n buffer words as a pair: one record holding n, then one record of the n words.
// Callers pass n of at most `bufsize`. If either write fails, the program stops.
void write_pair(std::int32_t unit, iobuf_unit& u, std::int32_t n) {
    const std::span<const std::int32_t> words(u.buffer.data(), static_cast<std::size_t>(n));
    if (write_record(unit, {as_bytes_of(n)}) != 0 || write_record(unit, {as_bytes_of(words)}) != 0)
        stop("ERROR: iobuf: cannot write unit " + i0(unit));
}

// Standard input or output, or a bufsize below 1, prints a line and opens nothing. With no file
// given, an empty name is passed to `open_unit`, and the stop message then names fort.<unit>.
void open_unit_buffer(std::int32_t unit, std::int32_t bufsize, std::optional<std::string_view> file) {
    if (unit == stdin_unit || unit == stdout_unit) {
        print("iobuf: unit ", unit, " is standard input or output");
        return;
    }
    if (bufsize < 1) {
        print("iobuf: bufsize must be at least 1:", bufsize);
        return;
    }
    open_spec spec;
    spec.file = file ? std::string(trim_right(*file)) : std::string();
    spec.form = file_form::unformatted;
    if (open_unit(unit, spec) != 0)
        stop("ERROR: iobuf: cannot open file " + (spec.file.empty() ? "fort." + i0(unit) : spec.file));
    // Reuses the entry of a unit opened before, or creates one. Reopening resets all counters and
    // zeroes a fresh buffer.
    iobuf_unit& u = g_units[unit];
    u.opened = 1;
    u.write_count = u.read_length = u.read_position = 0;
    u.bufsize = bufsize;
    u.buffer.assign(static_cast<std::size_t>(bufsize), 0);
}

// Copies `data` into the buffer in chunks that fit the room left, and writes a full pair each time
// the buffer fills. Example: bufsize 4, write_count 3, 6 words. One word fills the buffer and a
// pair is written, then four more and another pair, and one word is left waiting. On return,
// write_count is always below bufsize.
void append_words(std::int32_t unit, iobuf_unit& u, std::span<const std::int32_t> data) {
    std::size_t left = data.size(), next = 0;
    while (true) {
        const auto room = static_cast<std::size_t>(u.bufsize - u.write_count);
        const std::size_t k = std::min(left, room);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(next), k, u.buffer.begin() + u.write_count);
        u.write_count += static_cast<std::int32_t>(k);
        next += k;
        if (u.write_count == u.bufsize) {
            write_pair(unit, u, u.bufsize);
            u.write_count = 0;
        }
        // `left` is tested before it is reduced. When it exactly equals the room, the buffer has
        // just been written out and the call ends with it empty.
        if (left <= room) return;
        left -= k;
    }
}

// Loads the next record pair into the buffer; 0 or the failed read's status.
// A pair that cannot be read leaves the buffer used up, so the next call
// tries the pair after it.
int load_pair(std::int32_t unit, iobuf_unit& u) {
    u.read_length = u.read_position = 0;
    std::int32_t n = 0;
    if (const int r = read_record(unit, {as_writable_bytes_of(n)})) return r;
    // A count outside 0..bufsize skips its word record so the next load starts at the following
    // pair. A pair with n = 0 loads nothing, and `deliver_words` then loads the next one.
    if (n < 0 || n > u.bufsize) {
        skip_record(unit);
        return iob_record_too_long;
    }
    const std::span<std::int32_t> words(u.buffer.data(), static_cast<std::size_t>(n));
    if (const int r = read_record(unit, {as_writable_bytes_of(words)})) return r;
    u.read_length = n;
    return 0;
}

// Fills `data` from the loaded words, loading pairs as they run out. A failed load returns its
// status at once, and the words copied before it stay in `data`.
int deliver_words(std::int32_t unit, iobuf_unit& u, std::span<std::int32_t> data) {
    std::size_t done = 0;
    while (true) {
        if (u.read_position == u.read_length)
            if (const int r = load_pair(unit, u)) return r;
        const std::size_t k = std::min(data.size() - done, static_cast<std::size_t>(u.read_length - u.read_position));
        std::copy_n(u.buffer.begin() + u.read_position, k, data.begin() + static_cast<std::ptrdiff_t>(done));
        u.read_position += static_cast<std::int32_t>(k);
        done += k;
        if (done >= data.size()) return 0;
    }
}

}  // namespace

// All misuse checks run before any work, so several messages can print for one call.
void iobuf(std::int32_t op, std::int32_t unit, std::optional<std::span<std::int32_t>> data, std::int32_t* status,
           std::optional<std::int32_t> bufsize, std::optional<std::string_view> file) {
    bool refused = false;
    const bool in_range = unit >= 1 && unit <= iob_last_unit;
    if (!in_range) {
        print("iobuf: un= ", unit, " must be > 0 and < ", iob_last_unit + 1);
        refused = true;
    }
    const auto found = in_range ? g_units.find(unit) : g_units.end();
    // An entry is kept after close with `opened` 0, so `u` is null for closed units as well as for
    // units never opened.
    iobuf_unit* u = found != g_units.end() && found->second.opened == 1 ? &found->second : nullptr;
    // `iob_open` is the only operation accepted on a unit that is not opened.
    if (in_range && op != iob_open && !u) {
        print("iobuf: unit ", unit, " not opened");
        refused = true;
    }
    if ((op == iob_write || op == iob_read) && !data) {
        print("iobuff: data variable missing");
        refused = true;
    }
    // An unknown op stops even when an earlier check already refused the call.
    if (op < iob_open || op > iob_delete) {
        print("iobuf: parameter should be one of: ", "iob_open, iob_write, iob_rewind, iob_read");
        print("        iob_close or iob_delete");
        stop();
    }
    if (op == iob_write && in_range && !u) {
        print("iobuf: unit not opened:", unit);
        stop();
    }
    if (refused) return;

    switch (op) {
        case iob_open: open_unit_buffer(unit, bufsize.value_or(iob_default_bufsize), file); break;
        case iob_write: append_words(unit, *u, *data); break;
        // `status` is written only when a pointer is given and the call was not refused.
        case iob_read: {
            const int r = deliver_words(unit, *u, *data);
            if (status) *status = r;
            break;
        }
        // Pending words go out as a short pair so a read after the rewind sees them. Any loaded
        // read words are dropped so reading restarts at the first pair.
        case iob_rewind:
            if (u->write_count >= 1) {
                write_pair(unit, *u, u->write_count);
                u->write_count = 0;
            }
            u->read_length = u->read_position = 0;
            rewind_unit(unit);
            break;
        // The second argument of `close_unit` tells close from delete. The buffer memory is freed,
        // and the entry stays with `opened` 0.
        case iob_close:
        case iob_delete:
            close_unit(unit, op == iob_close);
            u->opened = 0;
            u->buffer.clear();
            u->buffer.shrink_to_fit();
            break;
    }
}

void iobuf_int_vector(std::int32_t op, std::int32_t unit, std::span<std::int32_t> data, std::int32_t* status) {
    if (op != iob_write && op != iob_read) {
        print("IOBUF with present integer vector limited to", " iob_write and iob_read operations");
        return;
    }
    iobuf(op, unit, data, status);
}

// Each double is copied into two words, so the unit streams 2 × size words. The copy is made
// before a read too, so words that a short read leaves unfilled copy back the old values.
void iobuf_real8_vector(std::int32_t op, std::int32_t unit, std::span<double> data, std::int32_t* status) {
    if (op != iob_write && op != iob_read) {
        print("IOBUF with present real8 vector limited to", " iob_write and iob_read operations");
        return;
    }
    std::vector<std::int32_t> words(2 * data.size());
    std::memcpy(words.data(), data.data(), data.size_bytes());
    iobuf(op, unit, std::span<std::int32_t>(words), status);
    if (op == iob_read) std::memcpy(data.data(), words.data(), data.size_bytes());
}

}  // namespace tallix::utilities
