// The coefficients of the tuned G from the means of A22 and of G.
#include "hinverse/tuning_coefficients.h"

namespace tallix::hinverse {

std::optional<tuning_coefficients> tuning_coefficients_of(std::int32_t method, const element_means& A,
                                                          const element_means& G) {
    tuning_coefficients c;
    switch (method) {
    case 1:
        c.b = 1.0 / (G.diag - G.offd);
        c.a = 1.0 - G.diag * c.b;
        return c;
    case 2:
        c.b = (A.diag - A.offd) / (G.diag - G.offd);
        c.a = A.diag - G.diag * c.b;
        return c;
    case 3:
    case 4:
        c.a = A.all - G.all;
        return c;
    default: return std::nullopt;
    }
}

void hinv_tuning_coefficients(std::int32_t method, std::int32_t n, double dG, double oG, double dA, double oA,
                              double& a, double& b) {
    // The mean of all elements from the two means; n^2 in double: in 32 bits
    // it overflows from n = 46,341.
    const double nn = static_cast<double>(n);
    const auto all = [nn](double d, double o) { return (o * (nn - 1.0) + d) * nn / (nn * nn); };
    const tuning_coefficients c =
        tuning_coefficients_of(method, {dA, oA, all(dA, oA)}, {dG, oG, all(dG, oG)}).value_or(tuning_coefficients{});
    a = c.a;
    b = c.b;
}

}  // namespace tallix::hinverse
