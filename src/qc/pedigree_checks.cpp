// The consistency checks of a loaded pedigree: parents without lines,
// identifiers used as sire and as dam, and loops (with a DOT graph of the
// animals involved), and the pedigree table printer.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "pedigree/ancestor_walk.h"
#include "platform/units.h"
#include "qc/detail.h"
#include "qc/id_table_slots.h"
#include "qc/qc_pedigree.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc {

using utilities::Hashtable;

namespace {

// Reports beyond this many go to the log only.
constexpr std::int32_t screen_reports = 50;

// How the animals of a pedigree table are named: by their identifiers when
// the table has slots, else by their numbers.
class animal_names {
public:
    animal_names(const Hashtable& table, std::span<const std::int64_t> index) : table_(table), index_(index) {}
    bool by_identifier() const { return table_.nentry > 0; }
    // Whether animal x can be named (a slot, or a number above 0).
    bool known(std::int32_t x) const { return x > 0 && (!by_identifier() || index_[static_cast<std::size_t>(x)] > 0); }
    std::string name(std::int32_t x) const {
        return by_identifier() ? slot_identifier(table_, index_[static_cast<std::size_t>(x)]) : i0(x);
    }
    // The name, or "0" for an unknown parent.
    std::string parent(std::int32_t x) const { return known(x) ? name(x) : "0"; }

private:
    const Hashtable& table_;
    std::span<const std::int64_t> index_;
};

// A name as a DOT identifier: bare when it is an identifier (letters,
// digits, underscores, not starting with a digit) or a numeral, otherwise in
// double quotes with '"' and '\' escaped.
std::string dot_name(std::string_view name) {
    const auto is_alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool identifier = !name.empty() && is_alpha(name[0]) &&
                            std::all_of(name.begin(), name.end(), [&](char c) { return is_alpha(c) || is_digit(c); });
    std::string_view digits = name;
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    const auto point = digits.find('.');
    const std::string_view whole = digits.substr(0, point), fraction = point == std::string_view::npos ? "" : digits.substr(point + 1);
    const bool numeral = (!whole.empty() || !fraction.empty()) && std::all_of(whole.begin(), whole.end(), is_digit) &&
                         std::all_of(fraction.begin(), fraction.end(), is_digit);
    if (identifier || numeral) return std::string(name);
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

// The animals whose whole ancestry is free of loops ([0], unknown parents,
// included): those an ancestors-first walk numbers. A walk that meets an
// animal of its own open path, or one blocked behind a loop, blocks its
// path: animals in a loop or descended from one, whatever their founders.
// Parent codes outside 1..n are unknown parents.
std::vector<bool> placed_animals(pedigreesub::pedigree_ref table, std::int32_t n) {
    std::vector<std::int32_t> number(static_cast<std::size_t>(n) + 1, 0), path;
    std::int32_t counter = 0;
    const auto parents_of = [&](std::int32_t a) { return table[static_cast<std::size_t>(a)]; };
    const auto follow = [n](std::int32_t c) { return c >= 1 && c <= n; };
    for (std::int32_t a = 1; a <= n; ++a) pedigreesub::number_ancestors_walk(a, number, counter, path, parents_of, follow);
    std::vector<bool> placed(static_cast<std::size_t>(n) + 1);
    placed[0] = true;
    for (std::int32_t a = 1; a <= n; ++a) placed[static_cast<std::size_t>(a)] = number[static_cast<std::size_t>(a)] > 0;
    return placed;
}

}  // namespace

void qc_pedigree_check_missing(const Hashtable& id_table, std::int32_t screen_level, std::int32_t& count,
                               std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking missing entry in pedigree", screen_level, log, 1);
    qc_timer("start");
    count = 0;
    for (std::int64_t s = 1; s <= id_table.nentry; ++s) {
        if (data_word(id_table, s, 1) == 0 ||
            (data_word(id_table, s, 2) != -1 && data_word(id_table, s, 3) != -1))
            continue;
        ++count;
        qc_message(" Warning parent not present as animal = " + slot_identifier(id_table, s),
                   count <= screen_reports ? screen_level : 0, log);
        if (count == screen_reports) print(std::string_view("...I won't print more warnings about this, check the log file"));
    }
    report_elapsed(screen_level, log);
}

void qc_pedigree_check_siredam(const Hashtable& id_table, pedigreesub::pedigree_ref table,
                               std::span<const std::int64_t> index, std::int32_t screen_level, std::int32_t& count,
                               std::optional<std::int32_t> log_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking sire-dam inconsistency in pedigree", screen_level, log, 1);
    qc_timer("start");
    print(std::string_view("warnings on sd out limited to 50 lines, check your log file"));
    const animal_names names(id_table, index);
    // 0 not seen as a parent, 1 seen as a sire, 2 as a dam, 3 reported.
    std::vector<std::int8_t> role(table.size(), 0);
    if (!role.empty()) role[0] = 3;
    count = 0;
    const auto check = [&](std::int32_t x, std::int8_t as, std::string_view report) {
        std::int8_t& r = role[static_cast<std::size_t>(x)];
        if (r == 0) {
            r = as;
        } else if (r == 3 - as && names.known(x)) {
            ++count;
            qc_message(std::string(report) + names.name(x), count <= screen_reports ? screen_level : 0, log);
            r = 3;
        }
    };
    for (std::size_t i = 1; i < table.size(); ++i) {
        check(table[i].sire, 1, "   [Warning]   sire found as dam = ");
        check(table[i].dam, 2, "   [Warning]   dam found as sire = ");
    }
    report_elapsed(screen_level, log);
}

void qc_pedigree_check_loops(const Hashtable& id_table, pedigreesub::pedigree_ref table,
                             std::span<const std::int64_t> index, std::int32_t screen_level, std::int32_t& status,
                             std::optional<std::int32_t> log_unit, std::optional<std::int32_t> dot_unit) {
    const std::int32_t log = effective_log_unit(log_unit);
    qc_message("* Checking loops in pedigree", screen_level, log, 1);
    qc_timer("start");
    const auto n = static_cast<std::int32_t>(table.empty() ? 0 : table.size() - 1);
    if (dot_unit) write_line(*dot_unit, "digraph pedigreeloop{");
    status = 0;
    const std::vector<bool> placed = placed_animals(table, n);
    const bool loops = std::find(placed.begin() + 1, placed.end(), false) != placed.end();
    if (loops) {
        status = 1;
        qc_message(" Loops found - Problematic animals:", screen_level, log);
        const animal_names names(id_table, index);
        for (std::int32_t i = 1; i <= n; ++i) {
            if (placed[static_cast<std::size_t>(i)]) continue;
            const pedigreesub::parents& p = table[static_cast<std::size_t>(i)];
            const std::string animal = names.name(i);
            qc_message("  " + animal + " " + names.parent(p.sire) + " " + names.parent(p.dam), screen_level, log);
            if (!dot_unit) continue;
            for (const std::int32_t parent : {p.sire, p.dam}) {
                if (names.known(parent))
                    write_line(*dot_unit, "  " + dot_name(names.name(parent)) + " -> " + dot_name(animal));
            }
        }
        if (dot_unit) write_line(*dot_unit, "}");
    } else if (dot_unit) {
        write_line(*dot_unit, "// no loops found.");
        write_line(*dot_unit, "}");
    }
    report_elapsed(screen_level, log);
}

void qc_pedigree_print(pedigreesub::pedigree_ref table, std::optional<std::int32_t> head,
                       std::optional<std::int32_t> tail) {
    const auto n = static_cast<std::int32_t>(table.empty() ? 0 : table.size() - 1);
    const std::int32_t first = head.value_or(n), last = tail.value_or(n);
    write_line(stdout_unit, "Pedigree with " + i0(n) + " entries:");
    const auto row = [&](std::int32_t i) {
        print_formatted("(3I8)", {i, table[static_cast<std::size_t>(i)].sire, table[static_cast<std::size_t>(i)].dam});
    };
    if (static_cast<std::int64_t>(n) > static_cast<std::int64_t>(first) + last) {
        for (std::int32_t i = 1; i <= first; ++i) row(i);
        write_line(stdout_unit, " skip...");
        for (std::int32_t i = n - last + 1; i <= n; ++i) row(i);
    } else {
        for (std::int32_t i = 1; i <= n; ++i) row(i);
    }
}

}  // namespace tallix::qc
