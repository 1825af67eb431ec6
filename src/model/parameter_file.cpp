// Reader of the parameter file: keyword sections in a fixed order, read
// line by line from unit 40.
#include <algorithm>
#include <array>
#include <span>

#include "model/detail.h"
#include "model/line_readers.h"
#include "model/model_desc.h"
#include "model/options.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/process.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/nums.h"

namespace tallix::model {

namespace {

// This caps the words taken from one parameter-file line. It sizes ivals and words and is the
// limit passed to utilities::nums. A line with more words cannot give the count that
// OBSERVATION(S) or an effect line needs.
constexpr std::int32_t max_line_words = 70;
constexpr std::size_t word_length = 40;

// The parameter-file line last read. At the end of the file the previous
// line's words, values and text stay in place.
struct parameter_line {
    std::array<std::int32_t, max_line_words> ivals{};
    // Each word slot is 40 characters wide. This is why file_name reads from text instead of from
    // words.
    std::vector<std::string> words = std::vector<std::string>(max_line_words, std::string(word_length, ' '));
    std::int32_t n = 0;
    std::string text;  // left-adjusted, without comment
    // Lines of the file read so far: the number of this line as long as no
    // matrix has been read (matrices are read past this counter).
    std::int64_t number = 0;

    // Callers test n, because at the end of the file the previous line's words, values and text
    // are left untouched.
    void read() {
        // The buffer is reused across reads and line only views it, so text copies the line before
        // the next read overwrites it.
        thread_local std::string buffer;
        std::string_view line;
        if (!detail::next_line(parameter_file_unit, false, buffer, line, &number)) {
            n = -1;
            return;
        }
        text.assign(line);
        utilities::nums(text, ivals, words, max_line_words, n);
    }
    bool first_word_is(std::string_view keyword) const { return equal_padded(words[0], keyword); }
    // word and ival take 1-based indexes, counting words the way the parameter file does.
    std::string_view word(std::int32_t i) const { return words[static_cast<std::size_t>(i - 1)]; }
    std::int32_t ival(std::int32_t i) const { return ivals[static_cast<std::size_t>(i - 1)]; }
    // The first word at its full length, up to 250 characters.
    std::string file_name() const {
        std::size_t pos = 0;
        return fit(detail::next_word(text, pos), file_name_length);
    }
};

// Reads the next line and stops with message unless its first word is keyword.
void expect_keyword(parameter_line& line, std::string_view keyword, std::string_view message) {
    // Only the keyword line is consumed here. The caller reads the line holding the section's
    // values with a separate read.
    line.read();
    if (!line.first_word_is(keyword)) {
        print(message);
        stop();
    }
}

// The file must already exist and is opened read-only. Any failure to open it stops the run with
// the file's name.
void open_for_reading(int unit, std::string_view name) {
    const std::string file(trim_right(name));
    if (open_unit(unit, {.file = file, .status = file_status::old, .action = file_action::read}) != iostat_ok)
        stop("ERROR: cannot open file \"" + file + "\"");
}

bool file_exists(std::string_view name) { return inquire_file(trim_right(name)).exists; }

// The name comes from, in order: the explicit name, then the first command argument if it fits and
// does not start with "--", then a prompt. If standard input ends during the prompt, the run
// stops.
std::string parameter_file_name(std::optional<std::string_view> name) {
    if (name) return adjustl(fit(*name, file_name_length));
    const std::string first = command_argument(1);
    if (command_argument_count() >= 1 && first.size() <= file_name_length && !first.starts_with("--"))
        return adjustl(fit(first, file_name_length));
    const std::optional<std::string> typed = prompt_line(" name of parameter file?");
    if (!typed) stop("ERROR: no name of parameter file: standard input ended");
    return adjustl(fit(*typed, file_name_length));
}

// Random-type code of a RANDOM_TYPE word; 0 for an unknown word.
std::int32_t random_type_of(std::string_view word) {
    struct keyword_code {
        std::string_view keyword;
        std::int32_t code;
        bool whole_word;
    };
    static constexpr std::array<keyword_code, 17> table{{
        {"diagonal", diagonal, false},        {"AR(1)", ar1, false},
        {"add_animal", add_animal, false},    {"add_an_mf", add_an_mf, false},
        {"add_an_meta", add_an_meta, false},  {"add_an_upg", add_an_upg, false},
        {"add_an_upgi", add_an_upgi, false},  {"add_sire", add_sire, false},
        {"par_domin", par_domin, false},      {"user_file", user_file, false},
        {"user_file_i", user_file_i, false},  {"add_an_usym", add_an_usym, false},
        {"add_an_bees_inb", add_an_bees_inb, true}, {"add_an_bees", add_an_bees, false},
        {"add_an_auto", add_an_auto, false},  {"add_an_exact", add_an_auto, true},
        {"add_an_self", add_an_self, false},
    }};
    // Most entries match on their first 11 characters, with both sides fitted to 11, and the first
    // match in table order wins. So "add_an_upginb" maps to add_an_upgi, "user_file_inv" to
    // user_file_i and "add_an_metafounders" to add_an_meta. "add_an_bees_inb" is compared whole
    // and placed before "add_an_bees", because its first 11 characters would otherwise match
    // "add_an_bees".
    constexpr std::size_t compared = 11;
    for (const keyword_code& entry : table) {
        const bool match = entry.whole_word ? trim_right(word) == entry.keyword
                                            : fit(word, compared) == fit(entry.keyword, compared);
        if (match) return entry.code;
    }
    return 0;
}

// One line after EFFECTS:, kept until every effect line has been read.
struct effect_line {
    std::vector<std::int32_t> numbers;  // integer value of each word
    std::string type_word;              // word ntrait + 2
};

// Reads the neff effect lines of ntrait traits. They are kept aside so that
// nothing is sized by neff before its lines are there.
std::vector<effect_line> read_effect_lines(parameter_line& line, std::int32_t nt, std::int32_t neff,
                                           std::string_view parfile) {
    std::vector<effect_line> effects;
    for (std::int32_t e = 1; e <= neff; ++e) {
        line.read();
        // A line holds ntrait positions, the level count and the type word, and may add ntrait
        // nested positions. With nt = 2 it needs 4 or 6 words.
        if (line.n != nt + 2 && line.n != 2 * nt + 2) {
            print("too few or too many numbers for effect ", e, ". Was ", line.n);
            stop();
        }
        const std::int32_t levels = line.ival(nt + 1);
        if (levels < 0)
            stop("ERROR: parameter file \"" + std::string(parfile) + "\" line " + i0(line.number) +
                 ": negative number of levels " + i0(levels) + " for effect " + i0(e));
        const std::string_view type_word = line.word(nt + 2);
        // An unknown type word is only reported, not stopped on. store_effects then assigns no
        // effect_type for that effect.
        if (!type_word.starts_with("cro") && !type_word.starts_with("cov"))
            print("Unknown type of effect: ", fit(type_word, word_length));
        effects.push_back({{line.ivals.begin(), line.ivals.begin() + line.n}, std::string(type_word)});
    }
    return effects;
}

// This must run after model.allocate, because it writes into the sized arrays. Nested positions
// are stored only for covariable lines of 2 * ntrait + 2 numbers; the extra numbers on a
// cross-classified line are ignored.
void store_effects(const std::vector<effect_line>& effects, model_desc& model) {
    const std::int32_t nt = model.ntrait;
    for (std::int32_t e = 1; e <= model.neff; ++e) {
        const effect_line& effect = effects[static_cast<std::size_t>(e - 1)];
        const auto number = [&](std::int32_t i) { return effect.numbers[static_cast<std::size_t>(i - 1)]; };
        for (std::int32_t t = 1; t <= nt; ++t) model.effect_pos(e, t) = number(t);
        model.nlev(e) = number(nt + 1);
        if (effect.type_word.starts_with("cro")) {
            model.effect_type(e) = 0;
        } else if (effect.type_word.starts_with("cov")) {
            model.effect_type(e) = 1;
            if (std::ssize(effect.numbers) == 2 * nt + 2)
                for (std::int32_t t = 1; t <= nt; ++t) model.nested_pos(e, t) = number(nt + 2 + t);
        }
    }
}

// Reads the values of a (co)variance matrix, column by column.
bool read_matrix_values(std::span<double> values) { return read_list(parameter_file_unit, {values}) == iostat_ok; }

void read_random_group(parameter_line& line, model_desc& model) {
    line.read();
    const std::int32_t n = line.n;
    if (n < 1 || n > model.neff) {
        print("line after RANDOM_GROUP has too few or too many numbers");
        stop();
    }
    const std::span<const std::int32_t> effects(line.ivals.data(), static_cast<std::size_t>(n));
    // Once the first and last effects are in range, the consecutive test below covers every effect
    // between them. For example, "3 4" passes and "3 5" stops.
    if (effects.front() < 1 || effects.back() > model.neff) {
        print("number ", effects, " after RANDOM_GROUP out of range");
        stop();
    }
    for (std::int32_t i = 1; i <= n; ++i) {
        // The comparison is widened to 64 bits so that front + i - 1 cannot overflow.
        if (effects[static_cast<std::size_t>(i - 1)] != std::int64_t{effects.front()} + i - 1) {
            print(" correlated effects:", effects, " should be consecutive");
            stop();
        }
    }
    const std::int32_t e = effects.front();
    // The group size is stored only on the first effect, which is where print_random_group looks
    // for it.
    model.random_group(e) = n;

    expect_keyword(line, "RANDOM_TYPE", " RANDOM_TYPE not found");
    line.read();
    const std::int32_t code = random_type_of(line.word(1));
    // add_an_mf is recognised by random_type_of but refused here.
    if (code == add_an_mf) {
        print("add_an_mf is not well implemented");
        print("use add_an_meta instead");
        stop();
    }
    if (code == 0) {
        print("unknown RANDOM-TYPE: ", fit(line.word(1), word_length));
        print(" Should be diagonal, AR(1), add_animal, add_sire", " add_an_upg, add_an_upginb, add_an_usym, ");
        print(" add_an_metafounders, add_an_bees, add_an_bees_inb,");
        print(" add_an_auto, add_an_exact,");
        print(" user_file, user_file_inv, or par_domin");
        stop();
    }
    model.random_type(e) = code;

    line.read();
    if (!line.first_word_is("FILE")) {
        print(" FILE for random effect ", e, " not found");
        stop();
    }
    line.read();
    // An empty line gives a blank name of full width.
    model.random_file(e) = line.n == 0 ? std::string(file_name_length, ' ') : line.file_name();
    // Every type except diagonal, AR(1) included, needs an existing file. It is opened on unit
    // random_file_unit_base + e, so each group's first effect gets its own unit.
    if (code != diagonal) {
        if (!file_exists(model.random_file(e))) {
            write_line(stdout_unit, " Error in the FILE statement:");
            write_line(stdout_unit, "");
            stop(" There is no such pedigree/user-supplied file: " + std::string(trim_right(model.random_file(e))));
        }
        open_for_reading(random_file_unit_base + e, model.random_file(e));
    }

    expect_keyword(line, "(CO)VARIANCES", " (CO)VARIANCES not found");
    // The matrix covers every trait of every effect in the group. For example, 2 traits and 3
    // effects give k = 6 and 36 values, read column by column.
    const std::int32_t k = model.ntrait * n;
    if (k > maxcorr) {
        print("maxcorr should be increased to at least ", k);
        stop();
    }
    std::vector<double> values(static_cast<std::size_t>(k) * static_cast<std::size_t>(k));
    if (!read_matrix_values(values)) {
        print("error reading variances for effect ", e);
        stop();
    }
    for (std::int32_t j = 1; j <= k; ++j)
        for (std::int32_t i = 1; i <= k; ++i)
            model.random_var(e, i, j) = values[static_cast<std::size_t>((j - 1) * k + i - 1)];
}

}  // namespace

void read_parameter_file(std::optional<std::string_view> name, std::int32_t verbose) {
    model_desc& model = current_model();
    model.parfile = parameter_file_name(name);
    const std::string parfile(trim_right(model.parfile));
    if (verbose > 0) {
        write_line(stdout_unit, "");
        write_line(stdout_unit, parfile);
    }
    if (!file_exists(parfile)) {
        print("There is no such parameter file.", "\"" + parfile + "\"");
        stop();
    }
    open_for_reading(parameter_file_unit, parfile);
    check_text_file(parameter_file_unit);
    std::int32_t groups_counted = 0;
    // The groups are counted before parsing so that, at the end, a RANDOM_GROUP that the loop
    // never reached can be detected.
    count_random_groups(parameter_file_unit, groups_counted);

    parameter_line line;
    line.read();
    // n is -1 only when a read hits the end of the file, so here it means the file has no usable
    // line.
    if (line.n == -1) {
        print("INPUT FILE EMPTY");
        stop();
    }
    if (!line.first_word_is("DATAFILE")) {
        print("DATAFILE not found");
        stop();
    }
    line.read();
    model.datafile = line.file_name();
    if (!file_exists(model.datafile)) {
        print("There is no such data file: ", trim_right(model.datafile));
        stop();
    }

    expect_keyword(line, "NUMBER_OF_TRAITS", "NUMBER_OF_TRAITS not found");
    line.read();
    const std::int32_t ntrait = line.ival(1);
    expect_keyword(line, "NUMBER_OF_EFFECTS", "NUMBER_OF_EFFECTS not found");
    line.read();
    const std::int32_t neff = line.ival(1);

    // The model is sized only once the lines it is read from are there: the
    // count of observations (at most the words of a line) bounds ntrait,
    // the effect lines bound neff.
    expect_keyword(line, "OBSERVATION(S)", " OBSERVATION(S) not found");
    line.read();
    // line.n < 0 catches the end of the file. A trait count above 70 words can never match.
    if (line.n < 0 || line.n != ntrait) {
        print(ntrait, " numbers expected after OBSERVATION(S)");
        stop();
    }
    const std::vector<std::int32_t> observations(line.ivals.begin(), line.ivals.begin() + ntrait);

    expect_keyword(line, "WEIGHT(S)", " WEIGHT(S) not found");
    line.read();
    // An empty line leaves every weight at 0. One number is used for all traits, and ntrait
    // numbers give one weight per trait.
    std::vector<std::int32_t> weights(static_cast<std::size_t>(ntrait), 0);
    if (line.n == 1) {
        std::fill(weights.begin(), weights.end(), line.ival(1));
    } else if (line.n == ntrait) {
        std::copy_n(line.ivals.begin(), ntrait, weights.begin());
    } else if (line.n != 0) {
        print("Values for WEIGHT can be 'empty line' (no weight), a single number (same weight for all lines)");
        print("or 'ntrait' numbers (different weights for each trait)");
        stop();
    }

    expect_keyword(line, "EFFECTS:", " EFFECTS: not found");
    const std::vector<effect_line> effects = read_effect_lines(line, ntrait, neff, parfile);
    // The model is sized only now, after every effect line has been read and checked.
    model.allocate(ntrait, neff);
    std::copy(observations.begin(), observations.end(), model.obs_pos.data().begin());
    std::copy(weights.begin(), weights.end(), model.weight_pos.data().begin());
    store_effects(effects, model);

    expect_keyword(line, "RANDOM_RESIDUAL", " RANDOM_RESIDUAL not found");
    if (!read_matrix_values(model.residual_var.data())) {
        print("error reading RANDOM_RESIDUAL variances");
        stop();
    }

    std::int32_t groups_read = 0;
    for (;;) {
        line.read();
        // The line that ends the loop, which is not a RANDOM_GROUP line, is consumed and not used
        // again.
        if (line.n == -1 || !line.first_word_is("RANDOM_GROUP")) break;
        ++groups_read;
        read_random_group(line, model);
    }
    // A mismatch means at least one counted group was never reached by the loop, for example after
    // a (CO)VARIANCES block read the wrong number of values.
    if (groups_read != groups_counted) {
        write_line(stdout_unit, "ERROR: The program could not read all RANDOM_GROUP in the parameter file - ");
        write_line(stdout_unit, "       just read the first " + i0(groups_read) + " random effect(s) only.");
        write_line(stdout_unit, "       There may be a mismatch between the number of effects in a RANDOM_GROUP");
        write_line(stdout_unit, "       and the order of (CO)VARIANCES. Please make sure that all the correlated");
        stop("       effects are specified in each RANDOM_GROUP.");
    }
}

void check_single_weight() {
    const model_desc& model = current_model();
    // Every trait's weight position is compared with trait 1's. With a single trait the loop is
    // empty, and only the closing message is printed.
    for (std::int32_t t = 2; t <= model.ntrait; ++t) {
        if (model.weight_pos(t) != model.weight_pos(1)) {
            print("This program does not support separate weights per each trait");
            print("Use a single weight or the same weight for all of them");
            stop();
        }
    }
    print("This program uses same weight for all traits");
}

}  // namespace tallix::model
