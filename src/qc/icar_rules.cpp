// The ICAR parentage rules: settings, set-up with its checks and printed
// rules, verdicts and the call-rate test.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "qc/icar_rules.h"

namespace tallix::qc {

namespace {

// Holds the module's one settings record and turns its panel option into checks, printed rule
// tables and verdicts. icar_setup rewrites the panel option in place, checks the SNP count against
// it, sets icar_count_rules and prints the call rate and rules. The verdict functions then read
// the constant tables: conflict counts for classes 1 and 2, and the share of conflicts for class 3
// and above. icar_call_rate_test reads nothing from the record.
icar_settings g_icar;

void say(std::string_view line) { write_line(stdout_unit, line); }

// Verdict by limits: at most limit 1 accepted, at most limit 2 doubtful.
template <class T>
std::int32_t verdict_by(T value, T limit1, T limit2) {
    // Both limits are inclusive: with the one-parent class-1 limits {1, 3}, 1 conflict gives 1, 3
    // conflicts give 2 and 4 give 3.
    if (value <= limit1) return 1;
    if (value <= limit2) return 2;
    return 3;
}

std::int32_t verdict_with(const std::array<std::array<std::int32_t, 2>, 2>& counts, const std::array<float, 2>& ratios,
                          std::int32_t conflicts, std::int32_t compared, std::int32_t panel_class) {
    // Classes below 1 reach stop here, before any table is indexed.
    if (panel_class < 1) stop(free_line_of("wrong class", panel_class));
    if (panel_class <= 2) {
        // Classes 1 and 2 pick row class - 1 of the count table.
        const auto& limits = counts[static_cast<std::size_t>(panel_class - 1)];
        return verdict_by(conflicts, limits[0], limits[1]);
    }
    // Class 3 and above compare the share, not the count: 5 conflicts in 400 compared give 0.0125,
    // which is above 0.01 and not above 0.03, so one parent is doubtful.
    const float share = static_cast<float>(conflicts) / static_cast<float>(compared);
    return verdict_by(share, ratios[0], ratios[1]);
}

// One rule block: an empty line, the title, then the limits of one parent
// and of both parents.
void print_count_rules(std::string_view title, std::int32_t panel_class) {
    say("");
    say(title);
    const auto block = [](std::string_view who, const std::array<std::int32_t, 2>& l) {
        say(who);
        say("     Accepted: 0 - " + i0(l[0]));
        // The doubtful range starts one above the accepted limit, so one parent in class 1 prints
        // 0 - 1, 2 - 3 and > 3.
        say("     Doubtful: " + i0(l[0] + 1) + " - " + i0(l[1]));
        say("     Excluded: > " + i0(l[1]));
    };
    block("   One parent", icar_one_parent_counts[static_cast<std::size_t>(panel_class - 1)]);
    say("");
    block("   Both parents", icar_both_parents_counts[static_cast<std::size_t>(panel_class - 1)]);
}

void print_fraction_rules(std::string_view title) {
    say("");
    say(title);
    // Limits are fractions printed as percentages, so 0.015 prints as 1.5.
    const auto percent = [](float limit) { return fmt("(F3.1)", static_cast<float>(100.0f * limit)); };
    const auto block = [&](std::string_view who, const std::array<float, 2>& l) {
        say(who);
        say("     Accepted 0.0 - " + percent(l[0]));
        say("     Doubtful " + percent(l[0]) + " - " + percent(l[1]));
        say("     Excluded > " + percent(l[1]));
    };
    block("   One parent", icar_one_parent_ratios);
    say("");
    block("   Both parents", icar_both_parents_ratios);
}

void check_panel_size(std::int32_t snp, std::int32_t low, std::int32_t high, std::string_view text) {
    if (snp < low || snp > high) stop(free_line_of(text, snp));
}

}  // namespace

const icar_settings& icar_state() { return g_icar; }
void set_icar_active(bool active) { g_icar.icar_active = active; }
void set_icar_panel(std::int32_t panel) { g_icar.icar_panel = panel; }
void reset_icar_state() { g_icar = icar_settings{}; }

void icar_setup(std::int32_t snp, float& call_rate) {
    if (!g_icar.icar_active) return;
    std::int32_t& p = g_icar.icar_panel;
    // Options of 100 or more are SNP counts reduced to a class: 150 gives 1, 250 gives 2, and 300
    // or more are capped at 3. Because p is a reference, the stored option changes, and a later
    // call sees the class; 4 stays 4.
    if (p >= 100) p = std::min(p / 100, 3);
    switch (p) {
        // Panel 4 and any other value fall to default, which checks nothing and leaves
        // icar_count_rules as it was.
        case 0: stop(free_line_of("ICAR 0 !!!"));
        case 1:
            check_panel_size(snp, 95, 105, "ICAR 1 =  100 SNP");
            g_icar.icar_count_rules = true;
            break;
        case 2:
            check_panel_size(snp, 190, 210, "ICAR 2 =  200 SNP");
            g_icar.icar_count_rules = true;
            break;
        case 3:
            // Class 3 has no upper bound on the SNP count.
            check_panel_size(snp, 554, std::numeric_limits<std::int32_t>::max(), "ICAR 3 =  554 SNP");
            g_icar.icar_count_rules = false;
            break;
        default: break;
    }
    say("");
    say(" - ICAR Parameters -");
    say("  Call Rate: " + fmt("(F4.2)", g_icar.icar_call_rate));
    // call_rate is written only on this path; inactive set-up returns before it.
    call_rate = g_icar.icar_call_rate;
    if (p == 1) print_count_rules("  ICAR Rules - 100 SNP", 1);
    if (p == 2) print_count_rules("  ICAR Rules - 200 SNP", 2);
    if (p == 3) print_fraction_rules("  ICAR Rules Parent Verification- >200 SNP (Percentage)");
    // With the automatic panel, each test's class is chosen later by icar_panel_class, so all
    // three rule sets are printed.
    if (p == 4) {
        print_count_rules("  ICAR Rules Parent Verification - 100 SNP", 1);
        print_count_rules("  ICAR Rules Parent Verification - 200 SNP", 2);
        print_fraction_rules("  ICAR Rules Parent Verification - >200 SNP (Percentage)");
    }
}

std::int32_t icar_panel_class(std::int32_t snp, std::int32_t panel) {
    if (panel != 4) return panel;
    // Both bounds are inclusive: 120 SNP give 1, 121 give 2 and 221 give 3.
    return snp <= 120 ? 1 : snp <= 220 ? 2 : 3;
}

std::int32_t icar_verdict_one_parent(std::int32_t conflicts, std::int32_t compared, std::int32_t panel_class) {
    return verdict_with(icar_one_parent_counts, icar_one_parent_ratios, conflicts, compared, panel_class);
}

std::int32_t icar_verdict_both_parents(std::int32_t conflicts, std::int32_t compared, std::int32_t panel_class) {
    return verdict_with(icar_both_parents_counts, icar_both_parents_ratios, conflicts, compared, panel_class);
}

std::int32_t icar_verdict(std::int32_t conflicts, std::int32_t compared, std::string_view test,
                          std::int32_t panel_class) {
    if (test == "pair") return icar_verdict_one_parent(conflicts, compared, panel_class);
    if (test == "trio") return icar_verdict_both_parents(conflicts, compared, panel_class);
    stop(free_line_of("wrong type", test));
}

bool icar_rejected(std::int32_t verdict, std::optional<char> level) {
    const char l = level.value_or('v');
    // 'v' rejects only excluded verdicts (3); 'd' also rejects doubtful ones (2).
    if (l == 'v') return verdict > 2;
    if (l == 'd') return verdict > 1;
    return false;
}

std::int32_t icar_verdict_of_flag(bool flag) { return flag ? 3 : 1; }

std::string icar_pick_text(std::string_view a, std::string_view b, bool flag) { return fit(flag ? b : a, 10); }

void icar_call_rate_test(std::int32_t snp, std::int32_t called, float threshold, std::int32_t animals,
                         std::int32_t& result, std::int32_t& minimum_calls, std::optional<std::int32_t> print_level) {
    // The product is computed in float before floor: 100 SNP at threshold 0.75 give 75 calls per
    // animal.
    const auto per_animal = static_cast<std::int32_t>(std::floor(static_cast<float>(snp) * threshold));
    // Each animal may miss snp - per_animal markers, counted as if the misses never overlap: with
    // 100 SNP and 75 per animal, a pair needs 50 calls and a trio needs 25.
    minimum_calls = snp - animals * (snp - per_animal);
    result = called >= minimum_calls ? 1 : 2;
    // With no print level, or a level of 0 or below, nothing is printed.
    if (print_level.value_or(0) <= 0) return;
    print("Number total SNP:", snp);
    print("Call Rate thr:", threshold);
    print("Number of call (by thr):", per_animal);
    print("Number of min call in test (pair or trio)", animals, minimum_calls);
    print("Number of call rate test:", called);
}

}  // namespace tallix::qc
