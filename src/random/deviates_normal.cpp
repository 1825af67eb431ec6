// Standard normal and standard exponential deviates in single precision.
//
// Normal: algorithm FL with m = 5 of Ahrens and Dieter (1973), "Extensions of
// Forsythe's method for random sampling from the normal distribution",
// Mathematics of Computation 27, 927-937. Exponential: algorithm SA of
// Ahrens and Dieter (1972), "Computer methods for sampling from the
// exponential and normal distributions", Communications of the ACM 15,
// 873-882. The tables are the published seven-digit values.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "random/detail.h"
#include "random/deviates.h"

namespace tallix::random {

namespace {

// a(i) = normal quantile of 0.5 + (i-1)/64, i = 1..32.
constexpr float fl_a[32] = {0.0f,       0.03917609f, 0.07841241f, 0.1177699f, 0.1573107f, 0.1970991f, 0.2372021f,
                            0.2776904f, 0.3186394f,  0.3601299f,  0.4022501f, 0.4450965f, 0.4887764f, 0.5334097f,
                            0.5791322f, 0.6260990f,  0.6744898f,  0.7245144f, 0.7764218f, 0.8305109f, 0.8871466f,
                            0.9467818f, 1.009990f,   1.077516f,   1.150349f,  1.229859f,  1.318011f,  1.417797f,
                            1.534121f,  1.675940f,   1.862732f,   2.153875f};

// d(i), i = 1..31: widths of the tail intervals (d(1..5) are never read).
constexpr float fl_d[31] = {0.0f,       0.0f,       0.0f,       0.0f,       0.0f,       0.2636843f, 0.2425085f,
                            0.2255674f, 0.2116342f, 0.1999243f, 0.1899108f, 0.1812252f, 0.1736014f, 0.1668419f,
                            0.1607967f, 0.1553497f, 0.1504094f, 0.1459026f, 0.1417700f, 0.1379632f, 0.1344418f,
                            0.1311722f, 0.1281260f, 0.1252791f, 0.1226109f, 0.1201036f, 0.1177417f, 0.1155119f,
                            0.1134023f, 0.1114027f, 0.1095039f};

// t(i) = (a(i+1)^2 - a(i)^2) / 2.
constexpr float fl_t[31] = {
    0.0007673828f, 0.002306870f, 0.003860618f, 0.005438454f, 0.007050699f, 0.008708396f, 0.01042357f, 0.01220953f,
    0.01408125f,   0.01605579f,  0.01815290f,  0.02039573f,  0.02281177f,  0.02543407f,  0.02830296f, 0.03146822f,
    0.03499233f,   0.03895483f,  0.04345878f,  0.04864035f,  0.05468334f,  0.06184222f,  0.07047983f, 0.08113195f,
    0.09462444f,   0.1123001f,   0.1364980f,   0.1716886f,   0.2276241f,   0.3304980f,   0.5847031f};

// h(i) = (a(i+1) - a(i)) / (1 - t(i)).
constexpr float fl_h[31] = {0.03920617f, 0.03932705f, 0.03950999f, 0.03975703f, 0.04007093f, 0.04045533f, 0.04091481f,
                            0.04145507f, 0.04208311f, 0.04280748f, 0.04363863f, 0.04458932f, 0.04567523f, 0.04691571f,
                            0.04833487f, 0.04996298f, 0.05183859f, 0.05401138f, 0.05654656f, 0.05953130f, 0.06308489f,
                            0.06737503f, 0.07264544f, 0.07926471f, 0.08781922f, 0.09930398f, 0.1155599f,  0.1404344f,
                            0.1836142f,  0.2790016f,  0.7010474f};

// q(k) = sum over j = 1..k of (ln 2)^j / j!; q(8) is 1 - 2^-23.
constexpr float sa_q[8] = {0.6931472f, 0.9333737f, 0.9888778f, 0.9984959f,
                           0.9998293f, 0.9999833f, 0.9999986f, 0.9999999f};

// The tables are indexed 1-based as in the method.
constexpr float a_of(int i) { return fl_a[i - 1]; }
constexpr float d_of(int i) { return fl_d[i - 1]; }
constexpr float t_of(int i) { return fl_t[i - 1]; }
constexpr float h_of(int i) { return fl_h[i - 1]; }

}  // namespace

float normal_deviate() {
    using detail::next_uniform;
    float u = next_uniform();
    const bool negative = u > 0.5f;
    const float s = negative ? 1.0f : 0.0f;
    u = u + u - s;
    u = 32.0f * u;
    int i = static_cast<int>(u);
    if (i == 32) i = 31;
    float base = 0.0f;
    float w = 0.0f;
    if (i != 0) {
        // Centre: accept at once above t(i), else Forsythe's comparison chain.
        float ustar = u - static_cast<float>(i);
        base = a_of(i);
        for (;;) {
            if (ustar > t_of(i)) {
                w = (ustar - t_of(i)) * h_of(i);
                break;
            }
            u = next_uniform();
            w = u * (a_of(i + 1) - base);
            float tt = (0.5f * w + base) * w;
            bool restart = false;
            while (!(ustar > tt)) {
                u = next_uniform();
                if (ustar < u) {
                    ustar = next_uniform();
                    restart = true;
                    break;
                }
                tt = u;
                ustar = next_uniform();
            }
            if (!restart) break;
        }
    } else {
        // Tail: the first set bit of u picks the interval. From the smallest
        // uniform (2^-31) the loop stops at i = 30, so d(31) is the last read.
        i = 6;
        base = a_of(32);
        u = u + u;
        while (u < 1.0f) {
            base = base + d_of(i);
            i = i + 1;
            u = u + u;
        }
        u = u - 1.0f;
        for (;;) {
            w = u * d_of(i);
            float tt = (0.5f * w + base) * w;
            bool retry = false;
            for (;;) {
                const float ustar = next_uniform();
                if (ustar > tt) break;
                u = next_uniform();
                if (ustar >= u) {
                    tt = u;
                    continue;
                }
                u = next_uniform();
                retry = true;
                break;
            }
            if (!retry) break;
        }
    }
    // -y for the upper half of the first uniform, by flipping the sign bit
    // (y >= 0; the sign is random, so a branch would be mispredicted).
    const float y = base + w;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(y) ^ (static_cast<std::uint32_t>(negative) << 31));
}

float standard_exponential_deviate() {
    using detail::next_uniform;
    float acc = 0.0f;
    float u = next_uniform();
    u = u + u;
    while (u <= 1.0f) {
        acc = acc + sa_q[0];
        u = u + u;
    }
    u = u - 1.0f;
    if (u <= sa_q[0]) return acc + u;
    float umin = next_uniform();
    // A first uniform that is a power of two leaves u = 1, above every q(k):
    // the search then ends at q(8), the last entry of the table.
    int i = 1;
    do {
        umin = std::min(umin, next_uniform());
        i = i + 1;
    } while (u > sa_q[i - 1] && i < 8);
    return acc + umin * sa_q[0];
}

float scaled_normal_deviate(float av, float sd) { return sd * normal_deviate() + av; }

}  // namespace tallix::random
