// The requirements between the options of a run, the names of the clean
// files derived from the input names, and the build banner.
#include "markers/compressed_files.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc_program/qc_args.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// A derived name for a name field; a name that does not fit stops the run
// (a cut name could be the input's own).
std::string derived_name(const qc_state& s, std::string name) {
    // A name longer than name_length stops the run rather than being cut.
    if (name.size() > name_length)
        qc::qc_error_stop("--save-clean " + s.clean_suffix + " : clean file name longer than " +
                          std::to_string(name_length) + " characters: " + name);
    return name;
}

void derive_clean_names(qc_state& s) {
    const std::string suffix(trim(s.clean_suffix));
    if (s.marker_file_given) {
        const std::string marker(trim(s.marker_file));
        // A gzip name keeps .gz last with the suffix before it: data.txt.gz with suffix _clean
        // becomes data.txt_clean.gz. A name that is only ".gz" gets the suffix appended instead.
        if (marker.size() > 3 && marker.ends_with(".gz"))
            s.clean_marker_file = derived_name(s, marker.substr(0, marker.size() - 3) + suffix + ".gz");
        else
            s.clean_marker_file = derived_name(s, marker + suffix);
        // The removed-marker and removed-animal lists are named from the full marker name, .gz
        // included.
        s.removed_markers_file = derived_name(s, marker + "_SNPs_removed");
        s.removed_animals_file = derived_name(s, marker + "_Animals_removed");
    }
    if (s.map_given) s.clean_map_file = derived_name(s, std::string(trim(s.map_file)) + suffix);
    if (s.xrefid_given) s.clean_xrefid_file = derived_name(s, std::string(trim(s.xrefid_file)) + suffix);
}

}  // namespace

// Each failed requirement stops the run; all are checked in this order before any clean name is
// derived.
void qc_check_option_requirements(qc_state& state) {
    if (!state.pedigree_given && !state.marker_file_given)
        qc::qc_error_stop("No pedigree nor marker files are specified.");
    if (state.read_status_file && !state.marker_file_given) qc::qc_error_stop("No marker files is specified.");
    // Excluding chromosomes needs a map unless the status file is read instead.
    if (state.n_exclude_chromosomes > 0 && !state.map_given && !state.read_status_file)
        qc::qc_error_stop("Map file is not supplied but it is required to exclude the markers on specific chromosomes.");
    if (state.qc_h2gc && !state.pedigree_given)
        qc::qc_error_stop("No pedigree files is specified for testing heritability of gene content (h2gc).");
    // The marker subset comes either from a file or from a random count, never both.
    if (state.identity_marker_selection == "file" && state.identity_random_markers > 0)
        qc::qc_error_stop("The subset of markers should be defined either by file or by random sampling. Must not use both.");
    if (state.save_clean) derive_clean_names(state);
    if (state.read_status_file) {
        write_line(stdout_unit, "");
        write_line(stdout_unit, "NOTE: The option --qcfile is specified. All quality-control will be skipped.");
        write_line(stdout_unit, "      Just read the QC file and write clean files.");
    }
}

std::array<std::string, 2> qc_build_banner_lines(bool zlib_available, std::string_view zlib_version_text) {
    // The zlib version text is fitted to 10 characters.
    return {zlib_available ? " Supporting zlib version " + fit(zlib_version_text, 10) : " No zlib functions available.",
            qc_openmp_available() ? " Supporting multithreading with OpenMP." : " No multithreading available."};
}

void qc_print_build_banner() {
    bool zlib = false;
    std::string version;
    qc_zlib_available(zlib, version);
    for (const std::string& line : qc_build_banner_lines(zlib, version)) write_line(stdout_unit, line);
}

void qc_zlib_available(bool& available, std::string& version) {
    version = markers::zlib_version();
    // zlib counts as available only for a non-empty version whose first character is neither '0'
    // nor a blank.
    available = !version.empty() && version[0] != '0' && version[0] != ' ';
}

bool qc_zlib_enabled() {
    bool available = false;
    std::string version;
    qc_zlib_available(available, version);
    return available;
}

// Multithreading is always reported as available.
bool qc_openmp_available() { return true; }

}  // namespace tallix::qc_args
