// The clean map file: the lines of the kept markers, copied (a map with a
// header) or with their first word replaced by the marker's rank by
// chromosome and position among the kept markers (a map without header).
// The ranks come from the map's own chromosome and position columns, equal
// keys in the order the first-pivot quicksorts leave them; the genomic
// library's clean chrinfo file (src/genomic/snps/clean_map_files.cpp)
// differs on purpose: it numbers by the rank its map reader stored, equal
// ranks in file order.
#include <algorithm>
#include <array>
#include <numeric>

#include "platform/text.h"
#include "platform/units.h"
#include "qc/input_files.h"
#include "qc_program/qc_output_steps.h"
#include "qc/qc_toolbox.h"

namespace tallix::qc_args {

namespace {

// Words of a map line that are kept.
constexpr std::size_t chrinfo_words = 10;

bool kept(std::span<const std::int32_t> marker_removed, std::size_t m) {
    return m < marker_removed.size() && (marker_removed[m] & 1) == 0;
}

// Place of every marker (0-based) in the order by chromosome, then
// position, the first-pivot quicksorts deciding among equal keys. Markers
// with keys -1 come first.
std::vector<std::int32_t> sorted_places(std::vector<std::int32_t> chromosome, std::vector<std::int32_t> position) {
    const auto n = static_cast<std::int32_t>(chromosome.size());
    std::vector<std::int32_t> order(chromosome.size());
    std::iota(order.begin(), order.end(), 1);
    qc::qc_quicksort_index2(1, n, chromosome, position, order);
    for (std::int32_t first = 1; first <= n;) {
        std::int32_t last = first;
        while (last < n && chromosome[static_cast<std::size_t>(last)] == chromosome[static_cast<std::size_t>(first - 1)])
            ++last;
        if (last > first) qc::qc_quicksort_index(first, last, position, order);
        first = last + 1;
    }
    std::vector<std::int32_t> place(chromosome.size());
    for (std::size_t r = 0; r < order.size(); ++r) place[static_cast<std::size_t>(order[r] - 1)] = static_cast<std::int32_t>(r);
    return place;
}

// The same when no two ranked markers share chromosome and position: any
// sort of the keys gives it.
std::vector<std::int32_t> distinct_places(const std::vector<std::int32_t>& chromosome,
                                          const std::vector<std::int32_t>& position) {
    std::vector<std::int32_t> order(chromosome.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const auto i = static_cast<std::size_t>(a);
        const auto j = static_cast<std::size_t>(b);
        return std::pair(chromosome[i], position[i]) < std::pair(chromosome[j], position[j]);
    });
    std::vector<std::int32_t> place(chromosome.size());
    for (std::size_t r = 0; r < order.size(); ++r) place[static_cast<std::size_t>(order[r])] = static_cast<std::int32_t>(r);
    return place;
}

// The rank (1-based) of every ranked marker among the ranked ones; 0 for
// the others.
std::vector<std::int32_t> genome_ranks(const std::vector<std::int32_t>& chromosome,
                                       const std::vector<std::int32_t>& position, const std::vector<bool>& ranked) {
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    for (std::size_t m = 0; m < ranked.size(); ++m)
        if (ranked[m]) keys.emplace_back(chromosome[m], position[m]);
    std::sort(keys.begin(), keys.end());
    const bool ties = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    const std::vector<std::int32_t> place =
        ties ? sorted_places(chromosome, position) : distinct_places(chromosome, position);
    std::vector<std::int32_t> by_place(ranked.size(), -1);
    for (std::size_t m = 0; m < ranked.size(); ++m)
        if (ranked[m]) by_place[static_cast<std::size_t>(place[m])] = static_cast<std::int32_t>(m);
    std::vector<std::int32_t> rank(ranked.size(), 0);
    std::int32_t next = 0;
    for (std::int32_t m : by_place)
        if (m >= 0) rank[static_cast<std::size_t>(m)] = ++next;
    return rank;
}

}  // namespace

void qc_write_clean_map_info(std::int32_t in, std::int32_t out, bool header,
                             std::span<const std::int32_t> marker_removed, std::int32_t& status) {
    status = 0;
    rewind_unit(in);
    std::string line;
    if (header && read_line(in, line) == iostat_ok) write_line(out, trim_right(line));
    for (std::size_t m = 0; read_line(in, line) == iostat_ok; ++m)
        if (kept(marker_removed, m)) write_line(out, trim_right(line));
}

void qc_write_clean_map_chrinfo(std::int32_t in, std::int32_t out, bool header,
                                std::span<const std::int32_t> marker_removed, std::int32_t& status) {
    status = -1;
    const std::size_t n = marker_removed.size();
    std::vector<std::int32_t> chromosome(n, -1);
    std::vector<std::int32_t> position(n, -1);
    std::vector<bool> ranked(n, false);
    std::array<std::string, chrinfo_words> words;
    std::string line;
    rewind_unit(in);
    if (header) read_line(in, line);
    for (std::size_t m = 0; m < n && read_line(in, line) == iostat_ok; ++m) {
        if (!kept(marker_removed, m)) continue;
        qc::split_whole_words(line, words);
        if (!qc::read_decimal_id(qc::word_at(words, 2), chromosome[m]) ||
            !qc::read_decimal_id(qc::word_at(words, 3), position[m]))
            return;
        ranked[m] = true;
    }
    const std::vector<std::int32_t> rank = genome_ranks(chromosome, position, ranked);
    rewind_unit(in);
    if (header) read_line(in, line);
    for (std::size_t m = 0; m < n && read_line(in, line) == iostat_ok; ++m) {
        if (!kept(marker_removed, m)) continue;
        const std::int32_t count = qc::split_whole_words(line, words);
        std::string text = " " + i0(rank[m]);
        for (std::int32_t k = 2; k <= std::min<std::int32_t>(count, chrinfo_words); ++k)
            text += " " + std::string(qc::word_at(words, k));
        write_line(out, text);
    }
    status = 0;
}

}  // namespace tallix::qc_args
