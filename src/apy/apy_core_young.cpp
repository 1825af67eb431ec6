// Core and young animals: the condition on a column of the XrefID file,
// the classification of its lines, the core-first permutation and the
// set-up driver that does all of it from the file's name.
#include <algorithm>
#include <array>
#include <vector>

#include "apy/apysub.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::apysub {

namespace {

// Stops with the accepted syntax and three examples.
[[noreturn]] void invalid_condition() {
    stop({"ERROR: invalid condition specified",
          " condition: (core|noncore|proven|young)(.ge.|.gt.|.eq.|.ne.|.lt.|.le.)number",
          " example 1: core.eq.1   = core animal has the number equals to 1.",
          " example 2: young.ge.20 = noncore animal has the number greater than or equal to 20.",
          " example 3: proven.ne.0 = core animal has the any number except 0."});
}

// The subject words in the order they are tried, with the subject they give.
struct subject_word {
    std::string_view word;
    std::string_view subject;
};
// The first word that starts the text wins, so longer words come before their one-letter forms.
// For example, "noncore" is tried before "n" and "proven" before "p". Matching is case-sensitive.
constexpr std::array<subject_word, 10> subject_words = {{{"proven", "p "},
                                                         {"young", "y "},
                                                         {"p", "p "},
                                                         {"y", "y "},
                                                         {"core", "p "},
                                                         {"nocore", "y "},
                                                         {"noncore", "y "},
                                                         {"non-core", "y "},
                                                         {"c", "p "},
                                                         {"n", "y "}}};

// The XrefID reader's limits: characters of a line, words of a line,
// characters of a word.
constexpr std::size_t xrefid_line_length = 1024;
// Extra words on a line are dropped, and longer words are cut.
constexpr std::size_t xrefid_words = 64;
constexpr std::size_t xrefid_word_length = 128;

[[noreturn]] void stop_at_line(std::string_view message, std::int32_t line) {
    stop({message, fmt("(A,I10)", "       At line", line)});
}

}  // namespace

void parse_apy_condition(std::string_view text, std::string& subject, std::string& op, std::int32_t& number) {
    text = trim_right(text);
    // Anything starting with "def" keeps these defaults, young.eq.0. By apy_condition_core, that
    // makes every animal whose value is not 0 a core animal.
    subject = "y ";
    op = "eq";
    number = 0;
    if (text.starts_with("def")) return;
    const auto match = std::find_if(subject_words.begin(), subject_words.end(),
                                    [&](const subject_word& s) { return text.starts_with(s.word); });
    if (match == subject_words.end()) invalid_condition();
    subject = match->subject;
    std::string_view rest = trim_left(text.substr(match->word.size()));
    // The operator takes 4 characters, so at least one more character is needed for the number.
    // Spaces are allowed before the operator and before the number.
    if (rest.size() < 5) invalid_condition();
    const std::string_view dotted = rest.substr(0, 4);
    constexpr std::array<std::string_view, 6> operators = {".ge.", ".gt.", ".eq.", ".ne.", ".lt.", ".le."};
    if (std::find(operators.begin(), operators.end(), dotted) == operators.end()) invalid_condition();
    // Keeps the two letters inside the dots. For example, "young.ge.20" gives op "ge" and number
    // 20.
    op = dotted.substr(1, 2);
    std::int32_t value = 0;
    if (read_list_text(trim_left(rest.substr(4)), {&value}) != 0) invalid_condition();
    number = value;
}

bool apy_condition_core(std::int32_t value, std::string_view subject, std::string_view op, std::int32_t number) {
    bool holds = false;
    if (op == "ge") holds = value >= number;
    else if (op == "gt") holds = value > number;
    else if (op == "eq") holds = value == number;
    else if (op == "ne") holds = value != number;
    else if (op == "lt") holds = value < number;
    else if (op == "le") holds = value <= number;
    else stop("ERROR: invalid operator in the condition");
    // For "p " the condition marks core animals, and for "y " it marks young ones. With
    // young.ge.20, value 25 is young and value 5 is core.
    return subject == "p " ? holds : !holds;
}

// Words are separated by spaces only. At most words.size() words are taken, each cut to
// word_length characters.
void split_line_words(std::string_view line, std::int32_t& count, std::span<std::string> words,
                      std::size_t word_length) {
    count = 0;
    std::string_view rest = line;
    while (static_cast<std::size_t>(count) < words.size()) {
        rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
        if (rest.empty()) break;
        const std::string_view word = rest.substr(0, rest.find(' '));
        words[count++] = std::string(word.substr(0, word_length));
        rest = rest.substr(word.size());
    }
}

// Reads from the start of the file. There must be exactly nGen lines, and column pos of each must
// be an integer. is_proven is indexed from 1 by line number.
void set_apy_status_xrefid(int unit, apy& a, std::int32_t verbose) {
    if (a.nGen < 1 || !a.is_proven.allocated())
        stop(free_line_of("ERROR: apy%nGen is 0 or apy%is_proven is not associated."));
    rewind_unit(unit);
    std::vector<std::string> words(xrefid_words);
    std::int32_t line_no = 0, core = 0, young = 0;
    for (std::string line; read_line(unit, line) == 0;) {
        ++line_no;
        // Stops as soon as line nGen + 1 is read, naming that line.
        if (line_no > a.nGen) stop_at_line("ERROR: The XrefID has more lines than genotyped animals.", line_no);
        std::int32_t count = 0;
        split_line_words(std::string_view(line).substr(0, std::min(line.size(), xrefid_line_length)), count, words,
                         xrefid_word_length);
        if (count < a.pos) stop_at_line("ERROR: The XrefID has no enough columns.", line_no);
        std::int32_t value = 0;
        if (read_list_text(words[a.pos - 1], {&value}) != 0)
            stop_at_line(fmt("(A,I3,A)", "ERROR: The column ", a.pos, " is not an integer value."), line_no);
        const bool is_core = apy_condition_core(value, a.cond_subject, a.cond_op, a.cond_value);
        a.is_proven(line_no) = is_core ? 1 : 0;
        is_core ? ++core : ++young;
        if (verbose > 0)
            print_formatted("(I6,':',A10,A16,A,I6)",
                            {line_no, trim_right(count > 0 ? words[0] : ""), trim_right(count > 1 ? words[1] : ""),
                             is_core ? "; proven" : "; young ", is_core ? core : young});
    }
    // A shortfall is reported at the first missing line number.
    if (line_no < a.nGen) stop_at_line("ERROR: The XrefID has fewer lines than genotyped animals.", line_no + 1);
    a.nCore = core;
    a.nYoung = young;
}

// Core animals get positions 1..nCore and young animals nCore+1..nGen, each in file order. iperm
// is the inverse. For example, statuses 1,0,1,0 give perm 1,3,2,4 and iperm 1,3,2,4. nCore must
// already be counted.
void set_apy_permutation(apy& a, std::int32_t verbose) {
    if (!a.is_proven.allocated() || !a.perm.allocated() || !a.iperm.allocated())
        stop(free_line_of("ERROR: apy%is_proven, apy%perm, apy%iperm are not associated."));
    std::fill_n(a.perm.data().begin(), a.nGen, 0);
    std::int32_t core = 0, young = 0;
    for (std::int32_t i = 1; i <= a.nGen; ++i) {
        const std::int32_t position = a.is_proven(i) != 0 ? ++core : a.nCore + ++young;
        a.perm(i) = position;
        a.iperm(position) = i;
    }
    if (verbose <= 0) return;
    print_formatted("(A6,A6,A6,A6)", {"orig", "status", "perm", "iperm"});
    for (std::int32_t i = 1; i <= a.nGen; ++i)
        print_formatted("(I6,A7,I6,I6)", {i, a.is_proven(i) != 0 ? " proven" : " young ", a.perm(i), a.iperm(i)});
    const auto n = static_cast<std::size_t>(a.nGen);
    print_formatted("(A,100I4:/(100I4))", {"perm: ", std::span<const std::int32_t>(a.perm.data()).first(n)});
    print_formatted("(A,100I4:/(100I4))", {"iperm:", std::span<const std::int32_t>(a.iperm.data()).first(n)});
}

void setup_apy_from_xrefid(std::string_view xrefid_file, std::int32_t column, std::string_view condition,
                           bool block_mode, bool load_gpy, apy& a, std::int32_t verbose) {
    // Starts from a reset structure. type 2 marks block mode and 1 the other mode.
    reset_apy(a);
    a.pos = column;
    a.type = block_mode ? 2 : 1;
    parse_apy_condition(condition, a.cond_subject, a.cond_op, a.cond_value);

    const std::string name(trim_right(xrefid_file));
    const file_info file = inquire_file(name);
    if (!file.exists) stop(free_line_of("ERROR: XrefID file not found."));
    // A file the caller already opened is read on its own unit. Otherwise a free unit from 10 to
    // 10000 is opened for reading.
    int unit = file.unit;
    if (!file.opened) {
        unit = apy_free_unit(10, 10000);
        if (unit < 0) stop("ERROR: no free unit for the XrefID file.");
        if (open_unit(unit, {.file = name, .status = file_status::old, .action = file_action::read}) != 0)
            stop("ERROR: cannot open the XrefID file " + name);
    }
    // Only a unit opened here is handed to the closer. The caller's unit is passed as 0.
    const unit_closer closer(file.opened ? 0 : unit);
    rewind_unit(unit);
    std::int32_t lines = 0;
    // Every line counts, blank lines included, and nGen is set from this count before the arrays
    // are sized.
    for (std::string line; read_line(unit, line) == 0;) ++lines;
    rewind_unit(unit);
    a.nGen = lines;
    a.is_proven.allocate({a.nGen}, 1);
    a.perm.allocate({a.nGen}, 0);
    a.iperm.allocate({a.nGen}, 0);
    assign_apy_core_young(unit, a, block_mode, load_gpy, verbose, verbose >= 1);
    // Leaves the file at its start for later reads.
    rewind_unit(unit);
}

void assign_apy_core_young(int unit, apy& a, bool block_mode, bool load_gpy, std::int32_t verbose, bool report) {
    set_apy_status_xrefid(unit, a, verbose);
    if (report) {
        if (a.cond_subject == "y " || a.cond_subject == "p ") {
            const std::string subject = std::string(a.cond_subject == "y " ? "non-core." : "core.") + a.cond_op + ".";
            print_formatted("(A,A,I0,A,I0)",
                            {" Algorithm P&Y (APY) condition = ", subject, a.cond_value, "; position=", a.pos});
        }
        print_formatted("(A,I10)", {"   core/proven animals    =", a.nCore});
        print_formatted("(A,I10)", {"   non-core/young animals =", a.nYoung});
    }
    // Stops unless both groups have at least one animal. APY element access and products rely on
    // this.
    if (a.nCore < 1 || a.nYoung < 1) stop(free_line_of("ERROR: No core (or noncore) animals found."));
    set_apy_permutation(a, verbose);
    if (!block_mode) return;
    // In block mode, any earlier blocks are dropped and new zeroed ones are sized from the counts.
    // Gpy is allocated only when load_gpy is set.
    a.Gpp.release();
    a.Gpy.release();
    a.Gyy.release();
    if (load_gpy) a.Gpy.allocate({a.nCore, a.nYoung}, 0.0);
    else if (report) write_line(stdout_unit, " NOTE: Gpy will not be loaded in memory.");
    a.Gpp.allocate({a.nCore, a.nCore}, 0.0);
    a.Gyy.allocate({a.nYoung}, 0.0);
}

}  // namespace tallix::apysub
