// Start of the program: identity and banner, the "--version" answer, the
// model, the run arrays and the program's own options.
#include <array>
#include <numeric>

#include "app/nordeva.h"
#include "genomic_state/genomic.h"
#include "model/cmd_options.h"
#include "model/model_desc.h"
#include "model/model_printer.h"
#include "model/options.h"
#include "platform/fixedread.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::app {

namespace {

// Width of each option value word handed to get_option.
constexpr std::size_t option_word_length = 20;

// The first value word of an OPTION line read with the F10.0 layout.
double fixed_option_value(std::string_view key, std::string_view word) {
    double value = 0.0;
    if (read_fixed_real(word.substr(0, 10), 0, value) != iostat_ok)
        stop("ERROR: OPTION " + std::string(key) + ": value \"" + std::string(trim(word)) + "\" is not a number");
    return value;
}

// Needs the model, the run arrays and the options already set. The animal effect must exist before
// the pedigree and solutions are read, and sol_type selects which solution file is read.
void run_second_half() {
    run_state& state = nordeva_state();
    state.animal_effect = find_animal_effect();
    if (state.animal_effect == 0)
        stop("ERROR: no animal effect (add_animal, add_an_upg, add_an_upgi or add_sire) in the model");
    read_animal_pedigree();
    if (state.sol_type == "sol_se")
        read_solutions();
    else
        read_sol_and_acc();
    compute_heritabilities();
    write_deregressed_proofs();
}

}  // namespace

// Joins the trimmed name, version and optional date with single spaces. Used for the "--version"
// answer.
void print_program_banner(std::string_view name, std::string_view version, std::optional<std::string_view> date) {
    std::string line(trim_right(name));
    line.append(" ").append(trim_right(version));
    if (date) line.append(" ").append(trim_right(*date));
    write_line(stdout_unit, line);
}

// solution_pos[e] is ntrait times the total levels of effects 1..e−1, and index 0 stays unused.
// For example, ntrait 2 with 3 and 5 levels gives solution_pos 0, 6 and arrays of 16 entries. The
// model must be read first.
void allocate_run_arrays() {
    const model::model_desc& model = model::current_model();
    run_state& state = nordeva_state();
    state.h2.allocate({model.ntrait, model.neff});
    // max with 0 keeps the vector at one entry if neff is not positive.
    state.solution_pos.assign(static_cast<std::size_t>(std::max(model.neff, 0)) + 1, 0);
    std::int64_t levels = 0;
    for (std::int32_t e = 1; e <= model.neff; ++e) {
        state.solution_pos[static_cast<std::size_t>(e)] = static_cast<std::int64_t>(model.ntrait) * levels;
        levels += model.nlev(e);
    }
    // Total size is ntrait × all levels, clamped at 0 so a negative product cannot wrap when cast
    // to size_t.
    const std::int64_t size = std::max<std::int64_t>(static_cast<std::int64_t>(model.ntrait) * levels, 0);
    state.sol.assign_zeros(static_cast<std::size_t>(size));
    state.sol_acc.assign_zeros(static_cast<std::size_t>(size));
    state.sol_present.assign_zeros(static_cast<std::size_t>(size));
}

// Each option is taken only when get_option reports at least one value word in n. The value is
// then read from words[0].
void read_program_options() {
    run_state& state = nordeva_state();
    std::int32_t n = 0;
    std::array<float, 3> values{};
    std::vector<std::string> words(3, std::string(option_word_length, ' '));

    model::get_option("c_val", n, values, words);
    if (n >= 1) {
        state.c_val = fixed_option_value("c_val", words[0]);
        print("* c parameter to calculete weights (default=0.5):", state.c_val);
    }
    model::get_option("mat", n, values, words);
    if (n >= 1) {
        // The mat value must read as an integer and name an effect from 1 to neff; otherwise the
        // run stops.
        if (read_list_text(words[0], {&state.maternal_effect}) != iostat_ok)
            stop("ERROR: OPTION mat: value \"" + std::string(trim(words[0])) + "\" is not an integer");
        if (state.maternal_effect > model::current_model().neff || state.maternal_effect < 1) {
            print("*** Check the option for maternal effect", state.maternal_effect);
            stop();
        }
        print("* Effect number for maternal  effect:", state.maternal_effect);
        // has_maternal makes the accuracy file expect the seven-field maternal layout.
        state.has_maternal = true;
    }
    // sol_type is read before type, so the check under type sees the solution kind given in the
    // same parameter file.
    model::get_option("sol_type", n, values, words);
    // Held at 6 characters to match the "sol_se" comparisons elsewhere. Any other text selects the
    // sol_and_acc file.
    if (n >= 1) state.sol_type = fit(words[0], 6);
    model::get_option("type", n, values, words);
    if (n >= 1) {
        state.acc_type = fixed_option_value("type", words[0]);
        print("* Type 1.0 for dairy or 0.5 for BIF (default=1.0):", state.acc_type);
        // Accuracies become reliabilities by one of two rules; any other
        // value would turn every reliability into 0. Standard errors do not
        // use the value.
        if (state.sol_type != "sol_se" && state.acc_type != 1.0 && state.acc_type != 0.5)
            stop("ERROR: OPTION type: value \"" + std::string(trim(words[0])) +
                 "\" has no meaning with accuracies (\"sol_and_acc\"): use 1.0 (dairy) or 0.5 (BIF)");
    }
    model::get_option("readOrigId", n, values, words);
    // Unlike the options above, this acts on n of 0 too, so it needs no value word.
    if (n >= 0) {
        print("* Reads Origignal ID from kestraddxx.ped");
        genomic::genomic_opts().readOrigId = true;
    }
    // An "OPTION end" line ends the option reading, with or without words
    // after it: every option above has been read once, so nothing follows.
}

// With "--version" anywhere on the command line, only the banner and the genomic version are
// printed, and no parameter file is read. Otherwise the steps run in order: model, printout,
// arrays sized from the model, options (mat is checked against neff), then the evaluation.
void nordeva_main() {
    run_state& state = nordeva_state();
    state.program_name = fit("NORDEVA", identity_length);
    state.program_version = fit("1.4", identity_length);
    state.program_date = fit("", identity_length);
    // With the identity above, the banner reads "NORDEVA ver. 1.4 " cut or padded to
    // banner_length.
    state.banner = fit(std::string(trim_right(state.program_name)) + " ver. " +
                           std::string(trim_right(state.program_version)) + " " +
                           std::string(trim_right(state.program_date)),
                       banner_length);
    if (model::cmd_option_pos("--version") >= 1) {
        print_program_banner(state.program_name, state.program_version, state.program_date);
        genomic::SHOW_GENOMIC_VERSION();
        return;
    }
    model::read_parameter_file();
    write_line(stdout_unit, " ");
    model::print_model(trim_right(state.banner));
    allocate_run_arrays();
    read_program_options();
    run_second_half();
}

}  // namespace tallix::app
