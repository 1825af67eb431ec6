// The marker map: a map file with a header line naming its columns, or a
// headerless chromosome-information file (index, chromosome, position
// [, name]), read twice on unit 888 (a checking pass and a storing pass)
// into snp_map and snp_names, then ranked by chromosome, position and name.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "genomic_state/genomic.h"
#include "model/line_readers.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/listread.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "relationship/a22matrix.h"
#include "utilities/sortmat.h"

namespace tallix::genomic {

namespace {

constexpr std::size_t max_map_words = 50;
constexpr std::size_t name_length = 52;
// A 52-character name fills 13 four-byte words of the sort table.
constexpr std::int32_t name_words = name_length / 4;

[[noreturn]] void chromosome_below_one() { stop(" CHR Number equal 0, and should be > 0"); }
[[noreturn]] void too_few_columns(std::int32_t line) {
    stop("Error in reading MAP file: too few columns in line " + i0(line));
}
// Prints the offending line's values before stopping, so the bad position can be found.
[[noreturn]] void real_position(std::initializer_list<out_item> values) {
    print(" POS sould be integer not real");
    print_items(values);
    stop();
}

// The file's existence is checked first, then it is opened read-only on the shared map unit; a
// failed open stops the run.
void open_map(const std::string& file) {
    a22matrix::check_file_exist(file);
    if (open_unit(map_file_unit, {.file = file, .status = file_status::old, .action = file_action::read}) != iostat_ok)
        stop("ERROR: cannot open file \"" + file + "\"");
}

// One line of the map file split into words (their integer readings from
// the leading digits, 0 for a word without any).
struct map_line {
    std::vector<std::int32_t> ivals = std::vector<std::int32_t>(max_map_words, 0);
    std::vector<std::string> words = std::vector<std::string>(max_map_words, std::string(name_length, ' '));
    std::int32_t n = 0;

    // The integer readings are cleared before each read, so a word without digits, or a column the
    // line lacks, reads as 0 rather than the previous line's value. A negative word count marks
    // the end of the file.
    bool read() {
        std::fill(ivals.begin(), ivals.end(), 0);
        model::read_line_words(map_file_unit, ivals, words, n);
        return n >= 0;
    }
};

// Columns (1-based) of the marker name, chromosome and position.
struct map_columns {
    std::int32_t name = 0, chromosome = 0, position = 0;
    // The highest of the three columns, which is the fewest words a data line may hold.
    std::int32_t needed() const { return std::max({name, chromosome, position}); }
};

// Header words match without regard to case. If two words name the same field, the later column
// wins.
map_columns read_header(map_line& l) {
    map_columns c;
    l.read();
    for (std::int32_t k = 0; k < l.n; ++k) {
        const std::string word(trim_right(to_upper(l.words[static_cast<std::size_t>(k)])));
        if (word == "SNPID" || word == "SNP_ID" || word == "NAME") c.name = k + 1;
        if (word == "POS" || word == "BPPOS" || word == "LOCATION" || word == "POSITION") c.position = k + 1;
        if (word == "CHR" || word == "CHROMOSOME") c.chromosome = k + 1;
    }
    // An empty or missing header line (n <= 0) stops the run just as a missing column does.
    if (l.n <= 0 || c.name == 0 || c.chromosome == 0 || c.position == 0) {
        print("SNP_ID, CHR or POS  column not found");
        stop();
    }
    return c;
}

void print_reading_line(const std::string& file, std::int32_t count, std::int32_t nsnp) {
    print();
    print(" Reading MAP file: ", quoted(file), " - ", count, " SNPs out of ", nsnp);
}

// snp_map holds three columns of nsnp entries one after another: ranks or indices, then
// chromosomes, then positions. The n > 0 guards avoid dereferencing the end iterator of an empty
// range.
void print_ranges(const genomic_genotypes& geno) {
    const std::int32_t n = geno.nsnp;
    const auto chromosomes = std::span<const std::int32_t>(geno.snp_map).subspan(static_cast<std::size_t>(n),
                                                                                  static_cast<std::size_t>(n));
    const auto ranks = std::span<const std::int32_t>(geno.snp_map).first(static_cast<std::size_t>(n));
    const auto [cmin, cmax] = std::minmax_element(chromosomes.begin(), chromosomes.end());
    const auto [rmin, rmax] = std::minmax_element(ranks.begin(), ranks.end());
    print();
    print_formatted("(A,2(I0,1X))", {"    Min and max # of chromosome: ", n > 0 ? *cmin : 0, n > 0 ? *cmax : 0});
    print();
    print_formatted("(A,2(I0,1X))", {"    Min and max # of SNP: ", n > 0 ? *rmin : 0, n > 0 ? *rmax : 0});
}

// Zero-fills the three map columns, and sizes the name list to nsnp only when names are kept.
void allocate_map(genomic_genotypes& geno, bool names) {
    geno.snp_map.assign(3 * static_cast<std::size_t>(geno.nsnp), 0);
    geno.snp_names.assign(names ? static_cast<std::size_t>(geno.nsnp) : 0, std::string());
}

// Ranks the markers by chromosome, position and (with names) name: column 1
// of snp_map becomes each marker's place in that order. Ties stay where the
// multi-key sort leaves them.
void rank_markers(genomic_genotypes& geno, bool names) {
    // Each marker becomes one column of the table: its original number, chromosome, position and,
    // with names, the 52 name bytes packed into 13 integers.
    const std::int32_t n = geno.nsnp;
    const std::int32_t rows = 3 + (names ? name_words : 0);
    std::vector<std::int32_t> table(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n), 0);
    for (std::int32_t j = 1; j <= n; ++j) {
        std::int32_t* column = &table[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows)];
        column[0] = j;
        column[1] = geno.map(j, 2);
        column[2] = geno.map(j, 3);
        // fit pads or cuts the name to exactly 52 bytes, so the copy always fills the 13 words.
        if (names) std::memcpy(column + 3, fit(geno.snp_names[static_cast<std::size_t>(j - 1)], name_length).data(),
                               name_length);
    }
    // Sort keys are rows 2 and 3 as integers, then each name word as text, so names break ties of
    // chromosome and position.
    std::vector<std::int32_t> keys = {2, 3};
    std::string types = "ii";
    if (names)
        for (std::int32_t w = 0; w < name_words; ++w) {
            keys.push_back(4 + w);
            types.push_back('a');
        }
    utilities::sortmat(table, rows, keys, std::nullopt, std::nullopt, types);
    // After the sort, the k-th column holds original marker j in its first row, so map(j, 1) = k;
    // a marker sorted first gets rank 1.
    for (std::int32_t k = 1; k <= n; ++k) geno.map(table[static_cast<std::size_t>(k - 1) * rows], 1) = k;
}

// One line of the chromosome-information file: index, chromosome, position
// (read as text first) and, with names, the name.
struct chrinfo_line {
    std::int32_t index = 0, chromosome = 0;
    std::string position, name;
};

// Reads the next line holding values; false at the end of the file or at a
// line that does not read. A line with fewer values than needed stops.
bool read_chrinfo_line(chrinfo_line& l, bool names, std::int32_t line) {
    std::string record;
    do {
        // Blank lines are skipped; a read failure or the end of the file ends the reading with
        // false.
        if (read_line(map_file_unit, record) != iostat_ok) return false;
    } while (trim(record).empty());
    const int r = names ? read_list_text(record, {&l.index, &l.chromosome, &l.position, &l.name})
                        : read_list_text(record, {&l.index, &l.chromosome, &l.position});
    // iostat_end here means the record ran out before all the values were read, which is reported
    // with the line number.
    if (r == iostat_end) too_few_columns(line);
    return r == iostat_ok;
}

std::int32_t chrinfo_position(const chrinfo_line& l) {
    std::int32_t position = 0;
    // Positions containing a dot, or not readable as an integer, stop the run.
    if (l.position.find('.') != std::string::npos || read_list_text(l.position, {&position}) != iostat_ok)
        real_position({l.index, l.chromosome, std::string_view(l.position)});
    return position;
}

}  // namespace

void read_map_file() {
    genomic_options& options = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    // A map file always supplies names, and its markers are always ranked.
    options.map_snp_names = true;
    options.sort_chrinfo = true;
    const std::string file(trim_right(options.map_file));
    open_map(file);

    map_line l;
    const map_columns c = read_header(l);
    if (options.msg >= 1) {
        print("Columns");
        print(" SNP_ID ", c.name);
        print(" CHR ", c.chromosome);
        print(" POS ", c.position);
    }
    const auto chromosome = [&] { return l.ivals[static_cast<std::size_t>(c.chromosome - 1)]; };
    const auto position = [&]() -> const std::string& { return l.words[static_cast<std::size_t>(c.position - 1)]; };
    std::int32_t lines = 0;
    // The checking pass stores nothing; it validates the column count, a chromosome of at least 1
    // and an integer position on each line.
    while (l.read()) {
        ++lines;
        if (l.n < c.needed()) too_few_columns(lines);
        if (chromosome() < 1) chromosome_below_one();
        if (position().find('.') != std::string::npos) real_position({chromosome(), trim_right(position())});
    }
    print_reading_line(file, lines, geno.nsnp);
    // The map must list exactly one line per marker of the genotypes.
    if (lines != geno.nsnp) {
        print("Error in reading CHRINFO: different number of SNP ", geno.nsnp);
        stop();
    }

    rewind_unit(map_file_unit);
    // After rewinding, the header must be read again so the storing pass starts at the first data
    // line.
    read_header(l);
    allocate_map(geno, true);
    const format listing("(3(I10,1X),A)");
    for (std::int32_t j = 1; j <= lines && l.read(); ++j) {
        // The stored position is the integer reading of the word's leading digits; dotted
        // positions were already rejected.
        const std::int32_t pos = l.ivals[static_cast<std::size_t>(c.position - 1)];
        // Column 1 holds file order only until rank_markers replaces it with the sorted rank.
        geno.map(j, 1) = j;
        geno.map(j, 2) = chromosome();
        geno.map(j, 3) = pos;
        const std::string_view name = trim(l.words[static_cast<std::size_t>(c.name - 1)]);
        geno.snp_names[static_cast<std::size_t>(j - 1)] = std::string(name);
        // With messages on, only the first 20 markers are echoed.
        if (j <= 20 && options.msg >= 1) write_formatted(stdout_unit, listing, {j, chromosome(), pos, name});
    }
    close_unit(map_file_unit);
    print_ranges(geno);
    rank_markers(geno, true);
}

void read_chrinfo() {
    const genomic_options& options = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const bool names = options.map_snp_names;
    const std::string file(trim_right(options.map_file));
    open_map(file);

    chrinfo_line l;
    std::int32_t lines = 0;
    while (read_chrinfo_line(l, names, lines + 1)) {
        ++lines;
        if (l.index < 1) stop(" SNP index equal 0, and should be > 0");
        if (l.chromosome < 1) chromosome_below_one();
        // Called only to validate the position; the value is discarded in this pass.
        chrinfo_position(l);
    }
    print_reading_line(file, lines, geno.nsnp);
    if (lines != geno.nsnp) {
        // l.index printed here is the index of the last line that was read.
        print("Error in reading CHRINFO: different number of SNP ", l.index, geno.nsnp);
        stop();
    }

    rewind_unit(map_file_unit);
    allocate_map(geno, names);
    for (std::int32_t j = 1; j <= lines && read_chrinfo_line(l, names, j); ++j) {
        const std::int32_t position = chrinfo_position(l);
        if (j <= 20 && options.msg >= 1) print(l.index, l.chromosome, position);
        // Indices below 1 were rejected in the first pass; this pass rejects those above nsnp.
        if (l.index > geno.nsnp) {
            print("Error in reading CHRINFO: SNP id > # SNP", l.index, geno.nsnp);
            stop();
        }
        // Unlike the map file, column 1 takes the file's own index, which stays in place when
        // sort_chrinfo is off.
        geno.map(j, 1) = l.index;
        geno.map(j, 2) = l.chromosome;
        geno.map(j, 3) = position;
        if (names) geno.snp_names[static_cast<std::size_t>(j - 1)] = std::string(trim(l.name));
    }
    close_unit(map_file_unit);
    print_ranges(geno);
    if (options.sort_chrinfo) rank_markers(geno, names);
}

}  // namespace tallix::genomic
