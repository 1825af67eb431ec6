// The genomic library's settings (the option record with its matrix
// records), the dense matrices of genotyped order, the pedigree arrays, the genotype data (the genotype matrix Z,
// its marker map, the exclusion codes of the animals and the frequency and
// weight vectors), and the library's version banner. The genomic set-up
// grows the state records.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dense/matrix.h"
#include "apy/apysub.h"
#include "platform/text.h"
#include "sparse/sparsem.h"
#include "utilities/db_hash.h"

namespace tallix::genomic {

// One matrix that the genomic set-up can build, read or save.
struct matrix_spec {
    std::string name;         // stem of the matrix file (the Read... keywords replace it)
    std::string tag;          // record tag of the file, up to 10 characters
    std::string orig_name;    // file with original identifiers (the ...Orig keywords replace it)
    std::string storage;      // "densem", "dense_symm", "sparse_hashm", "apy_info", "spa22i" or "r8"
    std::string description;  // name in messages and in the options table
    std::int32_t which = 0;   // method code (for G: whichG; for A22: whichA22)
    bool make = false;        // to be built
    bool read = false;        // to be read from its file instead
    bool save = false;        // to be written to its file
    bool test = false;        // to be checked after building (Gi, A22i: inverse times matrix)
};

// The published default state of the xorshift128 generator (Marsaglia 2003).
inline constexpr std::array<std::int32_t, 4> xorshift128_default_seeds = {123456789, 362436069, 521288629, 88675123};

// The settings that `read_genomic_options` sets back at every call; their
// start values are the same.
struct genomic_option_defaults {
    bool read_snp = true;              // the genotype file is to be read
    bool check_callrate = true;        // filter markers by call rate
    bool check_callrateAnim = true;    // filter animals by call rate
    bool monomorphic = true;           // remove monomorphic markers
    bool use_dgv = false;              // SNP effects from direct genomic values
    double exclusion_threshold = 0.01;      // fraction of parent-progeny conflicts
    double exclusion_threshold_snp = 0.1;   // fraction of conflicts for a marker
    std::int32_t exclusion_threshold_nb = 1;
    double high_correlation_freq_diff = 0.025;
    double high_correlation_identical = sp(0.995);
    bool full_binary = true;               // dense matrices in full storage
    bool binaries_files = true;            // matrix files binary
    std::string matrix_format = "full";    // layout word of the matrix files: "full" or "internal"
    bool save_stream = false;              // binary matrix files as byte streams
    bool tuning_on = true;
    bool tunedG_first = true;              // scale G first, then blend with A22
    bool tunedG_snp_effects = true;
    std::int32_t tunedG = 2;
    double alpha = 0.95;
    double beta = 0.05;
    double tau = 1.0;
    double omega = 1.0;
    double gamma = 0.0;
    double delta = 0.0;
    double wGimA22i = 1.0;
    double wGi = 1.0;
    double wA22i = -1.0;
    double minfreq = 0.05;
    double bandwidth = 1.333;
    double freq_center_value = 0.5;
    double freq_scale_value = 0.5;
    double thrWarnCorAG = 0.5;
    double thrStopCorAG = 0.3;
    double thrCorAG = 0.02;
    std::int32_t whichfreq = 2;
    std::int32_t whichfreqScale = 2;
    std::int32_t whichScale = 1;
    double callrate = 0.9;
    double callrateAnim = 0.9;
    double hwe_max_diff = 0.15;
    // Seeds of the Monte Carlo diagonal of the A22-inverse.
    std::array<std::int32_t, 4> seedA22iDiag = xorshift128_default_seeds;
};

// Settings of the genomic library: one field per OPTION keyword (named as
// the keyword), the fields derived from them, and the eleven matrix records.
// Fields outside `genomic_option_defaults` keep their values from one call
// of the option reader to the next. File names are held whole (empty when
// none is given).
struct genomic_options : genomic_option_defaults {
    // ---- Matrices -------------------------------------------------------
    matrix_spec G{"G", "GMATRIX", "G_Orig.txt", "densem", "Genomic Matrix", 1};
    matrix_spec Gi{"Gi", "GINVERSE", "Gi_Orig.txt", "densem", "Inv. Genomic Matrix", 9};
    matrix_spec A22{"A22", "A22MATRIX", "A22_Orig.txt", "densem", "Rel. Matrix A22", 3};  // which 4 after an unordered pedigree
    matrix_spec A22i{"A22i", "A22INVERSE", "A22i_Orig.txt", "densem", "Inv. Rel. Matrix A22", 9};
    matrix_spec GmA22{"GmA22", "GMA22", "GmA22_Orig.txt", "densem", "Genomic - A22 Matrix", 0};
    matrix_spec GimA22i{"GimA22i", "GIMA22I", "GimA22i_Orig.txt", "densem", "Inv. Genomic - A22 Matrix", 0};
    matrix_spec ApyG{"ApyG", "APYG", "ApyG.txt", "apy_info", "Apy Genomic Matrix", 2};
    matrix_spec ApyGi{"ApyGi", "APYGINV", "ApyGi.txt", "apy_info", "Inv. Apy Genomic Matrix", 2};
    matrix_spec spA22i{"spA22i", "SPARSEA22I", "spA22i.txt", "spa22i", "Inv. Sp A22 Components", 0};
    matrix_spec M_mat{"M_mat", "MMATMatrix", "M_Mat_Orig.txt", "densem", "M=A22i * (G-A22) * A22i", 1};
    matrix_spec T{"T", "TMATRIX", "T_Mat.txt", "r8", "T factor for ssGTBLUP", 1};

    // ---- The calling program and the genotype files ----------------------
    std::string program_name;        // the calling program, first 50 characters
    double tol_ginv = 1e-10;         // pivot tolerance of generalised inverses
    std::string SNP_file;            // genotype file
    std::string xref_file;           // its XrefID file
    std::string PLINK_file;          // stem of PLINK .ped/.map files
    std::string PLINK_bfile;         // stem of PLINK .bed/.bim/.fam files
    bool plink_ped = false;          // the genotypes are PLINK text
    bool plink_bed = false;          // the genotypes are PLINK binary
    bool genotypes_given = false;    // a genotype file was named
    std::int32_t H_method = 0;       // 3 on a run with genotypes, 7 without direct inversion of A22
    double wld = 0.6;
    std::string map_file;
    bool map_given = false;
    bool map_with_header = false;    // read by column names
    bool map_snp_names = false;      // marker names read from the map
    bool sort_chrinfo = false;
    bool check_same_position = false;
    std::int32_t maxsnp = 400000;    // longest marker line the readers accept

    // ---- Matrices read with original identifiers --------------------------
    bool read_A22i_orig = false;
    bool read_Gi_orig = false;
    bool read_GimA22i_orig = false;

    // ---- Saving -----------------------------------------------------------
    bool SaveFinalZ = false;
    bool save_all_G = false;          // "SaveG all": the intermediate G matrices too
    bool saveDiagG = false;
    bool saveDiagGRen = false;
    bool saveHinv = false;
    bool saveHinvOrig = false;
    bool saveDiagH = false;
    bool saveDiagHOrig = false;
    std::int32_t methodDiagH = 1;
    bool saveGimA22iOrig = false;
    bool saveGimA22iRen = false;
    bool saveDiagGimA22iRen = false;
    std::int32_t precise_diag_output = 0;
    bool saveDiagApyG = false;
    bool saveDiagApyGRen = false;
    bool saveDiagApyGiRen = false;
    bool saveDiagA22iRen = false;
    bool saveAinv = false;
    bool saveAinvOrig = false;
    bool saveGOrig = false;
    bool saveRawGOrig = false;
    bool saveA22Orig = false;
    bool saveGInverseOrig = false;
    bool saveA22InverseOrig = false;
    bool saveDiagGOrig = false;
    bool saveDiagA22Orig = false;
    bool SaveGmA22stat = false;

    // ---- Original identifiers and matrix file formats ---------------------
    bool readOrigId = false;          // original identifiers from column 10 of the pedigree
    bool read_orig_inverse = false;   // inverses read from their original-identifier files; the
                                      // pedigree reader also keys the identifiers in `origid_table`
    bool new_format = true;           // matrix files with a header

    // ---- G construction, allele frequencies, A22-inverse diagonals ---------
    bool RegGonA = false;
    std::string weights_file;
    bool weightedG = false;
    std::string FreqFile = "freqdata";
    std::int32_t whichA22iDiag = 1;
    std::int32_t nMCrounds = 1000;
    std::int32_t nmRHS = 16;
    std::int32_t threads_A22iDiag = 1;

    // ---- Quality control ----------------------------------------------------
    bool outcallrate = false;
    bool outparent_progeny = false;
    std::int32_t whichsnpdiv = 2;
    bool no_quality_control = false;
    bool restart_after_quality_control = false;
    bool stop_after_quality_control = false;
    bool simpleImputation = false;
    bool saveCleanSNPs = false;
    bool h2_gene_content = false;
    bool excludeCHR = false;
    std::vector<std::int32_t> excludeCHR_list;
    bool includeCHR = false;
    std::vector<std::int32_t> includeCHR_list;
    bool excludeSample = false;
    std::vector<std::int32_t> excludeSample_list;   // positions in the genotype file
    std::int32_t verify_parentage = 3;
    bool trio = false;
    bool missingAIPL = false;
    bool QMSim = false;
    std::int32_t sex_chr = 0;
    bool high_correlation = false;
    bool output_high_correlation = false;

    // ---- SNP effects, LD, windows, checks of G ------------------------------
    bool snp_effect_dgv = false;
    bool snp_effect_gebv = false;
    bool snp_p_value = false;
    bool snp_pev = false;
    bool snp_var = false;
    std::string solv_method;          // 20 characters
    bool calculate_LD = false;
    bool LD_by_chr = false;
    bool LD_by_pos = false;
    std::int32_t LD_window = 200000;
    bool filter_by_LD = false;
    double filter_LD_threshold = sp(0.8);
    double thr_output_LD = sp(0.1);
    bool SNP_moving_average = false;
    std::int32_t moving_average_snps = 30;
    std::int32_t which_weight = 1;
    double belief_prior = 4.0;
    double SNP_variance_limit = std::numeric_limits<double>::max();
    bool windows_variance = false;
    std::int32_t windows_snps = 30;
    bool windows_variance_mbp = false;
    std::int32_t windows_bp = 1000000;
    bool pelvaro_trt_eff = false;
    std::int32_t trt_eff_trait = 0;
    std::int32_t trt_eff_effect = 0;
    std::int32_t windows_variance_type = 1;
    std::int32_t whichqtldiv = 4;
    bool testvarqtl = true;
    bool hwe = false;
    bool check_diagonal_GimA22i = false;
    bool check_high_diagonal_g = false;
    double high_threshold_diagonal_g = sp(1.6);
    bool check_low_diagonal_g = false;
    double low_threshold_diagonal_g = sp(0.7);

    // ---- Parent-progeny exclusion, G-A22 diagnostics, PCA, exports ---------
    bool exclusion_by_count = false;
    std::int32_t number_parent_progeny_evaluations = 100;
    bool out_snp_exclusion_error_rate = false;
    double threshold_duplicate_samples = sp(0.9);
    bool plotpca = false;
    bool plotpca_all = false;
    bool extra_info_pca = false;
    std::string extra_info_pca_file;
    std::int32_t extra_info_pca_column = 0;
    bool hete = false;
    bool savePLINK = false;
    bool plink_clean = true;
    std::int32_t savePLINK_value = 1;
    bool saveCERVUS = false;
    bool saveGENSEL = false;
    bool save_genotype_space = false;
    bool save_hsphase = false;

    // ---- Tuning, eigen and singular values, weights, blending --------------
    double tunedG_a = 0.0;            // G* = a + G b (tuning method 9 and after tuning)
    double tunedG_b = 1.0;
    std::int32_t select_ind_tunedG = 1;
    std::int32_t whichMatVecMult = 2;
    bool snp_svd = false;
    std::int32_t snp_svd_mode = 0;    // 0 stop after the SVD, 1 keep Z in memory, 2 in a file
    bool snp_eigen = false;
    bool G_eigen = false;
    bool GmA22_eigen = false;
    bool sameWeights = true;
    bool blend_g = false;
    std::int32_t whichEDM = 2;

    // ---- Sparse engine, A22-inverse without direct inversion, APY ----------
    bool debug_noA22directinv = false;
    bool saveRedped = false;              // write the reduced pedigree to "redped.ped"
    std::int32_t noA22directinv = 0;      // method that avoids inverting A22; 0 off
    bool benchmark = false;
    bool A22star = false;
    bool SaveA22InverseComponents = false;
    bool ReadA22InverseComponents = false;
    std::string a22i_components_file = "A22icomponents";
    bool ReadExternalInbreeding = false;  // inbreeding of the reduced pedigree read from a file
    std::string external_inbreeding_file;
    bool apy_on = false;
    std::int32_t apy_negative_diag = 0;   // negative diagonals of Gyy: 0 stop, 1 replace
    double negative_diag_value = 1.0;
    bool SaveApyG = false;
    bool apy_chol = false;
    bool new_blending = true;
    bool tuning_coef_apy = true;
    bool snpapy = false;
    bool snpapy_save = false;
    bool snpapy_read = false;
    bool pev_core = false;
    bool savePmatrix = false;

    // ---- Graphics, threads, markers, messages, checks ----------------------
    bool graphics = false;
    std::int32_t graphics_time = 600;
    bool Manhattan_plot = false;
    bool manhattan_plot_gnuplot = false;
    bool manhattan_plot_set = false;
    bool Manhattan_plot_R = false;
    std::string Manhattan_plot_R_format = "pdf";
    std::int32_t plotsnp = 2;
    std::int32_t num_threads_ondrisk = 0;   // threads of the set-up; 0 when not given
    std::int32_t num_threads_iod = 0;       // threads of the iteration-on-data solver; 0 when not given
    bool transpose_markers = false;
    std::int32_t msg = 0;                   // message level
    bool force_extract_pedigree = false;    // cut the parents of genotyped animals above a pedigree loop

    // ---- Derived by the final checks of the reader -------------------------
    bool use_a22 = false;
    bool apy_full = false;
    bool apy_block = false;
    bool stop_after_apy_g = false;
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
    std::int32_t nNonGen = 0;           // pedigree animals without genotypes
    std::vector<std::int32_t> nonGenId; // their pedigree codes, ascending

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
    // The distinct unknown-parent group codes of the file (parents numbered
    // above nanim), ascending: what is kept per group follows the groups
    // present, however large their codes.
    std::vector<std::int32_t> group_codes;
    // OrigID of 0..nanim, then of each code of group_codes; 25 characters each.
    std::vector<char> orig_ids;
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
    // OrigID(g), blank-padded to 25 characters, for g = 0..nanim and for the
    // codes of group_codes.
    std::string_view OrigID(std::int64_t g) const {
        return std::string_view(orig_ids.data() + orig_id_row(g) * static_cast<std::int64_t>(orig_id_length),
                                orig_id_length);
    }
    void set_OrigID(std::int64_t g, std::string_view id);
    // Row of OrigID(g) in orig_ids.
    std::int64_t orig_id_row(std::int64_t g) const;
};

// The dense matrices of genotyped order (genotype order) that the genomic
// set-up leaves for the calling programs, the dense A the calling program may
// fill, and the scale of the last construction of G. G itself belongs to the
// set-up run and is passed to the routines that work on it.
struct genomic_matrices {
    sparsem::densem A;        // numerator relationships of all pedigree animals (filled by the caller)
    sparsem::densem A22;      // pedigree relationships of the genotyped animals
    sparsem::densem GmA22;    // G - A22, weighted
    sparsem::densem Xeye;     // identity of order nGen (H method 5)
    sparsem::densem Gpcg;     // copy of G (H methods 4, 5 and 6)
    sparsem::densem Gi;       // tau times the G-inverse
    sparsem::densem A22i;     // omega times the A22-inverse
    sparsem::densem GimA22i;  // tau inv(G) - omega inv(A22)
    sparsem::densem M;        // the M matrix for the diagonal of H
    sparsem::densem snpapy_Gpp;   // APY core block of G before its inversion ("snpapy")
    sparsem::densem snpapy_Gppi;  // and its inverse
    dense::matrix<double> T;  // T factor of single-step evaluations with T, nSNP x nGen
    std::vector<double> G_diag;  // [k-1]: diagonal of G (second diag(H) method)
    // [q-1]: '0' equation q of no animal of the random group, '1' of an
    // animal without genotype, '2' of a genotyped animal (the conditional
    // products of H = A + Delta).
    std::vector<char> eqGenStatus;
    double scaleG = 1.0;      // scale applied by the last construction of G
};

// Module state of the genomic library, for the life of the process.
genomic_options& genomic_opts();
genomic_matrices& genomic_mats();
genomic_pedigree& genomic_ped();
genomic_genotypes& genomic_geno();
// Z of the genotype record in the layout the options give.
genotypes_ref<double> Z_view();
// The APY structure of the genotyped animals.
apysub::apy& genomic_apy();
// The first effect of the random group whose mixed-model equations the
// genomic equation routines change (the additive animal effect): set by the
// calling program, 0 until then, checked by every routine that reads it.
std::int32_t animal_effect();
void set_animal_effect(std::int32_t effect);
// The keyed table of original identifiers (`origid_table`) set up empty:
// key "OrigID" (25 characters) and the pedigree code "ren".
void init_origid_db();
// Back to the start values (tests).
void reset_genomic_module_state();

// Version of the genomic library.
inline constexpr std::string_view genomic_library_version = "1.308";

// Prints the library's version banner and thread settings, then the build
// information.
void SHOW_GENOMIC_VERSION();
// Two lines: the toolchain and its version, then "Compiled on " date time.
void print_build_info();

}  // namespace tallix::genomic
