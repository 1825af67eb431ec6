#!/usr/bin/env python3
"""Reference streams of the single-precision deviates, for the tables of
deviates_test.cpp, and of the integer draws of narrow ranges, for
draws_test.cpp.

An emulation written from the published methods, not from the library:
L'Ecuyer's combined generator (L'Ecuyer 1988; moduli 2147483563 and
2147483399, multipliers 40014 and 40692, Schrage's factoring) on the default
seeds 1234567890 and 123456789 of generator 1, and Ahrens and Dieter's
algorithms FL (m = 5) for the normal (1973), SA for the exponential (1972),
GS for gamma shapes below 1 (1974) and GD for shapes of 1 or more (1982),
with their published tables. Every operation is rounded to IEEE single
precision as it happens (a double result rounded once to single is the
correctly rounded single result of +, -, *, / and sqrt); logarithms and
exponentials are taken in double precision and rounded to single.

Run: python3 tests/random/reference_streams.py
"""
import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


A = [None, 0.0, 0.03917609, 0.07841241, 0.1177699, 0.1573107, 0.1970991, 0.2372021, 0.2776904, 0.3186394,
     0.3601299, 0.4022501, 0.4450965, 0.4887764, 0.5334097, 0.5791322, 0.6260990, 0.6744898, 0.7245144, 0.7764218,
     0.8305109, 0.8871466, 0.9467818, 1.009990, 1.077516, 1.150349, 1.229859, 1.318011, 1.417797, 1.534121,
     1.675940, 1.862732, 2.153875]
D = [None, 0.0, 0.0, 0.0, 0.0, 0.0, 0.2636843, 0.2425085, 0.2255674, 0.2116342, 0.1999243, 0.1899108, 0.1812252,
     0.1736014, 0.1668419, 0.1607967, 0.1553497, 0.1504094, 0.1459026, 0.1417700, 0.1379632, 0.1344418,
     0.1311722, 0.1281260, 0.1252791, 0.1226109, 0.1201036, 0.1177417, 0.1155119, 0.1134023, 0.1114027, 0.1095039]
T = [None, 0.0007673828, 0.002306870, 0.003860618, 0.005438454, 0.007050699, 0.008708396, 0.01042357, 0.01220953,
     0.01408125, 0.01605579, 0.01815290, 0.02039573, 0.02281177, 0.02543407, 0.02830296, 0.03146822, 0.03499233,
     0.03895483, 0.04345878, 0.04864035, 0.05468334, 0.06184222, 0.07047983, 0.08113195, 0.09462444, 0.1123001,
     0.1364980, 0.1716886, 0.2276241, 0.3304980, 0.5847031]
H = [None, 0.03920617, 0.03932705, 0.03950999, 0.03975703, 0.04007093, 0.04045533, 0.04091481, 0.04145507,
     0.04208311, 0.04280748, 0.04363863, 0.04458932, 0.04567523, 0.04691571, 0.04833487, 0.04996298, 0.05183859,
     0.05401138, 0.05654656, 0.05953130, 0.06308489, 0.06737503, 0.07264544, 0.07926471, 0.08781922, 0.09930398,
     0.1155599, 0.1404344, 0.1836142, 0.2790016, 0.7010474]
Q = [None, 0.6931472, 0.9333737, 0.9888778, 0.9984959, 0.9998293, 0.9999833, 0.9999986, 0.9999999]
GQ = [None, 0.04166669, 0.02083148, 0.00801191, 0.00144121, -0.00007388, 0.00024511, 0.00024240]
GA = [None, 0.3333333, -0.2500030, 0.2000062, -0.1662921, 0.1423657, -0.1367177, 0.1233795]
GE = [None, 1.0, 0.4999897, 0.1668290, 0.0407753, 0.0102930]
A, D, T, H, Q, GQ, GA, GE = ([None] + [f32(v) for v in table[1:]] for table in (A, D, T, H, Q, GQ, GA, GE))


class Generator:
    """Generator 1 of the module, from its initial seeds."""

    def __init__(self, s1=1234567890, s2=123456789):
        self.s1, self.s2 = s1, s2

    def next_int(self):
        k = self.s1 // 53668
        self.s1 = 40014 * (self.s1 - k * 53668) - k * 12211
        if self.s1 < 0:
            self.s1 += 2147483563
        k = self.s2 // 52774
        self.s2 = 40692 * (self.s2 - k * 52774) - k * 3791
        if self.s2 < 0:
            self.s2 += 2147483399
        z = self.s1 - self.s2
        if z < 1:
            z += 2147483562
        return z

    @classmethod
    def next_int_is(cls, z):
        """The generator whose next integer is z: next states s1 = z + 1 and
        s2 = 1, each taken back one step through its multiplier's inverse."""
        s1 = 1 if z == 2147483562 else z + 1
        return cls(s1 * pow(40014, -1, 2147483563) % 2147483563, pow(40692, -1, 2147483399))

    def uniform(self):
        return f32(f32(float(self.next_int())) * f32(4.656613e-10))


def flog(x):
    return f32(math.log(x))


def fexp(x):
    return f32(math.exp(x))


def normal(g):
    u = g.uniform()
    s = 1.0 if u > 0.5 else 0.0
    u = f32(f32(u + u) - s)
    u = f32(32.0 * u)
    i = int(u)
    if i == 32:
        i = 31
    if i != 0:
        ustar = f32(u - i)
        base = A[i]
        while True:  # step 3
            if ustar > T[i]:
                w = f32(f32(ustar - T[i]) * H[i])
                break
            u = g.uniform()
            w = f32(u * f32(A[i + 1] - base))
            tt = f32(f32(f32(0.5 * w) + base) * w)
            restart = False
            while True:  # step 5
                if ustar > tt:
                    break
                u = g.uniform()
                if ustar < u:
                    ustar = g.uniform()
                    restart = True
                    break
                tt = u
                ustar = g.uniform()
            if not restart:
                break
    else:
        i = 6
        base = A[32]
        u = f32(u + u)
        while u < 1.0:
            base = f32(base + D[i])
            i += 1
            u = f32(u + u)
        u = f32(u - 1.0)
        while True:  # step 7
            w = f32(u * D[i])
            tt = f32(f32(f32(0.5 * w) + base) * w)
            accepted = False
            while True:  # step 8
                ustar = g.uniform()
                if ustar > tt:
                    accepted = True
                    break
                u = g.uniform()
                if ustar >= u:
                    tt = u
                    continue
                u = g.uniform()
                break
            if accepted:
                break
    y = f32(base + w)
    return -y if s == 1.0 else y


def exponential(g):
    acc = 0.0
    u = g.uniform()
    u = f32(u + u)
    while u <= 1.0:
        acc = f32(acc + Q[1])
        u = f32(u + u)
    u = f32(u - 1.0)
    if u <= Q[1]:
        return f32(acc + u)
    umin = g.uniform()
    i = 1
    while True:  # a u above every entry (u = 1) ends at the table's last entry
        ustar = g.uniform()
        umin = min(umin, ustar)
        i += 1
        if u <= Q[i] or i == len(Q) - 1:
            break
    return f32(acc + f32(umin * Q[1]))


class Gamma:
    """The gamma deviate with its cache of constants by shape."""

    def __init__(self):
        self.aa = 0.0
        self.aaa = 0.0

    @staticmethod
    def series(coefficients, x, last):
        """(...(c[last] x + c[last-1]) x + ... ) x + c[1], without the last factor x."""
        value = coefficients[last]
        for k in range(last - 1, 0, -1):
            value = f32(f32(value * x) + coefficients[k])
        return value

    def q_of(self, t):
        v = f32(t / f32(self.s + self.s))
        if abs(v) <= 0.25:
            return f32(self.q0 + f32(f32(f32(f32(0.5 * t) * t) * self.series(GA, v, 7)) * v))
        return f32(f32(f32(self.q0 - f32(self.s * t)) + f32(f32(0.25 * t) * t)) +
                   f32(f32(self.s2 + self.s2) * flog(f32(1.0 + v))))

    def draw(self, g, a):
        a = f32(a)
        if a < 1.0:
            self.aa = 0.0
            b0 = f32(1.0 + f32(f32(0.3678794) * a))
            while True:
                p = f32(b0 * g.uniform())
                if p < 1.0:
                    x = fexp(f32(flog(p) / a))
                    if exponential(g) >= x:
                        return x
                else:
                    x = -flog(f32(f32(b0 - p) / a))
                    if exponential(g) >= f32(f32(1.0 - a) * flog(x)):
                        return x
        if a != self.aa:
            self.aa = a
            self.s2 = f32(a - 0.5)
            self.s = f32(math.sqrt(self.s2))
            self.d = f32(f32(5.656854) - f32(12.0 * self.s))
        t = normal(g)
        x = f32(self.s + f32(0.5 * t))
        if t >= 0.0:
            return f32(x * x)
        u = g.uniform()
        if f32(self.d * u) <= f32(f32(t * t) * t):
            return f32(x * x)
        if a != self.aaa:
            self.aaa = a
            r = f32(1.0 / a)
            self.q0 = f32(self.series(GQ, r, 7) * r)
            s, s2 = self.s, self.s2
            if a <= f32(3.686):
                self.b = f32(f32(f32(0.463) + s) + f32(f32(0.178) * s2))
                self.si = f32(1.235)
                self.c = f32(f32(f32(f32(0.195) / s) - f32(0.079)) + f32(f32(0.16) * s))
            elif a <= f32(13.022):
                self.b = f32(f32(1.654) + f32(f32(0.0076) * s2))
                self.si = f32(f32(f32(1.68) / s) + f32(0.275))
                self.c = f32(f32(f32(0.062) / s) + f32(0.024))
            else:
                self.b = f32(1.77)
                self.si = f32(0.75)
                self.c = f32(f32(0.1515) / s)
        if x > 0.0:
            q = self.q_of(t)
            if flog(f32(1.0 - u)) <= q:
                return f32(x * x)
        while True:
            e = exponential(g)
            u = g.uniform()
            u = f32(f32(u + u) - 1.0)
            t = f32(self.b + f32(self.si * e)) if u >= 0.0 else f32(self.b - f32(self.si * e))
            if t < f32(-0.7187449):
                continue
            q = self.q_of(t)
            if q <= 0.0:
                continue
            w = f32(self.series(GE, q, 5) * q) if q <= 0.5 else f32(fexp(q) - 1.0)
            if f32(self.c * abs(u)) > f32(w * fexp(f32(e - f32(f32(0.5 * t) * t)))):
                continue
            x = f32(self.s + f32(0.5 * t))
            return f32(x * x)


def show(label, values):
    print(label + ": " + ", ".join(repr(v) for v in values))


def main():
    g = Generator()
    show("normal", [normal(g) for _ in range(12)])
    g = Generator()
    show("exponential", [exponential(g) for _ in range(12)])
    for shape in (0.5, 1.0, 2.5, 3.686, 5.0, 13.022, 20.0):
        g, gamma = Generator(), Gamma()
        show("gamma %g" % shape, [gamma.draw(g, shape) for _ in range(12)])
    # One integer drawn, then generator 1 seeded with (27, 27): shapes 3, 0.5, 3.
    g, gamma = Generator(), Gamma()
    g.next_int()
    g = Generator(27, 27)
    show("gamma 3, 0.5, 3 from seeds 27, 27", [gamma.draw(g, a) for a in (3.0, 0.5, 3.0)])
    g, gamma = Generator(), Gamma()
    show("normal, then gamma 2.5", [normal(g), gamma.draw(g, 2.5)])
    show("exponential from a first integer of 2^30", [exponential(Generator.next_int_is(1073741824))])
    show("normal from a first integer of 1", [normal(Generator.next_int_is(1))])
    # lo + floor(u n) for ranges of up to 2^24 integers, u widened to double.
    for lo, hi in ((1, 6), (-1000, 1000), (0, 999999), (-8388608, 8388607), (0, 16777215)):
        g = Generator()
        show("integers %d..%d" % (lo, hi), [lo + math.floor(g.uniform() * (hi - lo + 1)) for _ in range(5)])


if __name__ == "__main__":
    main()
