// Reverse-communication searches for the zero of a monotone function that
// the caller evaluates: INVR steps out from a starting value until it
// brackets the zero within [SMALL, BIG], then narrows the bracket with
// zero_finder (Bus and Dekker 1975, Algorithm R: secant and inverse
// quadratic steps, bisection after repeated extrapolation).
//
// Protocol: set status = 0 and x to the start, call; while status comes back
// 1, evaluate fx = F(x) at the returned x and call again. The end is status
// 0 (x is the answer) or -1 (see each routine).
//
// Settings and working state are process-wide: one search at a time, from
// one thread. A call with status <= 0 restarts from the stored settings.
#pragma once

#include <cstdint>

namespace tallix::random {

// Settings of INVR: the limits, the step (max(absstep, relstep*|x0|), times
// stepmul after each failed step) and the tolerances of the final bracket.
void invr_setup(double small, double big, double absstep, double relstep, double stepmul, double abstol, double reltol);

// status -1: no zero in [SMALL, BIG]; qleft is true when it lies below SMALL,
// qhi when F is positive at the end reported. A start outside [SMALL, BIG]
// stops with " SMALL, X, BIG not monotone in INVR".
void INVR(std::int32_t& status, double& x, double fx, bool& qleft, bool& qhi);

// Settings of zero_finder: the interval and the tolerances.
void zero_finder_setup(double xlo, double xhi, double abstol, double reltol);

// status 0: the zero is bracketed by [xlo, xhi] within tolerance (xlo the
// better end); -1: F has one sign at both ends of the interval (qleft true
// when the zero lies to the left, qhi true when F is positive there), or the
// final bracket does not change sign.
void zero_finder(std::int32_t& status, double& x, double fx, double& xlo, double& xhi, bool& qleft, bool& qhi);

}  // namespace tallix::random
