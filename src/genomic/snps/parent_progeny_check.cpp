// The parent-progeny check of the quality control before G: Mendelian
// conflicts of genotyped progeny with their genotyped sire and dam, first
// per marker (markers with too high an error rate are excluded with code 5),
// then per animal-parent pair (a pair with too many opposing homozygotes is
// a conflict: reported, handed to the parent search, or its progeny marked
// with animal code 2), with the reports on standard output and in
// "Gen_conflicts" (unit 876), "Gen_conflicts_all" (877),
// "SNP_Mendelian_error_rate" (791) and the new pedigree (878, 879).
//
// The genotypes are held as 8-bit codes once per phase; the pair counts run
// in parallel, and everything they lead to (counters, lines, the search) in
// pedigree order afterwards, so that nothing depends on the thread count.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "genomic/snps/detail.h"
#include "genomic/snps/report_files.h"
#include "genomic/snps/snps.h"
#include "genomic_state/fixed_units.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/units.h"

namespace tallix::genomic {

namespace {

// Fill value of the new pedigree table. Columns 4 and 5 keep this largest int32 value unless the
// parent search writes them, because only columns 0–3 are copied from the pedigree.
constexpr std::int32_t no_assigned_count = std::numeric_limits<std::int32_t>::max();

// An animal and its parents in the pedigree and the genotype list.
struct family {
    // g is the animal's genotype row (pedigree column 4), and s and d are its sire's and dam's
    // pedigree numbers (columns 2 and 3). gs and gd are the parents' genotype rows. In every
    // field, 0 means none.
    std::int32_t g = 0, s = 0, d = 0, gs = 0, gd = 0;
};
// A parent number below 1 leaves gs or gd at 0, so an unknown parent's genotype row is never
// looked up.
family family_of(const genomic_pedigree& ped, std::int32_t i) {
    family f{ped.ped(i, 4), ped.ped(i, 2), ped.ped(i, 3), 0, 0};
    if (f.s >= 1) f.gs = ped.ped(f.s, 4);
    if (f.d >= 1) f.gd = ped.ped(f.d, 4);
    return f;
}

// Counters of each genotyped animal in the animal check.
struct animal_counts {
    // Each vector has one slot per genotyped animal, indexed by genotype row minus 1. The counts
    // cover the animal's role as progeny, as sire and as dam.
    explicit animal_counts(std::size_t n)
        : sire_conflicts(n), sire_tests(n), dam_conflicts(n), dam_tests(n), own_conflicts(n), own_tests(n) {}
    std::vector<std::int32_t> sire_conflicts, sire_tests, dam_conflicts, dam_tests, own_conflicts, own_tests;
};

// Sends the same formatted line to standard output and to "Gen_conflicts".
void print_both(std::string_view fmt, out_list items) {
    print_formatted(fmt, items);
    write_formatted_or_stop(gen_conflicts_unit, fmt, items);
}

// Markers: the evaluations of each marker that show a Mendelian
// inconsistency, over pairs, or trios with "trio". Returns the number of
// evaluations.
std::int32_t count_marker_conflicts(const genotype_code_rows& codes, std::span<const std::int8_t> snp_exclusion,
                                    std::span<std::int32_t> snp_conflicts) {
    // Counts only genotyped animals that have at least one genotyped parent and exclusion code 0.
    // In trio mode, an animal whose two parents are both usable gives one trio evaluation;
    // otherwise each usable parent gives one pair evaluation. For example, an animal with both
    // parents usable adds 1 evaluation in trio mode and 2 without it.
    const genomic_pedigree& ped = genomic_ped();
    const std::vector<std::int32_t>& excluded = genomic_geno().animal_exclusion;
    const bool trio = genomic_opts().trio;
    // g is a 1-based genotype row, so the exclusion vector is read at g − 1.
    const auto in_use = [&](std::int32_t g) { return excluded[static_cast<std::size_t>(g - 1)] == 0; };
    std::int32_t evaluations = 0;
    snps_detail::parallel_ranges(ped.nanim, codes.markers, [&](std::int64_t first, std::int64_t last) {
        // Each range adds into its own conflicts vector. The integer sums are merged under the
        // critical section, so the totals do not depend on how the animals are split.
        std::vector<std::int32_t> conflicts(snp_conflicts.size(), 0);
        std::int32_t done = 0;
        for (auto i = static_cast<std::int32_t>(first + 1); i <= last; ++i) {
            const family f = family_of(ped, i);
            if (f.g == 0 || (f.gs == 0 && f.gd == 0) || !in_use(f.g)) continue;
            const auto progeny = codes.row(f.g);
            const bool sire = f.gs > 0 && in_use(f.gs), dam = f.gd > 0 && in_use(f.gd);
            if (trio && sire && dam) {
                snps_detail::add_trio_conflicts(codes.row(f.gs), codes.row(f.gd), progeny, snp_exclusion, conflicts);
                ++done;
                continue;
            }
            // A parent that is missing or excluded appears as 0 and is skipped, so it adds no
            // evaluation.
            for (const std::int32_t parent : {sire ? f.gs : 0, dam ? f.gd : 0}) {
                if (parent == 0) continue;
                snps_detail::add_pair_conflicts(progeny, codes.row(parent), snp_exclusion, conflicts);
                ++done;
            }
        }
#pragma omp critical(parent_progeny_marker_counts)
        {
            for (std::size_t j = 0; j < conflicts.size(); ++j) snp_conflicts[j] += conflicts[j];
            evaluations += done;
        }
    });
    return evaluations;
}

// Excludes the markers whose error rate reaches the limit (mode 3 only) and
// reports the rates. Returns the number excluded.
std::int32_t exclude_conflicting_markers(std::int32_t verify_parentage, std::int32_t evaluations,
                                         std::span<const std::int32_t> snp_conflicts,
                                         std::span<std::int8_t> snp_exclusion) {
    // Writes the rate of every marker in all modes but excludes markers only in mode 3. The rate
    // is the marker's conflicts over all evaluations, computed in float. For example, 12 conflicts
    // over 4000 evaluations gives 0.003. The caller skips this step when evaluations fall below
    // number_parent_progeny_evaluations.
    const genomic_options& o = genomic_opts();
    if (o.out_snp_exclusion_error_rate) {
        open_report(snp_error_rate_unit, "SNP_Mendelian_error_rate");
        print_formatted("(/,A)", {"    Statistics for SNP Mendelian error rate in file:\"SNP_Mendelian_error_rate\""});
    }
    // Markers with code 0, counted before this step excludes any.
    const auto in_use = static_cast<std::int32_t>(std::count(snp_exclusion.begin(), snp_exclusion.end(), 0));
    print_formatted("(/,A,I0)", {"    Total number of effective SNP: ", in_use});
    write_formatted_or_stop(gen_conflicts_unit, "(A,I0)", {"    Total number of effective SNP: ", in_use});
    print_formatted("(A,I0)", {"    Total number of parent-progeny evaluations: ", evaluations});
    const format rate_line("(A,3I10,F10.4)");
    const genotypes_ref<double> Z = Z_view();
    std::int32_t excluded = 0;
    for (std::size_t j = 0; j < snp_conflicts.size(); ++j) {
        const float rate = static_cast<float>(snp_conflicts[j]) / static_cast<float>(evaluations);
        if (o.out_snp_exclusion_error_rate)
            write_formatted(snp_error_rate_unit, rate_line,
                            {" Snp ", static_cast<std::int32_t>(j + 1), snp_conflicts[j], evaluations, rate});
        // Requiring at least one conflict keeps a threshold of 0 from excluding markers without
        // conflicts. A marker that already has a code is left unchanged.
        if (snp_conflicts[j] > 0 && static_cast<double>(rate) >= o.exclusion_threshold_snp && verify_parentage == 3 &&
            snp_exclusion[j] == 0) {
            snp_exclusion[j] = 5;
            snps_detail::set_marker_missing(Z, static_cast<std::int64_t>(j));
            ++excluded;
        }
    }
    if (o.out_snp_exclusion_error_rate) close_report(snp_error_rate_unit);
    // In modes other than 3, this count is always 0.
    print_both("(A,I0)", {"    Number of SNPs with Mendelian conflicts: ", excluded});
    return excluded;
}

// Opposing homozygotes of each animal with its sire and its dam where the
// animal check tests them (-1 where it does not), in parallel.
struct pair_counts {
    // Indexed by pedigree number, with slot 0 unused. A value of −1 means the pair was not tested.
    std::vector<std::int32_t> sire, dam;  // by pedigree number
};
pair_counts count_pair_homozygotes(const genotype_code_rows& codes) {
    const genomic_pedigree& ped = genomic_ped();
    const std::vector<std::int32_t>& excluded = genomic_geno().animal_exclusion;
    const bool trio = genomic_opts().trio;
    // Exclusion codes 0 and 2 are tested. Animals already marked by this check's code 2 stay in,
    // while other codes, such as low call rate, drop out.
    const auto tested = [&](std::int32_t g) {
        const std::int32_t c = excluded[static_cast<std::size_t>(g - 1)];
        return c == 0 || c == 2;
    };
    pair_counts c{std::vector<std::int32_t>(static_cast<std::size_t>(ped.nanim) + 1, -1),
                  std::vector<std::int32_t>(static_cast<std::size_t>(ped.nanim) + 1, -1)};
    snps_detail::parallel_ranges(ped.nanim, codes.markers, [&](std::int64_t first, std::int64_t last) {
        for (auto i = static_cast<std::int32_t>(first + 1); i <= last; ++i) {
            const family f = family_of(ped, i);
            if (f.g == 0 || (f.gs == 0 && f.gd == 0) || !tested(f.g)) continue;
            // In trio mode, an animal with both parents genotyped is not tested by pairs here,
            // whatever the parents' exclusion codes.
            if (trio && f.gs > 0 && f.gd > 0) continue;
            const auto progeny = codes.row(f.g);
            const auto at = static_cast<std::size_t>(i);
            // Each animal writes only its own slots, so the parallel ranges never write the same
            // entry.
            if (f.gs > 0 && tested(f.gs)) c.sire[at] = count_opposing_homozygotes(progeny, codes.row(f.gs));
            if (f.gd > 0 && tested(f.gd)) c.dam[at] = count_opposing_homozygotes(progeny, codes.row(f.gd));
        }
    });
    return c;
}

// Lists only animals with at least one conflict as progeny, sire or dam. The first column is the
// 1-based genotype row and the second its ID.
void write_conflict_table(const animal_counts& counts) {
    const genomic_genotypes& geno = genomic_geno();
    const bool orig_ids = genomic_opts().readOrigId;
    write_free(gen_conflicts_unit, "");
    if (orig_ids)
        write_formatted_or_stop(gen_conflicts_unit, "(2A12,1X,20A12)",
                                {"#_Gen", "Kestr_Id", "OrigId", "#_sire", "tot_#_sire", "#_dam", "tot_#_dam", "#_ind",
                                 "tot_#_ind"});
    else
        write_formatted_or_stop(gen_conflicts_unit, "(20A12)",
                                {"#_Gen", "Kestr_Id", "#_sire", "tot_#_sire", "#_dam", "tot_#_dam", "#_ind",
                                 "tot_#_ind"});
    const format row("(8I12)"), id_row("(2I12,1X,A12,6I12)");
    for (std::size_t k = 0; k < counts.own_tests.size(); ++k) {
        if (counts.sire_conflicts[k] + counts.dam_conflicts[k] + counts.own_conflicts[k] == 0) continue;
        const auto animal = static_cast<std::int32_t>(k + 1);
        const std::int32_t id = geno.genId[k];
        if (orig_ids)
            write_formatted(gen_conflicts_unit, id_row,
                            {animal, id, trim_right(genomic_ped().OrigID(id)), counts.sire_conflicts[k],
                             counts.sire_tests[k], counts.dam_conflicts[k], counts.dam_tests[k],
                             counts.own_conflicts[k], counts.own_tests[k]});
        else
            write_formatted(gen_conflicts_unit, row,
                            {animal, id, counts.sire_conflicts[k], counts.sire_tests[k], counts.dam_conflicts[k],
                             counts.dam_tests[k], counts.own_conflicts[k], counts.own_tests[k]});
    }
}

// Rows start at 1 because row 0 is unused. Each row writes its numbers and labelled IDs to one
// unit and the bare IDs to the other.
void write_new_pedigree(const new_pedigree_table& p) {
    const format numbers("(6(I0,1X),3(A,1X))"), names("(3(A,1X))");
    for (std::int64_t r = 1; r < p.rows(); ++r) {
        const std::int32_t a = p(r, 0), s = p(r, 1), d = p(r, 2);
        write_formatted(new_pedigree_unit, numbers,
                        {a, s, d, p(r, 3), p(r, 4), p(r, 5), snps_detail::pedigree_id(a, true),
                         snps_detail::pedigree_id(s, true), snps_detail::pedigree_id(d, true)});
        write_formatted(new_pedigree_ids_unit, names,
                        {snps_detail::pedigree_id(a, false), snps_detail::pedigree_id(s, false),
                         snps_detail::pedigree_id(d, false)});
    }
}

void print_box(std::int32_t verify_parentage) {
    static constexpr std::string_view detect[] = {"   ***************************************************************",
                                                  "   ** OPTION 1 - Conflicts were only detected - No changes !!!! **",
                                                  "   ***************************************************************"};
    static constexpr std::string_view search[] = {"   **************************************************",
                                                  "   ** OPTION 2 - Detect and search for parent      **",
                                                  "   **            not implemented - No changes !!!! **",
                                                  "   **************************************************"};
    static constexpr std::string_view remove[] = {
        "   ****************************************************************",
        "   **      ALL PROGENY with conflicts will be removed !!!!       **",
        "   **                                                            **",
        "   **     Use ambrisel program to correct conflicts !!      **",
        "   ****************************************************************"};
    std::span<const std::string_view> box;
    if (verify_parentage == 1) box = detect;
    if (verify_parentage == 2) box = search;
    if (verify_parentage == 3) box = remove;
    // A mode other than 1, 2 or 3 leaves box empty and prints nothing.
    if (box.empty()) return;
    print(" ");
    for (std::string_view line : box) print(line);
}

}  // namespace

void qc_parent_progeny_conflicts(std::int32_t verify_parentage, std::span<std::int8_t> snp_exclusion) {
    const genomic_options& o = genomic_opts();
    const genomic_pedigree& ped = genomic_ped();
    genomic_genotypes& geno = genomic_geno();
    const std::int32_t N = ped.nanim;
    const auto in_use = [&](std::int32_t g) { return geno.animal_exclusion[static_cast<std::size_t>(g - 1)] == 0; };

    new_pedigree_table new_pedigree;
    if (verify_parentage == 2) {
        // N + 1 rows let pedigree numbers index the table directly. Columns 0–3 copy pedigree
        // columns 1–4.
        new_pedigree = new_pedigree_table(N + 1, 6, no_assigned_count);
        for (std::int32_t i = 1; i <= N; ++i)
            for (int c = 1; c <= 4; ++c) new_pedigree(i, c - 1) = ped.ped(i, c);
    }
    open_report(gen_conflicts_unit, "Gen_conflicts");
    if (o.outparent_progeny) open_report(gen_conflicts_all_unit, "Gen_conflicts_all");
    if (verify_parentage == 2) open_report(ambrisels_unit, "Ambrisels");

    // These counts only feed the summary lines. A parent counts when it is known in the pedigree,
    // genotyped and has exclusion code 0.
    std::int32_t effective = 0, sire_pairs = 0, dam_pairs = 0, trios = 0;
    for (std::int32_t i = 1; i <= N; ++i) {
        const family f = family_of(ped, i);
        if (f.g == 0 || !in_use(f.g)) continue;
        ++effective;
        const bool sire = f.s != 0 && f.gs != 0 && in_use(f.gs), dam = f.d != 0 && f.gd != 0 && in_use(f.gd);
        sire_pairs += sire;
        dam_pairs += dam;
        trios += sire && dam;
    }
    print_formatted("(/,A)", {" Quality Control - Check Parent-Progeny Mendelian conflicts"});
    write_formatted_or_stop(gen_conflicts_unit, "(A)",
                            {" Quality Control - Check Parent-Progeny Mendelian  conflicts"});
    print_both("(/,A,I0,A,I0,A,I0)",
               {"    Total animals: ", N, " - Genotyped animals: ", geno.nGen, " - Effective: ", effective});
    print_both("(/,A,I0)", {"    Number of pairs Individual - Sire: ", sire_pairs});
    print_both("(A,I0)", {"    Number of pairs Individual - Dam: ", dam_pairs});
    print_both("(A,I0)", {"    Number of trios Individual - Sire - Dam: ", trios});

    // The 's' call comes before both checks and is paired with the 'u' call at the very end.
    mask_sex_chr_snps(snp_exclusion, 's');
    print_formatted("(/,A)", {" Checking SNPs for Mendelian conflicts"});
    // The trio table is prepared only when trio mode is on and at least one trio exists.
    if (o.trio && trios > 0) ensure_trio_conflict_table();
    genotype_code_rows codes = collect_genotype_codes();
    std::vector<std::int32_t> snp_conflicts(snp_exclusion.size(), 0);
    const std::int32_t evaluations = count_marker_conflicts(codes, snp_exclusion, snp_conflicts);
    // With too few evaluations, no marker is excluded and no rate file is written.
    if (evaluations < o.number_parent_progeny_evaluations)
        print_formatted("(A,I0)", {"    SNPs not masked, low # parent-progeny evaluations: ", evaluations});
    else
        exclude_conflicting_markers(verify_parentage, evaluations, snp_conflicts, snp_exclusion);

    print_formatted("(/,A)", {" Checking Animals for Mendelian conflicts"});
    // After this call, codes.markers counts only the kept markers, so markers just excluded with
    // code 5 take no part in the animal check.
    keep_markers(codes, snp_exclusion);
    const auto m = static_cast<std::int32_t>(codes.markers);
    print_formatted("(/,A,I0)", {"    Total number of effective SNP for checks on Animals: ", m});
    write_formatted_or_stop(gen_conflicts_unit, "(A,I0,/)", {"    Total number of effective SNP for checks on Animals: ", m});
    // The divisor for the printed rate is all markers with whichsnpdiv 2, otherwise the kept
    // markers. For example, 40 opposing homozygotes over 40000 markers gives 0.001.
    const std::int32_t n = o.whichsnpdiv == 2 ? geno.nsnp : m;
    const pair_counts counts = count_pair_homozygotes(codes);

    animal_counts tally(static_cast<std::size_t>(geno.nGen));
    const std::string_view labels[] = {"Match     ", "No_Match  "};
    const format all_line("(A,3I10,F10.4,1X,A)"), all_id_line("(A,2(A20,1X),I10,F10.4,1X,A)");
    const format conflict_line("(A,3I10,F10.4)"), conflict_id_line("(A,2(A20,1X),I10,F10.4)");
    std::int32_t conflict_count = 0;
    // Runs in pedigree order with sire before dam, so counters, report lines and parent searches
    // follow the same order every run.
    for (std::int32_t i = 1; i <= N; ++i) {
        const family f = family_of(ped, i);
        for (const std::int32_t role : {2, 3}) {
            const std::int32_t c = (role == 2 ? counts.sire : counts.dam)[static_cast<std::size_t>(i)];
            if (c < 0) continue;
            const std::int32_t p = role == 2 ? f.s : f.d;
            // parent and own are 0-based genotype rows into the tally vectors.
            const auto parent = static_cast<std::size_t>((role == 2 ? f.gs : f.gd) - 1), own = static_cast<std::size_t>(f.g - 1);
            (role == 2 ? tally.sire_tests : tally.dam_tests)[parent] += 1;
            tally.own_tests[own] += 1;
            const float rate = static_cast<float>(c) / static_cast<float>(n);
            // The decision comes only from mendel_rate_exceeded. The float rate is used only for
            // printing.
            const bool exceeded = mendel_rate_exceeded(c, n);
            if (o.outparent_progeny) {
                const std::string_view text = role == 2 ? "Animal - Sire " : "Animal - Dam  ";
                if (o.readOrigId)
                    write_formatted(gen_conflicts_all_unit, all_id_line,
                                    {text, trim_right(ped.OrigID(i)), trim_right(ped.OrigID(p)), c, rate, labels[exceeded]});
                else
                    write_formatted(gen_conflicts_all_unit, all_line, {text, i, p, c, rate, labels[exceeded]});
            }
            if (!exceeded) continue;
            (role == 2 ? tally.sire_conflicts : tally.dam_conflicts)[parent] += 1;
            tally.own_conflicts[own] += 1;
            // Mode 3 marks the progeny with code 2, mode 2 hands the pair to the parent search,
            // and mode 1 only reports. Every mode counts and writes the conflict.
            if (verify_parentage == 3) geno.animal_exclusion[own] = 2;
            if (verify_parentage == 2) search_alternate_parent(i, codes, role, new_pedigree);
            ++conflict_count;
            const std::string_view text = role == 2 ? "   Animal - Sire Conflict" : "   Animal - Dam Conflict";
            if (o.readOrigId)
                write_formatted(gen_conflicts_unit, conflict_id_line,
                                {text, trim_right(ped.OrigID(i)), trim_right(ped.OrigID(p)), c, rate});
            else
                write_formatted(gen_conflicts_unit, conflict_line, {text, i, p, c, rate});
        }
    }

    print_formatted("(/,A,I0)", {"    Number of Parent-Progeny Mendelian Conflicts: ", conflict_count});
    write_formatted_or_stop(gen_conflicts_unit, "(/,A,I0)",
                            {"   Number of Parent-Progeny Mendelian Conflicts: ", conflict_count});
    // The per-animal table is written only when at least one conflict was found.
    if (conflict_count > 0) write_conflict_table(tally);
    print("   Output stored in \"Gen_conflicts\"");
    if (o.outparent_progeny) print("   Output stored in \"Gen_conflicts_all\"");
    print_box(verify_parentage);
    if (verify_parentage == 2) {
        print("    Generating new pedigree !!!");
        write_new_pedigree(new_pedigree);
    }

    close_report(gen_conflicts_unit);
    if (o.outparent_progeny) close_report(gen_conflicts_all_unit);
    // The new-pedigree units are closed here, but only in mode 2.
    if (verify_parentage == 2) {
        close_report(ambrisels_unit);
        close_unit(new_pedigree_unit);
        close_unit(new_pedigree_ids_unit);
    }
    mask_sex_chr_snps(snp_exclusion, 'u');
}

}  // namespace tallix::genomic
