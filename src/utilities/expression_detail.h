// What the expression translator shares with the evaluator and the text
// preparation: the current translation, and the preparation on growable text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tallix::utilities::detail {

struct translation_view {
    std::span<const std::int32_t> code;  // code_length entries
    std::span<const double> constants;
    std::span<double> stack;
    bool runnable = false;  // a translation is held and its status is "ok"
};
translation_view current_translation();

// The preparation steps on the text's content (no fixed length): the check
// may replace it by "erro", the normalisation may lengthen it.
void check_syntax(std::string& text);
void normalise(std::string& text);
void remove_blanks(std::string& text);

}  // namespace tallix::utilities::detail
