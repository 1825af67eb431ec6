// A synthetic herd for the tests of the whole genomic set-up: a pedigree of
// six generations (founders, unknown dams, matings of half-sibs), genotypes
// dropped from the founders down the true parents, and the faults the
// quality control must find (a marker and an animal with a low call rate,
// monomorphic markers, a recorded sire that is not the true one). The files
// the set-up reads are written into the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::genomic::synthetic_herd {

inline constexpr int pedigree_unit = 11;

struct herd {
    std::int32_t nanim = 0;
    std::int32_t nsnp = 0;
    std::vector<std::int32_t> sire, dam;     // [a-1]: recorded parents of animal a, 0 unknown
    std::vector<std::int32_t> generation;    // [a-1]: 1..6
    std::vector<std::int32_t> genotyped;     // [k-1]: pedigree code of the k-th genotype line
    std::vector<std::vector<std::int8_t>> genotypes;  // [k-1][j-1]: 0, 1, 2 or 5 (missing)
    std::int32_t low_call_marker = 0;        // 1-based marker with 30% missing genotypes
    std::int32_t low_call_animal = 0;        // 1-based genotype line with 30% missing genotypes
    std::vector<std::int32_t> monomorphic;   // 1-based markers with one allele only
    std::int32_t wrong_sire_child = 0;       // pedigree code whose recorded sire is not its true sire
};

// The herd of a fixed seed: 600 animals in six generations of 100, 300 of
// them genotyped for 1,050 markers.
herd make_herd(std::uint32_t seed = 20261214);

// "ped.txt" (animal, sire, dam, columns 4 to 9, identifier "A<code>"),
// "geno.txt" (identifier, a blank, the digits) and "geno.txt_XrefID"
// (pedigree code, identifier, generation).
void write_herd_files(const herd& h);

// Writes "genomic.par" of the OPTION lines given, opens it as the parameter
// file and reads the genomic options for the calling program named.
void read_road_options(const std::vector<std::string>& options, std::string_view program = "talxiod2");

// Genotype lines (0-based) the quality control keeps: all but the animal
// with the low call rate and the progeny of the wrong sire.
std::vector<std::size_t> kept_lines(const herd& h);
// Markers (0-based) it keeps: all but the low-call-rate and the monomorphic.
std::vector<std::size_t> kept_markers(const herd& h);
// The kept lines and markers written as the genotype file stem and its
// XrefID file, the files the quality control would leave.
void write_kept_files(const herd& h, const std::string& stem);

// VanRaden's G of the listed genotype lines over the listed markers,
// row-major: allele frequencies counted over the listed animals'
// non-missing genotypes, centred genotypes, cross-products divided by the
// sum of 2p(1-p) over the markers. Rows of animals with missing genotypes
// at the markers are not meaningful.
std::vector<double> vanraden_g(const herd& h, const std::vector<std::size_t>& lines,
                               const std::vector<std::size_t>& markers);

// Opens "ped.txt" on pedigree_unit as the calling program holds it.
void open_pedigree();

// Tabular numerator relationships of the listed animals (pedigree codes)
// from the recorded pedigree, row-major n x n.
std::vector<double> tabular_relationships(const herd& h, const std::vector<std::int32_t>& animals);

// Inverse of a symmetric positive definite n x n matrix (row-major), by
// Gauss-Jordan elimination.
std::vector<double> dense_inverse(std::vector<double> a, std::size_t n);

}  // namespace tallix::genomic::synthetic_herd
