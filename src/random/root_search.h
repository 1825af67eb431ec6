// Reverse-communication searches for the zero of a monotone function that
// the caller evaluates: the step-out search (INVR) steps out from a starting
// value until it brackets the zero within [SMALL, BIG], then narrows the
// bracket with the bracket search (zero_finder: Bus and Dekker 1975,
// Algorithm R: secant and inverse quadratic steps, bisection after repeated
// extrapolation).
//
// Protocol: set status = 0 and x to the start, call; while status comes back
// 1, evaluate fx = F(x) at the returned x and call again. The end is status
// 0 (x is the answer) or -1 (see each search). A call with status <= 0
// restarts from the settings.
//
// Each search object holds its settings and working state: a caller that
// owns one may search from any thread. The entries INVR, zero_finder and
// their set-ups run on one search of the process (zero_finder on the bracket
// search inside it), from one thread at a time.
#pragma once

#include <cstdint>

namespace tallix::random {

class zero_finder_search {
public:
    // The interval and the tolerances.
    void setup(double xlo, double xhi, double abstol, double reltol);
    // status 0: the zero is bracketed by [xlo, xhi] within tolerance (xlo the
    // better end); -1: F has one sign at both ends of the interval (qleft
    // true when the zero lies to the left, qhi true when F is positive
    // there), or the final bracket does not change sign.
    void step(std::int32_t& status, double& x, double fx, double& xlo, double& xhi, bool& qleft, bool& qhi);

private:
    void narrow(std::int32_t& status, double& x);

    // Settings.
    double xlo_set_ = 0.0, xhi_set_ = 0.0, abstol_ = 0.0, reltol_ = 0.0;
    // Working state: b is the better end, c the other end of the bracket,
    // a the previous b and d the one before, with their function values.
    enum class phase { idle, at_low_end, at_high_end, iterating } next_ = phase::idle;
    double a_ = 0.0, b_ = 0.0, c_ = 0.0, d_ = 0.0;
    double fa_ = 0.0, fb_ = 0.0, fc_ = 0.0, fd_ = 0.0;
    double mb_ = 0.0, w_ = 0.0;
    double xlo_ = 0.0, xhi_ = 0.0;
    bool first_ = true;
    int ext_ = 0;
};

class step_out_search {
public:
    // The limits, the step (max(absstep, relstep*|x0|), times stepmul after
    // each failed step) and the tolerances of the final bracket.
    void setup(double small, double big, double absstep, double relstep, double stepmul, double abstol, double reltol);
    // status -1: no zero in [SMALL, BIG]; qleft is true when it lies below
    // SMALL, qhi when F is positive at the end reported. A start outside
    // [SMALL, BIG] stops with " SMALL, X, BIG not monotone in INVR".
    void step(std::int32_t& status, double& x, double fx, bool& qleft, bool& qhi);
    // The bracket search the step-out search narrows with.
    zero_finder_search& bracket() { return bracket_; }

private:
    // Settings.
    double small_ = 0.0, big_ = 0.0, absstep_ = 0.0, relstep_ = 0.0, stepmul_ = 0.0, abstol_ = 0.0, reltol_ = 0.0;
    // Working state.
    enum class phase { idle, at_small, at_big, at_start, stepping_up, stepping_down, bracketing } next_ = phase::idle;
    double x0_ = 0.0, fsmall_ = 0.0, step_ = 0.0, lower_ = 0.0, upper_ = 0.0;
    bool increasing_ = false;
    std::int32_t zstatus_ = 0;
    double zxlo_ = 0.0, zxhi_ = 0.0;
    zero_finder_search bracket_;
};

// The entries on the process's search.
void invr_setup(double small, double big, double absstep, double relstep, double stepmul, double abstol, double reltol);
void INVR(std::int32_t& status, double& x, double fx, bool& qleft, bool& qhi);
void zero_finder_setup(double xlo, double xhi, double abstol, double reltol);
void zero_finder(std::int32_t& status, double& x, double fx, double& xlo, double& xhi, bool& qleft, bool& qhi);

}  // namespace tallix::random
