// The coefficients of the tuned G = a + b G from the means of A22 and of G
// over one set of animals (the tuning of G to A22).
#pragma once

#include <cstdint>
#include <optional>

namespace tallix::hinverse {

// Means over a set of animals: of the diagonal, of the off-diagonal and of
// all elements.
struct element_means {
    double diag = 0.0;
    double offd = 0.0;
    double all = 0.0;
};

struct tuning_coefficients {
    double a = 0.0;
    double b = 1.0;
};

// The coefficients of a method: 1 puts the means of G's diagonal and
// off-diagonal at 1 and 0, 2 at those of A22, 3 and 4 the mean of all
// elements at that of A22 (b = 1). None for another method. Not finite when
// the diagonal and off-diagonal means of G are equal (methods 1 and 2).
std::optional<tuning_coefficients> tuning_coefficients_of(std::int32_t method, const element_means& A,
                                                          const element_means& G);

// The tuned G = a + b G from the means of the diagonal (dG, dA) and of the
// off-diagonal (oG, oA) of n animals: method 1 means 1 and 0, method 2 the
// means of A22, methods 3 and 4 the mean of all n^2 elements of A22; others
// a = 0, b = 1.
void hinv_tuning_coefficients(std::int32_t method, std::int32_t n, double dG, double oG, double dA, double oA,
                              double& a, double& b);

}  // namespace tallix::hinverse
