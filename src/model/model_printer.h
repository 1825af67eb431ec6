// Printer of the model description, which also checks that every
// (co)variance matrix is exactly symmetric and positive definite.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tallix::model {

// Writes the model to standard output under title; stops on a matrix that
// is not symmetric or not positive definite, and on a random group of an
// unknown type. skip_matrices = 1 replaces the matrices by a one-line note,
// for this and every later call.
void print_model(std::string_view title, std::optional<std::int32_t> skip_matrices = std::nullopt);

// Whether the matrices are printed (true at start; tests).
bool model_matrices_logged();
void reset_model_printer();

}  // namespace tallix::model
