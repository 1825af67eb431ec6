// Numbered units: one registry serves every module.
//
// Units 5 and 6 are standard input and output. A unit written or read before
// it is opened is connected to the file "fort.<n>". Every transfer returns an
// iostat (items.h): 0, iostat_end, iostat_eor or a positive error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/items.h"

namespace tallix {

inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;

enum class file_form { formatted, unformatted };
enum class file_access { sequential, stream };
enum class file_status { unknown, old, fresh, replace, scratch };  // fresh: STATUS='NEW'
enum class file_action { readwrite, read, write };
enum class file_position { asis, rewind, append };

struct open_spec {
    std::string file;  // empty: "fort.<n>", or a unique name for scratch
    file_form form = file_form::formatted;
    file_access access = file_access::sequential;
    file_status status = file_status::unknown;
    file_action action = file_action::readwrite;
    file_position position = file_position::asis;
};

// Opens a file on a unit; a unit already connected is closed first.
// Returns 0 or a positive iostat (missing file for old, existing for fresh ...).
int open_unit(int unit, const open_spec& spec);
// Opens on a new unit number chosen by the registry (negative, never clashing
// with numbered units); returns the unit or 0 with `iostat` set.
int open_new_unit(const open_spec& spec, int* iostat = nullptr);
// Closes; keep=false deletes the file. Scratch files are always deleted.
// Closing a unit that is not connected does nothing. Returns 0, or the
// iostat of a failed final write or close (a full disk shows here), so a
// writer can tell a complete file from a cut one.
int close_unit(int unit, bool keep = true);
// Flushes and closes every unit (normal or fatal end of the process).
void close_all_units();
void flush_unit(int unit);
// Flushes every unit and standard output (before an outside program starts).
void flush_all_units();

// Closes a unit (keeping its file) when it goes out of scope, also when a
// stop passes through; 0: nothing to close. A unit with no file connected
// (such as the -1 of a failed open) closes nothing either.
class unit_closer {
public:
    explicit unit_closer(int unit) : unit_(unit) {}
    ~unit_closer() { close(); }
    unit_closer(const unit_closer&) = delete;
    unit_closer& operator=(const unit_closer&) = delete;
    // Closes now; nothing is left to close at the end of the scope.
    void close() {
        if (unit_ != 0) close_unit(unit_);
        unit_ = 0;
    }

private:
    int unit_;
};

bool unit_opened(int unit);
// First unit in lo..hi (or hi..lo when from_top) that is not connected;
// nothing when every unit of the range is connected or the range is empty.
std::optional<int> first_free_unit(int lo, int hi, bool from_top = false);

struct unit_info {
    bool opened = false;
    std::string name;  // as opened, trailing blanks removed
    file_form form = file_form::formatted;
    file_access access = file_access::sequential;
    file_action action = file_action::readwrite;
    std::int64_t position = 0;  // stream access: 1-based byte position of the next transfer
};
unit_info inquire_unit(int unit);

struct file_info {
    bool exists = false;
    bool opened = false;
    int unit = 0;             // the unit it is connected to, when opened
    std::int64_t size = -1;   // bytes; -1 when it does not exist
};
file_info inquire_file(std::string_view name);

int rewind_unit(int unit);
int backspace_unit(int unit);  // back to the start of the record last read or written
bool at_end_of_file(int unit);  // the last read on the unit hit end of file

// Formatted sequential records. read_line gives the record without its line
// end (LF, or CR LF; a lone CR is a character). write_line ends the record
// unless advance is false, in which case the next write continues it; a text
// holding '\n' writes several records in one transfer.
int read_line(int unit, std::string& line);
int write_line(int unit, std::string_view text, bool advance = true);
// Non-advancing character reads: the next character, iostat_eor at the end of
// the record (the record is then consumed), iostat_end at end of file.
int read_char(int unit, char& c);

// Unformatted sequential records, framed by their 4-byte little-endian
// lengths and split into subrecords above subrecord_limit() bytes.
using const_bytes = std::span<const std::byte>;
using mut_bytes = std::span<std::byte>;
template <class T>
    requires std::is_trivially_copyable_v<T>
const_bytes as_bytes_of(const T& x) { return std::as_bytes(std::span<const T>(&x, 1)); }
template <class T>
const_bytes as_bytes_of(std::span<const T> a) { return std::as_bytes(a); }
template <class T, class Alloc>
const_bytes as_bytes_of(const std::vector<T, Alloc>& a) { return std::as_bytes(std::span<const T>(a)); }
template <class T>
    requires std::is_trivially_copyable_v<T>
mut_bytes as_writable_bytes_of(T& x) { return std::as_writable_bytes(std::span<T>(&x, 1)); }
template <class T>
mut_bytes as_writable_bytes_of(std::span<T> a) { return std::as_writable_bytes(a); }
template <class T, class Alloc>
mut_bytes as_writable_bytes_of(std::vector<T, Alloc>& a) { return std::as_writable_bytes(std::span<T>(a)); }

// One record made of the parts, in order.
int write_record(int unit, std::initializer_list<const_bytes> parts);
// Reads one record into the parts; a record longer than the parts is
// skipped past, a shorter one is iostat_short_record. `length`, when given,
// receives the length in bytes of the whole record read (its subrecords
// together), so that a reader can refuse a record longer than its parts.
int read_record(int unit, std::initializer_list<mut_bytes> parts, std::int64_t* length = nullptr);
// Reads one whole record.
int read_record(int unit, std::vector<std::byte>& record);
int skip_record(int unit);

// The largest subrecord (2,147,483,639 bytes); tests may lower it.
std::int64_t subrecord_limit();
void set_subrecord_limit(std::int64_t bytes);

// Stream access: bytes at 1-based positions; pos 0 means the current position.
int stream_write(int unit, const_bytes data, std::int64_t pos = 0);
int stream_read(int unit, mut_bytes data, std::int64_t pos = 0);

// Unique name in the working directory starting with `stem` (for growth and
// per-thread work files).
std::string unique_file_name(std::string_view stem);

// Removes the file of that name if it exists; true when removed.
bool remove_file(std::string_view name);

}  // namespace tallix
