// The documented options of the quality-control program and the usage text
// printed from the command-line option list.
//
// A help line: character 1 the section digit ("1" to "9"), or ">" for an
// option shown only in the long help, whose section digit is character 2;
// from character 3 up to the first colon the option's argument; after the
// colon the description, beginning with "*" for an option that is on by
// default (turned off by its "--no-" form).
#include <algorithm>
#include <array>

#include "model/cmd_options.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"
#include "qc_program/detail.h"
#include "qc_program/qc_args.h"

namespace tallix::qc_args {

namespace {

// The name is what model::add_option registers, and help is encoded as the header comment
// describes. The name may carry text after a space, as "--debug n" does.
struct documented_option {
    std::string_view name;
    std::string_view help;
};

// qc_option_table registers the entries in this order, and qc_print_usage walks the registered
// options by index. Within each section the usage text therefore follows this order. The array
// holds exactly 54 entries; adding one means raising the size.
constexpr std::array<documented_option, 54> documented_options = {{
    {"--snpfile", "1 mfile:  marker file"},
    {"--snpfile-header", "1 n:  skip first n lines as header"},
    {"--mapfile", "1 cfile:  read map file"},
    {"--maffile", "1 ffile:  read MAF file"},
    {"--pedfile", "1 pfile:  pedigree file"},
    {"--xrefid", "1 xfile:  XrefID file; assumed renumbered pedigree"},
    {"--statfile", "1 qfile:  read QC status from a file instead of computing"},
    {"--qc", "2 {items}:* quality control; see --long-help for details"},
    {"--crm", "2 n:  call rate for markers; default=0.90"},
    {"--cra", "2 n:  call rate for animals; default=0.90"},
    {"--maf", "2 n:  minimum allele frequency; default=0.05"},
    {"--hwe", "2 n:  check for Hardy-Weinberg equilibrium"},
    {"--trio", ">2:  Mendelian check with sire-dam-progeny combination"},
    {"--skip-marker-list", "2 file:  marker positions to be skipped (temporarily excluded) in QC"},
    {"--skip-animal-list", "2 file:  animal ID (same as pedigree if supplied) to be skipped in QC"},
    {"--exclude-marker-list", "2 file:  marker positions to be removed immediately"},
    {"--exclude-animal-list", "2 file:  animal ID to be removed immediately"},
    {"--remove-markers", "2 :* remove unqualified markers in subsequent QC steps"},
    {"--remove-animals", "2 :* remove unqualified animals in subsequent QC steps"},
    {"--check-parentage", "2 :  check Mendelian inconsistency; equivalent to --qc par"},
    {"--check-format", "2 :* check file format precisely"},
    {"--outcallrate", ">2:  save detailed call rate for markers and animals"},
    {"--number_parent_progeny_evaluations", ">2n:  minimum pair of parent-progeny conflicts"},
    {"--exclusion_threshold", ">2n:  error rate for parent-progeny in parentage"},
    {"--exclusion_threshold_snp", ">2n:  error rate for markers in parentage"},
    {"--outparent_progeny", ">2:  save all parent-progeny comparisons"},
    {"--out_snp_exclusion_error_rate", ">2:  save all Mendelian conflicts for markers"},
    {"--check-identity", "3 [file]:  check identical genotypes; compare within snpfile if no [file] specified"},
    {"--threshold-identity", "3 n:  criteria of identity = #matched/#compared excluding missing"},
    {"--random-markers-identity", "3 n:  use random n markers for identity checks"},
    {"--fixed-markers-identity", "3 file:  use a subset of markers in the file for identity checks"},
    {"--save-markers-identity", ">3:  save the randomly sampled markers used in identity checks"},
    {"--sex-chr", "4 n..:  sex chromosome ID(s)"},
    {"--skip-chr", "4 n..:  chromosome ID(s) to be skipped in QC"},
    {"--exclude-chr", "4 n..:  chromosome ID(s) to be removed immediately"},
    {"--ped-position", "5 a,s,d:  position of animal, sire, and dam ID; default=1,2,3"},
    {"--upg", "5 type:  definition of unknown parents groups (default=\"zero+negative\")"},
    {"--script", "7 file:  read options from the file; overwritten with command-line options"},
    {"--halt-on-warning", "7 :  stop on warning (default: keep going with minor issues)"},
    {"--dry-run", "7 :  show tasks to be performed; no computations"},
    {"--fastread", "7 :  read marker files quickly"},
    {"--marker-storage", "7 {type}:  format on memory storage; type={pack,int,real} default=pack"},
    {"--gzip-level", ">7:  gzip compression level"},
    {"--num-threads", "7 n:  number of threads used for OpenMP; default=1"},
    {"--save-log", "8 [file]:* save log file; default=crevol.log"},
    {"--save-status", "8 [file]:* save QC status; default=crevol.status"},
    {"--save-dot", "8 [file]:* save dot file to visualize pedigree loops; default=pfile+\".dot\""},
    {"--save-clean", "8 [suffix]:  save qualified files with the suffix; default=\"_clean\""},
    {"--cleanup-marker-flags", "8 n..:  flags for markers being removed from clean files; default=all"},
    {"--cleanup-animal-flags", "8 n..:  flags for animals being removed from clean files; default=all"},
    {"--debug n", ">9:  set debug level to n (default=0)"},
    {"--version", "9 :  show version"},
    {"--help", "9 :  show help"},
    {"--long-help", "9 :  show help, all options, and details"},
}};

// The digit picks the help lines printed under this heading. No heading has digit 6, so a help
// line tagged 6 would be printed in no section.
struct usage_section {
    char digit;
    std::string_view heading;
};

constexpr std::array<usage_section, 8> usage_sections = {{
    {'1', " Source file specification"},
    {'2', " Marker quality-control (QC) options"},
    {'3', " Genomic identity checks"},
    {'4', " Marker options"},
    {'5', " Pedigree options"},
    {'7', " Job control and performance options"},
    {'8', " File output options"},
    {'9', " Miscellaneous options"},
}};

// All usage and default-criteria text goes to standard output.
void line(std::string_view text) { write_line(stdout_unit, text); }

// The defaults of a new record, as the long help lists them.
void print_default_criteria() {
    // A default-constructed qc_state, so the printed thresholds follow its member initializers
    // rather than numbers repeated here.
    const qc_state defaults;
    // The label is followed by the value right-aligned in 10 columns with 3 decimals; 0.9 prints
    // as "     0.900".
    const auto threshold = [](std::string_view label, double value) {
        line(std::string(label) + fmt("(F10.3)", value));
    };
    line("");
    line(" Default criteria/threshold for quality control:");
    threshold("    crm        call rate for markers:       ", defaults.crm_threshold);
    threshold("    maf        minor allele frequency:      ", defaults.maf_threshold);
    // mono has no numeric threshold, so its rule is printed as text in the same 10-column field to
    // keep the values aligned.
    line("    mono       monomorphic markers:         " + fmt("(A10)", std::string_view("0 or 1")));
    line("    hwe        Hardy-Weinberg deviations    ");
    threshold("               abs(observed -  expected heterozygotes): ", defaults.hwe_threshold);
    threshold("    cra        call rate for animals:       ", defaults.cra_threshold);
    line("    par        parentage for markers and animals");
    // This one is an integer count, so it uses I10 instead of the F10.3 of the threshold lambda.
    line("               # of markers needed:         " + fmt("(I10)", defaults.number_parent_progeny_evaluations));
    threshold("               error rate for animals:      ", defaults.exclusion_threshold);
    threshold("               error rate for markers:      ", defaults.exclusion_threshold_snp);
    threshold("    identity of genotypes:                  ", defaults.identity_threshold);
}

}  // namespace

// Compares only the part of a stored name before its first space, so the query "--debug" matches
// "--debug n". A name without a space is compared whole, because find gives npos and substr then
// keeps everything.
bool detail::is_documented_option(std::string_view name) {
    return std::any_of(documented_options.begin(), documented_options.end(), [&](const documented_option& o) {
        return o.name.substr(0, o.name.find(' ')) == name;
    });
}

// qc_print_usage lists only what is in model::cmd_option_table, so this has to run first or the
// usage shows headings with no options under them.
void qc_option_table() {
    for (const documented_option& o : documented_options) model::add_option(o.name, o.help);
}

// i is a 1-based index into the registered options. format_doc_line decides whether the entry
// belongs to this section and help form. An entry that is selected but does not fit is a fatal
// error and is never truncated.
void qc_show_doc(std::int32_t i, char section, std::int32_t width, bool long_form) {
    const model::doc_line doc = model::format_doc_line(i, section, width, long_form);
    if (!doc.selected) return;
    if (!doc.fits) {
        print(std::string_view("ERROR: show_doc() too small buffer; increase w."));
        stop();
    }
    line(doc.text);
}

void qc_print_usage(bool long_form) {
    // The long form passes width 40 to format_doc_line and the short form passes 30.
    const std::int32_t width = long_form ? 40 : 30;
    const auto entries = static_cast<std::int32_t>(model::cmd_option_table().names.size());
    line(" usage: crevol [options]");
    line("");
    line(" Options:");
    // Each section scans the whole option table, so the output is grouped by section digit while
    // keeping table order inside each section. The cost is the number of sections times the number
    // of options.
    for (const usage_section& section : usage_sections) {
        // Adds a blank line between sections but not before the first one.
        if (section.digit != '1') line("");
        line(section.heading);
        for (std::int32_t i = 1; i <= entries; ++i) qc_show_doc(i, section.digit, width, long_form);
    }
    // Only the long form explains the items accepted by --qc.
    if (long_form) {
        line("");
        line(" Quality control options: --qc {crm,maf,mono,hwe,cra,par,h2gc}");
        line("    * crm     call rate for markers");
        line("    * maf     minor allele frequency");
        line("    * mono    monomorphic markers");
        line("    * hwe     Hardy-Weinberg equilibrium");
        line("    * cra     call rate for animals");
        line("    * par     parentage (Mendelian inconsistency) for markers and animals");
    }
    line("");
    line("  * Set by default. Turn off the option by putting --no- as a prefix instead of --.");
    line("    For example, use --no-check-format to avoid checks for the file format.");
    // The default thresholds come last and appear only in the long help.
    if (long_form) print_default_criteria();
}

}  // namespace tallix::qc_args
