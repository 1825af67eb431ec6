// Loading a marker file into a genotype storage with the ID table: the
// loader, its line readers (one per storage, one for identifiers), the
// identifier pass of the fast mode, the duplicate report and the readers of
// the same family.
//
// A line is read by its fixed columns as the format "(A<F>,<B-F>X,<M>I1)"
// (F1.0 for "real64", F<w>.<d> for real genotypes) reads it: the identifier
// field of F characters, then M genotype fields with no separator; a line
// shorter than the fields reads blanks, and a blank field is 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "markers/byte_stream.h"
#include "markers/genotype_chars.h"
#include "markers/marker_text_files.h"
#include "platform/clocks.h"
#include "platform/fixedread.h"
#include "platform/listread.h"
#include "qc/detail.h"
#include "qc/id_table_slots.h"
#include "qc/input_files.h"
#include "qc/qc_genomic.h"
#include "qc/qc_genomic_detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_genomic {

using namespace tallix::qc;
using utilities::Hashtable;

namespace {

// The identifier of a line, the bookkeeping of repeats and the progress
// line shared by every reader of the family.
class id_recorder {
public:
    id_recorder(Hashtable& table, std::int32_t animals)
        : table_(table), animals_(animals), key_(static_cast<std::size_t>(std::max(table.keylen, 1))),
          text_(4 * key_.size(), ' '), reference_(cpu_seconds()) {}

    // The number of the line to be read next.
    std::int32_t next_line() const { return lines_ + 1; }

    // Takes the next line, `readable` whether it could be read and `field`
    // its identifier: 0 to go on, or the status that ends the reading (the
    // line's number for a line that cannot be read or whose identifier the
    // table cannot place, -2 for a line past the A expected).
    std::int32_t take(bool readable, std::string_view field) {
        ++lines_;
        if (!readable) return lines_;
        if (lines_ > animals_) return -2;
        if (!record(field, lines_)) return lines_;
        progress();
        return 0;
    }

    // The status at the end of the file.
    std::int32_t end_status() const { return lines_ == animals_ && repeats_ == 0 ? 0 : -3; }

private:
    // Inserts the identifier field of a line (left-adjusted, blank-padded
    // to the key's characters) and counts a repeat; false when the table
    // could not place it.
    bool record(std::string_view field, std::int32_t line) {
        // An A field wider than the text keeps its rightmost characters.
        if (field.size() > text_.size()) field = field.substr(field.size() - text_.size());
        text_ = fit(trim_left(field), text_.size());
        utilities::str_to_words4(static_cast<std::int32_t>(text_.size()), text_, key_);
        std::int32_t entry = 0;
        std::int64_t slot = 0;
        utilities::hashtable_insert(key_, table_, entry, slot);
        if (entry < 0) return false;
        if (entry != line) ++repeats_;
        // The slot is where the key lies after any growth the insertion caused.
        --qc::data_word(table_, slot, 2);
        --qc::data_word(table_, slot, 3);
        qc::data_word(table_, slot, 4) = entry;
        return true;
    }

    // A progress line on standard output after each 60 seconds of processor time.
    void progress() {
        const double now = cpu_seconds();
        if (now - reference_ <= 60.0) return;
        accumulated_ += now - reference_;
        reference_ = now;
        write_line(stdout_unit,
                   "   elapsed " + i0(static_cast<std::int64_t>(accumulated_ / 60.0)) + " min. " + i0(lines_) + " read");
    }

    Hashtable& table_;
    std::int32_t animals_;
    std::int32_t lines_ = 0;
    std::int32_t repeats_ = 0;
    std::vector<std::int32_t> key_;
    std::string text_;
    double reference_;
    double accumulated_ = 0.0;
};

// Genotype digits read one character a field (I1 and F1.0): '0', '1', '2'
// are the genotypes, the other digits missing, a blank 0; any other
// character cannot be read (-1).
constexpr auto digit_field_rule = [] {
    auto t = markers::genotype_rule::digits_else<std::int8_t, 10>({0, 1, 2, 5, 5, 5, 5, 5, 5, 5}, -1);
    t[' '] = 0;
    return t;
}();

// The rule computed branch-free, so that the loop over a line runs on vector
// registers.
constexpr std::int8_t digit_genotype(unsigned char c) {
    const auto d = static_cast<unsigned char>(c - '0');
    return c == ' ' ? 0 : d <= 2 ? static_cast<std::int8_t>(d) : std::int8_t{5};
}
constexpr bool unreadable_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') > 9 && c != ' '; }
static_assert(markers::genotype_rule::computes(digit_field_rule, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return unreadable_digit(b) ? std::int8_t{-1} : digit_genotype(b);
}));

// The M one-character fields of a line from column `leading` on, as codes;
// false when one cannot be read.
TALLIX_QC_KERNEL bool convert_digit_fields(std::string_view record, std::int32_t leading, std::span<std::int8_t> out) {
    const std::size_t start = std::min(record.size(), static_cast<std::size_t>(leading));
    const std::size_t present = std::min(out.size(), record.size() - start);
    const auto* chars = reinterpret_cast<const unsigned char*>(record.data() + start);
    std::uint8_t refused = 0;
    for (std::size_t k = 0; k < present; ++k) {
        refused |= static_cast<std::uint8_t>(unreadable_digit(chars[k]));
        out[k] = digit_genotype(chars[k]);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(present), out.end(), std::int8_t{0});
    return refused == 0;
}

// Field k (0-based) of width w from column `leading` on, blank-padded.
std::string_view fixed_field(std::string_view record, std::int64_t at, std::int32_t w, std::string& padded) {
    const auto width = static_cast<std::size_t>(w);
    const auto from = static_cast<std::size_t>(at);
    if (from + width <= record.size()) return record.substr(from, width);
    padded.assign(width, ' ');
    if (from < record.size()) padded.replace(0, record.size() - from, record.substr(from));
    return padded;
}

// One real genotype field as Fw.d; values that are no finite number are
// refused, as the whole-file check would refuse their text.
bool read_real_field(std::string_view field, std::int32_t precision, double& value) {
    return read_fixed_real(field, precision, value) == iostat_ok && std::isfinite(value);
}

// The shared loop of the line readers: `store(record, line)` converts line
// `line` (1-based; beyond A into scratch) and answers whether it could be
// read; the identifier is the first `id_width` characters.
template <class Store>
void read_marker_lines(int unit, Hashtable& table, std::int32_t id_width, std::int32_t animals, std::int32_t& status,
                       Store&& store) {
    id_recorder ids(table, animals);
    std::string record, padded;
    for (status = 0; status == 0;) {
        const int iostat = read_line(unit, record);
        if (iostat == iostat_end) {
            status = ids.end_status();
            return;
        }
        const bool readable = iostat == iostat_ok && store(std::string_view(record), ids.next_line());
        status = ids.take(readable, fixed_field(record, 0, id_width, padded));
    }
}

// Opens a marker file through the compressed-file layer and skips its
// header lines; false when it cannot be opened.
bool open_gzip_past_headers(std::string_view file, std::int32_t header_lines, markers::gzip_handle& handle) {
    std::int32_t open_status = 0;
    markers::gzip_open_file(handle, qc::detail::name_of(file), open_status, markers::default_gzip_buffer_size());
    if (open_status != 0) return false;
    if (header_lines > 0) markers::gzip_skip_lines(handle, header_lines);
    return true;
}

}  // namespace

void qc_read_marker_lines_real64(int unit, Hashtable& id_table, const marker_line_format& format,
                                 std::int32_t animals, dense::matrix_ref<double> genotypes, std::int32_t& status) {
    const auto markers = static_cast<std::size_t>(std::max(format.markers, 0));
    std::vector<std::int8_t> codes(markers);
    std::vector<double> scratch(markers);
    std::string padded;
    read_marker_lines(unit, id_table, format.id_width, animals, status, [&](std::string_view record, std::int32_t line) {
        // Row `line` of the animals x markers matrix, strided by its leading dimension.
        const bool stored = line <= animals;
        double* row = stored ? &genotypes(line - 1, 0) : scratch.data();
        const std::int64_t stride = stored ? genotypes.ld() : 1;
        if (format.is_real) {
            for (std::size_t m = 0; m < markers; ++m) {
                const std::int64_t at = format.leading + static_cast<std::int64_t>(m) * format.width;
                if (!read_real_field(fixed_field(record, at, format.width, padded), format.precision,
                                     row[static_cast<std::int64_t>(m) * stride]))
                    return false;
            }
            return true;
        }
        if (!convert_digit_fields(record, format.leading, codes)) return false;
        for (std::size_t m = 0; m < markers; ++m) row[static_cast<std::int64_t>(m) * stride] = codes[m];
        return true;
    });
}

void qc_read_marker_lines_int8(int unit, Hashtable& id_table, const marker_line_format& format,
                               std::int32_t animals, dense::matrix_ref<std::int8_t> genotypes, std::int32_t& status) {
    std::vector<std::int8_t> scratch(static_cast<std::size_t>(std::max(format.markers, 0)));
    read_marker_lines(unit, id_table, format.id_width, animals, status, [&](std::string_view record, std::int32_t line) {
        // Real fields do not read into one-byte integers.
        if (format.is_real) return false;
        return convert_digit_fields(record, format.leading, line <= animals ? genotypes.column(line - 1) : scratch);
    });
}

void qc_read_marker_lines_pack32(int unit, Hashtable& id_table, const marker_line_format& format,
                                 std::int32_t animals, dense::matrix_ref<std::uint32_t> genotypes,
                                 std::int32_t& status) {
    std::vector<std::int8_t> codes(static_cast<std::size_t>(std::max(format.markers, 0)));
    read_marker_lines(unit, id_table, format.id_width, animals, status, [&](std::string_view record, std::int32_t line) {
        if (format.is_real || !convert_digit_fields(record, format.leading, codes)) return false;
        if (line <= animals) markers::pack_genotypes_32(format.markers, codes, genotypes.column(line - 1));
        return true;
    });
}

void qc_read_marker_lines_ids(int unit, Hashtable& id_table, std::int32_t id_width, std::int32_t animals,
                              std::int32_t& status) {
    id_recorder ids(id_table, animals);
    std::string record, padded, item;
    for (status = 0; status == 0;) {
        const int iostat = read_line(unit, record);
        if (iostat == iostat_end) {
            status = ids.end_status();
            return;
        }
        std::string_view field;
        if (id_width > 0) {
            field = fixed_field(record, 0, id_width, padded);
        } else {
            item.clear();
            if (read_list_text(record, {&item}) != iostat_ok) item.clear();
            field = item;
        }
        status = ids.take(iostat == iostat_ok, field);
    }
}

void qc_read_marker_ids_gzip(std::string_view file, Hashtable& id_table, std::int32_t id_width, std::int32_t animals,
                             std::int32_t& status, std::int32_t header_lines) {
    status = -3;
    markers::gzip_handle handle = 0;
    if (!open_gzip_past_headers(file, header_lines, handle)) return;
    id_recorder ids(id_table, animals);
    std::string identifier(4 * static_cast<std::size_t>(std::max(id_table.keylen, 1)), ' ');
    for (status = 0; status == 0;) {
        std::int32_t field_status = 0;
        markers::gzip_read_id_field(handle, id_width, identifier, field_status);
        status = field_status < 0 ? ids.end_status() : ids.take(field_status == 0, identifier);
        if (field_status < 0) break;
    }
    std::int32_t close_status = 0;
    markers::gzip_close_file(handle, close_status);
}

void qc_print_duplicated_ids(const Hashtable& id_table, std::int32_t screen_level,
                             std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    for (std::int64_t s = 1; s <= id_table.nentry; ++s) {
        const std::int32_t holders = qc::data_word(id_table, s, 2);
        if (holders >= -2) continue;
        qc_message("   [DUPLICATED ID] appeared " + i0(std::abs(static_cast<std::int64_t>(holders)) - 2) +
                       " time(s); line=" + i0(qc::data_word(id_table, s, 4)) + "; ID=\"" +
                       qc::slot_identifier(id_table, s) + "\"",
                   screen_level, log);
    }
}

void qc_genomic_read_text_ids(std::string_view file, Hashtable& id_table, std::int32_t width,
                              std::int32_t screen_level, std::int32_t& status, std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Reading whole marker file", screen_level, log, 1);
    qc_timer("start");
    status = -1;
    const std::int32_t unit = qc::detail::open_old_reported(file, screen_level, log);
    if (unit < 0) return;
    unit_closer guard(unit);
    status = 0;
    const auto key_chars = static_cast<std::size_t>(4 * std::max(id_table.keylen, 0));
    std::vector<std::int32_t> key(static_cast<std::size_t>(std::max(id_table.keylen, 1)));
    std::array<std::string, 2> words{std::string(key_chars, ' '), std::string(key_chars, ' ')};
    std::string record, padded;
    for (std::int32_t line = 1; read_line(unit, record) == iostat_ok; ++line) {
        const std::string text = adjustl(fixed_field(record, 0, width, padded));
        std::int32_t count = 0;
        qc_split(text, count, words);
        if (count != 1) {
            status = line;
            qc_message("   [Error]   Illegal ID format", screen_level, log);
        }
        utilities::str_to_words4(static_cast<std::int32_t>(key_chars), fit(text, key_chars), key);
        std::int32_t entry = 0;
        std::int64_t slot = 0;
        utilities::hashtable_insert(key, id_table, entry, slot);
    }
    guard.close();
    qc::report_elapsed(screen_level, log);
}

void qc_read_marker_stream_pack32(std::string_view file, Hashtable& id_table, std::int32_t leading,
                                  std::int32_t markers, std::int32_t animals,
                                  dense::matrix_ref<std::uint32_t> genotypes, std::int32_t& status) {
    markers::buffered_stream stream;
    std::int32_t open_status = 0;
    const std::int64_t capacity = 20 * static_cast<std::int64_t>(std::max(markers, 1));
    markers::buffered_stream_open(stream, qc::detail::name_of(file),
                                  static_cast<std::int32_t>(std::min<std::int64_t>(capacity, 1 << 30)), open_status);
    if (open_status != 0) {
        status = -6;
        return;
    }
    status = -3;
    id_recorder ids(id_table, animals);
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(markers::words_for<std::uint32_t>(markers)));
    std::string field;
    for (status = 0; status == 0;) {
        if (stream.consumed >= stream.file_size) {
            status = ids.end_status();
            break;
        }
        const std::int32_t line = ids.next_line();
        // The identifier field: `leading` characters of the line.
        field.clear();
        std::int32_t byte_status = 0;
        while (static_cast<std::int32_t>(field.size()) < leading) {
            const std::uint8_t b = markers::buffered_stream_get_byte(stream, byte_status);
            if (byte_status != 0 || b == '\n' || b == '\r') break;
            field.push_back(static_cast<char>(b));
        }
        std::int32_t line_status = static_cast<std::int32_t>(field.size()) < leading ? 1 : 0;
        if (line_status == 0) {
            const std::span<std::uint32_t> row = line <= animals ? genotypes.column(line - 1) : std::span(scratch);
            markers::read_packed_line_32(stream, 0, markers, row, line_status);
        }
        status = ids.take(line_status == 0, field);
    }
    markers::buffered_stream_close(stream);
}

namespace {

// The read format the line readers apply, as text: "(A<B>,<M>I1)" or
// "(A<F>,<B-F>X,<M>I1)", F1.0 for integer "real64", F<w>.<d> for reals.
std::string read_format_text(const marker_line_format& f, bool real64) {
    std::string text = "(A" + i0(f.id_width) + ",";
    if (f.id_width < f.leading) text += i0(f.leading - f.id_width) + "X,";
    text += i0(f.markers);
    if (f.is_real)
        text += "F" + i0(f.width) + "." + i0(f.precision);
    else
        text += real64 ? "F1.0" : "I1";
    return text + ")";
}

void report_load_status(std::int32_t status, const Hashtable& id_table, std::int32_t screen_level,
                        std::int32_t log_unit) {
    if (status > 0) {
        qc_message("   [Error]   Illegal marker file format; line = " + i0(status), screen_level, log_unit);
    } else if (status == -2) {
        qc_message("   [Error]   Too many genotyped animals (lines) than expected.", screen_level, log_unit);
    } else if (status == -3) {
        qc_message("   [Error]   Too few genotyped animals (lines) than expected.", screen_level, log_unit);
        qc_message("             Probably duplicated IDs have found in genomic data.", screen_level, log_unit);
        qc_print_duplicated_ids(id_table, screen_level, log_unit);
    } else if (status == -4) {
        qc_message("   [Error]   No output specified. Please report to the developers.", screen_level, log_unit);
    } else if (status == -6) {
        qc_message("   [Error]   Failed in stream reading.", screen_level, log_unit);
    }
}

// The fast mode: every line read once through the compressed-file layer,
// its identifier part (the first `leading` characters) and its genotypes,
// which the layer reads as codes ('0' to '4' as 0 to 4, any other byte 5;
// 3 and 4 become missing here, as in the standard mode) or as fixed-width
// reals. Line bookkeeping and statuses as the line readers'; a line whose
// identifier column is blank cannot be read.
void read_markers_fast(std::string_view file, Hashtable& id_table, const marker_line_format& f, std::int32_t animals,
                       const genotype_storages& storage, std::int32_t header_lines, std::int32_t& status) {
    if (!storage.real64 && !storage.int8 && !storage.pack32) {
        status = -6;
        return;
    }
    status = -3;
    markers::gzip_handle handle = 0;
    if (!open_gzip_past_headers(file, header_lines, handle)) return;
    id_recorder ids(id_table, animals);
    const auto m = static_cast<std::size_t>(std::max(f.markers, 0));
    std::string field(static_cast<std::size_t>(std::max(f.leading, 0)), ' ');
    std::vector<std::int8_t> codes(m);
    std::vector<double> reals(f.is_real ? m : 0);
    for (status = 0; status == 0;) {
        std::int32_t line_status = 0;
        if (f.is_real)
            markers::gzip_read_genotype_line_real64(handle, f.leading, f.width, f.precision, f.markers, field, reals,
                                                    line_status);
        else
            markers::gzip_read_genotype_line_char(handle, f.leading, f.markers, field, codes, line_status);
        if (line_status == -1) {
            status = ids.end_status();
            break;
        }
        const std::int64_t a = ids.next_line() - 1;
        const std::string_view id = std::string_view(field).substr(0, static_cast<std::size_t>(std::max(f.id_width, 0)));
        // Real values read into a one-byte or packed storage cannot be.
        const bool readable = line_status == 0 && !trim(id).empty() && (!f.is_real || storage.real64);
        status = ids.take(readable, id);
        if (status != 0) break;
        for (std::int8_t& g : codes) g = g == 3 || g == 4 ? std::int8_t{5} : g;
        if (storage.real64) {
            for (std::size_t j = 0; j < m; ++j)
                (*storage.real64)(a, static_cast<std::int64_t>(j)) = f.is_real ? reals[j] : codes[j];
        } else if (storage.int8) {
            std::copy(codes.begin(), codes.end(), storage.int8->column(a).begin());
        } else {
            markers::pack_genotypes_32(f.markers, codes, storage.pack32->column(a));
        }
    }
    std::int32_t close_status = 0;
    markers::gzip_close_file(handle, close_status);
}

}  // namespace

void qc_genomic_read_text_markers(std::string_view file, Hashtable& id_table, const marker_line_format& format,
                                  std::int32_t animals, std::int32_t screen_level, std::int32_t& status,
                                  const genotype_storages& storage, bool fast, std::optional<std::int32_t> log_unit,
                                  std::int32_t header_lines) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Reading whole marker file", screen_level, log, 1);
    qc_timer("start");
    qc_message(fast ? "   Reading mode                = fast with zlib" : "   Reading mode                = standard",
               screen_level, log);
    qc_message(format.is_real ? "   Genotypes / gene content    = real" : "   Genotypes / gene content    = integer",
               screen_level, log);
    if (header_lines > 0) qc_message("      number of header lines   = " + i0(header_lines), screen_level, log);

    status = -1;
    std::int32_t unit = qc::detail::open_old_reported(file, screen_level, log);
    if (unit < 0) return;
    close_unit(unit);

    if (id_table.nentry < 0) {
        const std::int32_t key_length = (format.leading - 1) / 4 + 1;
        const auto entries = static_cast<std::int32_t>(static_cast<double>(animals) / sp(0.7));
        utilities::hashtable_init(id_table, key_length, entries);
        qc_message("   hash initialized", screen_level, log);
        qc_message("      key length               = " + i0(key_length), screen_level, log);
        qc_message("      number of entries        = " + i0(entries), screen_level, log);
    }
    qc_message("   format                      = " + read_format_text(format, storage.real64.has_value()), screen_level,
               log);

    status = 0;
    if (fast) {
        read_markers_fast(file, id_table, format, animals, storage, header_lines, status);
    } else {
        std::int32_t iostat = 0;
        unit = qc::open_old_file(file, iostat);
        unit_closer guard(unit);
        std::int32_t skip_status = 0;
        if (header_lines > 0) qc_skip_lines_formatted(unit, header_lines, skip_status);
        if (storage.real64)
            qc_read_marker_lines_real64(unit, id_table, format, animals, *storage.real64, status);
        else if (storage.int8)
            qc_read_marker_lines_int8(unit, id_table, format, animals, *storage.int8, status);
        else if (storage.pack32)
            qc_read_marker_lines_pack32(unit, id_table, format, animals, *storage.pack32, status);
        else
            status = -4;
    }
    report_load_status(status, id_table, screen_level, log);
    qc::report_elapsed(screen_level, log);
}

}  // namespace tallix::qc_genomic
