/*
 * Builds the synthetic herd declared in synthetic_herd.h, the files it is read from, and the
 * reference results the set-up tests compare against. make_herd draws every random value from one
 * mt19937 with the given seed, so a given seed always yields the same herd; the write functions
 * then put that herd into files in the reader's text formats. kept_lines and kept_markers describe
 * what the quality control should leave, which write_kept_files turns into clean files and
 * vanraden_g into an expected G. tabular_relationships and dense_inverse give the pedigree
 * relationships and the inverses as plain row-major vectors.
 */
#include "synthetic_herd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "genomic/setup/options.h"
#include "model/options.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::genomic::synthetic_herd {

namespace {

constexpr std::int32_t generations = 6;
constexpr std::int32_t per_generation = 100;
constexpr std::int32_t genotyped_per_generation = 60;  // generations 2 to 6
constexpr std::int32_t markers = 1050;

using haplotypes = std::array<std::vector<std::int8_t>, 2>;

}  // namespace

herd make_herd(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives a uniform integer in [lo, hi]; for example pick(101, 199) scales a draw in [0, 1) by
    // 99. The modulo folds back a product that rounds up to hi - lo + 1.
    auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(unit(rng) * (hi - lo + 1)) % (hi - lo + 1);
    };

    herd h;
    h.nanim = generations * per_generation;
    h.nsnp = markers;
    // These markers get frequency 0, so every founder gamete carries 0 there. Gametes only copy
    // parental alleles, so no descendant can carry allele 1 either.
    h.monomorphic = {7, 400, 1049};
    h.low_call_marker = 100;

    std::vector<double> p(markers);
    // All other markers get a frequency in [0.15, 0.85).
    for (double& f : p) f = 0.15 + 0.7 * unit(rng);
    for (std::int32_t j : h.monomorphic) p[static_cast<std::size_t>(j - 1)] = 0.0;
    auto founder_gamete = [&] {
        std::vector<std::int8_t> g(markers);
        for (std::size_t j = 0; j < g.size(); ++j) g[j] = unit(rng) < p[j] ? 1 : 0;
        return g;
    };

    // Genotyped: 60 animals of each generation from the second; the lines
    // are shuffled once the genotypes are dropped.
    for (std::int32_t g = 2; g <= generations; ++g)
        for (std::int32_t k = 1; k <= genotyped_per_generation; ++k)
            h.genotyped.push_back((g - 1) * per_generation + (k * 7 + g) % per_generation + 1);
    // Searches linearly over the 300 codes. A code is (g-1)*100 + (7k+g)%100 + 1; for example
    // generation 2 with k=1 gives 110. Since 7 and 100 share no factor, the 60 codes of one
    // generation are distinct.
    auto is_genotyped = [&](std::int32_t a) {
        return std::find(h.genotyped.begin(), h.genotyped.end(), a) != h.genotyped.end();
    };

    // Parents: odd codes are males. The true sire is the recorded one but
    // for the first genotyped animal of generation 5 with a genotyped sire.
    h.sire.assign(static_cast<std::size_t>(h.nanim), 0);
    h.dam.assign(static_cast<std::size_t>(h.nanim), 0);
    h.generation.assign(static_cast<std::size_t>(h.nanim), 0);
    std::vector<haplotypes> hap(static_cast<std::size_t>(h.nanim));
    for (std::int32_t a = 1; a <= h.nanim; ++a) {
        // Codes 1 to 100 form generation 1, codes 101 to 200 form generation 2, and so on.
        const std::int32_t g = (a - 1) / per_generation + 1;
        const auto i = static_cast<std::size_t>(a - 1);
        h.generation[i] = g;
        if (g == 1) {
            hap[i] = {founder_gamete(), founder_gamete()};
            continue;
        }
        const std::int32_t first = (g - 2) * per_generation + 1, last = (g - 1) * per_generation;
        // first is odd and last is even, so drawing up to last-1 and setting the low bit gives an
        // odd code in range; for example first 101 gives a sire of at most 199.
        std::int32_t s = pick(first, last - 1) | 1;
        std::int32_t d = pick(first, last);
        // Makes the dam even. An odd draw moves up one and stays at most last; for example 101
        // becomes 102.
        d += d % 2;
        // Every tenth animal from generation 3 on: parents that share their sire.
        if (g >= 3 && a % 10 == 0) {
            // common is the dam's recorded sire, which is never 0 from generation 3 on. The scan
            // keeps the last male of the previous generation with that same sire, giving half-sib
            // parents; if none is found, the drawn sire stays.
            const std::int32_t common = h.sire[static_cast<std::size_t>(d - 1)];
            for (std::int32_t c = first; c <= last; c += 2)
                if (h.sire[static_cast<std::size_t>(c - 1)] == common && c != d) s = c;
        }
        // Every twentieth animal: unknown dam.
        if (a % 20 == 3) d = 0;
        h.sire[i] = s;
        h.dam[i] = d;
        std::int32_t true_sire = s;
        // Only the first genotyped animal of generation 5 with a genotyped recorded sire is
        // affected. It inherits from the male two codes away, which is odd and within the
        // generation; for example sire 399 in range 301 to 400 becomes 397. h.sire still records
        // s.
        if (g == 5 && h.wrong_sire_child == 0 && is_genotyped(a) && is_genotyped(s)) {
            h.wrong_sire_child = a;
            true_sire = s + 2 <= last ? s + 2 : s - 2;
        }
        // An unknown parent passes on a fresh founder gamete. Otherwise each marker independently
        // copies one of the parent's two haplotypes with even chance.
        auto gamete = [&](std::int32_t parent) {
            if (parent == 0) return founder_gamete();
            const haplotypes& ph = hap[static_cast<std::size_t>(parent - 1)];
            std::vector<std::int8_t> gam(markers);
            for (std::size_t j = 0; j < gam.size(); ++j) gam[j] = ph[unit(rng) < 0.5 ? 0 : 1][j];
            return gam;
        };
        // Both parents have lower codes than the animal, so their haplotypes are already built.
        hap[i] = {gamete(true_sire), gamete(d)};
    }
    // The shuffle comes only after parents are chosen, so it changes the file line order and
    // nothing else. wrong_sire_child is a pedigree code, so the shuffle does not affect it.
    std::shuffle(h.genotyped.begin(), h.genotyped.end(), rng);

    h.low_call_animal = 17;
    for (std::size_t k = 0; k < h.genotyped.size(); ++k) {
        const haplotypes& ah = hap[static_cast<std::size_t>(h.genotyped[k] - 1)];
        std::vector<std::int8_t> row(markers);
        // Each genotype is an allele count from 0 to 2.
        for (std::size_t j = 0; j < markers; ++j) row[j] = static_cast<std::int8_t>(ah[0][j] + ah[1][j]);
        if (static_cast<std::int32_t>(k + 1) == h.low_call_animal)
            for (std::size_t j = 0; j < markers; ++j)
                if (j % 10 < 3) row[j] = 5;
        // Lines with k % 10 < 3, 30% of them, lose low_call_marker.
        if (k % 10 < 3) row[static_cast<std::size_t>(h.low_call_marker - 1)] = 5;
        h.genotypes.push_back(std::move(row));
    }
    return h;
}

void write_herd_files(const herd& h) {
    std::ostringstream ped, geno, xref;
    for (std::int32_t a = 1; a <= h.nanim; ++a) {
        const auto i = static_cast<std::size_t>(a - 1);
        ped << a << ' ' << h.sire[i] << ' ' << h.dam[i] << " 1 0 0 0 0 0 A" << a << '\n';
    }
    char id[16];
    for (std::size_t k = 0; k < h.genotyped.size(); ++k) {
        // Zero-padded to five digits; for example code 110 becomes "A00110".
        std::snprintf(id, sizeof id, "A%05d", h.genotyped[k]);
        geno << id << ' ';
        for (std::int8_t g : h.genotypes[k]) geno << static_cast<char>('0' + g);
        geno << '\n';
        // Each XrefID line holds the pedigree code, the identifier and the generation, in the same
        // order as geno.txt.
        xref << h.genotyped[k] << ' ' << id << ' ' << h.generation[static_cast<std::size_t>(h.genotyped[k] - 1)]
             << '\n';
    }
    testing::write_text_file("ped.txt", ped.str());
    testing::write_text_file("geno.txt", geno.str());
    testing::write_text_file("geno.txt_XrefID", xref.str());
}

void read_road_options(const std::vector<std::string>& options, std::string_view program) {
    std::string bytes;
    for (const std::string& line : options) bytes += line + "\n";
    testing::write_text_file("genomic.par", bytes);
    ASSERT_EQ(open_unit(model::parameter_file_unit,
                        {.file = "genomic.par", .status = file_status::old, .action = file_action::read}),
              0);
    // The reader's printed output is captured and dropped.
    testing::capture_stdout([&] { read_genomic_options(program); });
}

std::vector<std::size_t> kept_lines(const herd& h) {
    std::vector<std::size_t> kept;
    // The low-call animal is matched by line number, while the wrong-sire progeny is matched by
    // pedigree code.
    for (std::size_t k = 0; k < h.genotyped.size(); ++k)
        if (static_cast<std::int32_t>(k + 1) != h.low_call_animal && h.genotyped[k] != h.wrong_sire_child)
            kept.push_back(k);
    return kept;
}

std::vector<std::size_t> kept_markers(const herd& h) {
    std::vector<std::size_t> kept;
    for (std::int32_t j = 1; j <= h.nsnp; ++j)
        if (j != h.low_call_marker && std::find(h.monomorphic.begin(), h.monomorphic.end(), j) == h.monomorphic.end())
            kept.push_back(static_cast<std::size_t>(j - 1));
    return kept;
}

void write_kept_files(const herd& h, const std::string& stem) {
    std::ostringstream geno, xref;
    char id[16];
    for (std::size_t k : kept_lines(h)) {
        std::snprintf(id, sizeof id, "A%05d", h.genotyped[k]);
        geno << id << ' ';
        for (std::size_t j : kept_markers(h)) geno << static_cast<char>('0' + h.genotypes[k][j]);
        geno << '\n';
        xref << h.genotyped[k] << ' ' << id << ' ' << h.generation[static_cast<std::size_t>(h.genotyped[k] - 1)]
             << '\n';
    }
    testing::write_text_file(stem, geno.str());
    testing::write_text_file(stem + "_XrefID", xref.str());
}

std::vector<double> vanraden_g(const herd& h, const std::vector<std::size_t>& lines,
                               const std::vector<std::size_t>& markers) {
    // Frequencies count only the listed lines' non-missing calls. For example, 60 calls summing to
    // 48 give p = 0.4, 2p = 0.8 and 2pq = 0.48.
    std::vector<double> two_p(markers.size());
    double sum2pq = 0.0;
    for (std::size_t m = 0; m < markers.size(); ++m) {
        double sum = 0.0, called = 0.0;
        for (std::size_t k : lines)
            if (h.genotypes[k][markers[m]] != 5) {
                sum += h.genotypes[k][markers[m]];
                called += 1.0;
            }
        const double p = sum / (2.0 * called);
        two_p[m] = 2.0 * p;
        sum2pq += 2.0 * p * (1.0 - p);
    }
    const std::size_t n = lines.size();
    std::vector<double> G(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double s = 0.0;
            for (std::size_t m = 0; m < markers.size(); ++m)
                s += (h.genotypes[lines[i]][markers[m]] - two_p[m]) * (h.genotypes[lines[j]][markers[m]] - two_p[m]);
            // Only the lower triangle is computed, and each value is written into both halves.
            G[i * n + j] = G[j * n + i] = s / sum2pq;
        }
    return G;
}

void open_pedigree() {
    ASSERT_EQ(open_unit(pedigree_unit, {.file = "ped.txt", .status = file_status::old, .action = file_action::read}),
              0);
}

std::vector<double> tabular_relationships(const herd& h, const std::vector<std::int32_t>& animals) {
    const auto n = static_cast<std::size_t>(h.nanim);
    // A of the whole herd in pedigree order (parents before their progeny).
    std::vector<double> A(n * n, 0.0);
    // Gives a reference to A for two 1-based codes.
    auto at = [&](std::int32_t a, std::int32_t b) -> double& {
        return A[static_cast<std::size_t>(a - 1) * n + static_cast<std::size_t>(b - 1)];
    };
    for (std::int32_t a = 1; a <= h.nanim; ++a) {
        const std::int32_t s = h.sire[static_cast<std::size_t>(a - 1)], d = h.dam[static_cast<std::size_t>(a - 1)];
        for (std::int32_t b = 1; b < a; ++b) {
            // Uses the tabular method: the relationship to each earlier animal is the mean of the
            // parents' relationships to it. This relies on parents always having lower codes, as
            // make_herd builds them.
            const double v = 0.5 * ((s > 0 ? at(s, b) : 0.0) + (d > 0 ? at(d, b) : 0.0));
            at(a, b) = v;
            at(b, a) = v;
        }
        // The diagonal is 1 + F, where F is half the parents' relationship; with an unknown parent
        // it stays at 1.
        at(a, a) = 1.0 + (s > 0 && d > 0 ? 0.5 * at(s, d) : 0.0);
    }
    const std::size_t m = animals.size();
    std::vector<double> sub(m * m);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) sub[i * m + j] = at(animals[i], animals[j]);
    return sub;
}

// a is taken by value and reduced to the identity in place, while inv receives the same row
// operations.
std::vector<double> dense_inverse(std::vector<double> a, std::size_t n) {
    std::vector<double> inv(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        // Uses partial pivoting: the row with the largest magnitude in column c, among rows c and
        // below, is swapped into row c.
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r * n + c]) > std::abs(a[pivot * n + c])) pivot = r;
        for (std::size_t k = 0; k < n; ++k) {
            std::swap(a[c * n + k], a[pivot * n + k]);
            std::swap(inv[c * n + k], inv[pivot * n + k]);
        }
        const double d = a[c * n + c];
        for (std::size_t k = 0; k < n; ++k) {
            a[c * n + k] /= d;
            inv[c * n + k] /= d;
        }
        // Column c is cleared from every other row, above as well as below, so no
        // back-substitution step is needed.
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r * n + c];
            if (f == 0.0) continue;
            for (std::size_t k = 0; k < n; ++k) {
                a[r * n + k] -= f * a[c * n + k];
                inv[r * n + k] -= f * inv[c * n + k];
            }
        }
    }
    return inv;
}

}  // namespace tallix::genomic::synthetic_herd
