// The model printer and the checks of the (co)variance matrices.
#include "model/model_printer.h"

#include <array>
#include <span>
#include <vector>

#include "dense/eigen_repair.h"
#include "dense/matrix.h"
#include "dense/matrix_ops.h"
#include "dense/print_matrix.h"
#include "model/model_desc.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::model {

namespace {

// Once print_model clears this flag, only reset_model_printer sets it back, so every later
// print_model call prints one-line notes in place of the residual and G matrices.
bool log_matrices = true;

constexpr double eigenvalue_floor = 1.0e-18;

std::string effect_type_word(std::int32_t type) {
    switch (type) {
        case 0: return fit("cross-classified", 20);
        case 1: return fit("covariable", 20);
        default: return fit("???", 20);
    }
}

// print_random_group prints first and second back to back after "Type of Random Effect:". Only the
// two unknown-parent-group types use second.
struct random_type_text {
    std::string_view first;
    std::string_view second;
    std::string_view file_label;  // empty: no file line
};

// Texts of a random-type code; nullopt for a code without a description.
std::optional<random_type_text> describe_random_type(std::int32_t code) {
    constexpr std::string_view pedigree = " Pedigree File:";
    constexpr std::string_view user = " User File: ";
    switch (code) {
        case diagonal: return random_type_text{"diagonal", "", ""};
        case add_animal: return random_type_text{"additive animal", "", pedigree};
        case add_an_upg: return random_type_text{"additive animal", " with unknown parent groups", pedigree};
        case add_an_upgi:
            return random_type_text{"additive animal", " with unknown parent groups and inbreeding", pedigree};
        case add_sire: return random_type_text{"additive sire", "", pedigree};
        case par_domin: return random_type_text{"parental dominance", "", pedigree};
        case user_file: return random_type_text{"user defined from file", "", user};
        case user_file_i: return random_type_text{"user defined from file and inverted", "", user};
        case add_an_usym: return random_type_text{"additive animal unsymmetric", "", pedigree};
        case add_an_bees: return random_type_text{"additive animal for BEES", "", pedigree};
        case add_an_bees_inb: return random_type_text{"additive animal for BEES and inbreeding", "", pedigree};
        case add_an_mf: return random_type_text{"additive animal with metafounders", "", pedigree};
        case add_an_meta: return random_type_text{"additive animal with metafounders (new)", "", pedigree};
        // random_type_of also returns this code for the word "add_an_exact", so both spellings
        // print this same text.
        case add_an_auto:
            return random_type_text{
                "additive animal with detection of unknown parent groups (if any) and inbreeding computed internally",
                "", pedigree};
        case ar1: return random_type_text{"AR(1)", "", ""};
        case add_an_self: return random_type_text{"additive animal with self-breeding generations", "", pedigree};
        // A code without an entry makes print_random_group print "unknown RANDOM-TYPE" and stop.
        default: return std::nullopt;
    }
}

// Stops unless the n x n matrix is exactly symmetric and positive definite
// (smallest eigenvalue, apart from all-zero rows and columns, not below the
// floor). The model's matrix itself is not changed.
void check_matrix(std::span<const double> values, std::int64_t n, std::string_view not_symmetric,
                  std::string_view not_positive_definite) {
    // The values are copied into a fresh n x n matrix, so the repair routine, which receives a
    // non-const matrix, can only alter this copy.
    dense::matrix<double> a(n, n);
    std::copy(values.begin(), values.end(), a.values().begin());
    // Symmetry is tested first, so a non-symmetric matrix stops with the first message before any
    // eigenvalue work is done.
    if (!dense::is_symmetric_r8(a)) {
        print(not_symmetric);
        stop();
    }
    bool repaired = false;
    // The second message is handed to the repair routine rather than printed here. A repair is not
    // kept: whenever the routine reports one, the run stops.
    dense::fix_positive_definite_r8(a, not_positive_definite, eigenvalue_floor, &repaired);
    if (repaired) stop();
}

void print_header(const model_desc& model) {
    write_line(stdout_unit, "");
    print_formatted("(a,t30,a)", {" Parameter file:", trim_right(model.parfile)});
    print_formatted("(a,t30,a)", {" Data file:", trim_right(model.datafile)});
    print_formatted("(a,t30,i2)", {" Number of Traits", model.ntrait});
    print_formatted("(a,t30,i2)", {" Number of Effects", model.neff});
    // 20i3 gives each observation and weight position three columns, twenty to a record.
    print_formatted("(' Position of Observations',t30,20i3)", {model.obs_pos.data()});
    print_formatted("(' Position of Weights ',t30,20i3)", {model.weight_pos.data()});
    print_formatted("(a,t40,i8)", {" Value of Missing Trait/Observation", model.missing_value});
}

void print_effects(const model_desc& model) {
    const std::int32_t nt = model.ntrait;
    write_line(stdout_unit, "");
    write_line(stdout_unit, "EFFECTS");
    print_formatted("(a,t25,a,t45,a)", {" #  type", "position (2)", "levels   [positions for nested]"});
    // (i5,2x,a19,<nt>i5,i10[,2x,<nt>i4]): the nested positions only when the
    // first trait's is not 0.
    const std::string positions = nt > 0 ? i0(nt) + "i5," : "";
    // The formats are built at run time because the count of position columns follows the trait
    // count. With nt = 3, plain is "(i5,2x,a19,3i5,i10)" and nested is
    // "(i5,2x,a19,3i5,i10,2x,3i4)". With nt = 0 the positions part is empty, and max(nt, 1) keeps
    // the nested repeat count positive.
    const format plain("(i5,2x,a19," + positions + "i10)");
    const format nested("(i5,2x,a19," + positions + "i10,2x," + i0(std::max(nt, 1)) + "i4)");
    // Both buffers are reused for every effect. std::max keeps a negative trait count from turning
    // into a huge unsigned size.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(std::max(nt, 0)));
    std::vector<std::int32_t> nesting(columns.size());
    for (std::int32_t i = 1; i <= model.neff; ++i) {
        for (std::int32_t t = 1; t <= nt; ++t) {
            columns[static_cast<std::size_t>(t - 1)] = model.effect_pos(i, t);
            nesting[static_cast<std::size_t>(t - 1)] = model.nested_pos(i, t);
        }
        const std::string word = effect_type_word(model.effect_type(i));
        // store_effects fills nested positions only for covariable lines that carry 2 * ntrait + 2
        // numbers, so cross-classified effects take the plain format.
        if (nt > 0 && model.nested_pos(i, 1) != 0)
            write_formatted(stdout_unit, nested, {i, word, columns, model.nlev(i), nesting});
        else
            write_formatted(stdout_unit, plain, {i, word, columns, model.nlev(i)});
    }
}

void print_residual(const model_desc& model) {
    write_line(stdout_unit, "");
    write_line(stdout_unit, " Residual (co)variance Matrix");
    // The check runs whether or not matrices are logged, so a bad R matrix stops the run even when
    // printing is skipped.
    check_matrix(model.residual_var.data(), model.ntrait, "R Matrix not symmetric", "R  Matrix not positive definite");
    if (log_matrices) {
        dense::matrix<double> r(model.ntrait, model.ntrait);
        std::copy(model.residual_var.data().begin(), model.residual_var.data().end(), r.values().begin());
        dense::print_matrix_r8(r, std::nullopt, "(20g12.5)");
    } else {
        print("Residual matrix skipped from log");
    }
}

void print_random_group(const model_desc& model, std::int32_t i) {
    // i is the first effect of a group of g consecutive effects. read_random_group guarantees that
    // they are consecutive, so the effect numbers are rebuilt as i .. i + g - 1. For example, i =
    // 3 and g = 2 print 3 4 under the "correlated random effects" heading.
    const std::int32_t g = model.random_group(i);
    std::vector<std::int32_t> effects(static_cast<std::size_t>(g));
    for (std::int32_t k = 0; k < g; ++k) effects[static_cast<std::size_t>(k)] = i + k;
    if (g == 1)
        write_formatted(stdout_unit, "(/' Random Effect(s)',t20,20i3)", {effects});
    else
        write_formatted(stdout_unit, "(/' correlated random effects',t30,20i3)", {effects});

    const std::optional<random_type_text> type = describe_random_type(model.random_type(i));
    if (!type) {
        print("unknown RANDOM-TYPE");
        stop();
    }
    print_formatted("(a,t30,a,a)", {" Type of Random Effect:", type->first, type->second});
    if (!type->file_label.empty()) print_formatted("(a,t30,a)", {type->file_label, model.random_file(i)});

    // The G matrix spans every trait of every effect in the group. For example, 2 traits and 2
    // effects give a 4 x 4 matrix.
    const std::int64_t n = static_cast<std::int64_t>(model.ntrait) * g;
    const std::vector<double> matrix = model.group_matrix(i);
    // The matrix is checked before the column heading and before the log_matrices test, so
    // skipping the print never skips the check.
    check_matrix(matrix, n, "G Matrix not symmetric", "G  Matrix not positive definite");
    write_line(stdout_unit, " trait   effect    (CO)VARIANCES");
    if (!log_matrices) {
        print("G Matrix skipped from log");
        return;
    }
    const format row_format("(I3,I8,2X,70G12.4)");
    std::vector<double> row(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < g; ++k) {
        for (std::int32_t t = 1; t <= model.ntrait; ++t) {
            // Rows run effect by effect, with traits inside each effect. With ntrait = 2, k = 1
            // and t = 2, r = 3 (0-based). Each entry is element (r, c) of the column-major n x n
            // array; because the matrix passed the symmetry check, this equals column r.
            const std::int64_t r = static_cast<std::int64_t>(k) * model.ntrait + t - 1;
            for (std::int64_t c = 0; c < n; ++c) row[static_cast<std::size_t>(c)] = matrix[static_cast<std::size_t>(c * n + r)];
            // Each output line is the trait, the effect number i + k and that row, under the
            // format "(I3,I8,2X,70G12.4)".
            write_formatted(stdout_unit, row_format, {t, i + k, row});
        }
    }
}

}  // namespace

bool model_matrices_logged() { return log_matrices; }
// This is the only way to turn matrix logging back on after print_model has turned it off.
void reset_model_printer() { log_matrices = true; }

void print_model(std::string_view title, std::optional<std::int32_t> skip_matrices) {
    // Only the value 1 changes the flag. Any other value, or none, leaves it as it is and never
    // turns logging back on.
    if (skip_matrices && *skip_matrices == 1) log_matrices = false;
    const model_desc& model = current_model();
    print("    " + std::string(title));
    print_header(model);
    print_effects(model);
    print_residual(model);
    // read_random_group stores a count only on a group's first effect, so each group is printed
    // once, starting at that effect.
    for (std::int32_t i = 1; i <= model.neff; ++i)
        if (model.random_group(i) != 0) print_random_group(model, i);
    write_line(stdout_unit, "");
    write_line(stdout_unit, " REMARKS");
    print(" (1) Weight position 0 means no weights utilized");
    print(" (2) Effect positions of 0 for some effects and traits means that such");
    print("     effects are missing for specified traits");
    print();
}

}  // namespace tallix::model
