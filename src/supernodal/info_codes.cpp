// Info codes and task descriptions of the supernodal solver, and the task
// report.
#include "supernodal/info_codes.h"

#include <utility>

#include "platform/console.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::kivrapak {
namespace {

// Codes have gaps (none for 18, 19 or 24 to 69), so a text is found by searching for its code
// rather than by indexing. A code missing here gets the fallback text in kivra_info_message.
constexpr std::pair<std::int32_t, std::string_view> info_texts[] = {
    {0, "Completed successfully."},
    {1, "No temporary memory available."},
    {2, "No enough memory for the factorization."},
    {3, "Invalid step of operation: ordering>symfac>numfac>sol>spinv."},
    {4, "Abnormal parameters or arguments."},
    {5, "Size mismatch."},
    {6, "Trouble in ordering (inconsistent perm and iperm)."},
    {7, "Trouble in symbolic fact."},
    {8, "Trouble in numerical fact (maybe BLAS/LAPACK error)."},
    {9, "Trouble in sparse inversion (maybe BLAS/LAPACK error)."},
    {10, "A trouble in computing the log-determinant."},
    {11, "Invalid factor type - LDL or Cholesky."},
    {12, "Mismatch kind of variables."},
    {13, "A trouble in solution (unexpected modification on the factor)."},
    {14, "A trouble in saving the current state to file."},
    {15, "Trouble in loading the state from a file."},
    {16, "Unknown algorithm specified for factorization."},
    {17, "Unknown algorithm specified for sparse inversion."},
    {20, "A trouble in KIVRAPAK: the lack of argument(s)."},
    {21, "A trouble in KIVRAPAK: setc and getc are exclusive options."},
    {22, "A trouble in KIVRAPAK: invalid parameter code."},
    {23, "A trouble in KIVRAPAK: unknwon task code."},
    {70, "METIS: error in METIS"},
    {71, "METIS: unsupported version of METIS"},
    {80, "PARDISO: error in PARDISO"},
    {81, "PARDISO: unsupported version of PARDISO"},
    {90, "OVERFLOW: too many elements / too huge matrix."},
    {91, "INPUT ERROR: illegal format of input matrix (ia, ja, a)."},
    {92, "OVERFLOW: too many elements to order the matrix."},
};

// Codes 60 and 61 share one text. A code missing here, such as 8, is described as "something" by
// kivra_task_description.
constexpr std::pair<std::int32_t, std::string_view> task_texts[] = {
    {0, "initialization"},
    {1, "clear internal memory"},
    {2, "set a parameter"},
    {3, "get a parameter"},
    {4, "set all parameters"},
    {5, "get all parameters"},
    {6, "set constraints on MME"},
    {7, "get constraints on MME"},
    {10, "ordering"},
    {11, "set ordering"},
    {12, "get ordering"},
    {20, "symbolic factorization"},
    {40, "numerical factorization"},
    {50, "solution"},
    {54, "calculation of the determinant"},
    {55, "calculation of the log-determinant"},
    {56, "calculation of the rank"},
    {60, "sparse inversion"},
    {61, "sparse inversion"},
    {71, "initialize a state"},
    {72, "save the status on memory"},
    {73, "load the status from memory"},
    {74, "save the status on disk"},
    {75, "load the status from disk"},
    {80, "show the statistics"},
    {90, "multiply the inv(factor)^T with a vector [preperm,postperm]"},
    {91, "multiply the inv(factor)^T with a vector [preperm only]"},
    {92, "multiply the inv(factor)^T with a vector [postperm only]"},
    {93, "multiply the inv(factor)^T with a vector [no permutation]"},
    {95, "multiply the inv(factor) with a vector [preperm,postperm]"},
    {96, "multiply the inv(factor) with a vector [preperm only]"},
    {97, "multiply the inv(factor) with a vector [postperm only]"},
    {98, "multiply the inv(factor) with a vector [no permutation]"},
    {100, "multiply between the factor and a vector"},
};

// Scans the table in order and returns the first matching entry, or nullptr when no entry has the
// code. The pointer refers into a static constexpr table, so it stays valid after the call.
template <std::size_t N>
const std::string_view* find_text(const std::pair<std::int32_t, std::string_view> (&table)[N], std::int32_t code) {
    for (const auto& [c, text] : table)
        if (c == code) return &text;
    return nullptr;
}

}  // namespace

std::string kivra_info_message(std::int32_t info) {
    // A known code's text goes through fit with width 60, whatever its own length; "Size
    // mismatch." is 14 characters before fitting.
    if (const auto* text = find_text(info_texts, info)) return fit(*text, 60);
    // An unlisted code, for example 18, gets the generic text with the code appended through i0,
    // and the same width of 60.
    return fit("Unknown error --- please contact the author; code=" + i0(info), 60);
}

std::string kivra_task_description(std::int32_t task) {
    const auto* text = find_text(task_texts, task);
    // Width 64, like every task text, so callers can line descriptions up in a column.
    return fit(text ? *text : std::string_view("something"), 64);
}

void kivra_task_report(std::int32_t info, std::int32_t verbose, std::optional<std::string_view> label) {
    // The sign of verbose is dropped here; verbose -2 and verbose 2 both give level 2.
    const std::int64_t level = verbosity(verbose);
    // A failure is printed from level 1 and a success only from level 3. So info 0 with verbose 2
    // prints nothing, and info 5 with verbose -1 prints.
    if (info != 0 ? level < 1 : level < 3) return;
    std::string line(" KIVRAPAK: ");
    // The label is trimmed and followed by one blank before the message text.
    if (label) line.append(trim_right(*label)).append(" ");
    // The message comes back fitted to 60 characters, so it is trimmed here to keep the line free
    // of trailing blanks.
    line.append(trim_right(kivra_info_message(info))).append("\n");
    console_write(line);
    // A negative verbose always gives level 1 or more, so a failure reaching this point has
    // printed its line before stop is called. A success never stops.
    if (info != 0 && verbose < 0) stop();
}

void kivra_error_stop(std::string_view message, std::optional<std::int32_t> info) {
    const std::string first(trim_right(message));
    // Without an info code, stop gets the trimmed message alone.
    if (!info) stop(first);
    // The info text is fitted to 60 characters, so it is trimmed before it goes on the second
    // line.
    const std::string second = "ERROR: " + std::string(trim_right(kivra_info_message(*info)));
    stop({first, second});
}

}  // namespace tallix::kivrapak
