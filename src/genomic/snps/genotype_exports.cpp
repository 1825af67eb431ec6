// Exports of the genotypes to other programs' files: PLINK text (.ped and
// .map), CERVUS (comma-separated alleles), space-delimited codes, GENSEL
// (codes -10, 0, 10) and hsphase (codes 0, 1, 2, 9), of the animals and
// markers in use unless said otherwise. Every animal gets one line whatever
// the number of markers. The genotypes of a block of animals are gathered
// from Z at once, so that neither layout reads one element per cache line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

constexpr std::int64_t block_animals = 64;

// The genotypes of animals first .. first + count - 1 (0-based) at the given
// markers, one row of markers.size() values per animal.
void gather_rows(genotypes_ref<const double> Z, std::int64_t first, std::int64_t count,
                 std::span<const std::int64_t> markers, std::vector<double>& rows) {
    rows.resize(static_cast<std::size_t>(count) * markers.size());
    for (std::size_t k = 0; k < markers.size(); ++k)
        for (std::int64_t r = 0; r < count; ++r) rows[static_cast<std::size_t>(r) * markers.size() + k] = Z(first + r, markers[k]);
}

// Calls line(i, values) for every genotyped animal i (0-based) whose code in
// animal_exclusion is not above 0 (every animal when `every` is set), with
// its genotypes at `markers`.
template <class Line>
void for_each_animal_row(std::span<const std::int64_t> markers, bool every, Line&& line) {
    const genotypes_ref<const double> Z = Z_view();
    const std::vector<std::int32_t>& excluded = genomic_geno().animal_exclusion;
    std::vector<double> rows;
    for (std::int64_t first = 0; first < Z.ngen(); first += block_animals) {
        const std::int64_t count = std::min(block_animals, Z.ngen() - first);
        gather_rows(Z, first, count, markers, rows);
        for (std::int64_t r = 0; r < count; ++r)
            if (every || excluded[static_cast<std::size_t>(first + r)] <= 0)
                line(first + r, std::span<const double>(rows).subspan(static_cast<std::size_t>(r) * markers.size(),
                                                                       markers.size()));
    }
}

// Markers whose code is 0 (every marker when `every`), 0-based.
std::vector<std::int64_t> markers_in_use(std::span<const std::int8_t> snp_exclusion, bool every = false) {
    std::vector<std::int64_t> markers;
    for (std::size_t j = 0; j < snp_exclusion.size(); ++j)
        if (every || snp_exclusion[j] <= 0) markers.push_back(static_cast<std::int64_t>(j));
    return markers;
}

// An integer right-justified in a field of width w (asterisks when it does
// not fit), as the Iw edit descriptor writes it.
void append_int(std::string& out, std::int64_t value, int w) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto n = static_cast<int>(end - digits);
    if (n > w) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(w - n), ' ').append(digits, end);
}
void append_int(std::string& out, std::int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The two allele codes of a genotype: 0 0 for the missing code, otherwise
// the integer parts of 0.5 g + 1 and (g + 3) 0.5 (1 1, 1 2, 2 2).
std::pair<std::int64_t, std::int64_t> alleles_of(double g) {
    if (g == missing_code) return {0, 0};
    return {static_cast<std::int64_t>(std::trunc(0.5 * g + 1.0)), static_cast<std::int64_t>(std::trunc((g + 3.0) * 0.5))};
}

// The text of one genotype value in an export.
using genotype_text = std::string (*)(double g);

// Appends the text of every genotype: values 0..5 take their piece of
// `pieces`, except that `missing[k]`, when given, stands for the missing code
// at position k; any other value is written by `text`. The line is sized
// for pieces of one width and each piece replaces its place.
void append_genotypes(std::string& line, std::span<const double> g, const std::array<std::string, 6>& pieces,
                      genotype_text text, std::span<const std::string> missing = {}) {
    const std::size_t w = pieces[0].size();
    std::size_t at = line.size();
    line.resize(at + g.size() * w);
    for (std::size_t k = 0; k < g.size(); ++k) {
        const double v = g[k];
        const auto c = static_cast<std::int32_t>(v);
        const bool coded = v >= 0.0 && v <= 5.0 && c == v;
        const std::string general = coded ? std::string() : text(v);
        const std::string& piece = !coded                            ? general
                                   : c == missing_code && !missing.empty() ? missing[k]
                                                                       : pieces[static_cast<std::size_t>(c)];
        line.replace(at, w, piece);
        at += piece.size();
    }
}

// The pieces of the genotype values 0..5 by `text`.
std::array<std::string, 6> pieces_of(genotype_text text) {
    std::array<std::string, 6> pieces;
    for (std::size_t c = 0; c < pieces.size(); ++c) pieces[c] = text(static_cast<double>(c));
    return pieces;
}

std::string plink_alleles(double g) {
    const auto [a, b] = alleles_of(g);
    std::string out;
    append_int(out, a, 2);
    append_int(out, b, 2);
    return out;
}
std::string cervus_alleles(double g) {
    const auto [a, b] = alleles_of(g);
    std::string out;
    append_int(out, a, 1);
    out += ',';
    append_int(out, b, 1);
    out += ',';
    return out;
}
std::string space_delimited_code(double g) {
    std::string out;
    append_int(out, static_cast<std::int64_t>(std::trunc(g)), 2);
    return out;
}
// GENSEL: 0, 1, 2 as -10, 0, 10, other values unchanged (missing genotypes
// take the expected code of their marker instead).
std::string gensel_code(double g) {
    const auto c = static_cast<std::int64_t>(std::trunc(g));
    std::string out;
    append_int(out, c == 0 ? -10 : c == 2 ? 10 : c == 1 ? 0 : c, 3);
    out += ' ';
    return out;
}
std::string hsphase_code(double g) {
    const auto c = static_cast<std::int64_t>(std::trunc(g));
    std::string out = " ";
    append_int(out, c == missing_code ? 9 : c);
    return out;
}

// Sex of every pedigree number from its roles as a parent (1 sire, 2 dam,
// the last role seen wins), a conflict reported; sex(0) is 0.
std::vector<std::int32_t> sex_from_pedigree() {
    const genomic_pedigree& ped = genomic_ped();
    std::vector<std::int32_t> sex(static_cast<std::size_t>(ped.nanim) + 1, 0);
    for (std::int32_t i = 1; i <= ped.nanim; ++i) {
        const std::int32_t s = ped.ped(i, 2), d = ped.ped(i, 3);
        if (s != 0 && sex[static_cast<std::size_t>(s)] == 2) print("error in sex", s, 2);
        if (d != 0 && sex[static_cast<std::size_t>(d)] == 1) print("error in sex", d, 1);
        sex[static_cast<std::size_t>(s)] = 1;
        sex[static_cast<std::size_t>(d)] = 2;
    }
    sex[0] = 0;
    return sex;
}

// Map numbers: the markers in use numbered 1, 2, ... in increasing rank of
// snp_map; without a map, in file order.
std::vector<std::int32_t> map_numbers(std::span<const std::int8_t> snp_exclusion) {
    const genomic_genotypes& geno = genomic_geno();
    const bool map = genomic_opts().map_given;
    std::vector<std::int64_t> order = markers_in_use(snp_exclusion);
    if (map)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::int64_t a, std::int64_t b) { return geno.map(a + 1, 1) < geno.map(b + 1, 1); });
    std::vector<std::int32_t> number(snp_exclusion.size(), 0);
    std::int32_t next = 0;
    for (std::int64_t j : order) number[static_cast<std::size_t>(j)] = ++next;
    return number;
}

// Chromosome and position of marker j (0-based); without a map, 1 and j + 1.
std::pair<std::int32_t, std::int32_t> map_place(std::int64_t j) {
    const genomic_genotypes& geno = genomic_geno();
    if (!genomic_opts().map_given) return {1, static_cast<std::int32_t>(j + 1)};
    return {geno.map(j + 1, 2), geno.map(j + 1, 3)};
}

// Names of the markers in use: from the map, or X1, X2, ... in file order.
std::vector<std::string> marker_names(std::span<const std::int64_t> markers) {
    const genomic_genotypes& geno = genomic_geno();
    const bool named = genomic_opts().map_snp_names && !geno.snp_names.empty();
    std::vector<std::string> names(markers.size(), "X");
    for (std::size_t k = 0; k < markers.size(); ++k) {
        if (named)
            names[k] = trim(geno.snp_names[static_cast<std::size_t>(markers[k])]);
        else
            names[k] += i0(static_cast<std::int64_t>(k + 1));
    }
    return names;
}

// The identifier of genotyped animal i (0-based): its trimmed original
// identifier with "readOrigId", else its pedigree number.
std::string animal_id(std::int64_t i) {
    const std::int32_t g = genomic_geno().genId[static_cast<std::size_t>(i)];
    return genomic_opts().readOrigId ? std::string(trim_right(genomic_ped().OrigID(g))) : i0(g);
}

}  // namespace

void export_plink(std::int32_t plink_pedigree_mode, std::span<const std::int8_t> snp_exclusion,
                  std::optional<bool> clean) {
    const genomic_options& o = genomic_opts();
    const genomic_pedigree& ped = genomic_ped();
    const bool filtered = clean.value_or(true);
    print_formatted("(/,a)", {" Extract data and store in PLINK format"});
    const std::vector<std::int32_t> sex = sex_from_pedigree();
    const std::vector<std::int64_t> markers = markers_in_use(snp_exclusion, !filtered);
    const auto id = [&](std::int32_t g) { return snps_detail::pedigree_id(g, false); };

    open_report(export_unit, filtered ? "toPlink.ped" : "toPlink_raw.ped");
    std::vector<char> written(static_cast<std::size_t>(ped.nanim) + 1, 0);
    std::string zero_alleles;
    for (std::size_t k = 0; k < markers.size(); ++k) zero_alleles += " 0 0";
    const std::array<std::string, 6> pieces = pieces_of(plink_alleles);
    std::string line;
    for_each_animal_row(markers, !filtered, [&](std::int64_t i, std::span<const double> g) {
        const std::int32_t t = genomic_geno().genId[static_cast<std::size_t>(i)], s = ped.ped(t, 2), d = ped.ped(t, 3);
        line = o.readOrigId ? "0 " + id(t) + " " + id(s) + " " + id(d) + " " : "0 " + i0(t) + " " + i0(s) + " " + i0(d) + " ";
        line += i0(sex[static_cast<std::size_t>(t)]) + " 1 ";
        append_genotypes(line, g, pieces, plink_alleles);
        write_line(export_unit, line);
        written[static_cast<std::size_t>(t)] = 1;
        if (plink_pedigree_mode != 2) return;
        for (const std::int32_t p : {s, d}) {
            if (p <= 0 || ped.ped(p, 4) != 0 || written[static_cast<std::size_t>(p)]) continue;
            const std::string parent_sex = i0(sex[static_cast<std::size_t>(p)]);
            write_line(export_unit, (o.readOrigId ? "1 " + id(p) + " 0 0 " + parent_sex + "  1"
                                                     : "1 " + i0(p) + " 0 0 " + parent_sex + " 1 ") +
                                           zero_alleles);
            written[static_cast<std::size_t>(p)] = 1;
        }
    });
    close_report(export_unit);

    open_report(export_unit, filtered ? "toPlink.map" : "toPlink_raw.map");
    for (const std::int64_t j : markers) {
        const auto [chromosome, position] = map_place(j);
        const std::int32_t name = o.map_given ? genomic_geno().map(j + 1, 1) : static_cast<std::int32_t>(j + 1);
        write_line(export_unit, i0(chromosome) + " " + i0(name) + " 0 " + i0(position) + " ");
    }
    close_report(export_unit);
}

void export_cervus(std::span<const std::int8_t> snp_exclusion) {
    print_formatted("(/,a)", {" Extract data and store in CERVUS format"});
    sex_from_pedigree();
    const std::vector<std::int64_t> markers = markers_in_use(snp_exclusion);
    open_report(export_unit, "toCervus.csv");
    std::string line = "ID,";
    for (const std::int64_t j : markers) line += "Locus." + i0(j + 1) + "_A,Locus." + i0(j + 1) + "_B,";
    write_line(export_unit, line);
    const std::array<std::string, 6> pieces = pieces_of(cervus_alleles);
    for_each_animal_row(markers, false, [&](std::int64_t i, std::span<const double> g) {
        line = animal_id(i) + ",";
        append_genotypes(line, g, pieces, cervus_alleles);
        write_line(export_unit, line);
    });
    close_report(export_unit);
}

void export_space_delimited() {
    print_formatted("(/,a)", {" Extract data and store genotypes with space delimiters"});
    const std::vector<std::int64_t> markers =
        markers_in_use(std::vector<std::int8_t>(static_cast<std::size_t>(genomic_geno().nsnp)), true);
    open_report(export_unit, "snps_sp");
    const std::array<std::string, 6> pieces = pieces_of(space_delimited_code);
    std::string line;
    for_each_animal_row(markers, true, [&](std::int64_t, std::span<const double> g) {
        line.clear();
        append_genotypes(line, g, pieces, space_delimited_code);
        write_line(export_unit, line);
    });
    close_report(export_unit);
}

void export_gensel(std::span<const std::int8_t> snp_exclusion) {
    const genomic_genotypes& geno = genomic_geno();
    print("Creating files for GENSEL");
    open_report(export_genotypes_unit, "genotypes_2_gensel");
    open_report(export_map_unit, "map_2_gensel");
    const std::vector<std::int32_t> number = map_numbers(snp_exclusion);
    const std::vector<std::int64_t> markers = markers_in_use(snp_exclusion);
    const std::vector<std::string> names = marker_names(markers);

    // Expected code of each marker in use, the text of its missing
    // genotypes: the integer part of (20 p d - 10 d) / d over its d called
    // genotypes, 0 when none.
    const snps_detail::marker_tally t = snps_detail::tally_markers(Z_view());
    std::vector<std::string> expected(markers.size());
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const auto m = static_cast<std::size_t>(markers[k]);
        const double d = static_cast<double>(t.called[m]), p = geno.freq[m];
        const auto code = t.called[m] > 0 ? static_cast<std::int64_t>(std::trunc((20.0 * p * d - 10.0 * d) / d)) : 0;
        append_int(expected[k], code, 3);
        expected[k] += ' ';
    }

    std::string line = "id ";
    write_line(export_map_unit, "id index MAP_chr MAP_pos");
    for (std::size_t k = 0; k < markers.size(); ++k) {
        line += names[k] + " ";
        const auto [chromosome, position] = map_place(markers[k]);
        write_line(export_map_unit, names[k] + " " + i0(number[static_cast<std::size_t>(markers[k])]) + " " +
                                        i0(chromosome) + " " + i0(position) + " ");
    }
    write_line(export_genotypes_unit, line + " ");
    const std::array<std::string, 6> pieces = pieces_of(gensel_code);
    for_each_animal_row(markers, false, [&](std::int64_t i, std::span<const double> g) {
        line = animal_id(i) + " ";
        append_genotypes(line, g, pieces, gensel_code, expected);
        write_line(export_genotypes_unit, line);
    });
    print("Files gentoypes_2_gensel & map_2_gensel created");
    close_report(export_genotypes_unit);
    close_report(export_map_unit);
}

void export_hsphase(std::span<const std::int8_t> snp_exclusion) {
    const bool map = genomic_opts().map_given;
    open_report(export_genotypes_unit, "genotypes_2_hsphase");
    const std::vector<std::int64_t> markers = markers_in_use(snp_exclusion);
    const std::vector<std::string> names = marker_names(markers);
    std::vector<std::int32_t> number;
    if (map) {
        open_report(export_map_unit, "map_2_hsphase");
        number = map_numbers(snp_exclusion);
        write_line(export_map_unit, "Name Chr Position");
    }
    std::string line;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const std::int64_t j = markers[k];
        line += names[k];
        if (j + 1 != static_cast<std::int64_t>(snp_exclusion.size())) line += ' ';
        if (!map) continue;
        const auto [chromosome, position] = map_place(j);
        write_line(export_map_unit, names[k] + " " + i0(number[static_cast<std::size_t>(j)]) + " " + i0(chromosome) +
                                        " " + i0(position) + " ");
    }
    write_line(export_genotypes_unit, line);
    const std::array<std::string, 6> pieces = pieces_of(hsphase_code);
    for_each_animal_row(markers, false, [&](std::int64_t i, std::span<const double> g) {
        line = animal_id(i);
        append_genotypes(line, g, pieces, hsphase_code);
        write_line(export_genotypes_unit, line);
    });
    close_report(export_genotypes_unit);
    if (map) close_report(export_map_unit);
}

}  // namespace tallix::genomic
