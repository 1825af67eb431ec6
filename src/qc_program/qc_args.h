// QC_ARGS: the quality-control program's state record and its front end.
//
// - `qc_state`, the one record of a quality-control run: input and output
//   file names and what was learned about them, the genotypes in one of
//   three storages, per-marker and per-animal status codes, the thresholds
//   and switches of every check, the pedigree tables and the run controls.
// - The option parser: a script file first, then the command line, each
//   through the one fixed option list of `QC_GET_CMDARG_KERNEL`.
// - The option list of the usage text, "--help" and "--long-help".
// - The requirements between options, the clean-file names, the build banner.
// - The log file, the option echo and the finish of a run.
// - The diagnosis report that explains every failing status of a check and
//   stops the run.
// - `crevol_run`, the calling sequence of a run.
//
// The steps that read and check the input files are declared in
// qc_input_steps.h.
//
// Conventions of the record: texts are held without trailing blanks; file
// names hold at most `name_length` characters (an option value that does not
// fit stops the run). Switches are bool; flag arrays handed to the checks are
// int32 words, -1 for true and 0 for false, read by their lowest bit.
// Arrays are absent (std::nullopt) until a step creates them. Numbers users
// see (markers, animals, entries, status codes) are 1-based.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "pedigree/pedigreesub.h"
#include "platform/clocks.h"
#include "platform/fallible.h"
#include "platform/text.h"
#include "qc/qc_pedigree.h"
#include "utilities/hashtable.h"

namespace tallix::qc_args {

// Characters of a file-name field.
inline constexpr std::size_t name_length = 128;

// A genotype store of rows x cols elements, column-major, whose allocation
// reports a failure instead of stopping the run.
template <class T>
struct genotype_store {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    fallible_vector<T> values;

    // A store of rows x cols elements set to 0; nothing when the memory is
    // not available.
    static std::optional<genotype_store> allocate(std::int64_t rows, std::int64_t cols) {
        genotype_store s;
        s.rows = std::max<std::int64_t>(rows, 0);
        s.cols = std::max<std::int64_t>(cols, 0);
        if (s.rows > 0 && s.cols > PTRDIFF_MAX / static_cast<std::int64_t>(sizeof(T)) / s.rows) return std::nullopt;
        try {
            s.values.resize(static_cast<std::size_t>(s.rows * s.cols));
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        return s;
    }
    dense::matrix_ref<T> ref() { return {values.data(), rows, cols}; }
    dense::matrix_ref<const T> ref() const { return {values.data(), rows, cols}; }
};

struct qc_state {
    // ---- Marker file and its facts ----
    std::string marker_file_compression = "plain";  // "plain" or "gzip"
    std::string marker_file_format = "text";
    std::string marker_storage = "pack32";  // "pack32", "int8" or "real64"
    std::string marker_file;
    std::string map_file;
    std::string xrefid_file;
    std::int32_t snpfile_header_lines = 0;
    std::int32_t marker_line_chars = 0;
    std::int32_t id_chars = 0;
    std::int32_t leading_columns = 0;
    std::int32_t n_markers = 0;
    std::int32_t genotype_width = 0;
    std::int32_t genotype_precision = 0;
    bool real_genotypes = false;
    std::int32_t pack_words = 0;  // (n_markers - 1) / 16 + 1
    std::int32_t n_animals = 0;   // genotype lines

    // ---- Genotypes (one storage at a time) and per-animal identifiers ----
    std::optional<genotype_store<std::uint32_t>> genotypes_pack32;  // pack_words x n_animals
    std::optional<genotype_store<std::int8_t>> genotypes_int8;      // n_markers x n_animals
    std::optional<genotype_store<double>> genotypes_real64;         // n_animals x n_markers
    std::optional<std::vector<std::int32_t>> xrefid;                // per genotyped animal

    // ---- Switches of the inputs ----
    bool marker_file_given = false;
    bool xrefid_given = false;
    bool map_given = false;
    bool check_format = true;
    bool diagnosis_enabled = true;
    bool fast_read = false;
    bool check_identity = false;
    bool map_has_header = false;
    std::string identity_marker_file;
    std::string maf_file;
    bool maf_given = false;
    std::optional<std::vector<double>> maf;                       // per marker
    std::optional<std::vector<std::int32_t>> marker_chromosome;   // per marker
    std::optional<std::vector<std::int32_t>> sex_chromosomes;
    std::int32_t n_sex_chromosomes = 0;
    std::optional<std::vector<std::int32_t>> exclude_chromosomes;
    std::int32_t n_exclude_chromosomes = 0;
    std::optional<std::vector<std::int32_t>> skip_chromosomes;
    std::int32_t n_skip_chromosomes = 0;
    bool map_has_names = false;
    std::int32_t map_chromosome_column = 2;
    std::int32_t map_position_column = 3;
    std::int32_t map_name_column = 0;

    // ---- Status of markers and animals ----
    // Per marker a code 0..10 and per animal a code 0..5 (their names in
    // markers/exclusion_codes.h), or the code of an entry skipped by user
    // request (marker 11, animal 6; in memory only).
    std::optional<std::vector<std::int32_t>> marker_flags;        // per marker, a code 0..11
    std::optional<std::vector<std::int32_t>> animal_flags;        // per animal, a code 0..6
    std::optional<std::vector<std::uint32_t>> marker_mask_pack32; // pack_words
    std::optional<std::vector<std::int32_t>> marker_unqualified;  // per marker, flag
    std::optional<std::vector<std::int32_t>> animal_unqualified;  // per animal, flag

    // ---- Identity check, status file, removal ----
    std::int32_t identity_random_markers = 0;
    std::string identity_marker_selection = "rand";  // "rand" or "file"
    std::string identity_subset_file;
    bool save_markers_identity = false;
    bool read_status_file = false;
    bool remove_markers = true;
    bool remove_animals = true;

    // ---- QC items ----
    bool qc_crm = true;
    bool qc_maf = true;
    bool qc_mono = true;
    bool qc_hwe = false;
    bool qc_cra = true;
    bool qc_par = true;
    bool trio = false;
    bool qc_h2gc = false;
    std::array<bool, 11> marker_flag_checked{};  // [code], codes 0..10
    std::array<bool, 5> animal_flag_checked{};   // [code], codes 0..4

    // ---- Thresholds (single-precision literals widened) ----
    double crm_threshold = sp(0.90);
    double maf_threshold = sp(0.05);
    double hwe_threshold = 0.15;
    double hwe_pvalue = sp(1.0e-9);
    double cra_threshold = sp(0.90);
    double exclusion_threshold = sp(0.01);
    double exclusion_threshold_snp = sp(0.10);
    double identity_threshold = sp(0.99);
    std::array<double, 2> h2gc_bounds = {sp(0.98), sp(0.99)};  // 0: not given

    // ---- Marker and animal lists ----
    bool exclude_marker_list = false;
    bool exclude_animal_list = false;
    std::string exclude_marker_file;
    std::string exclude_animal_file;
    std::optional<std::vector<std::int32_t>> exclude_marker_entries;  // per marker, flag
    std::optional<std::vector<std::int32_t>> exclude_animal_entries;  // per animal, flag
    bool skip_marker_list = false;
    bool skip_animal_list = false;
    std::string skip_marker_file;
    std::string skip_animal_file;
    std::optional<std::vector<std::int32_t>> skip_marker_entries;  // per marker, flag
    std::optional<std::vector<std::int32_t>> skip_animal_entries;  // per animal, flag

    // ---- Parentage outputs ----
    bool out_callrate = false;
    std::int32_t number_parent_progeny_evaluations = 100;
    bool out_parent_progeny = false;
    bool out_snp_exclusion_error_rate = false;

    // ---- Pedigree ----
    std::string pedigree_file;
    bool pedigree_given = false;
    std::int32_t pedigree_depth = 2147483647;  // all generations
    std::int32_t ped_position_animal = 1;
    std::int32_t ped_position_sire = 2;
    std::int32_t ped_position_dam = 3;
    std::int32_t id_width = 20;
    bool pedigree_renumbered = false;
    utilities::Hashtable id_table;  // genotyped animals first (entries 1..n_animals), then the pedigree's
    std::string upg_definition = "zero+negat";  // "zero", "zero+negat" or "negative" (10 characters at most)
    qc::unknown_parent_test unknown_parent_test = nullptr;
    std::optional<std::vector<std::int64_t>> id_table_index;      // [entry] = its slot, entries 0..n
    std::optional<std::vector<pedigreesub::parents>> pedigree_table;  // entries 0..n_pedigree_animals
    std::optional<dense::matrix<std::int32_t>> genotyped_parents;  // 2 x n_animals: marker-file positions
    std::int32_t n_pedigree_animals = 0;
    std::string id_table_storage = "fil";
    std::string dot_file = "qc_pedigree_loop.dot";

    // ---- Run control ----
    std::int32_t screen_level = 1;
    std::int32_t log_unit = 9;  // -1: no log
    bool dry_run = false;
    bool halt_on_warning = false;
    std::int32_t num_threads = 1;
    std::int32_t gzip_level = -1;  // -1: the compression library's default
    bool save_status = true;

    // ---- Output file names ----
    std::string log_file = "crevol.log";
    std::string freq_count_file = "freqdata.count";
    std::string hwe_count_file = "hwe.count";
    std::string marker_callrate_file = "callrate";
    std::string animal_callrate_file = "callrate_a";
    std::string gen_call_rate_file = "Gen_call_rate";
    std::string snp_mendelian_file = "SNP_Mendelian_error_rate";
    std::string gen_conflicts_file = "Gen_conflicts";
    std::string gen_conflicts_all_file = "Gen_conflicts_all";
    std::string h2gc_file = "h2_gc_test";
    std::string identical_genotypes_file = "Identical_genotypes";
    std::string status_file = "crevol.status";
    bool save_clean = false;
    std::string clean_suffix = "_clean";
    std::string clean_marker_file;
    std::string clean_map_file;
    std::string clean_xrefid_file;
    std::string freq_count_after_clean_file = "freqdata.count.after.clean";
    std::string removed_markers_file;
    std::string removed_animals_file;
    std::array<bool, 10> cleanup_marker_flags = {true, true, true, true, true, true, true, true, true, true};  // [code - 1]
    std::array<bool, 5> cleanup_animal_flags = {true, true, true, true, true};  // [code - 1]
    std::int32_t debug_level = 0;
};

// Releases the genotype stores, `xrefid`, `maf`, the chromosome lists,
// `marker_flags`, `animal_flags`, `marker_mask_pack32`, `marker_unqualified`
// and `id_table_index`; every other field keeps its value.
void qc_init_state(qc_state& state);
// The same, then `log_unit` := the first free unit from 10 (-1 when none up
// to 1000) and code 0 marked as checked for markers and animals: the record
// of a second marker file.
void qc_init_secondary_state(qc_state& state);
// Releases the arrays `qc_finish` releases: `maf`, `marker_chromosome`, the
// chromosome lists, `marker_flags`, `animal_flags`, `marker_mask_pack32`,
// `marker_unqualified`, `id_table_index`, `pedigree_table`,
// `genotyped_parents`, the genotype stores and `xrefid`.
void qc_free_state(qc_state& state);

// ---------------------------------------------------------------------------
// Option parser
// ---------------------------------------------------------------------------

// An option reader: count -1 when the option is absent from the source,
// else the number of values after it; values j go into words(j) (cut to
// the element's length) as far as the array reaches; only the first
// occurrence counts.
using option_reader = std::function<void(std::string_view name, std::int32_t& count, std::span<std::string> words)>;

// Answers "--help", "--long-help" and "--version" (the end the user asked
// for), then fills the record from the script file of "--script" and from
// the command line, which overrides it. Before any option is applied, an
// option name that is neither on the option list nor documented, an
// argument before the first option and a script line that names no such
// option stop the run, each named on a line of its own. Every invalid
// option stops.
void qc_get_cmdarg(qc_state& state);
// Runs the fixed option list against one source; count: the options found.
void QC_GET_CMDARG_KERNEL(qc_state& state, option_reader reader, std::int32_t& count);
// The reader of the script file open during qc_get_cmdarg: one option a
// line, its name as the first word, its values after it.
void qc_read_script_file(std::string_view name, std::int32_t& count, std::span<std::string> words);
// The reader of the command line (model::get_cmd_option).
void qc_get_cmd_option(std::string_view name, std::int32_t& count, std::span<std::string> words);
// The first of the names present on the command line, looked up in their
// order with model::get_cmd_option (numbers and words as it fills them);
// count -1 when none is.
void qc_get_cmd_option_any(std::span<const std::string_view> names, std::int32_t& count,
                           std::span<float> numbers = {}, std::span<std::string> words = {});
// Echoes an option: to the unit when it is given and >= 0, and to the screen.
void qc_print_option(std::string_view name, std::int32_t n, std::span<const std::string> words,
                     std::optional<std::int32_t> unit = std::nullopt);

// ---------------------------------------------------------------------------
// Option list, usage and help
// ---------------------------------------------------------------------------

// Appends the program's 54 documented options to the command-line option
// list (it is not cleared first).
void qc_option_table();
// The usage text from the option list; the long form with `long_form`.
void qc_print_usage(bool long_form = false);
// The line of entry i (1-based) of the option list when it belongs to the
// section: its name and argument in a column of `width`, then its text.
void qc_show_doc(std::int32_t i, char section, std::int32_t width, bool long_form = false);

// ---------------------------------------------------------------------------
// Requirements and build banner
// ---------------------------------------------------------------------------

// Stops on an impossible combination of options; derives the clean-file
// names when clean files are asked for.
void qc_check_option_requirements(qc_state& state);
// " Supporting zlib version <v>" or " No zlib functions available.", then
// the multithreading line.
void qc_print_build_banner();
// The banner's two lines, given whether the compression library is there
// and its version text (10 characters).
std::array<std::string, 2> qc_build_banner_lines(bool zlib_available, std::string_view zlib_version_text);
// The compression library's version (10 characters) and whether it is there
// (a version that begins with "0" or a blank is none).
void qc_zlib_available(bool& available, std::string& version);
// Whether the compression library is there, as qc_zlib_available says.
bool qc_zlib_enabled();
bool qc_openmp_available();

// ---------------------------------------------------------------------------
// Log, option echo and finish
// ---------------------------------------------------------------------------

// "Jun 5, 2022 09:03:07" (`comma_blank`) or "Jun 5,2022 09:03:07".
std::string qc_date_text(const date_time& when, bool comma_blank);
// The clock of the log's date lines (tests); nullptr restores local time.
void set_qc_log_clock(date_time (*clock)());

// Opens the log on `log_unit` and stamps it with the version and the date.
void qc_log_start(qc_state& state, std::string_view version);
// The command line and the script file's lines, to the log only.
void qc_echo_options(qc_state& state);
// Stamps and closes the log.
void qc_log_end(qc_state& state);
// Releases the large arrays of the run and prints the last line.
void qc_finish(qc_state& state);

// ---------------------------------------------------------------------------
// Diagnosis
// ---------------------------------------------------------------------------

// Explains a nonzero status of a check routine by its name and code, then
// ends the run with "Program halted." unless the condition is a warning
// (and `halt_on_warning` is off). Writes to the log only while it is open.
void qc_diagnosis(const qc_state& state, std::string_view routine, std::int32_t status, bool warning = false);

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

// The whole calling sequence of a quality-control run; `version` goes into
// the log. Returns the exit status of a normal end (0).
int crevol_run(std::string_view version);

}  // namespace tallix::qc_args
