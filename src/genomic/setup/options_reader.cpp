// The genomic option reader: defaults, the genotype file, and the keyword
// families in their fixed lookup order.
#include <functional>
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Longest calling-program name kept.
constexpr std::size_t program_name_length = 50;

std::function<date_time()> g_clock;

// The settings every call starts from. The genotype-file flags describe
// this call's genotype keyword, so they start again too.
void restore_defaults(genomic_options& opts) {
    static_cast<genomic_option_defaults&>(opts) = genomic_option_defaults{};
    for (matrix_spec* record : {&opts.G, &opts.Gi, &opts.A22, &opts.A22i, &opts.GimA22i}) record->make = true;
    opts.plink_ped = false;
    opts.plink_bed = false;
    opts.genotypes_given = false;
}

}  // namespace

namespace options_detail {

date_time options_clock() { return g_clock ? g_clock() : local_date_time(); }

}  // namespace options_detail

void set_genomic_options_clock(std::function<date_time()> clock) { g_clock = std::move(clock); }

void read_genomic_options(std::optional<std::string_view> program_name) {
    using namespace options_detail;
    genomic_options& opts = genomic_opts();
    opts.program_name = program_name ? std::string(program_name->substr(0, program_name_length)) : std::string();
    restore_defaults(opts);

    const option_words snp = lookup("SNP_file");
    const option_words ped = lookup("PLINK_file");
    const option_words bed = lookup("PLINK_bfile");
    if ((snp.n > 0) + (ped.n > 0) + (bed.n > 0) > 1)
        stop(" Exclusively specify either SNP_file, PLINK_file, or PLINK_bfile.");
    write_line(stdout_unit, "");

    read_tol_ginv(opts);
    // Without a genotype file no further keyword is read. One pass over the
    // lines: an "end" line with values changes nothing.
    if (read_genotype_file(opts, snp, ped, bed)) {
        read_file_options(opts);
        read_matrix_options(opts);
        read_save_options(opts);
        read_g_options(opts);
        read_qc_options(opts);
        read_snp_options(opts);
        read_export_options(opts);
        read_tuning_options(opts);
        read_inverse_mode_options(opts);
        read_method_format_options(opts);
    }
    check_genomic_options(opts);
}

}  // namespace tallix::genomic
