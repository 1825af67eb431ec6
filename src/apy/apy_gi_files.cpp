// ApyGi files: the three APY blocks with their counts, a tau factor and the
// six scale values. Version 1 is a sequential file of framed records or a
// text file; version 2 a byte stream. Every form holds, in order: the tag,
// nCore, nYoung, tau, "Gpy   " and the columns of Gpy, "Gpp   " and the
// columns of Gpp's lower triangle from the diagonal down, "Gyy   " and Gyy,
// "Scale " and the scale set (sum_G, sum_A22, avg_diag_A22, avg_offd_A22,
// avg_diag_G, avg_offd_G). The writers and readers run over one of three
// forms with the same operations, so the order of the items is written
// once.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "apy/apysub.h"
#include "apy/apysub_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace {

constexpr std::string_view tag_v1 = "APYGI ";
constexpr std::string_view tag_v2 = "APYGI2";
constexpr std::size_t label_length = 6;

// ---- The three forms ----------------------------------------------------------------
//
// Each form writes or reads: a tag or label of six characters, the counts
// and tau, and a group of doubles; every operation returns an iostat.

// Sequential records framed by their lengths: one record for the tag, the
// counts with tau, each label and each group.
struct framed_form {
    int unit;
    int put_text(std::string_view text) { return write_record(unit, {std::as_bytes(std::span(text))}); }
    int put_counts(std::int32_t c, std::int32_t y, double tau) {
        return write_record(unit, {as_bytes_of(c), as_bytes_of(y), as_bytes_of(tau)});
    }
    int put_group(std::span<const double> v) { return write_record(unit, {as_bytes_of(v)}); }

    int get_text(std::string& text) {
        text.assign(label_length, ' ');
        return read_record(unit, {std::as_writable_bytes(std::span(text))});
    }
    int get_counts(std::int32_t& c, std::int32_t& y, double& tau) {
        return read_record(unit, {as_writable_bytes_of(c), as_writable_bytes_of(y), as_writable_bytes_of(tau)});
    }
    int get_group(std::span<double> v) { return read_record(unit, {as_writable_bytes_of(v)}); }
    int skip_group(std::int64_t) { return skip_record(unit); }
};

// Text lines: the tag and labels as they are, the counts in free format,
// each group in one write of the caller's format; read back list-directed,
// a tag or label as the first word of its line.
struct text_form {
    int unit;
    std::string format;
    int put_text(std::string_view text) { return write_line(unit, text); }
    int put_counts(std::int32_t c, std::int32_t y, double tau) { return write_free(unit, c, y, tau); }
    int put_group(std::span<const double> v) { return write_formatted(unit, format, {v}); }

    int get_text(std::string& text) { return read_list(unit, {text_ref{&text, label_length}}); }
    int get_counts(std::int32_t& c, std::int32_t& y, double& tau) { return read_list(unit, {&c, &y, &tau}); }
    int get_group(std::span<double> v) { return read_list(unit, {v}); }
    int skip_group(std::int64_t n) {
        std::vector<double> work(static_cast<std::size_t>(n));
        return read_list(unit, {std::span<double>(work)});
    }
};

// A byte stream: the items one after the other, without framing.
struct stream_form {
    int unit;
    int put_text(std::string_view text) { return stream_write(unit, std::as_bytes(std::span(text))); }
    int put_counts(std::int32_t c, std::int32_t y, double tau) {
        std::array<std::byte, 16> bytes;
        std::memcpy(bytes.data(), &c, 4);
        std::memcpy(bytes.data() + 4, &y, 4);
        std::memcpy(bytes.data() + 8, &tau, 8);
        return stream_write(unit, bytes);
    }
    int put_group(std::span<const double> v) { return stream_write(unit, as_bytes_of(v)); }

    int get_text(std::string& text) {
        text.assign(label_length, ' ');
        return stream_read(unit, std::as_writable_bytes(std::span(text)));
    }
    int get_counts(std::int32_t& c, std::int32_t& y, double& tau) {
        std::array<std::byte, 16> bytes;
        const int status = stream_read(unit, bytes);
        std::memcpy(&c, bytes.data(), 4);
        std::memcpy(&y, bytes.data() + 4, 4);
        std::memcpy(&tau, bytes.data() + 8, 8);
        return status;
    }
    int get_group(std::span<double> v) { return stream_read(unit, as_writable_bytes_of(v)); }
    int skip_group(std::int64_t n) {
        const std::int64_t next = inquire_unit(unit).position + 8 * n;
        return inquire_file(inquire_unit(unit).name).size + 1 < next ? iostat_end : stream_read(unit, {}, next);
    }
};

// ---- Writing -------------------------------------------------------------------------

bool blocks_fit(const apy& a) {
    return a.Gpp.allocated() && a.Gpy.allocated() && a.Gyy.allocated() && a.Gpp.extent(0) == a.nCore &&
           a.Gpp.extent(1) == a.nCore && a.Gpy.extent(0) == a.nCore && a.Gpy.extent(1) == a.nYoung &&
           a.Gyy.extent(0) == a.nYoung;
}

std::array<double, 6> scale_set(const apy& a) {
    return {a.sum_G, a.sum_A22, a.avg_diag_A22, a.avg_offd_A22, a.avg_diag_G, a.avg_offd_G};
}

// Writes every item; returns the first failure.
template <class Form>
int write_items(const apy& a, Form& form, std::string_view tag, double tau) {
    int status = form.put_text(tag);
    const auto put = [&](int s) {
        if (status == 0) status = s;
    };
    put(form.put_counts(a.nCore, a.nYoung, tau));
    put(form.put_text("Gpy   "));
    const std::span<const double> Gpy = a.Gpy.data(), Gpp = a.Gpp.data();
    for (std::int64_t j = 0; j < a.nYoung && status == 0; ++j) put(form.put_group(Gpy.subspan(j * a.nCore, a.nCore)));
    put(form.put_text("Gpp   "));
    for (std::int64_t j = 0; j < a.nCore && status == 0; ++j)
        put(form.put_group(Gpp.subspan(j * a.nCore + j, a.nCore - j)));
    put(form.put_text("Gyy   "));
    put(form.put_group(a.Gyy.data()));
    put(form.put_text("Scale "));
    const std::array<double, 6> scale = scale_set(a);
    put(form.put_group(scale));
    return status;
}

// Creates (or replaces) the file on a new unit, writes and closes it.
template <class Form>
void write_file(const apy& a, std::string_view routine, std::string_view file, file_form kind, file_access access,
                Form form, std::string_view tag, double tau) {
    const std::string name(trim_right(file));
    if (!blocks_fit(a)) stop("ERROR: " + std::string(routine) + "() Gpp,Gpy,Gyy not allocated or size mismatch");
    form.unit = open_new_unit(
        {.file = name, .form = kind, .access = access, .status = file_status::replace, .action = file_action::write});
    if (form.unit == 0) stop("ERROR: " + std::string(routine) + "() cannot open file " + name);
    const unit_closer closer(form.unit);
    const int written = write_items(a, form, tag, tau);
    if (close_unit(form.unit) != 0 || written != 0)
        stop("ERROR: " + std::string(routine) + "() failed to write file " + name);
}

// ---- Reading -------------------------------------------------------------------------

[[noreturn]] void stop_reading(std::string_view routine, std::string_view what) {
    stop(free_line_of("ERROR: " + std::string(routine) + "() " + std::string(what)));
}

// Reads every item into the record after checking the counts and the
// blocks, so that nothing changes in a file that does not fit.
template <class Form>
void read_items(apy& a, Form& form, std::string_view routine, std::string_view tag, double tau, bool load_gpy) {
    const auto invalid = [&] { stop_reading(routine, "invalid file content"); };
    std::string text;
    if (form.get_text(text) != 0 || text != tag) invalid();
    std::int32_t nCore = 0, nYoung = 0;
    double file_tau = 0.0;
    if (form.get_counts(nCore, nYoung, file_tau) != 0) invalid();
    if (nCore != a.nCore || nYoung != a.nYoung) stop_reading(routine, "file content incompatible with XrefID");
    if (!a.Gpp.allocated() || !a.Gyy.allocated() || (load_gpy && !a.Gpy.allocated()))
        stop_reading(routine, "Gpp,Gpy,Gyy not allocated");
    if (a.Gpp.extent(0) != nCore || a.Gpp.extent(1) != nCore || a.Gyy.extent(0) != nYoung ||
        (load_gpy && (a.Gpy.extent(0) != nCore || a.Gpy.extent(1) != nYoung)))
        stop_reading(routine, "Gpp,Gpy,Gyy allocated size mismatch");
    if (!(file_tau == 1.0)) {
        write_line(stdout_unit, "");
        print_formatted("(A,F8.4,A)",
                        {" * NOTE: Tau was already applied to the Apy G-inverse on saving this file: (tau=", file_tau,
                         ")"});
        if (!(tau == 1.0)) {
            print_formatted("(A,F8.4,A)",
                            {" *       but tau is also specified in the current parameter file: (tau=", tau, ")"});
            print_formatted("(A,F8.4,A)", {" *       so the final tau should be ", file_tau * tau, "."});
        }
    }
    if (form.get_text(text) != 0 || text != "Gpy   ") invalid();
    const std::span<double> Gpy = a.Gpy.data(), Gpp = a.Gpp.data();
    for (std::int64_t j = 0; j < nYoung; ++j)
        if ((load_gpy ? form.get_group(Gpy.subspan(j * nCore, nCore)) : form.skip_group(nCore)) != 0) invalid();
    if (form.get_text(text) != 0 || text != "Gpp   ") invalid();
    for (std::int64_t j = 0; j < nCore; ++j)
        if (form.get_group(Gpp.subspan(j * nCore + j, nCore - j)) != 0) invalid();
    if (form.get_text(text) != 0 || text != "Gyy   ") invalid();
    if (form.get_group(a.Gyy.data()) != 0) invalid();
    if (form.get_text(text) != 0) return;  // no scale set: the fields keep their values
    std::array<double, 6> scale;
    if (text != "Scale " || form.get_group(scale) != 0) invalid();
    a.sum_G = scale[0];
    a.sum_A22 = scale[1];
    a.avg_diag_A22 = scale[2];
    a.avg_offd_A22 = scale[3];
    a.avg_diag_G = scale[4];
    a.avg_offd_G = scale[5];
}

int open_for_reading(std::string_view file, file_form form, file_access access) {
    return open_new_unit({.file = std::string(trim_right(file)),
                          .form = form,
                          .access = access,
                          .status = file_status::old,
                          .action = file_action::read});
}

}  // namespace

void writeApyGBlocks(const apy& a, std::string_view file, bool binary, std::string_view text_format, double tau,
                     std::optional<std::int32_t> version) {
    if (version == 2) writeApyGblocks_v2(a, file, binary, text_format, tau);
    else writeApyGblocks_v1(a, file, binary, text_format, tau);
}

void writeApyGblocks_v1(const apy& a, std::string_view file, bool binary, std::string_view text_format, double tau) {
    if (binary) {
        write_line(stdout_unit, " Saved as binary unformatted (v1)");
        write_file(a, "writeApyGblocks_v1", file, file_form::unformatted, file_access::sequential, framed_form{0},
                   tag_v1, tau);
    } else {
        write_line(stdout_unit, " Saved as text format (v1)");
        write_file(a, "writeApyGblocks_v1", file, file_form::formatted, file_access::sequential,
                   text_form{0, std::string(trim_right(text_format))}, tag_v1, tau);
    }
}

void writeApyGblocks_v2(const apy& a, std::string_view file, bool binary, [[maybe_unused]] std::string_view text_format,
                        double tau) {
    if (!binary) stop(" ApyGi v2 should be in binary; no text.");
    write_line(stdout_unit, " Saved as binary stream (v2)");
    write_file(a, "writeApyGblocks_v2", file, file_form::unformatted, file_access::stream, stream_form{0}, tag_v2,
               tau);
}

std::int32_t detectApyGiVersion(std::string_view file) {
    const int unit = open_for_reading(file, file_form::unformatted, file_access::stream);
    if (unit == 0) return 0;
    const unit_closer closer(unit);
    // A version-2 file starts with its tag; a framed version-1 file with the
    // length of its first record (at least 6) and then the tag.
    std::array<char, 10> head{};
    const int got6 = stream_read(unit, std::as_writable_bytes(std::span(head).first(6)));
    const int got10 = got6 == 0 ? stream_read(unit, std::as_writable_bytes(std::span(head).subspan(6))) : got6;
    if (got6 != 0) return 0;
    if (std::string_view(head.data(), 6) == tag_v2) return 2;
    if (got10 != 0) return 0;
    std::int32_t length = 0;
    std::memcpy(&length, head.data(), 4);
    const std::int64_t first_part = length < 0 ? -std::int64_t{length} : length;
    return first_part >= 6 && std::string_view(head.data() + 4, 6) == tag_v1 ? 1 : 0;
}

void readApyGBlocks(apy& a, std::string_view file, bool binary, double tau, std::optional<std::int32_t> version,
                    std::optional<bool> load_gpy) {
    std::int32_t v = version.value_or(0);
    if (v < 1) {
        v = detectApyGiVersion(file);
        if (v == 0) stop("ERROR: readApyGBlocks() invalid file format.");
    }
    print_formatted("(A,I0)", {" ApyGi file version = ", v});
    const bool load = load_gpy.value_or(true);
    if (!load) write_line(stdout_unit, " Gpy will not be loaded in memory.");
    if (v == 2) readApyGblocks_v2(a, file, binary, tau, load);
    else readApyGblocks_v1(a, file, binary, tau, load);
}

void readApyGblocks_v1(apy& a, std::string_view file, bool binary, double tau, bool load_gpy) {
    constexpr std::string_view routine = "readApyGblocks_v1";
    const int unit = open_for_reading(file, binary ? file_form::unformatted : file_form::formatted,
                                      file_access::sequential);
    if (unit == 0) stop_reading(routine, "file not found.");
    const unit_closer closer(unit);
    if (binary) {
        framed_form form{unit};
        read_items(a, form, routine, tag_v1, tau, load_gpy);
    } else {
        text_form form{unit, {}};
        read_items(a, form, routine, tag_v1, tau, load_gpy);
    }
}

void readApyGblocks_v2(apy& a, std::string_view file, [[maybe_unused]] bool binary, double tau, bool load_gpy) {
    // A version-2 file is a byte stream whatever the binary flag says.
    constexpr std::string_view routine = "readApyGblocks_v2";
    const int unit = open_for_reading(file, file_form::unformatted, file_access::stream);
    if (unit == 0) stop_reading(routine, "fild not found.");
    const unit_closer closer(unit);
    stream_form form{unit};
    read_items(a, form, routine, tag_v2, tau, load_gpy);
}

}  // namespace tallix::apysub
