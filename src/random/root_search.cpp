// The step-out search (INVR) and the bracket search (zero_finder) as
// resumable state machines: each return with status 1 asks the caller for F
// at x, and the next call resumes in the phase recorded. The entries INVR,
// zero_finder and their set-ups run on one process-wide search.
#include "random/root_search.h"

#include <algorithm>
#include <cmath>

#include "platform/stop.h"

namespace tallix::random {

// One pass of steps 4 to 7 of Algorithm R from the current bracket: either
// the end (status 0 or -1) or the next point to evaluate (status 1).
void zero_finder_search::narrow(std::int32_t& status, double& x) {
    // When c has the smaller |F|, the ends swap so b stays the better end: the old b becomes both
    // a and c, the old c becomes b, and the old a is kept as d unless it equalled c.
    if (std::abs(fc_) < std::abs(fb_)) {
        if (c_ != a_) {
            d_ = a_;
            fd_ = fa_;
        }
        a_ = b_;
        fa_ = fb_;
        b_ = c_;
        fb_ = fc_;
        c_ = a_;
        fc_ = fa_;
    }
    xlo_ = b_;
    // Half the larger of the absolute tolerance and the relative one, the relative tolerance taken
    // at b.
    double tol = 0.5 * std::max(abstol_, reltol_ * std::abs(b_));
    const double m = (c_ + b_) * 0.5;
    mb_ = m - b_;
    // The bracket is done when b lies within tol of the midpoint; status 0 needs b and c of
    // opposite signs or a zero value, otherwise -1.
    if (std::abs(mb_) <= tol) {
        xhi_ = c_;
        const bool sign_change = (fc_ >= 0.0 && fb_ <= 0.0) || (fc_ < 0.0 && fb_ >= 0.0);
        status = sign_change ? 0 : -1;
        next_ = phase::idle;
        return;
    }
    // After more than three extrapolations in a row the step is plain bisection.
    if (ext_ > 3) {
        w_ = mb_;
    } else {
        tol = std::copysign(tol, mb_);
        double p = (b_ - a_) * fb_;
        double q = 0.0;
        // The first step on a new bracket is the secant through a and b, w = (b - a) fb / (fa -
        // fb); later steps use the divided differences through d, a and b.
        if (first_) {
            q = fa_ - fb_;
            first_ = false;
        } else {
            const double fdb = (fd_ - fb_) / (d_ - b_);
            const double fda = (fd_ - fa_) / (d_ - a_);
            p = fda * p;
            q = fdb * fa_ - fda * fb_;
        }
        if (p < 0.0) {
            p = -p;
            q = -q;
        }
        // The third extrapolation in a row doubles the step.
        if (ext_ == 3) p *= 2.0;
        // A zero or too small p gives a step of tol toward c; the interpolated step p / q is taken
        // when p < mb q, and bisection otherwise.
        if (p == 0.0 || p <= q * tol)
            w_ = tol;
        else if (p < mb_ * q)
            w_ = p / q;
        else
            w_ = mb_;
    }
    // The history shifts d, a, b and b moves by w; F at the new b arrives with the next call.
    d_ = a_;
    fd_ = fa_;
    a_ = b_;
    fa_ = fb_;
    b_ = b_ + w_;
    xlo_ = b_;
    x = b_;
    next_ = phase::iterating;
    status = 1;
}

void zero_finder_search::setup(double xlo, double xhi, double abstol, double reltol) {
    xlo_set_ = xlo;
    xhi_set_ = xhi;
    abstol_ = abstol;
    reltol_ = reltol;
}

void zero_finder_search::step(std::int32_t& status, double& x, double fx, double& xlo, double& xhi, bool& qleft,
                              bool& qhi) {
    // The first three calls ask F at xlo, then at xhi, then test the signs; a call with status <=
    // 0 or after an end restarts from the settings.
    if (status <= 0 || next_ == phase::idle) {
        xlo_ = xlo_set_;
        xhi_ = xhi_set_;
        b_ = xlo_;
        x = xlo_;
        next_ = phase::at_low_end;
        status = 1;
    } else if (next_ == phase::at_low_end) {
        fb_ = fx;
        xlo_ = xhi_;
        a_ = xlo_;
        x = a_;
        next_ = phase::at_high_end;
        status = 1;
    } else {
        if (next_ == phase::at_high_end) {
            // One sign at both ends ends the search; e.g. F = -3 at xlo and -1 at xhi gives qleft
            // false (F rises to the right) and qhi false.
            if (fb_ < 0.0 && fx < 0.0) {
                status = -1;
                qleft = fx < fb_;
                qhi = false;
            } else if (fb_ > 0.0 && fx > 0.0) {
                status = -1;
                qleft = fx > fb_;
                qhi = true;
            } else {
                fa_ = fx;
                first_ = true;
                c_ = a_;
                fc_ = fa_;
                ext_ = 0;
                narrow(status, x);
            }
            if (status == -1) next_ = phase::idle;
        } else {
            // The new value belongs to b; if it shares c's sign or is zero, c takes a (the
            // previous b) and the count resets, otherwise ext_ counts the steps that were not
            // bisection.
            fb_ = fx;
            if (fc_ * fb_ >= 0.0) {
                c_ = a_;
                fc_ = fa_;
                ext_ = 0;
            } else {
                ext_ = w_ == mb_ ? 0 : ext_ + 1;
            }
            narrow(status, x);
        }
    }
    xlo = xlo_;
    xhi = xhi_;
}

void step_out_search::setup(double small, double big, double absstep, double relstep, double stepmul, double abstol,
                            double reltol) {
    small_ = small;
    big_ = big;
    absstep_ = absstep;
    relstep_ = relstep;
    stepmul_ = stepmul;
    abstol_ = abstol;
    reltol_ = reltol;
}

void step_out_search::step(std::int32_t& status, double& x, double fx, bool& qleft, bool& qhi) {
    const auto ask = [&](double at, phase next) {
        x = at;
        next_ = next;
        status = 1;
    };
    const auto fail = [&](bool left, bool high, double at) {
        status = -1;
        qleft = left;
        qhi = high;
        x = at;
        next_ = phase::idle;
    };
    // Hands [lower, upper] to the bracket search and makes its first call, whose x (lower) this
    // call returns, so the caller's next F goes to the bracket search.
    const auto start_bracket = [&] {
        bracket_.setup(lower_, upper_, abstol_, reltol_);
        zstatus_ = 0;
        bool ql = false, qh = false;
        bracket_.step(zstatus_, x, 0.0, zxlo_, zxhi_, ql, qh);
        next_ = phase::bracketing;
        status = 1;
    };
    if (status <= 0 || next_ == phase::idle) {
        if (!(small_ <= x && x <= big_)) stop(" SMALL, X, BIG not monotone in INVR");
        x0_ = x;
        ask(small_, phase::at_small);
        return;
    }
    switch (next_) {
        case phase::at_small:
            fsmall_ = fx;
            ask(big_, phase::at_big);
            return;
        case phase::at_big:
            // The direction comes from F at SMALL and BIG; one sign at both limits fails with x
            // left at BIG, e.g. a rising F already positive at SMALL puts the zero below it (qleft
            // and qhi true).
            increasing_ = fx > fsmall_;
            if (increasing_) {
                if (fsmall_ > 0.0) return fail(true, true, x);
                if (fx < 0.0) return fail(false, false, x);
            } else {
                if (fsmall_ < 0.0) return fail(true, false, x);
                if (fx > 0.0) return fail(false, true, x);
            }
            // E.g. absstep 0.5, relstep 0.1 and x0 = 20 give a first step of 2.
            step_ = std::max(absstep_, relstep_ * std::abs(x0_));
            ask(x0_, phase::at_start);
            return;
        case phase::at_start:
            if (fx == 0.0) {
                status = 0;
                next_ = phase::idle;
                return;
            }
            if ((increasing_ && fx < 0.0) || (!increasing_ && fx > 0.0)) {
                lower_ = x0_;
                upper_ = std::min(lower_ + step_, big_);
                ask(upper_, phase::stepping_up);
            } else {
                upper_ = x0_;
                lower_ = std::max(upper_ - step_, small_);
                ask(lower_, phase::stepping_down);
            }
            return;
        case phase::stepping_up: {
            const bool bracketed = (increasing_ && fx >= 0.0) || (!increasing_ && fx <= 0.0);
            if (bracketed) return start_bracket();
            if (upper_ >= big_) return fail(false, !increasing_, big_);
            // Each failed step multiplies the step and moves the bracket up; with step 2 and
            // stepmul 2 the upper ends are x0 + 2, x0 + 6, x0 + 14, clipped at BIG.
            step_ *= stepmul_;
            lower_ = upper_;
            upper_ = std::min(lower_ + step_, big_);
            ask(upper_, phase::stepping_up);
            return;
        }
        case phase::stepping_down: {
            const bool bracketed = (increasing_ && fx <= 0.0) || (!increasing_ && fx >= 0.0);
            if (bracketed) return start_bracket();
            if (lower_ <= small_) return fail(true, increasing_, small_);
            step_ *= stepmul_;
            upper_ = lower_;
            lower_ = std::max(upper_ - step_, small_);
            ask(lower_, phase::stepping_down);
            return;
        }
        case phase::bracketing: {
            bool ql = false, qh = false;
            bracket_.step(zstatus_, x, fx, zxlo_, zxhi_, ql, qh);
            if (zstatus_ == 1) {
                status = 1;
                return;
            }
            // The better end of the final bracket is the answer.
            x = zxlo_;
            status = 0;
            next_ = phase::idle;
            return;
        }
        case phase::idle:
            return;
    }
}

namespace {

// The search of the entries below, one for the process.
step_out_search g_search;

}  // namespace

void invr_setup(double small, double big, double absstep, double relstep, double stepmul, double abstol,
                double reltol) {
    g_search.setup(small, big, absstep, relstep, stepmul, abstol, reltol);
}

void INVR(std::int32_t& status, double& x, double fx, bool& qleft, bool& qhi) {
    g_search.step(status, x, fx, qleft, qhi);
}

// The bracket search set up here is the one INVR narrows with, so zero_finder and INVR share its
// state.
void zero_finder_setup(double xlo, double xhi, double abstol, double reltol) {
    g_search.bracket().setup(xlo, xhi, abstol, reltol);
}

void zero_finder(std::int32_t& status, double& x, double fx, double& xlo, double& xhi, bool& qleft, bool& qhi) {
    g_search.bracket().step(status, x, fx, xlo, xhi, qleft, qhi);
}

}  // namespace tallix::random
