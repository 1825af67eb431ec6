// Principal components of G: the six largest eigenvalues with their share of
// the trace, and PC1 against PC2 of every genotyped animal in a file with
// its gnuplot script, by the categories of a user's file when one is given.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dense/blas_calls.h"
#include "genomic/grm/diagnostics.h"
#include "genomic/snps/report_files.h"
#include "genomic_state/fixed_units.h"
#include "model/options.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/spawn.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"
#include "utilities/db_hash.h"
#include "utilities/stopwatch.h"

namespace tallix::genomic {

namespace {

// Limits of the category file: at most 20 words a line, each cut or padded to 20 characters, and
// lines cut to 1024 characters.
constexpr std::size_t category_words = 20;
constexpr std::size_t category_word_length = 20;
constexpr std::size_t category_line_length = 1024;

// The largest eigenvalues of G (descending) and the first two eigenvectors.
struct leading_components {
    std::vector<double> values;  // up to six
    std::vector<double> pc1, pc2;
};

// The top min(6, n) eigenpairs of the symmetric G by DSYEVR.
leading_components leading_eigenpairs(const sparsem::densem& G) {
    // With n = 0 the values are empty and pc1 and pc2 are empty vectors. The pc vectors are
    // zero-filled first, so pc2 stays zero when only one eigenpair is found.
    const int n = G.n;
    leading_components result;
    result.pc1.assign(static_cast<std::size_t>(n), 0.0);
    result.pc2.assign(static_cast<std::size_t>(n), 0.0);
    if (n == 0) return result;
    // LAPACK numbers eigenvalues in ascending order, so the index range il..iu selects the largest
    // ones. For n = 10, wanted is 6, giving il 5 and iu 10.
    const int wanted = std::min(6, n);
    // The copy is needed because DSYEVR overwrites its input matrix. G is taken by const and stays
    // unchanged.
    std::vector<double> A(G.a.begin(), G.a.end());
    std::vector<double> w(static_cast<std::size_t>(n)), Z(static_cast<std::size_t>(n) * wanted);
    std::vector<int> isuppz(2 * static_cast<std::size_t>(wanted));
    const int il = n - wanted + 1, iu = n;
    int found = 0, iwork_size = 0;
    double work_size = 0.0;
    // The first call, with work lengths of -1, is a workspace query. It only returns the sizes
    // needed in work_size and iwork_size, and the second call does the decomposition.
    dense::blas::syevr('V', 'I', 'U', n, A.data(), n, 0.0, 0.0, il, iu, 0.0, found, w.data(), Z.data(), n,
                       isuppz.data(), &work_size, -1, &iwork_size, -1);
    const int lwork = static_cast<int>(work_size), liwork = iwork_size;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    std::vector<int> iwork(static_cast<std::size_t>(liwork));
    const int info = dense::blas::syevr('V', 'I', 'U', n, A.data(), n, 0.0, 0.0, il, iu, 0.0, found, w.data(),
                                        Z.data(), n, isuppz.data(), work.data(), lwork, iwork.data(), liwork);
    if (info != 0) stop(fmt("(A,I0)", " PCA: the eigen decomposition of G failed, info=", info));
    // w holds the found values in ascending order, so walking back from the end stores them
    // largest first.
    for (int k = found - 1; k >= 0; --k) result.values.push_back(w[static_cast<std::size_t>(k)]);
    const auto column = [&](int k) { return Z.begin() + static_cast<std::ptrdiff_t>(k) * n; };
    // Z's columns follow w's order, so the last column belongs to the largest eigenvalue (PC1) and
    // the one before it to PC2.
    std::copy_n(column(found - 1), n, result.pc1.begin());
    if (found > 1) std::copy_n(column(found - 2), n, result.pc2.begin());
    return result;
}

// The trace equals the sum of all eigenvalues of G, so it serves as the denominator for the
// explained share without computing every eigenvalue.
double pca_trace_of_g(const sparsem::densem& G) {
    double S = 0.0;
    for (std::int64_t i = 0; i < G.n; ++i) S += G.a[static_cast<std::size_t>(i * G.n + i)];
    return S;
}

void open_pca_file(int unit, std::string_view file) { open_report(unit, file); }

// The script ends with a pause of graphics_time seconds and then exit. gnuplot is run only when
// plot is set, and a nonzero return leaves the script on disk with a warning.
void finish_pca_script(int unit, std::string_view file, bool plot) {
    write_formatted(unit, "(A,1X,I0)", {"pause", genomic_opts().graphics_time});
    write_free(unit, "exit");
    close_report(unit);
    if (!plot) return;
    if (run_program_argv({"gnuplot", std::string(file)}, true) != 0)
        write_line(stdout_unit, " WARNING: gnuplot cannot be started; the plot script is left in \"" +
                                    std::string(file) + "\"");
}

// Writes one "pc1 pc2" line per animal, in genotype order, to pc1vspc2. The script f2 plots column
// 1 against column 2 as a single series.
void plot_without_categories(const leading_components& pcs, bool plot) {
    open_pca_file(pc_data_unit, "pc1vspc2");
    for (std::size_t i = 0; i < pcs.pc1.size(); ++i) write_free(pc_data_unit, pcs.pc1[i], pcs.pc2[i]);
    close_report(pc_data_unit);
    open_pca_file(pc_script_unit, "f2");
    write_line(pc_script_unit, "set title '  PC1 vs PC2'");
    write_free(pc_script_unit, "set nokey");
    write_formatted(pc_script_unit, "(A24,A)", {"plot 'pc1vspc2'", " using 1:2 w points pt 6 ps .5 t '"});
    finish_pca_script(pc_script_unit, "f2", plot);
}

// The line's words, each kept to its first 20 characters and padded to 20;
// the category is the word of the key column (blank when the line has fewer
// words).
std::string category_of(std::string_view line, std::int32_t column) {
    // Every word slot starts as 20 blanks, so a line with fewer words than the key column yields a
    // blank category rather than a leftover value.
    std::array<std::string, category_words> words;
    words.fill(std::string(category_word_length, ' '));
    std::int32_t count = 0;
    model::nums2(line, count, {}, words);
    return words[static_cast<std::size_t>(column - 1)];
}

bool read_category_line(std::string& line) {
    // Returns false at end of file or on a read error. That stops both the counting pass and the
    // writing pass.
    if (read_line(extra_info_pca_unit, line) != iostat_ok) return false;
    if (line.size() > category_line_length) line.resize(category_line_length);
    return true;
}

// The table is static and outlives a call. init_db resets it each time plot_with_categories runs.
utilities::db_hash& pca_info_table() {
    static utilities::db_hash table;
    return table;
}

// Works in two passes over the category file. The first pass counts the lines and stores each
// line's key in the table, and seqno then numbers the keys found. The second pass, after a rewind,
// writes each animal's PCs with its category number and exclusion code, then writes one plot entry
// per category.
void plot_with_categories(const leading_components& pcs, bool plot) {
    const genomic_options& opts = genomic_opts();
    const genomic_genotypes& geno = genomic_geno();
    const std::int32_t column = opts.extra_info_pca_column;
    if (column < 1 || column > static_cast<std::int32_t>(category_words))
        stop("Error: extra_info_pca key column must be 1 to 20");
    utilities::db_hash& table = pca_info_table();
    utilities::init_db(table);
    utilities::add_fields(table, "key", "char", static_cast<std::int32_t>(category_word_length));
    utilities::add_fields(table, "seqno", "int");
    utilities::set_index(table, "key");
    utilities::align_db(table, 100);
    // A missing file reads as empty; it is never created.
    const bool opened = open_unit(extra_info_pca_unit, {.file = opts.extra_info_pca_file, .status = file_status::old,
                                                  .action = file_action::read}) == iostat_ok;
    std::int64_t rows = 0;
    std::string line;
    while (opened && read_category_line(line)) {
        ++rows;
        utilities::insert_el_char(table, "key", category_of(line, column));
    }
    std::int32_t categories = 0;
    // The count comes from walking the table, so it counts the entries the table holds rather than
    // the lines read.
    for (bool more = utilities::move_rec(table, "first"); more; more = utilities::move_rec(table, "next")) ++categories;
    if (opts.msg > 0) print("number of rows from extra information file:", rows, "   items:", categories);
    // The file must have exactly one line per genotyped animal, because line i is paired with
    // pc1[i] and pc2[i].
    if (rows != geno.nGen) {
        if (opened) close_unit(extra_info_pca_unit);
        print("Error number of rows from extra information file for PCA does not match number of Genotyped Animals");
        stop();
    }
    utilities::renumber_db(table, "seqno");
    if (opened) rewind_unit(extra_info_pca_unit);
    open_pca_file(pc_data_unit, "pc1vspc2t");
    if (opts.plotpca_all) open_pca_file(pc_all_data_unit, "pc1vspc2t_all");
    for (std::int64_t i = 0; i < rows && read_category_line(line); ++i) {
        if (!utilities::find_el_char(table, category_of(line, column))) {
            print("error not found index");
            stop();
        }
        std::int32_t s = 0;
        utilities::get_el_int(table, "seqno", s);
        // Animals past the end of the exclusion list get code 0. Only code-0 rows go to pc1vspc2t,
        // while the _all file takes every row.
        const std::int32_t code = i < static_cast<std::int64_t>(geno.animal_exclusion.size())
                                      ? geno.animal_exclusion[static_cast<std::size_t>(i)]
                                      : 0;
        const auto k = static_cast<std::size_t>(i);
        // The columns are PC1, PC2, category number, exclusion code and the original line. The
        // scripts select a category by testing column 3.
        const std::string text = fmt("(2(G11.4,1X),2(I0,1X),A)", pcs.pc1[k], pcs.pc2[k], s, code, trim_right(line));
        if (code == 0) write_line(pc_data_unit, text);
        if (opts.plotpca_all) write_line(pc_all_data_unit, text);
    }
    close_report(pc_data_unit);
    if (opts.plotpca_all) close_report(pc_all_data_unit);
    if (opened) close_unit(extra_info_pca_unit);

    open_pca_file(pc_script_unit, "f3");
    write_line(pc_script_unit, "set title '  PC1 vs PC2'");
    // The opening "plot " is written with the flag false. Each category entry below passes the
    // flag as true only for the last category, so all entries form one plot command.
    write_formatted(pc_script_unit, "(A24)", {"plot "}, false);
    if (opts.plotpca_all) {
        open_pca_file(pc_all_script_unit, "f4");
        write_line(pc_all_script_unit, "set title '  PC1 vs PC2 (included removed individuals)'");
        write_formatted(pc_all_script_unit, "(A24)", {"plot "}, false);
    }
    std::int32_t j = 0;
    for (bool more = utilities::move_rec(table, "first"); more; more = utilities::move_rec(table, "next")) {
        ++j;
        std::int32_t s = 0;
        std::string key(category_word_length, ' ');
        utilities::get_el_int(table, "seqno", s);
        utilities::get_el_char(table, "key", key);
        // Entries are separated by "' , " and the last is closed with "' ". The quote opened in
        // the entry text before the title closes it, and gnuplot_quote escapes the key.
        const std::string tail = gnuplot_quote(trim_right(key)) + (j < categories ? "' , " : "' ");
        const bool last = j == categories;
        // Points outside the category map to 1/0, which gnuplot treats as undefined and does not
        // draw. This gives one coloured series per category.
        write_formatted(pc_script_unit, "(A,I0,3A)",
                        {" 'pc1vspc2t' u 1:(($3==", s, " ) ? $2 : 1/0) w points pt 6 ps 1 t '", tail, ""}, last);
        if (opts.plotpca_all)
            write_formatted(pc_all_script_unit, "(A,I0,3A)",
                            {" 'pc1vspc2t_all' u 1:(($3==", s, " ) ? $2 : 1/0) w points pt 6 ps 1 t '", tail, ""},
                            last);
    }
    finish_pca_script(pc_script_unit, "f3", plot);
    if (opts.plotpca_all) finish_pca_script(pc_all_script_unit, "f4", plot);
}

}  // namespace

void calculate_pca(const sparsem::densem& G, bool plot) {
    utilities::stopwatch_start("start");
    write_line(stdout_unit, "");
    print("Calculating PCA ");
    const leading_components pcs = leading_eigenpairs(G);
    const double S = pca_trace_of_g(G);
    if (genomic_opts().msg > 0) print_formatted("(A,F10.2)", {" Sum Eigenvalues", S});
    print("First 6 PC");
    print("         Eigenvalue  % Explained");
    for (std::size_t k = 0; k < pcs.values.size(); ++k)
        print_formatted("(A,I6,2G11.4)", {"   PC:", static_cast<std::int64_t>(k + 1), pcs.values[k],
                                          100.0 * pcs.values[k] / S});
    double seconds = 0.0;
    utilities::stopwatch("stop", &seconds);
    print("  PCA elapsed time:", seconds);
    if (genomic_opts().extra_info_pca)
        plot_with_categories(pcs, plot);
    else
        plot_without_categories(pcs, plot);
}

}  // namespace tallix::genomic
