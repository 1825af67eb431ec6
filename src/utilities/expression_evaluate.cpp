// Expression evaluator: the byte-code stack machine, plain and guarded.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/text.h"
#include "utilities/expression.h"
#include "utilities/expression_detail.h"

namespace tallix::utilities {

namespace {

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

// Truncation to a signed 32-bit integer; out of range and NaN give -2^31.
double as_int32(double x) {
    // The negated range test also catches NaN, whose comparisons are all false: 3e9 and NaN both
    // give -2147483648, while -2.7 truncates to -2.
    if (!(x >= -2147483648.0 && x < 2147483648.0)) return -2147483648.0;
    return static_cast<double>(static_cast<std::int32_t>(x));
}

// Converts degrees to radians for sind, cosd and tand; 90 gives pi/2.
double degrees(double x) { return x * std::numbers::pi / 180.0; }

// Codes 8 to 28 follow the order of the translator's function table, and any other code yields
// NaN.
double apply_function(std::int32_t code, double x) {
    switch (code) {
        case 8: return std::sin(x);
        case 9: return std::cos(x);
        case 10: return std::tan(x);
        case 11: return std::asin(x);
        case 12: return std::acos(x);
        case 13: return std::atan(x);
        case 14: return std::sinh(x);
        case 15: return std::cosh(x);
        case 16: return std::tanh(x);
        case 17: return std::sin(degrees(x));
        case 18: return std::cos(degrees(x));
        case 19: return std::tan(degrees(x));
        case 20: return std::log(x);
        case 21: return std::log10(x);
        // nint rounds half away from zero and then truncates to int32, so 2.5 gives 3 and -2.5
        // gives -3; anint below rounds the same way but keeps the double, without the int32 limit.
        case 22: return as_int32(x >= 0 ? x + 0.5 : x - 0.5);
        case 23: return std::round(x);
        case 24: return std::trunc(x);
        case 25: return std::exp(x);
        case 26: return std::sqrt(x);
        case 27: return std::fabs(x);
        case 28: return as_int32(std::floor(x));
        default: return quiet_nan;
    }
}

// The domain tests of the guarded evaluation, made before a code runs;
// `top` and `below` are the two top entries (below only for the power and
// the division). True when the code may run.
bool domain_ok(std::int32_t code, double top, double below) {
    const double a = std::fabs(top);
    switch (code) {
        // A NaN divisor passes, since the comparison with it is false.
        case 6: return !(a < sp(1e-30));
        case 7:
            // Rejects a negative base when the exponent is NaN or not whole; an exponent outside
            // the int32 range also counts as fractional, because as_int32 maps it to -2^31.
            if (below < 0 && (top - as_int32(top) != 0 || std::isnan(top))) return false;
            // Predicts overflow from ln|base| x exponent: base 10 with exponent 30 gives about
            // 69.1 and fails, while exponent 28 gives about 64.5 and passes; the added 1e-15 keeps
            // a zero base from taking the log of zero.
            return !(std::log(std::fabs(below + sp(1e-15))) * top > 65);
        case 10:
            // Bands of about 0.000175 on either side of pi/2 and 3pi/2, tested on the magnitude so
            // that negative arguments are covered too; tand, code 19, is not tested.
            return !((a > sp(1.570622) && a < sp(1.570971)) || (a > sp(4.712215) && a < sp(4.712564)));
        case 11:
        case 12: return !(a > 1);
        case 13: return !(a > 1e10);
        case 14:
        // This tests the signed value, so a large negative argument passes.
        case 15: return !(top > 60);
        case 20:
        case 21: return !(top <= sp(1e-15));
        case 25: return !(top > 55);
        case 26: return !(top < 0);
        default: return true;
    }
}

// Runs the byte code on the stack. A program that would read outside its
// code, constants, stack or the values fails like a guarded test.
double run(const detail::translation_view& p, std::span<const double> values, bool guarded) {
    const double failed = guarded ? expr_error_value : quiet_nan;
    if (!p.runnable) return failed;
    // top counts the entries on the stack and cursor is the next constant, read in code order,
    // which is the text order in which the translator stored them.
    std::size_t top = 0, cursor = 0;
    for (const std::int32_t code : p.code) {
        // Code 1 pushes a constant; a code of 29 or more pushes values[code - 29], so code 31
        // pushes values[2].
        if (code == 1 || code >= 29) {
            if (top >= p.stack.size()) return failed;
            if (code == 1) {
                if (cursor >= p.constants.size()) return failed;
                p.stack[top++] = p.constants[cursor++];
            } else {
                const auto k = static_cast<std::size_t>(code - 29);
                if (k >= values.size()) return failed;
                p.stack[top++] = values[k];
            }
        } else if (code >= 3 && code <= 7) {
            // The binary result replaces the lower entry: for "a-b" the code 29 30 4 leaves
            // values[0] - values[1] with one entry fewer.
            if (top < 2) return failed;
            double& lower = p.stack[top - 2];
            const double upper = p.stack[top - 1];
            if (guarded && !domain_ok(code, upper, lower)) return expr_error_value;
            switch (code) {
                case 3: lower += upper; break;
                case 4: lower -= upper; break;
                case 5: lower *= upper; break;
                case 6: lower /= upper; break;
                default: lower = std::pow(lower, upper); break;
            }
            --top;
        } else if (code == 2 || (code >= 8 && code <= 28)) {
            if (top < 1) return failed;
            double& x = p.stack[top - 1];
            if (guarded && !domain_ok(code, x, 0)) return expr_error_value;
            x = code == 2 ? -x : apply_function(code, x);
        } else {
            // Code 0, the value of a slot the translator never wrote, ends the run like any
            // unknown code.
            return failed;
        }
        // Each branch leaves at least one entry, so the top entry exists for this test after every
        // step.
        if (guarded && std::fabs(p.stack[top - 1]) > 1e60) return expr_error_value;
    }
    // The result is the bottom entry, stack[0]; an empty code gives the failure value.
    return top >= 1 ? p.stack[0] : failed;
}

}  // namespace

double expr_evaluate(std::span<const double> values, expr_program& program) {
    // A negative code_length counts as zero, and a length beyond the stored code makes the record
    // not runnable.
    const auto length = static_cast<std::size_t>(std::max(program.code_length, 0));
    // The record's own stack serves as scratch, so evaluation writes into the program.
    const detail::translation_view view{
        std::span<const std::int32_t>(program.code.data(), std::min(length, program.code.size())),
        program.constants, program.stack, equal_padded(program.status, "ok") && length <= program.code.size()};
    return run(view, values, false);
}

double expr_evaluate_current(std::span<const double> values) {
    return run(detail::current_translation(), values, false);
}

double expr_evaluate_guarded(std::span<const double> values) {
    return run(detail::current_translation(), values, true);
}

}  // namespace tallix::utilities
