// The codes that quality control gives the markers and the genotyped
// animals it excludes, and their names (at most 20 characters): code 0 is
// kept, every other code names the check that excluded the entry. Each
// file that writes a code's name writes these, padded or in full as the
// file's layout says.
#pragma once

#include <array>
#include <string_view>

namespace tallix::markers {

// Marker codes 0..10.
inline constexpr std::array<std::string_view, 11> marker_exclusion_names = {
    "OK",    "Call_Rate",        "MAF",           "Monomorphic", "Excluded_by_user", "Mendelian_error",
    "HWE",   "High_Correlation", "Same_Position", "LD",          "H2_Gene_Content_Test"};
// Animal codes 0..5.
inline constexpr std::array<std::string_view, 6> animal_exclusion_names = {
    "OK", "Call_Rate", "Parent-progeny_confl", "Diagonal_outlier", "Excluded_by_user", "diag(Gi)<diag(A22i)"};

}  // namespace tallix::markers
