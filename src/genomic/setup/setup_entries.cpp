// The entries of the genomic set-up: thread counts, the library banner and
// the run of the set-up driver for one effect with its restart on the clean
// genotype files.
#include <omp.h>

#include <string>

#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "genomic/setup/metafounder_setup.h"
#include "genomic/setup/setup_driver.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/process.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Thread count used when OMP_NUM_THREADS is missing or too long to read.
constexpr std::int32_t limited_thread_count = 4;

// Puts the caller's thread count back when the set-up returns.
class thread_count_keeper {
public:
    // Captures the thread count in force before the set-up changes it. The destructor puts it back
    // at scope exit, including during exception unwinding.
    thread_count_keeper() : saved_(omp_get_max_threads()) {}
    ~thread_count_keeper() { omp_set_num_threads(saved_); }
    // Copying is disabled so that only one object restores the saved count.
    thread_count_keeper(const thread_count_keeper&) = delete;
    thread_count_keeper& operator=(const thread_count_keeper&) = delete;

private:
    int saved_;
};

// Metafounders and A22star read the group records of the effect: a program
// that did not set them up for it has called the set-up too early.
void check_group_records(std::int32_t effect) {
    const genomic_metafounders& mf = genomic_mf();
    if (!mf.metafounders_on && !genomic_opts().A22star) return;
    // The effect number is 1-based (effect 2 reads mfinfo[1]). The range test runs first, so the
    // || never indexes outside mfinfo.
    const bool in_range = effect >= 1 && static_cast<std::size_t>(effect) <= mf.mfinfo.size();
    // An in-range record with no metafounders and no real groups counts as not set up.
    if (!in_range || (mf.mfinfo[effect - 1].nmf == 0 && mf.mfinfo[effect - 1].nreal == 0)) {
        print_formatted("(a)", {"For developers: the structure of metafounders must be initialized"});
        print_formatted("(a)", {"before calling setup_genomic()."});
        stop();
    }
}

void warn_about_metafounder_options() {
    if (!genomic_mf().metafounders_on) return;
    const genomic_options& o = genomic_opts();
    // These are warnings only: the options keep their values and the run goes on.
    if (o.whichfreq != 1) {
        print("");
        write_line(stdout_unit, "WARNING: Allele frequencies should be 0.5 with metafounders, but");
        write_line(stdout_unit, "         this is not the current option. Use \"OPTION whichfreq 1\"");
        write_line(stdout_unit, "         to change the behavior.");
        print("");
    }
    if (o.tunedG != 0) {
        print("");
        write_line(stdout_unit, "WARNING: Tuning should be off with metafounders, but this is not");
        write_line(stdout_unit, "         the current option. Use \"OPTION tunedG 0\"");
        write_line(stdout_unit, "         to change the behavior.");
        print("");
    }
}

// Trailing blanks are dropped before the suffix, so "geno.txt  " becomes "geno.txt_clean".
std::string clean_name(std::string_view name) { return std::string(trim_right(name)) + "_clean"; }

// The second run reads the clean files that quality control wrote and does
// not filter them again.
void switch_to_clean_files() {
    genomic_options& o = genomic_opts();
    o.SNP_file = clean_name(o.SNP_file);
    // Built from the already renamed SNP file, so "geno" gives "geno_clean_XrefID"; swapping these
    // two lines would point at the old cross-reference file.
    o.xref_file = o.SNP_file + "_XrefID";
    const std::string stars = " " + std::string(74, '*');
    print("");
    write_line(stdout_unit, stars);
    write_line(stdout_unit, " RESTART!");
    write_line(stdout_unit, " The program perfroms the genomic computations again using the clean files.");
    write_line(stdout_unit, "    New SNP file:    " + o.SNP_file);
    write_line(stdout_unit, "    New XrefID file: " + o.xref_file);
    if (o.map_given) {
        o.map_file = clean_name(o.map_file);
        write_line(stdout_unit, "    New map file:    " + o.map_file);
    }
    if (o.extra_info_pca) o.extra_info_pca_file = clean_name(o.extra_info_pca_file);
    write_line(stdout_unit, " In the next round, the quality control is not applied.");
    write_line(stdout_unit, " All the resulting files will be from the clean files.");
    write_line(stdout_unit, stars);
    print("");

    // These switches stay in the options after the set-up returns; nothing here restores them.
    o.saveCleanSNPs = false;
    o.no_quality_control = true;
    o.monomorphic = false;
    o.check_callrate = false;
    o.check_callrateAnim = false;
    o.verify_parentage = 0;
    o.minfreq = 0.0;
    o.excludeSample = false;
    o.restart_after_quality_control = false;
    // A zero genotype count makes the next driver run read the genotypes afresh.
    genomic_geno().nGen = 0;
}

// Either genotypes or pedigree columns left over signal state from an earlier run.
bool run_left_state() { return genomic_geno().nGen > 0 || !genomic_ped().ped_cols.empty(); }

}  // namespace

void SET_NUMBER_OF_THREADS(std::int32_t n, std::int32_t& count) {
    // The count is taken before any change, so the caller gets the team size that was in force.
    count = dense::default_team_size();
    // n of 0 or below leaves the thread setting unchanged.
    if (n > 0) omp_set_num_threads(n);
}

void SET_DEFAULT_OMP_NUM_THREADS(std::optional<std::int32_t> n, std::optional<std::int32_t> verbose) {
    const std::int32_t max = omp_get_max_threads();
    const bool talk = verbose.value_or(0) > 0;
    std::int32_t count = max;
    std::string_view message = " * The default number of OpenMP threads = ";
    // A given n of 0 or below keeps the run time's maximum rather than reading the environment.
    if (n) {
        if (*n > 0) count = *n;
    } else {
        const env_value env = get_environment("OMP_NUM_THREADS", 16);
        if (env.exists && env.fits) {
            std::int32_t value = 0;
            // For example, "8" gives 8 threads. Text that does not read as an integer, or a value
            // of 0 or below, keeps the maximum while the message still names the variable.
            if (read_list_text(env.value, {&value}) == 0 && value > 0) count = value;
            message = " * The default number of OpenMP threads by \"OMP_NUM_THREADS\" = ";
        } else {
            // Reached when the variable is missing or longer than 16 characters.
            count = limited_thread_count;
            message = " * The limited number of OpenMP threads = ";
        }
    }
    // The count is always set, even when it equals the current maximum.
    omp_set_num_threads(count);
    if (talk) print_formatted("(/,a,i0,/)", {message, count});
}

void print_genomic_library_banner(std::int32_t effect, std::string_view library_version,
                                  std::optional<std::string_view> module_version, std::int32_t thread_option,
                                  std::int32_t thread_count) {
    const std::string_view frame = " *--------------------------------------------------------------*";
    const std::string_view empty = " *                                                              *";
    print("");
    print_formatted("(a)", {frame});
    print_formatted("(3a)", {" *                 Genomic Library:      Version ", library_version, "          *"});
    if (module_version)
        print_formatted("(3a)", {" *                         Legacy Module Version ", *module_version, "          *"});
    print_formatted("(a)", {empty});
    print_formatted("(a,i2,a)", {" *             Optimized OpenMP Version - ", thread_option > 0 ? thread_option : thread_count,
                                 " threads            *"});
    print_formatted("(a)", {empty});
    print_formatted("(a,i3,a)", {" *  Modified relationship matrix (H) created for effect: ", effect, "    *"});
    print_formatted("(a)", {frame});
    print("");
}

void SETUP_GENOMIC2(std::int32_t effect) {
    // A value of 0 means no thread count was requested; the banner then shows the team size that
    // SET_NUMBER_OF_THREADS reports.
    const std::int32_t thread_option = genomic_opts().num_threads_ondrisk;
    std::int32_t count = 0;
    SET_NUMBER_OF_THREADS(thread_option, count);
    print_genomic_library_banner(effect, genomic_setup_library_version, genomic_library_version, thread_option, count);
}

genomic_setup_switches& setup_switches() {
    static genomic_setup_switches switches;
    return switches;
}

void SETUP_GENOMIC(std::int32_t effect, std::int32_t pedigree_unit) {
    // In mode 2, the group check, the reset and the driver are all skipped.
    if (setup_switches().setup_genomic_mode == 2) {
        SETUP_GENOMIC2(effect);
        return;
    }
    setup_genomic_run(effect, pedigree_unit, SETUP_GENOMIC_MAIN);
}

void setup_genomic_run(std::int32_t effect, std::int32_t pedigree_unit, const genomic_setup_driver& driver) {
    check_group_records(effect);
    warn_about_metafounder_options();
    // Created after the checks, so a stop in them happens before any thread change to undo.
    const thread_count_keeper threads;
    // A first call finds no earlier state and skips the reset.
    if (run_left_state()) reset_genomic_state();

    bool restart = false;
    driver(effect, pedigree_unit, restart);
    // Each round empties the state and renames the files again. If a run on clean files also asks
    // to restart, the next round reads names with "_clean" appended twice, such as
    // "geno_clean_clean".
    while (restart) {
        reset_genomic_state();
        switch_to_clean_files();
        // Cleared so that the loop continues only if the driver sets it again.
        restart = false;
        driver(effect, pedigree_unit, restart);
    }
}

}  // namespace tallix::genomic
