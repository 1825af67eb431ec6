// Info codes of the supernodal solver with their fixed texts, the texts of
// the dispatcher's task codes, and the report printed after a task or step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallix::kivrapak {

inline constexpr std::int32_t info_ok = 0;
inline constexpr std::int32_t info_no_memory = 1;         // "No temporary memory available."
inline constexpr std::int32_t info_no_factor_memory = 2;  // "No enough memory for the factorization."
inline constexpr std::int32_t info_wrong_step = 3;        // "Invalid step of operation: ..."
inline constexpr std::int32_t info_bad_argument = 4;      // "Abnormal parameters or arguments."
inline constexpr std::int32_t info_size_mismatch = 5;     // "Size mismatch."
inline constexpr std::int32_t info_order_trouble = 6;     // "Trouble in ordering (...)"
inline constexpr std::int32_t info_symfac_trouble = 7;
inline constexpr std::int32_t info_numfac_trouble = 8;
inline constexpr std::int32_t info_spinv_trouble = 9;
inline constexpr std::int32_t info_logdet_trouble = 10;
inline constexpr std::int32_t info_factor_type = 11;
inline constexpr std::int32_t info_kind_mismatch = 12;
inline constexpr std::int32_t info_solve_trouble = 13;
inline constexpr std::int32_t info_save_trouble = 14;
inline constexpr std::int32_t info_load_trouble = 15;
inline constexpr std::int32_t info_missing_argument = 20;
inline constexpr std::int32_t info_exclusive_arguments = 21;
inline constexpr std::int32_t info_parameter_code = 22;
inline constexpr std::int32_t info_unknown_task = 23;
inline constexpr std::int32_t info_overflow = 90;        // "OVERFLOW: too many elements / too huge matrix."
inline constexpr std::int32_t info_bad_input = 91;       // "INPUT ERROR: illegal format of input matrix ..."
inline constexpr std::int32_t info_order_overflow = 92;  // "OVERFLOW: too many elements to order the matrix."

// The level a verbosity argument asks for: its absolute value (absent
// counts as 0). Steps print their progress at 3 and above.
constexpr std::int64_t verbosity(std::int32_t verbose) { return verbose < 0 ? -std::int64_t{verbose} : verbose; }

// The text of an info code, exactly 60 characters (blank-padded or cut).
std::string kivra_info_message(std::int32_t info);

// The description of a task code, exactly 64 characters ("something" for
// a code without one).
std::string kivra_task_description(std::int32_t task);

// Prints " KIVRAPAK: " + label + " " + text of info (label and text without
// trailing blanks; the text alone without a label) when info != 0 and
// |verbose| >= 1, or info == 0 and |verbose| >= 3. A non-zero info with a
// negative verbose then ends the program without further output.
void kivra_task_report(std::int32_t info, std::int32_t verbose, std::optional<std::string_view> label = {});

// Prints the message without trailing blanks, then, when info is given,
// "ERROR: " and the text of info, and ends the program.
[[noreturn]] void kivra_error_stop(std::string_view message, std::optional<std::int32_t> info = {});

}  // namespace tallix::kivrapak
