// The memory report of the genomic state.
#include "genomic/setup/memory_report.h"

#include <numeric>

#include "genomic_state/genomic.h"
#include "genomic/setup/setup_driver.h"
#include "platform/format.h"
#include "hinverse/genomic_a22i.h"

namespace tallix::genomic {

namespace {

// Divides the byte count by bytes_per_gb (1024^3) and prints the label, the size in GB with three
// decimals and the element count, then adds the same GB value to total. For example, 134,217,728
// eight-byte reals make 1,073,741,824 bytes, printed as 1.000 GB.
void print_size_line(std::string_view label, std::int64_t bytes, std::int64_t elements, double& total) {
    const double gb = static_cast<double>(bytes) / bytes_per_gb;
    print_formatted("(a,f10.3,a,i12,a)", {label, gb, " GB ", elements, " elements"});
    total += gb;
}

// A group of arrays on one line: their size in GB, added to the total.
template <class... Arrays>
void print_group_line(std::string_view label, double& total, const Arrays&... arrays) {
    // Sums the arrays in their own accumulator first, so the line shows the group's share and
    // total grows by the same amount. No element count is printed, since the arrays can differ in
    // element type.
    double group = 0.0;
    add_array_size(group, arrays...);
    print_formatted("(a,f10.3,a)", {label, group, " GB "});
    total += group;
}

// APY blocks count only when apy.type is 2 or more. Below that, including type 1 (the full APY
// G-inverse in check_apy), one "not allocated" line is printed and total is unchanged.
void print_apy_lines(const apysub::apy& apy, double& total) {
    if (apy.type < 2) {
        print_formatted("(a,a)", {"   Apy:           ", "not allocated"});
        return;
    }
    print_group_line("   Apy Gpp:       ", total, apy.Gpp);
    print_group_line("   Apy Gpy:       ", total, apy.Gpy);
    print_group_line("   Apy Gyy:       ", total, apy.Gyy);
    print_group_line("   Apy Mp:        ", total, apy.Mp);
    // Each array adds its element count times the size of its element type, so arrays of different
    // real types can share one line.
    print_group_line("   Apy misc real: ", total, apy.freq, apy.denomY, apy.wjj, apy.wsnp);
    print_group_line("   Apy misc int:  ", total, apy.perm, apy.iperm);
}

}  // namespace

// Counts only the characters of each text (its size), not the string objects or their spare
// capacity. For example, {"ab", "cde"} gives 5 bytes.
std::int64_t array_bytes(const std::vector<std::string>& texts) {
    return std::accumulate(texts.begin(), texts.end(), std::int64_t{0},
                           [](std::int64_t sum, const std::string& t) { return sum + static_cast<std::int64_t>(t.size()); });
}

// An empty A.a counts as not allocated. Otherwise the bytes come from the array_bytes overload
// that matches A.a, and the element count is A.a's size.
void memory_line_densem(const sparsem::densem& A, double& total, std::string_view label) {
    if (A.a.empty()) {
        print_formatted("(a,a)", {label, "not allocated"});
        return;
    }
    print_size_line(label, array_bytes(A.a), static_cast<std::int64_t>(A.a.size()), total);
}

// The size is the sum of all three arrays a, ia and ja, but the element count is only the number
// of stored values in a. The allocated() check decides the "not allocated" line.
void memory_line_ija(const sparsem::sparse_ija& A, double& total, std::string_view label) {
    if (!A.allocated()) {
        print_formatted("(a,a)", {label, "not allocated"});
        return;
    }
    print_size_line(label, array_bytes(A.a) + array_bytes(A.ia) + array_bytes(A.ja),
                    static_cast<std::int64_t>(A.a.size()), total);
}

// Takes each state record once by reference, then prints lines in a fixed order. Each line adds
// its GB to the one running total, which is printed last.
void print_memory_report() {
    const genomic_matrices& m = genomic_mats();
    const genomic_a22i_components& c = genomic_a22i();
    const genomic_pedigree& ped = genomic_ped();
    const genomic_genotypes& geno = genomic_geno();
    const genomic_options& o = genomic_opts();
    double total = 0.0;

    memory_line_densem(m.A, total, "   dense A:       ");
    memory_line_densem(m.A22, total, "   dense A22:     ");
    memory_line_densem(m.GmA22, total, "   dense GmA22:   ");
    memory_line_densem(m.Xeye, total, "   dense Xeye:    ");
    memory_line_densem(m.Gpcg, total, "   dense Gpcg:    ");
    memory_line_densem(m.Gi, total, "   dense Gi:      ");
    memory_line_densem(m.A22i, total, "   dense A22i:    ");
    memory_line_densem(m.GimA22i, total, "   dense GimA22i: ");
    memory_line_ija(c.Ai11f, total, "   sparse Ai11f:  ");
    memory_line_ija(c.Ai21, total, "   sparse Ai21:   ");
    memory_line_ija(c.Ai22, total, "   sparse Ai22:   ");
    // Passes the APY state from its own accessor; it is not among the records fetched above.
    print_apy_lines(genomic_apy(), total);

    print_group_line("   misc int:      ", total, ped.ped_cols, geno.genId, geno.nonGenId, geno.animal_exclusion,
                     geno.snp_map, o.excludeCHR_list, o.includeCHR_list, o.excludeSample_list, ped.birth_key,
                     ped.parent_role, c.iperm);
    print_group_line("   misc real:     ", total, ped.F, geno.Z, geno.freq, geno.snp_weights, c.A22iD);
    print_group_line("   misc char:     ", total, geno.snp_names, m.eqGenStatus, ped.orig_ids);
    // The reduced pedigree has its own accessor and is fetched only here, for the last group.
    const a22matrix::redped& rp = genomic_redped();
    print_group_line("   misc type:     ", total, rp.ped_cols, rp.oldid, rp.genid, rp.F);

    print_formatted("(/,a,f10.3,a)", {" * Total usage    ", total, " GB "});
}

}  // namespace tallix::genomic
