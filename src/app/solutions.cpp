// The solution files of a previous evaluation and the reliabilities formed
// from them.
#include <array>

#include "app/nordeva.h"
#include "genomic_state/genomic.h"
#include "model/list_records.h"
#include "model/model_desc.h"
#include "model/options.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::app {

namespace {

// Only the first 250 characters of the first solution line are used to count its fields.
constexpr std::size_t first_line_length = 250;

// Chooses the expected field list and the error text when the first solution line has too few
// fields.
enum class solution_kind { standard_errors, accuracies };

struct solution_file {
    std::string_view name;
    solution_kind kind;
    bool maternal;  // two more fields: solution and accuracy of effect eff + 1

    // The field names passed to end_of_records. A maternal file carries two more columns, the
    // solution and accuracy of effect eff + 1.
    std::string_view fields() const {
        if (kind == solution_kind::standard_errors) return "trt eff lev sol se";
        return maternal ? "trt eff lev sol acc sol2 acc2" : "trt eff lev sol acc";
    }
};

// Stops the run, naming the file, the line and the trait, effect and level that failed the range
// check in store.
[[noreturn]] void outside_model(std::string_view file, std::int64_t line, std::int32_t t, std::int32_t e,
                                std::int64_t l) {
    stop("ERROR: \"" + std::string(file) + "\" line " + i0(line) + ": trait " + i0(t) + " effect " + i0(e) +
         " level " + i0(l) + " outside the model");
}

// Stores one solution after checking that its position lies in the model.
void store(const solution_file& file, std::int64_t line, std::int32_t t, std::int32_t e, std::int64_t l,
           double solution, double second) {
    // Every position must satisfy 1 ≤ t ≤ ntrait, 1 ≤ e ≤ neff and 1 ≤ l ≤ nlev(e). For the
    // maternal second pair, e is already eff + 1, so a maternal effect numbered neff stops here.
    const model::model_desc& model = model::current_model();
    if (t < 1 || t > model.ntrait || e < 1 || e > model.neff || l < 1 || l > model.nlev(e))
        outside_model(file.name, line, t, e, l);
    run_state& state = nordeva_state();
    const auto p = static_cast<std::size_t>(solution_index(t, e, l));
    state.sol[p] = solution;
    state.sol_acc[p] = second;
    // sol_present marks the positions given by a file, so reliability_from_solution can skip
    // levels that no line supplied. A repeated position keeps the last line's values.
    state.sol_present[p] = 1;
}

// The first line is a header and is skipped. The second line is read only to count its fields,
// then stepped back so the record reader starts on it again.
void read_solution_file(const solution_file& file) {
    const std::string name(file.name);
    if (open_unit(solutions_unit, {.file = name, .status = file_status::old, .action = file_action::read}) != iostat_ok)
        stop("ERROR: cannot open \"" + name + "\": " +
             (inquire_file(name).exists ? "the file cannot be read" : "no such file"));
    std::string line;
    if (read_line(solutions_unit, line) != iostat_ok) stop("ERROR: \"" + name + "\" is empty: no header line");
    if (read_line(solutions_unit, line) != iostat_ok)
        stop("ERROR: \"" + name + "\" has no solution line after its header");
    std::int32_t words = 0;
    // words receives the number of fields found on the first solution line. That number is checked
    // against 7 (maternal) or 5.
    model::nums2(std::string_view(line).substr(0, std::min(line.size(), first_line_length)), words);
    const std::int32_t needed = file.maternal ? 7 : 5;
    if (words < needed) {
        if (file.kind == solution_kind::standard_errors)
            print("Error in ", "\"" + name + "\"", " file, expected fields: trt eff lev sol se", words);
        else
            print("Error in ", "\"" + name + "\"", " file", words);
        stop();
    }
    // Steps back one record so that the first solution line, already consumed by the field count,
    // is read again by the loop below.
    backspace_unit(solutions_unit);

    model::list_records records(solutions_unit, 1);
    std::int32_t t = 0;
    std::int32_t e = 0;
    std::int32_t l = 0;
    std::array<double, 4> values{};
    std::int32_t count = 0;
    // Each line gives trait, effect, level and two or four reals. A maternal line stores two
    // solutions: effect e and effect e + 1, at the same trait and level.
    while (file.maternal ? records.next({&t, &e, &l, &values[0], &values[1], &values[2], &values[3]})
                         : records.next({&t, &e, &l, &values[0], &values[1]})) {
        ++count;
        store(file, records.line(), t, e, l, values[0], values[1]);
        if (file.maternal) store(file, records.line(), t, e + 1, l, values[2], values[3]);
    }
    // Reading stops as soon as next returns false. end_of_records then receives the file name and
    // the expected fields.
    model::end_of_records(records, "\"" + name + "\"", file.fields());
    close_unit(solutions_unit);
    // count is the number of lines read, so a maternal line counts once although it stores two
    // solutions.
    print("Solutions read from file: ", "\"" + name + "\"", count);
}

}  // namespace

// Gives the 0-based position of (trait, effect, level). Traits vary fastest, then levels, then
// effects. For example, with ntrait 2, nlev(1) 3 and solution_pos[2] 6, trait 2, effect 2, level 4
// gives 2 + 2·3 + 6 − 1 = 13.
std::int64_t solution_index(std::int32_t t, std::int32_t e, std::int64_t l) {
    const run_state& state = nordeva_state();
    return t + model::current_model().ntrait * (l - 1) + state.solution_pos[static_cast<std::size_t>(e)] - 1;
}

// Used when sol_type is "sol_se". The file always has five fields: trt eff lev sol se.
void read_solutions() { read_solution_file({"solutions", solution_kind::standard_errors, false}); }

void read_sol_and_acc() {
    // The maternal layout with seven fields is expected only when the mat option set has_maternal.
    read_solution_file({"sol_and_acc", solution_kind::accuracies, nordeva_state().has_maternal});
}

// Fills ebv and rel for the three pedigree columns of row a: the animal and its two parents.
// Values are taken from effect e + k, and the variance comes from the diagonal element ntrait·k +
// t of effect e. An unknown id (below 1) or a position never read keeps 0 in both outputs.
void reliability_from_solution(std::int32_t e, std::int32_t k, std::int32_t t, std::int64_t a,
                               std::span<double, 3> ebv, std::span<double, 3> rel) {
    const model::model_desc& model = model::current_model();
    const run_state& state = nordeva_state();
    const genomic::genomic_pedigree& pedigree = genomic::genomic_ped();
    std::fill(ebv.begin(), ebv.end(), 0.0);
    std::fill(rel.begin(), rel.end(), 0.0);
    const std::int32_t m = model.ntrait * k + t;
    const double var = model.random_var(e, m, m);
    // sol_type is held at 6 characters, so it matches "sol_se" exactly; any other value means
    // accuracies.
    const bool standard_errors = state.sol_type == "sol_se";
    // Rows are mostly asked for in increasing order: start fetching the
    // parents' solutions of a row a little ahead, which lie anywhere in the
    // arrays, so that they are in cache when that row is asked for.
    constexpr std::int64_t ahead = 16;
    // The bound keeps row a + 16 inside the pedigree. Near the end, rows are simply not
    // prefetched.
    if (a + ahead <= pedigree.nanim) {
        for (int j = 2; j <= 3; ++j) {
            const std::int32_t id = pedigree.ped(a + ahead, j);
            if (id < 1) continue;
            const auto p = static_cast<std::size_t>(solution_index(t, e + k, id));
            __builtin_prefetch(&state.sol[p]);
            __builtin_prefetch(&state.sol_acc[p]);
            __builtin_prefetch(&state.sol_present[p]);
        }
    }
    for (int j = 0; j < 3; ++j) {
        const std::int32_t id = pedigree.ped(a, j + 1);
        if (id < 1) continue;
        const auto p = static_cast<std::size_t>(solution_index(t, e + k, id));
        if (!state.sol_present[p]) continue;
        ebv[static_cast<std::size_t>(j)] = state.sol[p];
        const double acc = state.sol_acc[p];
        double& r = rel[static_cast<std::size_t>(j)];
        // With standard errors, reliability is 1 − se²/var; se 3 and var 36 give 0.75. With
        // acc_type 1.0 the accuracy is used as it is. With 0.5 it becomes 1 − (1 − acc)², so acc
        // 0.6 gives 0.84. Any other acc_type leaves 0.
        if (standard_errors)
            r = 1.0 - acc * acc / var;
        else if (state.acc_type == 1.0)
            r = acc;
        else if (state.acc_type == 0.5)
            r = 1.0 - (1.0 - acc) * (1.0 - acc);
    }
}

}  // namespace tallix::app
