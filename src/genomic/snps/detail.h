// What the marker reading and quality-control files share: walks over the
// genotype matrix in the order its layout stores it, the per-marker and
// per-animal tallies built on them and the identifiers of genotyped animals
// in reports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <omp.h>

#include "dense/thread_rule.h"
#include "genomic_state/genomic.h"
#include "markers/exclusion_codes.h"
#include "platform/text.h"

namespace tallix::genomic::snps_detail {

// The reason labels of the exclusion codes (snp_exclusion per marker,
// animal_exclusion per animal) in the count files and the lists of removed
// markers and animals: the names of markers/exclusion_codes.h blank-padded
// to 20 characters, except that code 0 (kept) is written blank and the
// marker call rate (code 1) "Call Rate".
inline constexpr std::size_t exclusion_label_width = 20;
inline constexpr std::string_view marker_call_rate_label = "Call Rate";

// The labels of one table of names, made once.
template <std::size_t N>
std::array<std::string, N> exclusion_labels(const std::array<std::string_view, N>& names) {
    std::array<std::string, N> labels;
    labels[0] = std::string(exclusion_label_width, ' ');
    for (std::size_t code = 1; code < N; ++code) labels[code] = fit(names[code], exclusion_label_width);
    return labels;
}
inline std::string_view snp_exclusion_label(std::int32_t code) {
    static const auto labels = [] {
        auto l = exclusion_labels(markers::marker_exclusion_names);
        l[1] = fit(marker_call_rate_label, exclusion_label_width);
        return l;
    }();
    return labels[static_cast<std::size_t>(code)];
}
inline std::string_view animal_exclusion_label(std::int32_t code) {
    static const auto labels = exclusion_labels(markers::animal_exclusion_names);
    return labels[static_cast<std::size_t>(code)];
}

// A genotype equal to this value is missing.
inline constexpr double missing_value = missing_code;

// Calls f(i, j, z) for every animal i and every marker j in [j0, j1); the
// animals of one marker come in increasing order in both layouts, so a sum
// per marker is the same whatever the layout.
template <class T, class F>
void walk_markers(genotypes_ref<T> Z, std::int64_t j0, std::int64_t j1, F&& f) {
    if (!Z.transposed()) {
        for (std::int64_t j = j0; j < j1; ++j) {
            T* column = &Z(0, j);
            for (std::int64_t i = 0; i < Z.ngen(); ++i) f(i, j, column[i]);
        }
    } else {
        for (std::int64_t i = 0; i < Z.ngen(); ++i) {
            T* row = &Z(i, 0);
            for (std::int64_t j = j0; j < j1; ++j) f(i, j, row[j]);
        }
    }
}

// Calls f(i, j, z) for every animal i in [i0, i1) and every marker j; the
// markers of one animal come in increasing order in both layouts.
template <class T, class F>
void walk_animals(genotypes_ref<T> Z, std::int64_t i0, std::int64_t i1, F&& f) {
    if (Z.transposed()) {
        for (std::int64_t i = i0; i < i1; ++i) {
            T* column = &Z(i, 0);
            for (std::int64_t j = 0; j < Z.nsnp(); ++j) f(i, j, column[j]);
        }
    } else {
        for (std::int64_t j = 0; j < Z.nsnp(); ++j) {
            T* column = &Z(0, j);
            for (std::int64_t i = i0; i < i1; ++i) f(i, j, column[i]);
        }
    }
}

// Runs body(first, last) over contiguous ranges of 0..n-1, one range per
// thread of a team sized by the thread rule for n x work_per_index element
// operations (at most n threads). Every index goes to exactly
// one range, so bodies that write only their own indices give the same
// result on any number of threads. The body must not throw.
template <class F>
void parallel_ranges(std::int64_t n, std::int64_t work_per_index, F&& body) {
    const double work = static_cast<double>(n) * static_cast<double>(std::max<std::int64_t>(1, work_per_index));
    const std::int32_t team = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(n, 1),
                                                                                dense::loop_threads(work)));
#pragma omp parallel num_threads(team)
    {
        const std::int64_t t = omp_get_thread_num(), teams = omp_get_num_threads();
        const std::int64_t first = n * t / teams, last = n * (t + 1) / teams;
        if (first < last) body(first, last);
    }
}

// Per-marker counts over the animals (all of them, or those whose code in
// animal_exclusion is 0 when it is given): missing genotypes (equal to the
// missing code), called genotypes, heterozygotes (equal to 1.0), and the sum
// of the called genotypes, taken in animal order.
struct marker_tally {
    std::vector<std::int32_t> missing;
    std::vector<std::int32_t> called;
    std::vector<std::int32_t> het;
    std::vector<double> sum;
};
marker_tally tally_markers(genotypes_ref<const double> Z, std::span<const std::int32_t> animal_exclusion = {});
// 0.5 x the mean of the called genotypes of marker j (0-based; 0 when none).
double counted_frequency(const marker_tally& t, std::int64_t j);

// Per-animal counts over every marker: missing genotypes and heterozygotes.
struct animal_tally {
    std::vector<std::int32_t> missing;
    std::vector<std::int32_t> het;
};
animal_tally tally_animals(genotypes_ref<const double> Z);

// The kernels of the parent-progeny counts: the conflicts of a pair (opposing
// homozygotes) or of a trio (the trio table) at the positions not skipped,
// returned and, when per_marker is given, added to it position by position.
std::int32_t add_pair_conflicts(std::span<const std::int8_t> progeny, std::span<const std::int8_t> parent,
                                std::span<const std::int8_t> skip, std::span<std::int32_t> per_marker);
std::int32_t add_trio_conflicts(std::span<const std::int8_t> sire, std::span<const std::int8_t> dam,
                                std::span<const std::int8_t> progeny, std::span<const std::int8_t> skip,
                                std::span<std::int32_t> per_marker);

// Sets every genotype of marker j to the missing code.
void set_marker_missing(genotypes_ref<double> Z, std::int64_t j);

// The identifier of pedigree number g in reports: its original identifier
// with "readOrigId" (25 characters, or trimmed), otherwise the number itself
// as text (blank-padded to 25 characters, or trimmed).
std::string pedigree_id(std::int32_t g, bool padded);

}  // namespace tallix::genomic::snps_detail
