// The genomic library's settings, pedigree arrays and genotype list as far
// as the deregression program, the pedigree reader and the relationship
// builders use them, and the library's version banner. The genomic option
// reader and set-up grow these records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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
    std::int32_t maxsnp = 400000;         // the most markers a genotype line may hold
};

// The genotyped animals in genotype-list order.
struct genomic_genotypes {
    std::int32_t nGen = 0;              // number of genotyped animals
    std::vector<std::int32_t> genId;    // [k-1]: pedigree code of the k-th genotyped animal
    dense::matrix<double> Z;            // genotypes, animals x markers: 0, 1, 2 copies, the missing code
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
