// Reading the genotype file: the marker count and layout of the three input
// kinds (text genotype file, PLINK .ped/.map, PLINK .bed/.bim), then line i
// (or sample i of the .bed rows) into the genotypes of animal i of the
// XrefID list, held in the genotype matrix Z or, for APY blocks, packed in
// the column of the animal's core-first position.
//
// Rows on their way into Z are gathered a few megabytes at a time and stored
// along Z's contiguous dimension, so that neither layout writes one element
// per cache line.
#include <algorithm>
#include <string>
#include <vector>

#include "apy/apysub.h"
#include "genomic/snps/detail.h"
#include "genomic/snps/snps.h"
#include "markers/plink_files.h"
#include "model/file_utils.h"
#include "platform/fixedread.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

[[noreturn]] void lines_mismatch() { stop("ERROR: lines mismatch: snp_file and XrefID"); }
[[noreturn]] void bed_rows_mismatch() { stop("ERROR: lines mismatch: PLINK_bfile and bim"); }

// Where a batch of rows goes. A batch is filled slot by slot (slot k is
// row rows_taken() + k), then store(count) takes its first count rows in
// order.
//
// Rows into Z: animal rows (text and .ped lines) or marker rows (.bed),
// written along Z's contiguous dimension.
template <class T>
class genotype_rows {
public:
    genotype_rows(genotypes_ref<double> Z, bool marker_rows)
        : Z_(Z),
          marker_rows_(marker_rows),
          length_(static_cast<std::size_t>(std::max<std::int64_t>(1, marker_rows ? Z.ngen() : Z.nsnp()))),
          capacity_(std::clamp<std::size_t>(batch_bytes / (length_ * sizeof(T)), 1, 256)),
          values_(capacity_ * length_) {}

    std::size_t capacity() const { return capacity_; }
    std::span<T> slot(std::size_t k) { return {values_.data() + k * length_, length_}; }
    std::int64_t rows_taken() const { return first_; }

    void store(std::size_t count) {
        const bool along = marker_rows_ ? !Z_.transposed() : Z_.transposed();
        const auto at = [&](std::size_t r, std::size_t k) -> double& {
            const std::int64_t row = first_ + static_cast<std::int64_t>(r), other = static_cast<std::int64_t>(k);
            return marker_rows_ ? Z_(other, row) : Z_(row, other);
        };
        if (along) {
            for (std::size_t r = 0; r < count; ++r)
                for (std::size_t k = 0; k < length_; ++k) at(r, k) = static_cast<double>(values_[r * length_ + k]);
        } else {
            for (std::size_t k = 0; k < length_; ++k)
                for (std::size_t r = 0; r < count; ++r) at(r, k) = static_cast<double>(values_[r * length_ + k]);
        }
        first_ += static_cast<std::int64_t>(count);
    }

private:
    static constexpr std::size_t batch_bytes = std::size_t{32} << 20;
    genotypes_ref<double> Z_;
    bool marker_rows_;
    std::size_t length_;
    std::size_t capacity_;
    std::vector<T> values_;
    std::int64_t first_ = 0;
};

// Lines of genotypes packed into the APY record's column of each animal's
// core-first position.
class packed_columns {
public:
    explicit packed_columns(apysub::apy& a)
        : apy_(a), length_(static_cast<std::size_t>(a.nSNP)), values_(capacity_ * length_) {}

    std::size_t capacity() const { return capacity_; }
    std::span<std::int32_t> slot(std::size_t k) { return {values_.data() + k * length_, length_}; }
    std::int64_t rows_taken() const { return first_; }

    void store(std::size_t count) {
        const auto words = static_cast<std::size_t>(apy_.nWords);
        for (std::size_t r = 0; r < count; ++r) {
            std::uint32_t* column = &apy_.Mp(1, apy_.perm(first_ + static_cast<std::int64_t>(r) + 1));
            apysub::pack_genotype_column_32({column, words}, apy_.nWords, slot(r), apy_.nSNP);
        }
        first_ += static_cast<std::int64_t>(count);
    }

private:
    static constexpr std::size_t capacity_ = 1;
    apysub::apy& apy_;
    std::size_t length_;
    std::vector<std::int32_t> values_;
    std::int64_t first_ = 0;
};

// The genotype string of a text line from column `column`, one digit per
// marker (the integer read format): a blank, also past the end of the
// line, reads 0; false for any other character.
bool read_digit_genotypes(std::string_view record, std::int32_t column, std::span<std::int32_t> row) {
    const std::size_t from = static_cast<std::size_t>(std::max(column, 1) - 1);
    const std::string_view s = from < record.size() ? record.substr(from) : std::string_view();
    const std::size_t n = std::min(s.size(), row.size());
    bool unreadable = false;
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned d = static_cast<unsigned char>(s[k]) - unsigned{'0'};
        row[k] = d <= 9 ? static_cast<std::int32_t>(d) : 0;
        unreadable |= d > 9 && s[k] != ' ';
    }
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(n), row.end(), 0);
    return !unreadable;
}

// The same for fixed-width reals with two decimals (the real read format).
bool read_real_genotypes(std::string_view record, std::int32_t column, std::int32_t width, std::span<double> row) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
    std::size_t at = static_cast<std::size_t>(std::max(column, 1) - 1);
    for (double& value : row) {
        const std::string_view field = at < record.size() ? record.substr(at, w) : std::string_view();
        if (read_fixed_real(field, 2, value) != iostat_ok) return false;
        at += w;
    }
    return true;
}

// The marker count of a PLINK fileset: the lines of its .map or .bim file.
std::int32_t fileset_markers(const std::string& list_file) {
    const std::int32_t n = model::count_file_lines(list_file);
    if (n < 1) {
        print("Map file", quoted(list_file), "is empty.");
        stop();
    }
    print_formatted("(a,i0)", {"    Number of SNPs: ", n});
    return n;
}

void allocate_Z(genomic_genotypes& geno, bool transposed) {
    geno.Z = {};
    geno.Z = transposed ? dense::matrix<double>(geno.nsnp, geno.nGen) : dense::matrix<double>(geno.nGen, geno.nsnp);
}

void recode_34(std::span<std::int32_t> row, const genomic_options& options) {
    if (options.QMSim) codes34_to_heterozygous(row);
    if (options.missingAIPL) codes34_to_missing(row);
}

// The code check of a parsed line: reals are not checked.
void check_codes(std::span<const std::int32_t> row) { check_genotype_codes(row); }
void check_codes(std::span<const double>) {}

// Text lines into `rows` (Z or packed columns). The first line that does
// not read ends the reading; a line past the XrefID lines, or short of them
// at the end, stops; so does a line with a code other than 0, 1, 2 and 5
// (digit genotypes).
template <class Rows, class Parse>
void read_text_lines(int unit, Rows& rows, Parse&& parse) {
    const std::int32_t ngen = genomic_geno().nGen;
    std::string record;
    std::size_t count = 0;
    while (read_line(unit, record) == iostat_ok) {
        bool valid = true;
        if (!parse(record, rows.slot(count), valid)) break;
        if (rows.rows_taken() + static_cast<std::int64_t>(count) >= ngen) lines_mismatch();
        if (!valid) check_codes(rows.slot(count));
        if (++count == rows.capacity()) {
            rows.store(count);
            count = 0;
        }
    }
    rows.store(count);
    if (rows.rows_taken() < ngen) lines_mismatch();
}

template <class Rows>
void read_digit_lines(int unit, std::int32_t first_column, Rows& rows) {
    const genomic_options& options = genomic_opts();
    read_text_lines(unit, rows, [&](const std::string& record, std::span<std::int32_t> row, bool& valid) {
        if (!read_digit_genotypes(record, first_column, row)) return false;
        recode_34(row, options);
        valid = static_cast<std::size_t>(count_valid_genotype_codes(row)) == row.size();
        return true;
    });
}

void read_real_lines(int unit, std::int32_t first_column, std::int32_t real_width) {
    genotype_rows<double> rows(Z_view(), false);
    read_text_lines(unit, rows, [&](const std::string& record, std::span<double> row, bool&) {
        return read_real_genotypes(record, first_column, real_width, row);
    });
}

// .ped lines into `rows` (Z or packed columns).
template <class Rows>
void read_ped_lines(int unit, Rows& rows) {
    const genomic_genotypes& geno = genomic_geno();
    std::vector<markers::ped_allele_entry> alleles(static_cast<std::size_t>(geno.nsnp), {' ', ' '});
    std::vector<std::int8_t> line_codes(static_cast<std::size_t>(geno.nsnp));
    std::size_t count = 0;
    for (;;) {
        std::int32_t status = 0;
        markers::read_plink_ped_line(unit, geno.nsnp, alleles, line_codes, status);
        if (status < 0) break;
        const std::int64_t line = rows.rows_taken() + static_cast<std::int64_t>(count) + 1;
        if (status > 0) {
            print("ERROR: wrong format in line=", static_cast<std::int32_t>(line), status);
            stop();
        }
        if (line > geno.nGen) lines_mismatch();
        const std::span<std::int32_t> row = rows.slot(count);
        std::copy(line_codes.begin(), line_codes.end(), row.begin());
        check_genotype_codes(row);
        if (++count == rows.capacity()) {
            rows.store(count);
            count = 0;
        }
    }
    rows.store(count);
    if (rows.rows_taken() < geno.nGen) lines_mismatch();
}

// A .bed file is read only when it is SNP-major and holds exactly the rows
// of the .bim markers over the XrefID animals.
void check_bed_file(const std::string& file, const genomic_genotypes& geno) {
    bool snp_major = false;
    std::int64_t size = 0;
    std::int32_t status = 0;
    markers::check_bed_header(file, snp_major, size, status);
    if (status != 0 || !snp_major || size != markers::bed_file_size8(geno.nsnp, geno.nGen, true))
        stop("ERROR: invalid PLINK bed");
}

void read_bed_rows(int unit, const std::string& file) {
    const genomic_genotypes& geno = genomic_geno();
    close_unit(unit);
    check_bed_file(file, geno);
    if (open_unit(unit, {.file = file,
                         .form = file_form::unformatted,
                         .access = file_access::stream,
                         .status = file_status::old,
                         .action = file_action::read}) != iostat_ok)
        stop("ERROR: invalid PLINK bed");
    markers::skip_bed_header(unit);
    write_line(stdout_unit, "    Format: PLINK binary (bed) to double-precision array");
    genotype_rows<std::int8_t> rows(Z_view(), true);
    std::size_t count = 0;
    for (std::int64_t j = 0; j < geno.nsnp; ++j) {
        std::int32_t status = 0;
        markers::read_bed_snp_row(unit, geno.nGen, rows.slot(count), status);
        if (status != 0) bed_rows_mismatch();
        if (++count == rows.capacity()) {
            rows.store(count);
            count = 0;
        }
    }
    rows.store(count);
    close_unit(unit);
}

// Reopens the genotype file on the caller's unit as a formatted file.
void reopen_genotype_file(int unit, const std::string& file) {
    if (open_unit(unit, {.file = file, .status = file_status::old, .action = file_action::read}) != iostat_ok)
        stop("ERROR: cannot open file \"" + file + "\"");
}

void read_bed_packed(int unit, const std::string& file) {
    const genomic_genotypes& geno = genomic_geno();
    apysub::apy& a = genomic_apy();
    close_unit(unit);
    check_bed_file(file, geno);
    write_line(stdout_unit, "    Format: PLINK binary (bed) to packed-integer array");
    print("    array size: ", a.nWords, " x ", geno.nGen);
    // Each sample's column lands at its core-first position as it is read.
    std::int32_t status = 0;
    markers::read_bed_pack32(file, geno.nsnp, geno.nGen, 'T', 'P',
                             dense::matrix_ref<std::uint32_t>(a.Mp.data().data(), a.nWords, geno.nGen), status,
                             a.perm.data());
    if (status != 0) stop("ERROR: failed to read PLINK bed");
    write_line(stdout_unit, "    permuting core/noncore genotypes using a tempotary file");
    reopen_genotype_file(unit, file);
}

// Route of the packed genotypes of APY blocks: no double-precision copy,
// each line goes from its integer buffer into its 2-bit column.
void read_packed(int unit, std::int32_t first_column, const std::string& genotype_file) {
    const genomic_options& options = genomic_opts();
    const genomic_genotypes& geno = genomic_geno();
    apysub::apy& a = genomic_apy();
    utilities::stopwatch_start("start");
    a.nSNP = geno.nsnp;
    a.nWords = apysub::packed_words_32(geno.nsnp);
    a.Mp.release();
    a.Mp.allocate({a.nWords, geno.nGen});
    if (options.plink_bed) {
        read_bed_packed(unit, genotype_file);
    } else {
        write_line(stdout_unit, options.plink_ped ? "    Format: PLINK text (ped) to packed-integer array"
                                                  : "    Format: integer genotypes (0 to 5) to packed-integer array");
        print("    array size: ", a.nWords, " x ", geno.nGen);
        packed_columns rows(a);
        if (options.plink_ped)
            read_ped_lines(unit, rows);
        else
            read_digit_lines(unit, first_column, rows);
    }
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print_formatted("(A,F8.1)", {"       elapsed time=", seconds});
}

}  // namespace

void read_snp_file(int unit, std::int32_t& nsnp, std::int32_t& first_column, std::int32_t& real_width,
                   snp_read_formats& formats) {
    const genomic_options& options = genomic_opts();
    genomic_genotypes& geno = genomic_geno();
    const std::string genotype_file(trim_right(options.SNP_file));

    if (options.plink_ped || options.plink_bed) {
        first_column = 20;
        real_width = 0;
        geno.real_genotypes = false;
        if (options.plink_ped) {
            const std::string map = std::string(trim_right(options.PLINK_file)) + ".map";
            print("Reading", quoted(map), "to find the number of markers.");
            geno.nsnp = fileset_markers(map);
        } else {
            geno.nsnp = fileset_markers(std::string(trim_right(options.PLINK_bfile)) + ".bim");
        }
    } else {
        check_snp_file_format(unit, geno.nsnp, &first_column, &real_width);
        snp_file_layout(first_column, formats, real_width);
    }
    nsnp = geno.nsnp;
    rewind_unit(unit);

    if (geno.real_genotypes) {
        if (options.apy_block) stop(" \"Apy 2\" does not support real genotypes. Use integer genotypes.");
        write_line(stdout_unit, "    Format: whole double-precision");
        allocate_Z(geno, options.transpose_markers);
        read_real_lines(unit, first_column, real_width);
        return;
    }
    if (options.apy_block) {
        read_packed(unit, first_column, genotype_file);
        return;
    }

    allocate_Z(geno, options.transpose_markers);
    if (options.plink_bed) {
        read_bed_rows(unit, genotype_file);
        reopen_genotype_file(unit, genotype_file);
        return;
    }
    genotype_rows<std::int32_t> rows(Z_view(), false);
    if (options.plink_ped) {
        write_line(stdout_unit, "    Format: PLINK text (ped) to double-precision array");
        read_ped_lines(unit, rows);
    } else {
        write_line(stdout_unit, "    Format: integer genotypes (0 to 5) to double-precision array");
        read_digit_lines(unit, first_column, rows);
    }
}

}  // namespace tallix::genomic
