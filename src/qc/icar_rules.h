// The parent-verification rules of ICAR for SNP panels: the verdict of a
// parentage test from its number of Mendelian conflicts, and the call-rate
// test of one parentage test.
//
// Verdicts: 1 accepted, 2 doubtful, 3 excluded. Tests: "pair" (one parent
// against the offspring) or "trio" (both parents). Panel classes: 1 the
// 100-SNP rules and 2 the 200-SNP rules (absolute counts of conflicts), 3
// (or more) the rules for more than 200 SNP (the share of conflicts among
// the markers compared, in single precision).
//
// The module keeps its settings in one record: the user sets whether the
// set-up checks and prints (`icar_active`) and the panel option
// (`icar_panel`) before `icar_setup`, which may run again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallix::qc {

struct icar_settings {
    bool icar_active = false;       // icar_setup checks the panel and prints the rules
    std::int32_t icar_panel = 0;    // 0 none, 1 100 SNP, 2 200 SNP, 3 >200 SNP, 4 automatic, >= 100 a SNP count
    bool icar_count_rules = false;  // set by icar_setup: count rules (panels 1, 2) in force
    float icar_call_rate = 0.95f;   // call-rate threshold of the module
};

// Limit 1: the largest value still accepted; limit 2: still doubtful.
// Count tables by class (1, 2), fraction tables for class 3.
inline constexpr std::array<std::array<std::int32_t, 2>, 2> icar_one_parent_counts = {{{1, 3}, {2, 5}}};
inline constexpr std::array<std::array<std::int32_t, 2>, 2> icar_both_parents_counts = {{{2, 4}, {3, 7}}};
inline constexpr std::array<float, 2> icar_one_parent_ratios = {0.01f, 0.03f};
inline constexpr std::array<float, 2> icar_both_parents_ratios = {0.015f, 0.04f};

const icar_settings& icar_state();
void set_icar_active(bool active);
void set_icar_panel(std::int32_t panel);
// The settings back to their start values (tests).
void reset_icar_state();

// With icar_active: checks the number of SNP against the panel (stops when
// it does not fit), prints the parameters and the rules, and returns the
// module's call-rate threshold in call_rate (written only then).
void icar_setup(std::int32_t snp, float& call_rate);
// The panel, or for the automatic panel 4 the class of the number of SNP:
// 1 up to 120, 2 up to 220, 3 above.
std::int32_t icar_panel_class(std::int32_t snp, std::int32_t panel);
std::int32_t icar_verdict_one_parent(std::int32_t conflicts, std::int32_t compared, std::int32_t panel_class);
std::int32_t icar_verdict_both_parents(std::int32_t conflicts, std::int32_t compared, std::int32_t panel_class);
// "pair" or "trio" (exactly); any other test type stops with "wrong type".
std::int32_t icar_verdict(std::int32_t conflicts, std::int32_t compared, std::string_view test,
                          std::int32_t panel_class);
// Level 'v' (default): excluded; 'd': doubtful or excluded; other: false.
bool icar_rejected(std::int32_t verdict, std::optional<char> level = std::nullopt);
std::int32_t icar_verdict_of_flag(bool flag);
// b when the flag is true, else a, as a 10-character text.
std::string icar_pick_text(std::string_view a, std::string_view b, bool flag);
// The calls each animal needs, e = floor(snp x threshold) in single
// precision, and the calls the test needs, snp - animals (snp - e): result
// 1 when `called` reaches them, else 2. Prints its five lines when
// print_level is above 0.
void icar_call_rate_test(std::int32_t snp, std::int32_t called, float threshold, std::int32_t animals,
                         std::int32_t& result, std::int32_t& minimum_calls,
                         std::optional<std::int32_t> print_level = std::nullopt);

}  // namespace tallix::qc
