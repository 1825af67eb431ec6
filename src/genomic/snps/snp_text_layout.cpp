// The genotype text file's layout: the check of every line (identifier,
// blank separator, a fixed-width genotype string starting at one column),
// its short form without the field tests, and the read formats built from
// the first-marker column.
//
// Columns count from 1 as in the messages. A line is taken blank-padded to
// "maxsnp" characters and cut there; u is its length without trailing
// blanks.
#include <algorithm>
#include <optional>
#include <string>

#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// The last blank or first dot of a line is looked for in its first 250
// columns.
constexpr std::size_t head_columns = 250;

// First-marker column and marker count of one line, and its real width
// (0 for digit genotypes).
struct line_layout {
    std::int32_t column = 0;
    std::int32_t markers = 0;
    std::int32_t real_width = 0;
    std::int32_t first_dot = 0;  // column of the first dot of the genotype string
};

// The checks of a scan: the full check, or the short one without the
// identifier, separator and genotype tests, whose dot search starts at the
// first column and whose wrong-format report is three lines.
enum class scan_checks { full, short_form };

[[noreturn]] void wrong_format(scan_checks checks, std::int32_t line, const line_layout& l,
                               std::int32_t first_column, std::int32_t first_count) {
    const char* const explanation[] = {
        "",
        "The format should be fixed-width. The second field (genotype sequence) must start",
        "at the same position in different lines. The fields must be separated with at least",
        "one space character. See the following examples.",
        "(Example for integer genotypes)",
        " HOL001   121112120001121122020112122010202121010100022002021",
        " 804B     121202011100121121200010200120202220111200011002010",
        "  WW9     212202021000022111111111201001110001111200020200211",
        "(Example for real genotypes)",
        " HOL001   2.001.000.002.002.001.000.000.000.002.001.001.00",
        " 804B     0.002.000.002.000.002.000.002.001.001.000.000.00",
        "  WW9     1.001.000.001.002.001.001.002.000.002.002.001.00",
        ""};
    write_line(stdout_unit, checks == scan_checks::full ? "Genotype file with wrong format !!!"
                                                        : "Genotype file with wrong format or different numbers of SNP !!!");
    print_formatted("(a,i0,a,i0)", {" First gentoype SNP pos is: ", first_column, " numbers of SNP: ", first_count});
    print_formatted("(a,i0,a,i0,a,i0)",
                    {" SNP pos at genotype: ", line, " is: ", l.column, " numbers of SNP: ", l.markers});
    if (checks == scan_checks::full)
        for (const char* text : explanation) write_line(stdout_unit, text);
    stop();
}

// The identifier, blank separator and genotypes of one line of u
// significant characters; stops on a malformed line. Returns the column
// (0-based) where the genotypes start.
std::size_t check_line_fields(std::string_view b, std::size_t u, std::int32_t line) {
    const std::size_t w = b.find_first_not_of(' ');
    if (u == 0 || w + 1 >= u) {
        print("Error: no animal ID found at line", line);
        print("The file may contain an empty line. Chack the file and remove it.");
        stop();
    }
    const std::size_t e = b.find(' ', w);
    if (e >= u) {
        print("Error: no delimiter spaces found at line", line);
        print("The file must contain 2 fields and they are separated with at least one space.");
        print("Tab character is not allowed as a separator. Replace it with a space.");
        stop();
    }
    const std::size_t g = b.find_first_not_of(' ', e + 1);
    if (g >= u) {
        print("Error: no genotypes found at line", line);
        stop();
    }
    return g;
}

// Measures one line (cut at maxsnp characters): real genotypes when a dot
// stands at or after column dot_from (0-based), digit genotypes otherwise.
line_layout measure_line(std::string_view b, std::size_t u, std::size_t dot_from, std::int32_t line,
                         std::size_t maxsnp) {
    const std::string_view head = b.substr(0, std::min(u, head_columns));
    line_layout l;
    const std::size_t o = b.substr(0, u).find('.', dot_from);
    if (o == std::string_view::npos) {
        const std::size_t t = head.find_last_of(' ');
        l.column = t == std::string_view::npos ? 1 : static_cast<std::int32_t>(t + 2);
        const std::size_t end = b.find(' ', static_cast<std::size_t>(l.column - 1));
        if (end != std::string_view::npos)
            l.markers = static_cast<std::int32_t>(end + 1) - l.column;
        else
            l.markers = b.size() < maxsnp ? static_cast<std::int32_t>(b.size() + 1) - l.column : -1;
        return l;
    }
    const std::size_t next = b.substr(0, u).find('.', o + 1);
    if (next == std::string_view::npos) {
        print("Error reading SNP file. \".\" was found but not real SNPs at line", line);
        stop();
    }
    l.real_width = static_cast<std::int32_t>(next - o);
    l.first_dot = static_cast<std::int32_t>(o + 1);
    const std::size_t s = head.find('.');
    l.column = (s == std::string_view::npos ? 0 : static_cast<std::int32_t>(s + 1)) - l.real_width + 3;
    const std::size_t from = static_cast<std::size_t>(std::max(l.column, 1) - 1);
    const std::size_t last = b.find_last_of('.');
    const std::int64_t x = last == std::string_view::npos || last < from ? 0 : static_cast<std::int64_t>(last - from + 1);
    l.markers = static_cast<std::int32_t>((x + 2) / l.real_width);
    return l;
}

void real_values_notice(const line_layout& l) {
    print();
    print("*--------------------------------------------------------------------*");
    print("* CAUTION Real values for SNP content were found - Under Testing !!! *");
    print("*--------------------------------------------------------------------*");
    print(" Default assumption len of decimal part: 2  (Fx.2)");
    print(" First \"dot\" and total len", l.first_dot, l.real_width);
    print();
    print("   QC turn off for Parent-Progeny conflicts and HWE !!!");
}

// Column and marker count of the first line of a file.
struct first_line_layout {
    std::int32_t column = 0;
    std::int32_t markers = 0;
};

// Every line of the file on `unit` measured and compared with the first
// one, whose layout it returns (none for an empty file).
std::optional<first_line_layout> scan_snp_file(scan_checks checks, int unit, std::int32_t& n_markers,
                                               std::int32_t* first_column, std::int32_t* real_width,
                                               std::optional<std::int32_t> skip_lines, bool no_width_check) {
    genomic_options& options = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const auto maxsnp = static_cast<std::size_t>(std::max(options.maxsnp, 0));
    std::optional<first_line_layout> first;
    geno.real_genotypes = false;
    if (real_width) *real_width = 0;
    rewind_unit(unit);
    std::string record;
    for (std::int32_t k = 0; k < skip_lines.value_or(0); ++k)
        if (read_line(unit, record) != iostat_ok) break;

    std::int32_t line = 0;
    line_layout last;
    while (read_line(unit, record) == iostat_ok) {
        ++line;
        const std::string_view b = std::string_view(record).substr(0, maxsnp);
        const std::size_t u = len_trim(b);
        const std::size_t dot_from = checks == scan_checks::full ? check_line_fields(b, u, line) : 0;
        last = measure_line(b, u, dot_from, line, maxsnp);
        if (last.real_width > 0) {
            if (!first) {
                real_values_notice(last);
                options.verify_parentage = 0;
                options.hwe = false;
            }
            geno.real_genotypes = true;
            if (real_width) *real_width = last.real_width;
        }
        if (!first) {
            first = first_line_layout{last.column, last.markers};
        } else if ((last.column != first->column || last.markers != first->markers) && !no_width_check) {
            wrong_format(checks, line, last, first->column, first->markers);
        }
    }
    n_markers = line == 0 ? 0 : last.markers;
    if (first_column) *first_column = last.column;
    rewind_unit(unit);
    return first;
}

}  // namespace

void check_snp_file_format(int unit, std::int32_t& n_markers, std::int32_t* first_column, std::int32_t* real_width,
                           std::optional<std::int32_t> skip_lines, bool no_width_check) {
    const std::optional<first_line_layout> first =
        scan_snp_file(scan_checks::full, unit, n_markers, first_column, real_width, skip_lines, no_width_check);
    if (first) {
        genomic_geno().snp_first_column = first->column;
        genomic_geno().snp_count_first = first->markers;
    }
}

void check_snp_file_format_short(int unit, std::int32_t& n_markers, std::int32_t* first_column,
                                 std::int32_t* real_width, std::optional<std::int32_t> skip_lines,
                                 bool no_width_check) {
    scan_snp_file(scan_checks::short_form, unit, n_markers, first_column, real_width, skip_lines, no_width_check);
}

void snp_file_layout(std::int32_t first_column, snp_read_formats& formats, std::int32_t real_width) {
    snp_file_layout_with_count(first_column, formats, real_width);
}

void snp_file_layout_with_count(std::int32_t first_column, snp_read_formats& formats, std::int32_t real_width,
                                std::optional<std::int32_t> n_markers) {
    const genomic_genotypes& geno = genomic_geno();
    const std::int32_t maxsnp = genomic_opts().maxsnp;
    const std::int32_t markers = n_markers.value_or(geno.nsnp);
    const std::string skip = i0(first_column - 1), count = i0(maxsnp), width = i0(real_width);
    formats.fmt_int = fit("(" + skip + "x," + count + "i1)", 50);
    formats.fmt_int_id = fit("(a" + skip + "," + count + "i1)", 50);
    formats.fmt_id = fit("(a" + skip + ")", 50);
    formats.fmt_real = fit("(" + skip + "x," + count + "f" + width + ".2)", 50);
    formats.fmt_real_id = fit("(a" + skip + "," + count + "f" + width + ".2)", 50);
    formats.fmt_id2 = formats.fmt_id;
    if (markers == -1) {
        print_formatted("(a,i0,a)",
                        {"Number of SNPs greater than \"maxsnp\": ", maxsnp, ", or error in reading SNP file"});
        stop();
    }
    print_formatted("(a,i0)", {"    Column position in file for the first marker: ", first_column});
    print_formatted("(a,a)", {"    Format to read SNP file: ", geno.real_genotypes ? formats.fmt_real : formats.fmt_int});
    print_formatted("(a,i0)", {"    Number of SNPs: ", markers});
}

}  // namespace tallix::genomic
