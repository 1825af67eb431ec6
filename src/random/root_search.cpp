// The step-out search INVR and the bracket search zero_finder as resumable
// state machines: each return with status 1 asks the caller for F at x, and
// the next call resumes in the phase recorded.
#include "random/root_search.h"

#include <algorithm>
#include <cmath>

#include "platform/stop.h"

namespace tallix::random {

namespace {

struct zero_finder_record {
    // Settings.
    double xlo_set = 0.0, xhi_set = 0.0, abstol = 0.0, reltol = 0.0;
    // Working state: b is the better end, c the other end of the bracket,
    // a the previous b and d the one before, with their function values.
    enum class phase { idle, at_low_end, at_high_end, iterating } next = phase::idle;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    double fa = 0.0, fb = 0.0, fc = 0.0, fd = 0.0;
    double mb = 0.0, w = 0.0;
    double xlo = 0.0, xhi = 0.0;
    bool first = true;
    int ext = 0;
};

struct invr_record {
    // Settings.
    double small = 0.0, big = 0.0, absstep = 0.0, relstep = 0.0, stepmul = 0.0, abstol = 0.0, reltol = 0.0;
    // Working state.
    enum class phase { idle, at_small, at_big, at_start, stepping_up, stepping_down, bracketing } next = phase::idle;
    double x0 = 0.0, fsmall = 0.0, step = 0.0, lower = 0.0, upper = 0.0;
    bool increasing = false;
    std::int32_t zstatus = 0;
    double zxlo = 0.0, zxhi = 0.0;
};

zero_finder_record zero_finder_state;
invr_record invr_state;

// One pass of steps 4 to 7 of Algorithm R from the current bracket: either
// the end (status 0 or -1) or the next point to evaluate (status 1).
void zero_finder_step(std::int32_t& status, double& x) {
    zero_finder_record& z = zero_finder_state;
    if (std::abs(z.fc) < std::abs(z.fb)) {
        if (z.c != z.a) {
            z.d = z.a;
            z.fd = z.fa;
        }
        z.a = z.b;
        z.fa = z.fb;
        z.b = z.c;
        z.fb = z.fc;
        z.c = z.a;
        z.fc = z.fa;
    }
    z.xlo = z.b;
    double tol = 0.5 * std::max(z.abstol, z.reltol * std::abs(z.b));
    const double m = (z.c + z.b) * 0.5;
    z.mb = m - z.b;
    if (std::abs(z.mb) <= tol) {
        z.xhi = z.c;
        const bool sign_change = (z.fc >= 0.0 && z.fb <= 0.0) || (z.fc < 0.0 && z.fb >= 0.0);
        status = sign_change ? 0 : -1;
        z.next = zero_finder_record::phase::idle;
        return;
    }
    if (z.ext > 3) {
        z.w = z.mb;
    } else {
        tol = std::copysign(tol, z.mb);
        double p = (z.b - z.a) * z.fb;
        double q = 0.0;
        if (z.first) {
            q = z.fa - z.fb;
            z.first = false;
        } else {
            const double fdb = (z.fd - z.fb) / (z.d - z.b);
            const double fda = (z.fd - z.fa) / (z.d - z.a);
            p = fda * p;
            q = fdb * z.fa - fda * z.fb;
        }
        if (p < 0.0) {
            p = -p;
            q = -q;
        }
        if (z.ext == 3) p *= 2.0;
        if (p == 0.0 || p <= q * tol)
            z.w = tol;
        else if (p < z.mb * q)
            z.w = p / q;
        else
            z.w = z.mb;
    }
    z.d = z.a;
    z.fd = z.fa;
    z.a = z.b;
    z.fa = z.fb;
    z.b = z.b + z.w;
    z.xlo = z.b;
    x = z.b;
    z.next = zero_finder_record::phase::iterating;
    status = 1;
}

}  // namespace

void zero_finder_setup(double xlo, double xhi, double abstol, double reltol) {
    zero_finder_state.xlo_set = xlo;
    zero_finder_state.xhi_set = xhi;
    zero_finder_state.abstol = abstol;
    zero_finder_state.reltol = reltol;
}

void zero_finder(std::int32_t& status, double& x, double fx, double& xlo, double& xhi, bool& qleft, bool& qhi) {
    using phase = zero_finder_record::phase;
    zero_finder_record& z = zero_finder_state;
    if (status <= 0 || z.next == phase::idle) {
        z.xlo = z.xlo_set;
        z.xhi = z.xhi_set;
        z.b = z.xlo;
        x = z.xlo;
        z.next = phase::at_low_end;
        status = 1;
    } else if (z.next == phase::at_low_end) {
        z.fb = fx;
        z.xlo = z.xhi;
        z.a = z.xlo;
        x = z.a;
        z.next = phase::at_high_end;
        status = 1;
    } else {
        if (z.next == phase::at_high_end) {
            if (z.fb < 0.0 && fx < 0.0) {
                status = -1;
                qleft = fx < z.fb;
                qhi = false;
            } else if (z.fb > 0.0 && fx > 0.0) {
                status = -1;
                qleft = fx > z.fb;
                qhi = true;
            } else {
                z.fa = fx;
                z.first = true;
                z.c = z.a;
                z.fc = z.fa;
                z.ext = 0;
                zero_finder_step(status, x);
            }
            if (status == -1) z.next = phase::idle;
        } else {
            z.fb = fx;
            if (z.fc * z.fb >= 0.0) {
                z.c = z.a;
                z.fc = z.fa;
                z.ext = 0;
            } else {
                z.ext = z.w == z.mb ? 0 : z.ext + 1;
            }
            zero_finder_step(status, x);
        }
    }
    xlo = z.xlo;
    xhi = z.xhi;
}

void invr_setup(double small, double big, double absstep, double relstep, double stepmul, double abstol,
                double reltol) {
    invr_state.small = small;
    invr_state.big = big;
    invr_state.absstep = absstep;
    invr_state.relstep = relstep;
    invr_state.stepmul = stepmul;
    invr_state.abstol = abstol;
    invr_state.reltol = reltol;
}

void INVR(std::int32_t& status, double& x, double fx, bool& qleft, bool& qhi) {
    using phase = invr_record::phase;
    invr_record& v = invr_state;
    const auto ask = [&](double at, phase next) {
        x = at;
        v.next = next;
        status = 1;
    };
    const auto fail = [&](bool left, bool high, double at) {
        status = -1;
        qleft = left;
        qhi = high;
        x = at;
        v.next = phase::idle;
    };
    const auto start_bracket = [&] {
        zero_finder_setup(v.lower, v.upper, v.abstol, v.reltol);
        v.zstatus = 0;
        bool ql = false, qh = false;
        zero_finder(v.zstatus, x, 0.0, v.zxlo, v.zxhi, ql, qh);
        v.next = phase::bracketing;
        status = 1;
    };
    if (status <= 0 || v.next == phase::idle) {
        if (!(v.small <= x && x <= v.big)) stop(" SMALL, X, BIG not monotone in INVR");
        v.x0 = x;
        ask(v.small, phase::at_small);
        return;
    }
    switch (v.next) {
        case phase::at_small:
            v.fsmall = fx;
            ask(v.big, phase::at_big);
            return;
        case phase::at_big:
            v.increasing = fx > v.fsmall;
            if (v.increasing) {
                if (v.fsmall > 0.0) return fail(true, true, x);
                if (fx < 0.0) return fail(false, false, x);
            } else {
                if (v.fsmall < 0.0) return fail(true, false, x);
                if (fx > 0.0) return fail(false, true, x);
            }
            v.step = std::max(v.absstep, v.relstep * std::abs(v.x0));
            ask(v.x0, phase::at_start);
            return;
        case phase::at_start:
            if (fx == 0.0) {
                status = 0;
                v.next = phase::idle;
                return;
            }
            if ((v.increasing && fx < 0.0) || (!v.increasing && fx > 0.0)) {
                v.lower = v.x0;
                v.upper = std::min(v.lower + v.step, v.big);
                ask(v.upper, phase::stepping_up);
            } else {
                v.upper = v.x0;
                v.lower = std::max(v.upper - v.step, v.small);
                ask(v.lower, phase::stepping_down);
            }
            return;
        case phase::stepping_up: {
            const bool bracketed = (v.increasing && fx >= 0.0) || (!v.increasing && fx <= 0.0);
            if (bracketed) return start_bracket();
            if (v.upper >= v.big) return fail(false, !v.increasing, v.big);
            v.step *= v.stepmul;
            v.lower = v.upper;
            v.upper = std::min(v.lower + v.step, v.big);
            ask(v.upper, phase::stepping_up);
            return;
        }
        case phase::stepping_down: {
            const bool bracketed = (v.increasing && fx <= 0.0) || (!v.increasing && fx >= 0.0);
            if (bracketed) return start_bracket();
            if (v.lower <= v.small) return fail(true, v.increasing, v.small);
            v.step *= v.stepmul;
            v.upper = v.lower;
            v.lower = std::max(v.upper - v.step, v.small);
            ask(v.lower, phase::stepping_down);
            return;
        }
        case phase::bracketing: {
            bool ql = false, qh = false;
            zero_finder(v.zstatus, x, fx, v.zxlo, v.zxhi, ql, qh);
            if (v.zstatus == 1) {
                status = 1;
                return;
            }
            x = v.zxlo;
            status = 0;
            v.next = phase::idle;
            return;
        }
        case phase::idle:
            return;
    }
}

}  // namespace tallix::random
