// The genomic library's settings, pedigree arrays and genotype data (the
// genotype matrix Z, its marker map, the exclusion codes of the animals and
// the frequency and weight vectors), and the library's version banner. The
// genomic option reader and set-up grow these records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dense/matrix.h"
#include "utilities/db_hash.h"

namespace tallix::genomic {

// Settings of the genomic library, one field per OPTION keyword.
struct genomic_options {
    bool readOrigId = false;     // read original identifiers from column 10 of the pedigree
    bool lorigid_db = false;     // also key them in `origid_table`
    std::int32_t msg = 0;        // message level
    std::int32_t whichA22 = 3;   // method that builds A22; 4 after an unordered pedigree
    bool force_extract_pedigree = false;  // cut the parents of genotyped animals above a pedigree loop
    bool ReadExternalInbreeding = false;  // inbreeding of the reduced pedigree read from a file
    std::string external_inbreeding_file = std::string(100, ' ');  // its name, 100 characters
    bool saveRedped = false;              // write the reduced pedigree to "redped.ped"

    // Genotype file (names held whole; blank when not given).
    std::string SNP_file;        // text genotype file, or the .ped/.bed file of a PLINK fileset
    std::string PLINK_file;      // stem of a PLINK text fileset (.ped, .map)
    std::string PLINK_bfile;     // stem of a PLINK binary fileset (.bed, .bim)
    bool plink_ped = false;      // the genotypes come as a PLINK text fileset
    bool plink_bed = false;      // ... as a PLINK binary fileset
    std::int32_t maxsnp = 400000;         // longest genotype string of a text line
    bool transpose_markers = false;       // Z held markers x animals
    bool QMSim = false;                   // genotype codes 3 and 4 read as 1
    bool missingAIPL = false;             // genotype codes 3 and 4 read as missing
    bool apy_block = false;               // APY type 2: genotypes held packed for APY

    // Map.
    std::string map_file;                 // map or chromosome-information file
    bool map_given = false;               // a map was named
    bool map_with_header = false;         // it has a header line (map_file, map_info)
    bool map_snp_names = false;           // marker names are read from it
    bool sort_chrinfo = false;            // markers ranked by chromosome and position

    // Allele frequencies and SNP weights.
    std::int32_t whichfreq = 2;           // rule of the centring frequencies
    std::int32_t whichfreqScale = 2;      // rule of the scale frequencies
    double freq_center_value = 0.5;       // custom centring frequency (whichfreq 4)
    double freq_scale_value = 0.5;        // custom scale frequency (whichfreqScale 4)
    std::string FreqFile = "freqdata";    // allele-frequency file
    bool weightedG = false;               // SNP weights from weights_file
    std::string weights_file;

    // Quality control of markers and animals (thresholds from OPTION lines
    // are single-precision readings widened to double).
    double minfreq = 0.05;                // minor-allele frequency; 0 skips the test
    bool check_callrate = true;           // remove markers of low call rate
    double callrate = 0.9;                // their threshold; 0 skips the step
    bool check_callrateAnim = true;       // remove animals of low call rate
    double callrateAnim = 0.9;
    bool monomorphic = true;              // remove monomorphic markers
    bool outcallrate = false;             // write "callrate" and "callrate_a"
    bool hete = false;                    // write "hete.count" and "hete.count.anim"
    bool hwe = false;                     // Hardy-Weinberg test
    double hwe_max_diff = 0.15;           // its threshold
    bool simpleImputation = false;
    bool includeCHR = false;              // chromosomes to keep
    std::vector<std::int32_t> includeCHR_list;
    bool excludeCHR = false;              // chromosomes to drop
    std::vector<std::int32_t> excludeCHR_list;
    bool excludeSample = false;           // genotype rows to exclude
    std::vector<std::int32_t> excludeSample_list;
    std::int32_t sex_chr = 0;             // first sex chromosome; 0 none
    std::int32_t verify_parentage = 3;    // parent-progeny check; 0 or less skips it
};

// A genotype is missing when its value equals this code.
inline constexpr std::int32_t missing_code = 5;

// The genotype matrix Z in either of its layouts: element (i, j) is the
// genotype of animal i at marker j, 0-based, stored at
// i * animal_stride + j * marker_stride. Animals x markers column-major
// (the default) keeps a marker's genotypes together; markers x animals
// ("transpose_markers") keeps an animal's together.
template <class T>
class genotypes_ref {
public:
    genotypes_ref() = default;
    // z holds ngen x nsnp, or nsnp x ngen when transposed.
    genotypes_ref(dense::matrix_ref<T> z, bool transposed)
        : data_(z.data()),
          ngen_(transposed ? z.cols() : z.rows()),
          nsnp_(transposed ? z.rows() : z.cols()),
          animal_stride_(transposed ? z.ld() : 1),
          marker_stride_(transposed ? 1 : z.ld()),
          transposed_(transposed) {}
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<const U, T>)
    genotypes_ref(const genotypes_ref<U>& z)
        : data_(z.data()), ngen_(z.ngen()), nsnp_(z.nsnp()), animal_stride_(z.animal_stride()),
          marker_stride_(z.marker_stride()), transposed_(z.transposed()) {}

    T& operator()(std::int64_t i, std::int64_t j) const { return data_[i * animal_stride_ + j * marker_stride_]; }
    T* data() const { return data_; }
    std::int64_t ngen() const { return ngen_; }
    std::int64_t nsnp() const { return nsnp_; }
    std::int64_t animal_stride() const { return animal_stride_; }
    std::int64_t marker_stride() const { return marker_stride_; }
    bool transposed() const { return transposed_; }

private:
    T* data_ = nullptr;
    std::int64_t ngen_ = 0;
    std::int64_t nsnp_ = 0;
    std::int64_t animal_stride_ = 1;
    std::int64_t marker_stride_ = 1;
    bool transposed_ = false;
};

// The genotyped animals in genotype-list order and their genotypes.
struct genomic_genotypes {
    std::int32_t nGen = 0;              // number of genotyped animals
    std::vector<std::int32_t> genId;    // [k-1]: pedigree code of the k-th genotyped animal

    std::int32_t nsnp = 0;              // number of markers
    // Z: nGen x nsnp, or nsnp x nGen with "transpose_markers"; copies 0, 1, 2
    // of the counted allele or missing_code (real values for a file of real
    // genotypes) until the quality control centres it. Held once.
    dense::matrix<double> Z;
    bool real_genotypes = false;        // the genotype text file holds real values
    std::int32_t snp_first_column = 0;  // first-marker column of the text file's first line
    std::int32_t snp_count_first = 0;   // and its number of markers
    // [k-1]: exclusion code of genotyped animal k, 0 kept: 1 call rate,
    // 2 parent-progeny conflict, 3 diagonal outlier, 4 excluded by the user,
    // 5 diag(Gi) < diag(A22i).
    std::vector<std::int32_t> animal_exclusion;
    std::vector<double> freq;           // [j-1]: counted allele frequency of marker j
    std::vector<double> snp_weights;    // [j-1]: weight of marker j

    // Marker map: snp_map(j, c), j = 1..nsnp, c = 1 rank in chromosome and
    // position order, 2 chromosome, 3 position; stored column by column.
    std::vector<std::int32_t> snp_map;
    std::vector<std::string> snp_names; // [j-1]: name of marker j (with names only)

    std::int32_t& map(std::int64_t j, int c) { return snp_map[static_cast<std::size_t>((c - 1) * std::int64_t{nsnp} + j - 1)]; }
    std::int32_t map(std::int64_t j, int c) const {
        return snp_map[static_cast<std::size_t>((c - 1) * std::int64_t{nsnp} + j - 1)];
    }
};

// Identifiers kept for each pedigree number.
inline constexpr std::size_t orig_id_length = 25;

// The renumbered pedigree as `GET_PED` leaves it.
struct genomic_pedigree {
    std::int32_t nanim = 0;     // rows of the pedigree file
    std::int32_t maxcode = 0;   // largest number in `ped` before group parents are cleared
    // ped(a, j), a = 1..nanim, j = 1..4: animal, sire, dam, position in the
    // genotype list. Stored column by column, each column with nanim + 1
    // entries ([0] unused and 0).
    std::vector<std::int32_t> ped_cols;
    std::vector<double> F;                 // 0..nanim
    std::vector<char> orig_ids;            // OrigID(0..max(maxcode, nanim)), 25 characters each
    std::vector<std::int32_t> birth_key;   // 1..nanim ([0] unused)
    std::vector<std::int32_t> parent_role; // 1..nanim ([0] unused)
    utilities::db_hash origid_table;
    bool ped_unordered = false;            // a pedigree seen out of parents-first order

    std::int32_t& ped(std::int64_t a, int j) { return ped_cols[static_cast<std::size_t>((j - 1) * (nanim + std::int64_t{1}) + a)]; }
    std::int32_t ped(std::int64_t a, int j) const { return ped_cols[static_cast<std::size_t>((j - 1) * (nanim + std::int64_t{1}) + a)]; }
    // Column j (1..4) with nanim + 1 entries, [0] unused.
    std::span<std::int32_t> ped_column(int j) {
        return std::span<std::int32_t>(ped_cols).subspan(static_cast<std::size_t>((j - 1) * (nanim + std::int64_t{1})),
                                                         static_cast<std::size_t>(nanim + 1));
    }
    std::span<const std::int32_t> ped_column(int j) const {
        return std::span<const std::int32_t>(ped_cols).subspan(
            static_cast<std::size_t>((j - 1) * (nanim + std::int64_t{1})), static_cast<std::size_t>(nanim + 1));
    }
    bool has_orig_ids() const { return !orig_ids.empty(); }
    // OrigID(g), g = 0..max(maxcode, nanim), blank-padded to 25 characters.
    std::string_view OrigID(std::int64_t g) const {
        return std::string_view(orig_ids.data() + g * static_cast<std::int64_t>(orig_id_length), orig_id_length);
    }
    void set_OrigID(std::int64_t g, std::string_view id);
};

// Module state of the genomic library, for the life of the process.
genomic_options& genomic_opts();
genomic_pedigree& genomic_ped();
genomic_genotypes& genomic_geno();
// Z of the genotype record in the layout the options give.
genotypes_ref<double> Z_view();
// Back to the start values (tests).
void reset_genomic_state();

// Version of the genomic library.
inline constexpr std::string_view genomic_library_version = "1.308";

// Prints the library's version banner and thread settings, then the build
// information.
void SHOW_GENOMIC_VERSION();
// Two lines: the toolchain and its version, then "Compiled on " date time.
void print_build_info();

}  // namespace tallix::genomic
