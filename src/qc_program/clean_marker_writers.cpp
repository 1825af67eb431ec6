// The clean marker file and the list of removed animals: one line per kept
// animal with the genotypes of the kept markers, in plain text or gzip,
// from the genotype store or from the marker file read again.
#include <algorithm>

#include "markers/compressed_files.h"
#include "markers/exclusion_codes.h"
#include "markers/marker_text_files.h"
#include "markers/packed_genotypes.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_checking_steps.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

using markers::animal_exclusion_names;

namespace {

// Where the clean lines go: a text unit, or a gzip handle.
class clean_output {
public:
    // Opens the clean marker file; false when it cannot be opened.
    bool open(const qc_state& state, std::optional<char> gzip_level) {
        // gzip is chosen by whether any level is given. Example: level '6' opens with mode "w6",
        // and ' ' opens with plain "w".
        gzip_ = gzip_level.has_value();
        if (gzip_) {
            std::string mode = "w";
            if (*gzip_level != ' ') mode += *gzip_level;
            std::int32_t status = 0;
            markers::gzip_open_file(handle_, state.clean_marker_file, status, markers::default_gzip_buffer_size(), mode);
            return status == 0;
        }
        unit_ = detail::open_new_file(state.clean_marker_file);
        return unit_ >= 0;
    }
    // line is taken by reference because the gzip path appends the line end to it; the text path
    // leaves that to write_line.
    void write(std::string& line) {
        if (gzip_) {
            line += '\n';
            markers::gzip_write(handle_, line);
        } else {
            write_line(unit_, line);
        }
    }
    // Closes the file; false when its last writes failed (a full disk).
    bool close() {
        // unit_ is reset to -1, so the destructor's later call does not close the text unit a
        // second time.
        std::int32_t status = 0;
        if (gzip_ && handle_) markers::gzip_close_file(handle_, status);
        if (unit_ >= 0) status = close_unit(unit_);
        unit_ = -1;
        return status == 0;
    }
    // This closes the file on early exits; the status is ignored there.
    ~clean_output() { close(); }
    bool gzip() const { return gzip_; }

private:
    bool gzip_ = false;
    std::int32_t unit_ = -1;
    markers::gzip_handle handle_{};
};

// The marker file read again, plain or gzip, line by line after its header
// lines.
class marker_file_lines {
public:
    // Header lines are skipped only when the open succeeded. Only values_ or codes_ is sized,
    // depending on real_genotypes, and the accessors of the other must not be used.
    explicit marker_file_lines(const qc_state& state) : s_(state), identifier_(width(), ' ') {
        markers::gzip_open_file(handle_, state.marker_file, status_, markers::default_gzip_buffer_size());
        if (status_ == 0 && state.snpfile_header_lines > 0) markers::gzip_skip_lines(handle_, state.snpfile_header_lines);
        const auto n = static_cast<std::size_t>(std::max(state.n_markers, 0));
        if (state.real_genotypes)
            values_.assign(n, 0.0);
        else
            codes_.assign(n, 0);
    }
    ~marker_file_lines() {
        std::int32_t status = 0;
        if (handle_) markers::gzip_close_file(handle_, status);
    }
    // The next line; false when the file ends or a line is short.
    bool next() {
        // A failed open or a failed read leaves status_ nonzero, so every later call returns false
        // at once.
        if (status_ != 0) return false;
        if (s_.real_genotypes)
            markers::gzip_read_genotype_line_real64(handle_, width(), s_.genotype_width, s_.genotype_precision,
                                                    s_.n_markers, identifier_, values_, status_);
        else
            markers::gzip_read_genotype_line_char(handle_, width(), s_.n_markers, identifier_, codes_, status_);
        return status_ == 0;
    }
    // The line part before the first genotype, as read.
    const std::string& identifier() const { return identifier_; }
    double value(std::size_t k) const { return values_[k]; }
    std::int32_t code(std::size_t k) const { return codes_[k]; }

private:
    // A negative leading_columns counts as zero.
    std::int32_t width() const { return std::max(s_.leading_columns, 0); }

    const qc_state& s_;
    markers::gzip_handle handle_{};
    std::int32_t status_ = 0;
    std::string identifier_;
    std::vector<std::int8_t> codes_;
    std::vector<double> values_;
};

// Finds the kept markers once. It then writes one line per kept animal, taken from the in-memory
// genotypes or from the marker file read again, and logs each removed animal to the list.
class clean_marker_pass {
public:
    // The identifier field is four times keylen. Example: 3 kept markers, width 8 and precision 3
    // give value_format_ "(3F8.3)". column_ serves only the packed storage, the one that is
    // neither int8 nor real64.
    clean_marker_pass(const qc_state& state, std::span<const std::int32_t> marker_removed,
                      std::span<const std::int32_t> animal_removed, std::int32_t screen_level, std::int32_t log)
        : s_(state), animal_removed_(animal_removed), screen_(screen_level), log_(log),
          id_width_(4 * static_cast<std::size_t>(std::max(state.id_table.keylen, 0))) {
        for (std::size_t k = 0; k < marker_removed.size(); ++k)
            if ((marker_removed[k] & 1) == 0) kept_.push_back(k);
        if (s_.real_genotypes && !kept_.empty())
            value_format_ = "(" + i0(static_cast<std::int64_t>(kept_.size())) + "F" + i0(s_.genotype_width) + "." +
                            i0(s_.genotype_precision) + ")";
        if (s_.marker_storage != "int8" && s_.marker_storage != "real64")
            column_.assign(static_cast<std::size_t>(std::max(s_.n_markers, 0)), 5);
    }

    void run(std::optional<char> gzip_level) {
        clean_output out;
        // The clean file is opened before the list. If the list fails, the clean file is closed
        // first.
        if (!out.open(s_, gzip_level)) qc_diagnosis(s_, clean_files_status::clean_markers_not_opened);
        message("   Clean markers will be saved in the file " + quoted(s_.clean_marker_file) + ".");
        const std::int32_t list = detail::open_new_file(s_.removed_animals_file);
        if (list < 0) {
            out.close();
            qc_diagnosis(s_, clean_files_status::removed_animals_not_opened);
        }
        unit_closer list_guard(list);
        if (!gzip_level)
            message("   Saved as plain text");
        else
            message(*gzip_level == ' ' ? std::string("   Saved as gzip; comp. level  = default")
                                       : "   Saved as gzip; comp. level  = " + std::string(1, *gzip_level));
        message("   A list of removed animals will be saved in the file " + quoted(s_.removed_animals_file) + ".");
        // The list is closed before the clean file. A failed final close is reported like a failed
        // open, and a short marker file is reported only after both files are closed.
        const bool complete = from_store() ? write_from_store(out, list) : write_from_file(out, list);
        list_guard.close();
        if (!out.close()) qc_diagnosis(s_, clean_files_status::clean_markers_not_opened);
        if (!complete) qc_diagnosis(s_, clean_files_status::marker_file_short);
        message("   number of qualified animals = " + i0(written_));
    }

private:
    void message(std::string_view text) const { qc::qc_message(text, screen_, log_); }

    // i is 1-based; bit 0 of the mark means removed.
    bool removed(std::int32_t i) const { return (animal_removed_[static_cast<std::size_t>(i - 1)] & 1) != 0; }

    // The store holds every kept genotype: the genotypes were loaded and no
    // kept marker was set missing by a removal.
    bool from_store() const {
        // Without an index the store is not used. With no marker removal or no flags the store is
        // complete. Otherwise every kept marker must have code 0 or skipped_code.
        if (!s_.id_table_index) return false;
        if (!s_.remove_markers || !s_.marker_flags) return true;
        return std::none_of(kept_.begin(), kept_.end(), [&](std::size_t k) {
            const std::int32_t code = (*s_.marker_flags)[k];
            return code != 0 && code != detail::skipped_code;
        });
    }

    // Each line is the animal's id text and a space, then the kept genotypes. This path always
    // returns true.
    bool write_from_store(clean_output& out, std::int32_t list) {
        for (std::int32_t i = 1; i <= s_.n_animals; ++i) {
            const std::string id = qc_animal_id_text(s_, i);
            if (removed(i)) {
                qc_write_removed_animal(s_, list, i, id);
                continue;
            }
            std::string line = id + " ";
            if (!kept_.empty()) line += s_.real_genotypes ? stored_values(i) : stored_codes(i);
            out.write(line);
            ++written_;
        }
        return true;
    }

    // Lines are paired with animals by order. Returning false when the file ends before n_animals
    // lines makes run report marker_file_short.
    bool write_from_file(clean_output& out, std::int32_t list) {
        marker_file_lines in(s_);
        for (std::int32_t i = 1; i <= s_.n_animals; ++i) {
            if (!in.next()) return false;
            if (removed(i)) {
                qc_write_removed_animal(s_, list, i, in.identifier());
                continue;
            }
            // The gzip head is the part as read; the text field is at
            // least as wide as the key, the part right-aligned, never cut.
            const std::string& part = in.identifier();
            // Example: id_width_ 8 and part "123" give five spaces, "123" and a space. A part
            // longer than the field is kept whole with no padding.
            std::string line =
                out.gzip() ? part
                           : std::string(std::max(id_width_, part.size()) - part.size(), ' ') + part + " ";
            if (!kept_.empty()) {
                if (s_.real_genotypes) {
                    std::vector<double> values(kept_.size());
                    for (std::size_t j = 0; j < kept_.size(); ++j) values[j] = in.value(kept_[j]);
                    line += format_text(value_format_, {values});
                } else {
                    // Each code becomes the single character '0' plus code; 2 gives '2'.
                    for (std::size_t k : kept_) line += static_cast<char>('0' + in.code(k));
                }
            }
            out.write(line);
            ++written_;
        }
        return true;
    }

    // The kept codes of animal i as digits.
    std::string stored_codes(std::int32_t i) {
        // The stores are indexed differently: real64 by (animal, marker), int8 by (marker,
        // animal). The packed store has column a unpacked for all markers before the kept ones are
        // picked.
        const std::int64_t a = i - 1;
        std::string digits(kept_.size(), '5');
        if (s_.marker_storage == "real64") {
            const auto g = s_.genotypes_real64->ref();
            for (std::size_t j = 0; j < kept_.size(); ++j)
                digits[j] = static_cast<char>('0' + static_cast<std::int32_t>(g(a, static_cast<std::int64_t>(kept_[j]))));
        } else if (s_.marker_storage == "int8") {
            const auto g = s_.genotypes_int8->ref();
            for (std::size_t j = 0; j < kept_.size(); ++j)
                digits[j] = static_cast<char>('0' + g(static_cast<std::int64_t>(kept_[j]), a));
        } else {
            const auto g = s_.genotypes_pack32->ref();
            // Unpacks n_markers codes from column a of the packed matrix into column_, reused for
            // every animal.
            markers::unpack_genotypes_32(s_.n_markers, column_, {&g(0, a), static_cast<std::size_t>(g.rows())});
            for (std::size_t j = 0; j < kept_.size(); ++j) digits[j] = static_cast<char>('0' + column_[kept_[j]]);
        }
        return digits;
    }

    // Uses the same format as the file path, so both sources give identically formatted value
    // lines.
    std::string stored_values(std::int32_t i) const {
        const auto g = s_.genotypes_real64->ref();
        std::vector<double> values(kept_.size());
        for (std::size_t j = 0; j < kept_.size(); ++j) values[j] = g(i - 1, static_cast<std::int64_t>(kept_[j]));
        return format_text(value_format_, {values});
    }

    const qc_state& s_;
    // This views the caller's vector, which must outlive the pass.
    std::span<const std::int32_t> animal_removed_;
    std::int32_t screen_;
    std::int32_t log_;
    std::size_t id_width_;
    std::vector<std::size_t> kept_;
    std::string value_format_;
    std::vector<std::int8_t> column_;
    std::int32_t written_ = 0;
};

}  // namespace

// Writes "Animal removed", the animal number, its XrefID (or 0 without one), the id and the name
// of its flag code fitted to 20.
void qc_write_removed_animal(const qc_state& state, std::int32_t unit, std::int32_t i, std::string_view id) {
    const std::int32_t xref =
        state.xrefid_given && state.xrefid ? (*state.xrefid)[static_cast<std::size_t>(i - 1)] : 0;
    const std::int32_t code = state.animal_flags ? (*state.animal_flags)[static_cast<std::size_t>(i - 1)] : 0;
    // Codes outside 0 to below skipped_animal_code get an empty name instead of indexing past the
    // names.
    const std::string_view name =
        code >= 0 && code < detail::skipped_animal_code ? animal_exclusion_names[static_cast<std::size_t>(code)] : "";
    write_formatted(unit, "(A14,2I10,1X,A,1X,A)", {"Animal removed", i, xref, id, fit(name, 20)});
}

void qc_write_clean_marker_text(const qc_state& state, std::span<const std::int32_t> marker_removed,
                                std::span<const std::int32_t> animal_removed, std::int32_t screen_level,
                                std::int32_t log_unit) {
    // No level selects plain text in run.
    clean_marker_pass(state, marker_removed, animal_removed, screen_level, log_unit).run(std::nullopt);
}

void qc_write_clean_marker_gzip(const qc_state& state, std::span<const std::int32_t> marker_removed,
                                std::span<const std::int32_t> animal_removed, std::int32_t screen_level,
                                std::int32_t log_unit, char level) {
    // A level, even ' ' for the default, selects gzip in run.
    clean_marker_pass(state, marker_removed, animal_removed, screen_level, log_unit).run(level);
}

}  // namespace tallix::qc_args
