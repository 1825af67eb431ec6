// CHIP_MAP: animals genotyped on several SNP chips. `read_chip_map` reads a
// map file whose header names the SNP identifier, chromosome and position
// columns and one column per chip (the SNP's position in that chip's
// genotype vector, 0 when the chip lacks it); it finds duplicated SNPs,
// applies SNP and chromosome lists, decides the SNPs usable for
// calculations, and builds the overlap and position tables of every pair
// and trio of chips and of chromosomes X and Y. The extraction routines line
// up the genotypes of one, two or three animals on the SNPs their chips
// share, from `animal_genotypes` or from the genomic library's `Z`.
//
// SNP i is the i-th data line of the map; chips are numbered 1..nchips in
// the order of their columns; animals are numbered from 1. Every failure
// prints its message on standard output and stops.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dense/matrix.h"

namespace tallix::chip_map {

struct int_list {
    std::vector<std::int32_t> values;
};

// Characters of a chip name and of a SNP identifier.
inline constexpr std::size_t chip_name_length = 50;
// Characters of a list-file name.
inline constexpr std::size_t chip_file_name_length = 100;

// Tables are 0-based containers of the 1-based numbers: chip j is index
// j - 1, SNP i index i - 1. The 2-D tables are nchips x nchips matrices,
// the 3-D ones nchips^3 vectors reached through `trio_at`.
struct chip_map_info {
    std::int32_t nchips = 0;     // chip columns of the header
    std::int32_t nsnp = 0;       // SNP lines of the map
    std::int32_t verbose = 0;    // above 0 echoes columns, lines and tables; 2 or more traces extractions
    std::int32_t nsnp_read = 0;  // nsnp, once the tables are allocated
    std::int32_t chr_x = 0;      // chromosome code of X
    std::int32_t chr_y = 0;      // chromosome code of Y
    dense::matrix<std::int32_t> chip_overlap;    // SNPs with a position on both chips
    dense::matrix<std::int32_t> chip_pos;        // nsnp x nchips: position of SNP i on chip j, 0 when absent
    std::vector<std::int32_t> in_all_chips;      // 1: a position on every chip (common_only)
    std::vector<std::int32_t> use_snp;           // 1: usable for calculations
    dense::matrix<std::int32_t> pair_count;      // usable SNPs shared by two chips
    std::vector<std::int32_t> snp_chr;           // chromosome of each SNP
    std::vector<std::int32_t> use_chr_x;         // 1: a chromosome-X SNP
    std::vector<std::int32_t> use_chr_y;         // 1: a chromosome-Y SNP
    std::vector<std::int32_t> animal_chip;       // chip of each genotyped animal (caller)
    std::vector<std::int32_t> chip_aux;          // nchips zeros
    std::vector<std::int32_t> trio_count;        // usable SNPs shared by three chips
    std::vector<std::int32_t> include_chr;       // chromosomes to include (caller)
    std::vector<std::int32_t> exclude_chr;       // chromosomes to exclude (caller)
    dense::matrix<int_list> pair_positions;      // positions on the first chip of the pair's usable SNPs
    std::vector<int_list> trio_positions;        // positions on the first chip of the trio's usable SNPs
    std::vector<int_list> chr_x_positions;       // positions of each chip's chromosome-X SNPs
    std::vector<int_list> chr_y_positions;       // positions of each chip's chromosome-Y SNPs
    dense::matrix<int_list> pair_positions_on_chip1;  // positions on chip 1 of the pair's usable SNPs
    std::vector<int_list> chip_positions;        // sized to each chip's SNPs, not filled
    std::string include_file = std::string(chip_file_name_length, ' ');    // include SNP list
    std::string include_x_file = std::string(chip_file_name_length, ' ');  // chromosome-X SNP list
    std::string include_y_file = std::string(chip_file_name_length, ' ');  // chromosome-Y SNP list
    std::string exclude_file = std::string(chip_file_name_length, ' ');    // exclude SNP list
    bool use_include = false;    // include list in effect
    bool use_include_x = false;  // chromosome-X list given
    bool use_include_y = false;  // chromosome-Y list given
    bool use_exclude = false;    // exclude list in effect
    bool common_only = false;    // keep only SNPs on every chip
    bool handle_chr_x = false;   // drop chromosomes from chr_x upward; build the X tables
    bool handle_chr_y = false;   // build the Y tables
    bool select_chr = false;     // include_chr in effect
    bool drop_chr = false;       // exclude_chr in effect
    bool no_chip_mode = false;   // the map has no chip columns
    std::vector<std::string> chip_name;  // upper-cased header word of each chip column, 50 characters
    std::vector<std::string> snp_name;   // identifier of each SNP, 50 characters

    // Entry (j, k, l) of a 3-D table, 1-based.
    std::size_t trio_at(std::int32_t j, std::int32_t k, std::int32_t l) const {
        const auto n = static_cast<std::size_t>(nchips);
        return static_cast<std::size_t>(j - 1) + n * (static_cast<std::size_t>(k - 1) + n * static_cast<std::size_t>(l - 1));
    }
};

// Reads the map file into `map` (whose settings the caller has set) and
// builds its tables.
void read_chip_map(chip_map_info& map, std::string_view file);

// The genotype codes of each genotyped animal in the order of its chip's
// positions (module state, filled by the caller).
std::vector<int_list>& animal_genotypes();

// n: the SNPs of the one animal's chip, of the pair's or of the trio's
// chips that are usable (chip mode); the usable SNPs (map-only mode); the
// SNP columns of Z (plain mode). a3 without a2 stops.
void chip_common_count(const chip_map_info& map, std::int32_t& n, std::int32_t a1,
                       std::optional<std::int32_t> a2 = std::nullopt, std::optional<std::int32_t> a3 = std::nullopt);
// The genotypes of a pair (or trio) from Z lined up on their n shared SNPs.
// In chip mode the outputs are first set to 5. A value of Z that is no
// integer code (NaN, outside the int8 range) is 5.
void chip_genotypes_z(const chip_map_info& map, std::int32_t& n, std::int32_t a1, std::span<std::int8_t> g1,
                      std::int32_t a2, std::span<std::int8_t> g2, std::optional<std::int32_t> a3 = std::nullopt,
                      std::span<std::int8_t> g3 = {});
// The same for one animal, a pair or a trio, from animal_genotypes in chip
// mode (from Z otherwise); names receive the display names of their chips.
void chip_genotypes(const chip_map_info& map, std::int32_t& n, std::int32_t a1, std::span<std::int8_t> g1,
                    std::optional<std::int32_t> a2 = std::nullopt, std::span<std::int8_t> g2 = {},
                    std::optional<std::int32_t> a3 = std::nullopt, std::span<std::int8_t> g3 = {},
                    std::string* name1 = nullptr, std::string* name2 = nullptr, std::string* name3 = nullptr);
// The animal's chromosome-X (Y) genotypes from animal_genotypes; chip mode
// only.
void chip_genotypes_chr_x(const chip_map_info& map, std::int32_t& n, std::int32_t a, std::span<std::int8_t> g,
                          std::string* name = nullptr);
void chip_genotypes_chr_y(const chip_map_info& map, std::int32_t& n, std::int32_t a, std::span<std::int8_t> g,
                          std::string* name = nullptr);
// "Chip_" and c, blank-padded to 50 characters.
void chip_label(std::string& name, std::int32_t c);
// The given name when present, else the label.
void chip_name_or_label(std::string& name, std::int32_t c, std::optional<std::string_view> given = std::nullopt);

// The module state back to its start (tests).
void reset_chip_map_state();

}  // namespace tallix::chip_map
