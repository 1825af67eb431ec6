// The option list of the quality-control program, processed in its fixed
// order against one source of options. Options apply in this order, not in
// the user's: of two options that set one field from one source the later
// in the list wins ("--no-trio" beats "--trio").
//
// Every invalid option stops with "ERROR: " and a message built from the
// option name as found, often a blank and the first value, and a fixed text.
// Values are held whole: a file name longer than the record's name field
// stops, and every item of a list value is processed.

#include <cmath>
#include <functional>
#include <limits>

#include "dense/thread_rule.h"
#include "model/cmd_options.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

using detail::integer_reading;
using detail::real_reading;

// An option found in the source: the name present (of its aliases) and its
// values without surrounding blanks.
struct found_option {
    // The alias that matched, as found; it is used in the echo and in every error text.
    std::string name;
    std::vector<std::string> values;

    // Needs at least one value. Callers run need_value first, or test values.empty() where a value
    // is optional.
    const std::string& first() const { return values.front(); }
};

// An item of a list value and the value that holds it.
struct list_item {
    std::string text;
    // Points into the found_option's values, so an item must not outlive the option it came from.
    const std::string* value;
};

// The items of every value, split at commas and blanks, in order.
std::vector<list_item> items_of(const found_option& o) {
    std::vector<list_item> items;
    for (const std::string& value : o.values) {
        // The buffer is sized so that any split fits: a value of length L holds at most (L+1)/2
        // items, plus one spare, and each slot is L characters wide.
        std::vector<std::string> words((value.size() + 1) / 2 + 1, std::string(value.size(), ' '));
        std::int32_t n = 0;
        qc::qc_split(value, n, words, ',');
        // Items are trimmed, and every value of the option adds its items in order.
        for (std::int32_t k = 0; k < n; ++k) items.push_back({std::string(trim(words[static_cast<std::size_t>(k)])), &value});
    }
    return items;
}

// An integer field's value: the single-precision reading truncated toward
// zero; nothing when it does not fit 32 bits.
std::optional<std::int32_t> truncated(float v) {
    // Truncates toward zero: 3.9 gives 3 and -2.7 gives -2, while 3e10 lies outside 32 bits and
    // gives nothing.
    const double t = std::trunc(static_cast<double>(v));
    if (t < std::numeric_limits<std::int32_t>::min() || t > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

// One pass of the option list over one source.
class option_pass {
public:
    option_pass(qc_state& state, option_reader reader) : s_(state), reader_(reader) {}
    std::int32_t found() const { return found_; }
    void run();

private:
    // The first of the names present in the source, with its values.
    std::optional<found_option> find(std::initializer_list<std::string_view> names) const {
        // Aliases are tried in their listed order, and the first present one wins; any later alias
        // in the same source is ignored.
        for (const std::string_view name : names) {
            // The first call passes a count of -1 and no buffer only to learn the count; a
            // negative count afterwards means the name is absent. The second call fills words
            // sized to the reader's text length.
            std::int32_t count = -1;
            reader_(name, count, {});
            if (count < 0) continue;
            std::vector<std::string> words(static_cast<std::size_t>(count), std::string(model::cmd_text_length, ' '));
            reader_(name, count, words);
            found_option o{std::string(name), {}};
            for (const std::string& w : words) o.values.emplace_back(trim(w));
            return o;
        }
        return std::nullopt;
    }

    // Echoes the option with its first value (blank when it has none), or
    // with all its values, and counts it.
    void echo(const found_option& o, bool all_values = false) {
        std::vector<std::string> shown = o.values;
        // resize(1) on an empty list adds one empty string, so an option with no value is echoed
        // with a blank.
        if (!all_values) shown.resize(1);
        qc_print_option(o.name, static_cast<std::int32_t>(shown.size()), shown);
        // found_ counts each echoed option; QC_GET_CMDARG_KERNEL returns this count.
        ++found_;
    }

    [[noreturn]] static void fail(const found_option& o, std::string_view text) {
        qc::qc_error_stop(o.name + std::string(text));
    }
    [[noreturn]] static void fail_with(const found_option& o, std::string_view value, std::string_view text) {
        // The message is the name, a blank, the offending value and then the fixed text.
        qc::qc_error_stop(o.name + " " + std::string(value) + std::string(text));
    }
    // The option with at least one value; stops with the option's text.
    static void need_value(const found_option& o, std::string_view no_value) {
        if (o.values.empty()) fail(o, no_value);
    }
    // A value for a name field of the record.
    static const std::string& name_value(const found_option& o) {
        // A name longer than the record's field stops the run instead of being cut short.
        if (o.first().size() > name_length)
            fail_with(o, o.first(), " : file name longer than " + std::to_string(name_length) + " characters.");
        return o.first();
    }

    // Family 1: an input file that must exist.
    void input_file(std::initializer_list<std::string_view> names, std::string_view no_value,
                    std::string_view missing, const std::function<void(const std::string&)>& store) {
        const std::optional<found_option> o = find(names);
        if (!o) return;
        need_value(*o, no_value);
        const std::string& file = name_value(*o);
        if (!inquire_file(file).exists) fail_with(*o, file, missing);
        store(file);
        echo(*o);
    }
    // Family 2: presence alone counts.
    void switch_option(std::initializer_list<std::string_view> names, const std::function<void()>& apply) {
        const std::optional<found_option> o = find(names);
        if (!o) return;
        apply();
        echo(*o);
    }
    // Family 3: the first value's single-precision reading, checked and
    // stored; an unreadable value stops with the range text.
    void number_option(std::initializer_list<std::string_view> names, std::string_view no_value,
                       std::string_view range_text, const std::function<bool(double)>& rejected,
                       const std::function<void(float)>& store) {
        const std::optional<found_option> o = find(names);
        if (!o) return;
        need_value(*o, no_value);
        const std::optional<float> v = real_reading(o->first());
        // The test works on the float reading widened to double; for --crm, "1.5" is rejected
        // because it is above 1, and so is any text that does not read as a number.
        if (!v || rejected(*v)) fail_with(*o, o->first(), range_text);
        store(*v);
        echo(*o);
    }
    void integer_number_option(std::initializer_list<std::string_view> names, std::string_view no_value,
                               std::string_view range_text, std::int32_t& field) {
        // Values of 0 or below, or that do not fit 32 bits, are rejected; otherwise the truncated
        // value is stored, so "2.7" stores 2.
        number_option(names, no_value, range_text, [](double v) { return v <= 0 || !truncated(static_cast<float>(v)); },
                      [&](float v) { field = *truncated(v); });
    }
    // A list of chromosome numbers replacing the earlier one.
    void chromosome_list(std::string_view name, std::optional<std::vector<std::int32_t>>& list, std::int32_t& n) {
        const std::optional<found_option> o = find({name});
        if (!o) return;
        need_value(*o, " : No chromosome numbers supplied.");
        std::vector<std::int32_t> chromosomes;
        for (const list_item& item : items_of(*o)) {
            const std::optional<std::int32_t> c = integer_reading(item.text);
            if (!c) fail_with(*o, *item.value, " : Invalid chromosome number. Integer value only.");
            chromosomes.push_back(*c);
        }
        // The new list replaces the earlier one whole instead of extending it.
        n = static_cast<std::int32_t>(chromosomes.size());
        list = std::move(chromosomes);
        echo(*o, true);
    }
    // The codes 1..highest whose entries are set; "all" selects them all.
    template <std::size_t N>
    void cleanup_flags(std::string_view name, std::array<bool, N>& flags, std::int32_t highest) {
        const std::optional<found_option> o = find({name});
        if (!o) return;
        need_value(*o, " : No flags supplied.");
        // Codes 1..highest are cleared first, so the given list replaces the earlier selection.
        // "all" sets every code and stops reading, so the items after it are not checked.
        std::fill_n(flags.begin(), highest, false);
        for (const list_item& item : items_of(*o)) {
            if (starts_with_padded(item.text, "all")) {
                std::fill_n(flags.begin(), highest, true);
                break;
            }
            const std::optional<std::int32_t> code = integer_reading(item.text);
            if (!code) fail_with(*o, *item.value, " : Invalid flag code. Integer values or \"all\" only.");
            // With highest 4, an item "5" stops the run, naming the whole value that held it.
            if (*code < 1 || *code > highest)
                fail_with(*o, *item.value,
                          " : Invalid flag code. The value should be >=1 and <=" + qc::qc_int_to_str(highest));
            flags[static_cast<std::size_t>(*code - 1)] = true;
        }
        echo(*o, true);
    }

    void qc_items();
    void bound_h2gc();
    void ped_position();
    void keyword_and_integer_options();
    void output_options();

    qc_state& s_;
    option_reader reader_;
    std::int32_t found_ = 0;
};

void option_pass::qc_items() {
    const std::optional<found_option> o = find({"--qc"});
    if (!o) return;
    need_value(*o, " : No QC-items supplied.");
    // The six items are cleared but qc_h2gc is not. "ondrisk" sets four items, and "all" sets
    // five: neither sets par or h2gc.
    s_.qc_crm = s_.qc_cra = s_.qc_maf = s_.qc_mono = s_.qc_hwe = s_.qc_par = false;
    for (const list_item& item : items_of(*o)) {
        const std::string& t = item.text;
        if (t == "crm") s_.qc_crm = true;
        else if (t == "cra") s_.qc_cra = true;
        else if (t == "maf") s_.qc_maf = true;
        else if (t == "mono") s_.qc_mono = true;
        else if (t == "hwe") s_.qc_hwe = true;
        else if (t == "par") s_.qc_par = true;
        else if (t == "h2gc") s_.qc_h2gc = true;
        else if (t == "ondrisk") s_.qc_crm = s_.qc_cra = s_.qc_maf = s_.qc_mono = true;
        else if (t == "all") s_.qc_crm = s_.qc_cra = s_.qc_maf = s_.qc_mono = s_.qc_hwe = true;
        else fail_with(*o, t, " : unknown QC item");
    }
    echo(*o, true);
}

void option_pass::bound_h2gc() {
    const std::optional<found_option> o = find({"--bound-h2gc"});
    if (!o) return;
    need_value(*o, " : No values supplied.");
    // The bounds reset to 0,0 and only the first two items are read, so extra items are ignored
    // and a single item leaves the second bound at 0.
    s_.h2gc_bounds = {0.0, 0.0};
    const std::vector<list_item> items = items_of(*o);
    for (std::size_t k = 0; k < items.size() && k < s_.h2gc_bounds.size(); ++k) {
        const std::optional<float> v = real_reading(items[k].text);
        if (!v) fail_with(*o, items[k].text, " : invalid values for heritability");
        // The range error names the option's first value, not the item that failed.
        if (*v <= 0 || *v >= 1) fail_with(*o, o->first(), " : invalid value or out of range; 0<h2gc<1.0");
        s_.h2gc_bounds[k] = *v;
    }
    echo(*o, true);
}

void option_pass::ped_position() {
    const std::optional<found_option> o = find({"--ped-position"});
    if (!o) return;
    need_value(*o, " : No positions supplied.");
    std::vector<std::int32_t> positions;
    for (const list_item& item : items_of(*o)) {
        const std::optional<std::int32_t> p = integer_reading(item.text);
        if (!p) fail_with(*o, item.text, " : invalid position specification.");
        positions.push_back(*p);
    }
    // Positions past the third are read and checked as integers but are otherwise ignored.
    if (positions.size() < 3) fail(*o, " : three positions must be specified.");
    if (positions[0] == positions[1] || positions[0] == positions[2] || positions[1] == positions[2])
        fail(*o, " : all positions should be different.");
    s_.ped_position_animal = positions[0];
    s_.ped_position_sire = positions[1];
    s_.ped_position_dam = positions[2];
    echo(*o, true);
}

void option_pass::keyword_and_integer_options() {
    if (const std::optional<found_option> o = find({"--marker-storage"})) {
        need_value(*o, " : No storage type specified.");
        const std::string& v = o->first();
        // The user keywords map to storage names; an unknown keyword stops with a message built
        // from the value alone.
        if (v == "pack") s_.marker_storage = "pack32";
        else if (v == "int") s_.marker_storage = "int8";
        else if (v == "real") s_.marker_storage = "real64";
        else qc::qc_error_stop(v + " : Illegal stotage type.");
        echo(*o);
    }
    if (const std::optional<found_option> o = find({"--num-threads"})) {
        need_value(*o, " : No threads supplied.");
        const std::string& v = o->first();
        // "all", "max" and "0" all select the default team size.
        if (starts_with_padded(v, "all") || starts_with_padded(v, "max") || v == "0") {
            s_.num_threads = dense::default_team_size();
        } else {
            const std::optional<std::int32_t> n = integer_reading(v);
            if (!n || *n < 1) fail_with(*o, v, " : the number of threads invalid.");
            s_.num_threads = *n;
        }
        echo(*o);
    }
    if (const std::optional<found_option> o = find({"--gzip-level"})) {
        need_value(*o, " : No level supplied.");
        const std::optional<std::int32_t> level = integer_reading(o->first());
        if (!level || *level < 0 || *level > 9) fail_with(*o, o->first(), " : the invalid level.");
        s_.gzip_level = *level;
        echo(*o);
    }
    if (const std::optional<found_option> o = find({"--ped-depth"})) {
        need_value(*o, " : No pedigree depth supplied.");
        const std::string& v = o->first();
        if (starts_with_padded(v, "all") || v == "0") {
            // "all" or "0" means no depth limit, stored as the largest 32-bit integer.
            s_.pedigree_depth = 2147483647;
        } else {
            const std::optional<std::int32_t> depth = integer_reading(v);
            if (!depth) fail_with(*o, v, " : Pedigree depth invalid.");
            s_.pedigree_depth = *depth;
        }
        echo(*o);
    }
    ped_position();
    if (const std::optional<found_option> o = find({"--upg"})) {
        need_value(*o, " : No UPG definition supplied.");
        // Only the first 10 characters are kept, so a longer value that begins with "zero+negat"
        // is accepted as that keyword.
        s_.upg_definition = std::string(trim_right(o->first().substr(0, 10)));
        if (s_.upg_definition != "zero" && s_.upg_definition != "zero+negat" && s_.upg_definition != "negative")
            qc::qc_error_stop(o->first() + " : invalid keyword for UPG definition.");
        echo(*o);
    }
}

void option_pass::output_options() {
    if (const std::optional<found_option> o = find({"--save-log"})) {
        need_value(*o, " : No name of log file supplied.");
        s_.log_file = name_value(*o);
        echo(*o);
    }
    // Runs after --save-log, so it wins when both are given.
    switch_option({"--no-save-log"}, [&] {
        s_.log_unit = -1;
        s_.log_file.clear();
    });
    // A run that reads a status file keeps reading the file it was given.
    if (const std::optional<found_option> o = find({"--save-status"})) {
        need_value(*o, " : No name of status file supplied.");
        s_.save_status = true;
        // When a status file is being read, this option turns saving on but keeps the file name
        // given for reading.
        if (!s_.read_status_file) s_.status_file = name_value(*o);
        echo(*o);
    }
    switch_option({"--no-save-status"}, [&] {
        s_.save_status = false;
        if (!s_.read_status_file) s_.status_file.clear();
    });
    if (const std::optional<found_option> o = find({"--save-clean"})) {
        s_.save_clean = true;
        // With no value, the earlier suffix is kept; an empty value stops the run.
        if (!o->values.empty()) {
            if (o->first().empty()) fail_with(*o, quoted(o->first()), " : empty suffix not allowed.");
            s_.clean_suffix = name_value(*o);
        }
        echo(*o);
    }
    switch_option({"--no-save-clean"}, [&] { s_.save_clean = false; });
    // The marker flags accept codes 1..10 and the animal flags codes 1..4.
    cleanup_flags("--cleanup-marker-flags", s_.cleanup_marker_flags, 10);
    cleanup_flags("--cleanup-animal-flags", s_.cleanup_animal_flags, 4);
    switch_option({"--dry-run"}, [&] {
        s_.dry_run = true;
        // A dry run also turns off the log unit, whatever --save-log set.
        s_.log_unit = -1;
    });
    if (const std::optional<found_option> o = find({"--debug"})) {
        need_value(*o, " : No debug level supplied.");
        const std::optional<std::int32_t> level = integer_reading(o->first());
        if (!level) fail_with(*o, o->first(), " : invalid debug level.");
        s_.debug_level = *level;
        echo(*o);
    }
}

// The order of the calls below fixes which option wins when two set the same field.
void option_pass::run() {
    // ---- Input files ----
    input_file({"--marker", "--snpfile"}, " : No marker file supplied.", " : Marker file not found.",
               [&](const std::string& f) {
                   s_.marker_file = f;
                   s_.marker_file_given = true;
               });
    integer_number_option({"--snpfile-header"}, " : No value supplied.", " : invalid value or out of range; header<1",
                          s_.snpfile_header_lines);
    input_file({"--xrefid"}, " : No XrefID file supplied.", " : XrefID file not found.", [&](const std::string& f) {
        s_.xrefid_file = f;
        s_.xrefid_given = true;
        // Giving an xref file also marks the pedigree as renumbered.
        s_.pedigree_renumbered = true;
    });
    input_file({"--map", "--mapfile", "--chrinfo"}, " : No map file supplied.", " : Map file not found.",
               [&](const std::string& f) {
                   s_.map_file = f;
                   s_.map_given = true;
               });
    input_file({"--ffile", "--maffile", "--freqfile"}, " : No maf file supplied.", " : MAF file not found.",
               [&](const std::string& f) {
                   s_.maf_file = f;
                   s_.maf_given = true;
               });
    input_file({"--ped", "--pedfile"}, " : No pedigree file supplied.", " : Pedigree file not found.",
               [&](const std::string& f) {
                   s_.pedigree_file = f;
                   s_.pedigree_given = true;
               });
    input_file({"--qcfile", "--statfile", "--statusfile"}, " : No QC file supplied.", " : QC file not found.",
               [&](const std::string& f) {
                   s_.status_file = f;
                   s_.read_status_file = true;
               });

    // ---- QC items and their thresholds ----
    qc_items();
    // Runs after --qc and clears every item, h2gc included. The threshold options below turn their
    // items back on, so "--no-qc --crm 0.9" leaves qc_crm set.
    switch_option({"--no-qc"}, [&] {
        s_.qc_crm = s_.qc_cra = s_.qc_maf = s_.qc_mono = s_.qc_hwe = s_.qc_par = s_.qc_h2gc = false;
    });
    number_option({"--crm", "--callrate"}, " : No call rate supplied.", " : invalid value or out of range; 0<crm<=1",
                  [](double v) { return v <= 0 || v > 1; }, [&](float v) {
                      s_.crm_threshold = v;
                      s_.qc_crm = true;
                  });
    number_option({"--cra", "--callrateanim"}, " : No call rate supplied.",
                  " : invalid value or out of range; 0<cra<=1", [](double v) { return v <= 0 || v > 1; },
                  [&](float v) {
                      s_.cra_threshold = v;
                      s_.qc_cra = true;
                  });
    number_option({"--maf", "--minfreq"}, " : No value supplied.", " : invalid value or out of range; 0<maf<=0.5",
                  [](double v) { return v <= 0 || v > 0.5; }, [&](float v) {
                      s_.maf_threshold = v;
                      s_.qc_maf = true;
                  });
    number_option({"--hwe"}, " : No value supplied.", " : invalid value or out of range; 0<hwe",
                  [](double v) { return v <= 0; }, [&](float v) {
                      s_.hwe_threshold = v;
                      s_.qc_hwe = true;
                  });
    number_option({"--hwep"}, " : No value supplied.", " : invalid value or out of range; 0<hwep<1.0",
                  [](double v) { return v <= 0 || v >= 1; }, [&](float v) {
                      s_.hwe_pvalue = v;
                      s_.qc_hwe = true;
                  });
    switch_option({"--trio"}, [&] { s_.trio = true; });
    // --no-trio and --duo come after --trio, so either one wins over it.
    switch_option({"--no-trio"}, [&] { s_.trio = false; });
    switch_option({"--duo"}, [&] { s_.trio = false; });
    bound_h2gc();

    // ---- Lists of markers and animals ----
    input_file({"--exclude-marker-list"}, " : No marker-list file supplied.", " : Marker-list file not found.",
               [&](const std::string& f) {
                   s_.exclude_marker_file = f;
                   s_.exclude_marker_list = true;
               });
    input_file({"--exclude-animal-list"}, " : No animal-list file supplied.", " : Animal-list file not found.",
               [&](const std::string& f) {
                   s_.exclude_animal_file = f;
                   s_.exclude_animal_list = true;
               });
    input_file({"--skip-marker-list"}, " : No marker-list file supplied.", " : Marker-list file not found.",
               [&](const std::string& f) {
                   // The file names are compared as text only, so two different paths to the same
                   // file pass this check.
                   if (f == s_.exclude_marker_file)
                       qc::qc_error_stop("--skip-marker-list " + f + " : Same as the \"excluded marker\" file.");
                   s_.skip_marker_file = f;
                   s_.skip_marker_list = true;
               });
    input_file({"--skip-animal-list"}, " : No animal-list file supplied.", " : Animal-list file not found.",
               [&](const std::string& f) {
                   if (f == s_.exclude_animal_file)
                       qc::qc_error_stop("--skip-animal-list " + f + " : Same as the \"excluded animal\" file.");
                   s_.skip_animal_file = f;
                   s_.skip_animal_list = true;
               });
    switch_option({"--remove-markers"}, [&] { s_.remove_markers = true; });
    switch_option({"--no-remove-markers"}, [&] { s_.remove_markers = false; });
    switch_option({"--remove-animals"}, [&] { s_.remove_animals = true; });
    switch_option({"--no-remove-animals"}, [&] { s_.remove_animals = false; });

    // ---- Identity check ----
    if (const std::optional<found_option> o = find({"--check-identity"})) {
        // The file value is optional; given alone, the option only turns the check on.
        s_.check_identity = true;
        if (!o->values.empty()) {
            const std::string& file = name_value(*o);
            if (!inquire_file(file).exists) fail_with(*o, file, " : Marker file not found.");
            s_.identity_marker_file = file;
        }
        echo(*o);
    }
    number_option({"--threshold-identity"}, " : No value supplied.", " : invalid value or out of range; 0<threshold<1",
                  [](double v) { return v < 0 || v > 1; }, [&](float v) { s_.identity_threshold = v; });
    integer_number_option({"--num-markers-identity", "--random-markers-identity"}, " : No value supplied.",
                          " : invalid value or out of range; 0<=N", s_.identity_random_markers);
    input_file({"--subset-file-identity", "--fixed-markers-identity"}, " : No file name supplied.",
               " : Subset-marker file not found.", [&](const std::string& f) {
                   s_.identity_subset_file = f;
                   // A subset file switches the marker selection to "file".
                   s_.identity_marker_selection = "file";
               });
    switch_option({"--save-markers-identity"}, [&] { s_.save_markers_identity = true; });

    // ---- Format check and parentage ----
    switch_option({"--check-format"}, [&] { s_.check_format = true; });
    switch_option({"--no-check-format"}, [&] { s_.check_format = false; });
    switch_option({"--outcallrate"}, [&] { s_.out_callrate = true; });
    integer_number_option({"--number_parent_progeny_evaluations", "--number-parent-progeny-evaluations"},
                          " : No value supplied.",
                          " : invalid value or out of range; 0<number_parent_progeny_evaluations",
                          s_.number_parent_progeny_evaluations);
    number_option({"--exclusion_threshold", "--exclusion-threshold"}, " : No value supplied.",
                  " : invalid value or out of range; 0<exclusion_threashold<1.0",
                  [](double v) { return v <= 0 || v >= 1; }, [&](float v) { s_.exclusion_threshold = v; });
    number_option({"--exclusion_threshold_snp", "--exclusion-threshold-snp"}, " : No value supplied.",
                  " : invalid value or out of range; 0<exclusion_threashold_snp<1.0",
                  [](double v) { return v <= 0 || v >= 1; }, [&](float v) { s_.exclusion_threshold_snp = v; });
    switch_option({"--outparent_progeny", "--outparent-progeny"}, [&] { s_.out_parent_progeny = true; });
    switch_option({"--out_snp_exclusion_error_rate", "--out-snp-exclusion-error-rate"},
                  [&] { s_.out_snp_exclusion_error_rate = true; });

    // ---- Chromosomes ----
    chromosome_list("--sex-chr", s_.sex_chromosomes, s_.n_sex_chromosomes);
    chromosome_list("--exclude-chr", s_.exclude_chromosomes, s_.n_exclude_chromosomes);
    chromosome_list("--skip-chr", s_.skip_chromosomes, s_.n_skip_chromosomes);

    // ---- Job control, pedigree, output ----
    switch_option({"--halt-on-warning"}, [&] { s_.halt_on_warning = true; });
    switch_option({"--fastread"}, [&] { s_.fast_read = true; });
    // These options come after the option groups above, so --dry-run and --no-save-log override
    // logging set earlier in this pass.
    keyword_and_integer_options();
    output_options();
}

}  // namespace

// count receives the number of options that were found and echoed in this source.
void QC_GET_CMDARG_KERNEL(qc_state& state, option_reader reader, std::int32_t& count) {
    option_pass pass(state, reader);
    pass.run();
    count = pass.found();
}

}  // namespace tallix::qc_args
