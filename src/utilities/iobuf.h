// Buffered unit I/O: 32-bit words streamed to and from an unformatted
// sequential file through a per-unit buffer. Each buffer load goes to the
// file as a record pair: a record holding the word count n, then a record of
// the n words. Calling order: iob_open; iob_write any number of times;
// iob_rewind (writes the partly filled buffer); iob_read in calls of any
// size; iob_close or iob_delete.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tallix::utilities {

inline constexpr std::int32_t iob_open = 1;
inline constexpr std::int32_t iob_write = 2;
inline constexpr std::int32_t iob_read = 3;
inline constexpr std::int32_t iob_rewind = 4;
inline constexpr std::int32_t iob_close = 5;
inline constexpr std::int32_t iob_delete = 6;

inline constexpr std::int32_t iob_last_unit = 89999;
inline constexpr std::int32_t iob_default_bufsize = 1024;
// Status of an iob_read whose next record holds more words than the buffer.
inline constexpr std::int32_t iob_record_too_long = 5101;

// op: one of the operation codes; unit: 1..89,999 (5 and 6, standard input
// and output, are refused). iob_write appends `data`, iob_read fills it and
// sets `status` (0, or the failed read's status). `bufsize` (default 1024,
// at least 1) and `file` (default "fort.<unit>") are read by iob_open only.
// Misuse prints its message and returns; an unknown op, or iob_write on a
// unit that is not opened, stops.
void iobuf(std::int32_t op, std::int32_t unit, std::optional<std::span<std::int32_t>> data = std::nullopt,
           std::int32_t* status = nullptr, std::optional<std::int32_t> bufsize = std::nullopt,
           std::optional<std::string_view> file = std::nullopt);

// iob_write and iob_read of a whole vector; other operations print a line
// and do nothing. Doubles travel as their two 32-bit halves in memory order;
// doubles that a short read did not reach keep their values.
void iobuf_int_vector(std::int32_t op, std::int32_t unit, std::span<std::int32_t> data,
                      std::int32_t* status = nullptr);
void iobuf_real8_vector(std::int32_t op, std::int32_t unit, std::span<double> data, std::int32_t* status = nullptr);

}  // namespace tallix::utilities
