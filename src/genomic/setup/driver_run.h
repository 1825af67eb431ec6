// The set-up driver for one random effect, cut into its stages: what one run
// holds for itself, the stages in the order `SETUP_GENOMIC_MAIN` runs them,
// and the messages and files that several stages share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dense/matrix.h"
#include "genomic_state/genomic.h"
#include "genomic/snps/snps.h"
#include "sparse/sparsem.h"

namespace tallix::genomic {

// What one run of the driver owns: its arguments, the thread count of a
// default parallel region when it started, the working G (never module
// state) and the work vectors that the quality control fills and the
// construction of G reads. Freed when the run ends.
struct genomic_driver_run {
    std::int32_t effect = 0;
    std::int32_t pedigree_unit = 0;  // the caller's renumbered pedigree, open
    std::int32_t start_thread_count = 0;
    sparsem::densem G{};
    precreateg_context prepared{};
};

// ---- Stages, in the order of the run ----------------------------------------

// Stopwatch, thread count and banner.
void start_driver_run(genomic_driver_run& run);
// The pedigree, the options table, the genotype list of the XrefID file and
// the genotyped and non-genotyped animals. False when no genotypes are given
// (the run ends there).
bool read_pedigree_and_genotype_list(genomic_driver_run& run);
// The T-factor mode (options switched for it) or the APY core and young
// animals.
void set_up_t_mode_or_apy(genomic_driver_run& run);
// The groups of the effect (metafounders, A22star) and A22 built or read.
void obtain_a22(genomic_driver_run& run);
// Genotypes read, quality control and Z prepared, the user's stop and the
// restart point. False when the run ends here with restart set.
bool read_genotypes_and_check(genomic_driver_run& run, bool& restart);
// G built, read or made as APY blocks, its diagnostics and adjustments
// towards A22, the final statistics and files.
void obtain_g(genomic_driver_run& run);
// The built G: its diagnostics against A22, the regression adjustment,
// tuning, blending and the constants gamma and delta, the final statistics
// of A22 and G and their files.
void adjust_dense_g(genomic_driver_run& run);
// The end of the G stage when no dense G was built here: the final A22.
void report_final_a22_only();
// The APY blocks of G: tuning, blending, constants and their files.
void adjust_apy_g_blocks(genomic_driver_run& run);
// GmA22 and the inverses of A22 and G, built or read, scaled and saved.
void obtain_gma22_and_inverses(genomic_driver_run& run);
// The APY G-inverse blocks (when no dense G-inverse is held) and GimA22i.
void obtain_apy_inverse_and_gima22i(genomic_driver_run& run);
// The A22-inverse components, the diagonal files, M, T, the memory report
// and the closing line.
void finish_driver_run(genomic_driver_run& run);
// Parts of the last stage: the A22-inverse components of H method 7, read
// or built, omega applied, saved when asked; the diagonal files of the
// A22-inverse and of GimA22i that the options ask for.
void obtain_a22i_components(const genomic_driver_run& run);
void write_inverse_diagonal_files();

// ---- What the stages share ---------------------------------------------------

// Line format of the dense APY G (or G-inverse) triplet files and row format
// of the APY block files.
inline constexpr std::string_view apy_triplet_format = "(2(i0,x),f0.12)";
inline constexpr std::string_view apy_block_row_format = "(*(X,f0.12))";

// message"name" on one line (name without trailing blanks).
void print_file_line(std::string_view message, std::string_view name);
// An empty line, a blank and dashes as long as the title (or a blank and
// dash_count dashes), the title, the dashes again; blank_after adds an empty
// line after them.
void print_matrix_header(std::string_view title, bool blank_after = false, std::size_t dash_count = 0);
// Genotyped animals marked for removal by the quality control stop the
// mode without direct inversion of A22, in a box that says how to clean
// the data.
void stop_if_unqualified_genotypes();
// The matrix in the current file format ("new_format" with `matrix_format`
// and `binaries_files`, else the "internal" layout), with the tag given
// (the writer's default when absent).
void write_matrix_file(const sparsem::densem& M, std::string_view file, std::optional<std::string_view> tag);
// The matrix as text with original identifiers, in the writer of the
// current format.
void write_matrix_file_orig(const sparsem::densem& M, std::string_view file);
// The file line message"name" and the matrix under the record's name and
// tag; with original identifiers under its orig_name.
void save_matrix(const sparsem::densem& M, const matrix_spec& spec, std::string_view message);
void save_matrix_orig(const sparsem::densem& M, const matrix_spec& spec, std::string_view message);
// The statistics of M under the record's description when "msg" is 1 or
// more.
void print_statistics_if_verbose(sparsem::densem& M, const matrix_spec& spec);
// The whole of M with the title and row format when "msg" is above 100.
void print_matrix_if_detailed(const sparsem::densem& M, std::string_view title, std::string_view format);
// M as a dense view of its n x n elements.
dense::matrix_ref<const double> densem_view(const sparsem::densem& M);
// M(1,1), ..., M(n,n).
std::vector<double> diagonal_of(const sparsem::densem& M);

// Files of one value per genotyped animal (values in genotype order), on
// the matrix-file unit, replaced when they exist:
// "(a,1x,g0.10)" the trimmed OrigID and the value;
void write_diagonal_orig(std::string_view file, std::span<const double> values);
// "(i0,1x,f0.12)" the pedigree code and the value;
void write_diagonal_ren(std::string_view file, std::span<const double> values);
// one unformatted record per animal: its position (int32), the value.
void write_diagonal_binary(std::string_view file, std::span<const double> values);

}  // namespace tallix::genomic
