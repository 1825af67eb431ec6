/*
 * Runs the whole quality-control program in dry-run mode with every option set, then checks its
 * exit status, every line it prints, and that the working directory gains or loses no file. The
 * test writes empty input files and a script file, takes a snapshot of the directory listing, and
 * calls run_crevol with the full command line. It then compares the captured text with the
 * expected plan of steps and compares a fresh listing with the snapshot. Because the listing holds
 * only names, the comparison notices files that were created or removed, not files that were
 * rewritten in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qc_program/crevol_runs.h"
#include "support/testing.h"

namespace tallix::qc_args {
namespace {

using tallix::testing::write_text_file;

// Collects the names of the entries directly in the current directory, without going into
// subdirectories. A set is used so that two snapshots compare equal whatever order the directory
// is iterated in.
std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
}

// The expected text pins down three things: the order in which options are echoed, how each value
// is formatted, and which steps the given options switch on.
TEST(CrevolRun, ADryRunWithEveryOptionDescribesTheRunAndWritesNothing) {
    // Every file name below is relative, and files_here reads ".", so the test needs the files it
    // writes and the listing it takes to use the same current directory for the whole test.
    tallix::testing::scoped_work_dir dir;
    // Each input named on the command line exists but is empty. The expected output contains no
    // counts or contents from these files, so this run only describes the steps and does not
    // report on the data.
    for (const char* f : {"geno.txt", "map.txt", "maf.txt", "ped.txt", "xref.txt", "skipm.txt", "skipa.txt",
                          "exclm.txt", "excla.txt", "geno2.txt", "subset.txt"})
        write_text_file(f, "");
    // The script's options take effect alongside the command line. For example, --hwep 0.001 here
    // becomes the p-value part of the HWE criterion, ".001000000", in the marker step.
    write_text_file("opts.txt", "--hwep 0.001\n--ped-depth 4\n");
    // The snapshot is taken after all inputs are written, so any later difference can only come
    // from the run itself.
    const std::set<std::string> before = files_here();
    const testing::crevol_result r = testing::run_crevol(
        {"--script", "opts.txt", "--snpfile", "geno.txt", "--snpfile-header", "1", "--mapfile", "map.txt",
         "--maffile", "maf.txt", "--pedfile", "ped.txt", "--xrefid", "xref.txt", "--qc",
         "crm,maf,mono,hwe,cra,par,h2gc", "--crm", "0.95", "--cra", "0.9", "--maf", "0.01", "--hwe", "0.2", "--trio",
         "--skip-marker-list", "skipm.txt", "--skip-animal-list", "skipa.txt", "--exclude-marker-list", "exclm.txt",
         "--exclude-animal-list", "excla.txt", "--remove-markers", "--remove-animals", "--check-format",
         "--outcallrate", "--number_parent_progeny_evaluations", "50", "--exclusion_threshold", "0.02",
         "--exclusion_threshold_snp", "0.2", "--outparent_progeny", "--out_snp_exclusion_error_rate",
         "--check-identity", "geno2.txt", "--threshold-identity", "0.98", "--fixed-markers-identity", "subset.txt",
         "--save-markers-identity", "--sex-chr", "30", "--skip-chr", "28", "--exclude-chr", "29", "--ped-position",
         "1,2,3", "--upg", "negative", "--halt-on-warning", "--dry-run", "--fastread", "--marker-storage", "int",
         "--gzip-level", "6", "--num-threads", "2", "--save-log", "run.log", "--save-status", "run.status",
         "--save-clean", "_ok", "--cleanup-marker-flags", "1,2,3", "--cleanup-animal-flags", "1,4", "--debug", "0"});
    // A dry run that finishes normally ends with status 0, even though it reads no data and writes
    // no output file.
    EXPECT_EQ(r.status, 0);
    // The echo follows an order set by the program, not the argument order: --xrefid comes right
    // after --snpfile-header, and the skip lists come after the exclude lists. Flags without a
    // value print with a trailing space. Values are reformatted, so --crm 0.95 becomes "0.9500",
    // --hwe 0.2 becomes ".20" and --threshold-identity 0.98 becomes "0.9800000". The --save-clean
    // suffix "_ok" is appended to geno.txt, xref.txt and map.txt. With no --bound-h2gc given, the
    // h2gc check shows 0.990 and 0.980.
    EXPECT_EQ(r.output,
              "Options from the script file: opts.txt\n"
              "    --hwep 0.001\n"
              "    --ped-depth 4\n"
              "The above options may be overwritten by the command-line options.\n"
              "\n"
              "Options from the command-line:\n"
              "    --snpfile geno.txt\n"
              "    --snpfile-header 1\n"
              "    --xrefid xref.txt\n"
              "    --mapfile map.txt\n"
              "    --maffile maf.txt\n"
              "    --pedfile ped.txt\n"
              "    --qc crm,maf,mono,hwe,cra,par,h2gc\n"
              "    --crm 0.95\n"
              "    --cra 0.9\n"
              "    --maf 0.01\n"
              "    --hwe 0.2\n"
              "    --trio \n"
              "    --exclude-marker-list exclm.txt\n"
              "    --exclude-animal-list excla.txt\n"
              "    --skip-marker-list skipm.txt\n"
              "    --skip-animal-list skipa.txt\n"
              "    --remove-markers \n"
              "    --remove-animals \n"
              "    --check-identity geno2.txt\n"
              "    --threshold-identity 0.98\n"
              "    --fixed-markers-identity subset.txt\n"
              "    --save-markers-identity \n"
              "    --check-format \n"
              "    --outcallrate \n"
              "    --number_parent_progeny_evaluations 50\n"
              "    --exclusion_threshold 0.02\n"
              "    --exclusion_threshold_snp 0.2\n"
              "    --outparent_progeny \n"
              "    --out_snp_exclusion_error_rate \n"
              "    --sex-chr 30\n"
              "    --exclude-chr 29\n"
              "    --skip-chr 28\n"
              "    --halt-on-warning \n"
              "    --fastread \n"
              "    --marker-storage int\n"
              "    --num-threads 2\n"
              "    --gzip-level 6\n"
              "    --ped-position 1,2,3\n"
              "    --upg negative\n"
              "    --save-log run.log\n"
              "    --save-status run.status\n"
              "    --save-clean _ok\n"
              "    --cleanup-marker-flags 1,2,3\n"
              "    --cleanup-animal-flags 1,4\n"
              "    --dry-run \n"
              "    --debug 0\n"
              "\n"
              "Quick checks for pedigree and/or genotypes:\n"
              "  (Dry run) Count the number of lines in the pedigree file.\n"
              "  (Dry run) Determine the marker file format.\n"
              "  (Dry run) Determine the marker format based on the first line.\n"
              "            Skip the first 1 header lines.\n"
              "  (Dry run) Check the number of lines in a XrefID file.\n"
              "  (Dry run) Check the number of lines in a map file.\n"
              "  (Dry run) Check the number of lines in a MAF file.\n"
              "\n"
              "Genotypes checks:\n"
              "  (Dry run) Read the map file.\n"
              "  (Dry run) Determine the marker format based on the first line.\n"
              "            Skip the first 1 header lines.\n"
              "  (Dry run) Read all genotypes and check the format. It may take long time.\n"
              "            Skip the first 1 header lines.\n"
              "  (Dry run) Read XrefID file.\n"
              "  (Dry run) Read the MAF file.\n"
              "\n"
              "Genotypes reads:\n"
              "  (Dry run) Read markers from the file.\n"
              "            Skip the first 1 header lines.\n"
              "\n"
              "Pedigree reads and checks:\n"
              "  (Dry run) Load pedigree data to an integer table in memory.\n"
              "  (Dry run) Check if sires/dams apper in the both columns.\n"
              "  (Dry run) Check pedigree loops (cyclic references).\n"
              "\n"
              "Genotypes-pedigree consistency:\n"
              "  (Dry run) Check consistency between marker and pedigree files.\n"
              "\n"
              "Additional file checks:\n"
              "  (Dry run) Read a file for markers to be excluded from the quality control.\n"
              "            The list should be the same format to the map file.\n"
              "  (Dry run) Read a file for markers to be skipped in the quality control.\n"
              "            The list should be the same format to the map file.\n"
              "  (Dry run) Determine the markers on specific chromosomes to be excluded from the quality control.\n"
              "            The markers on the chromosomes will be excluded.\n"
              "  (Dry run) Determine the markers on specific chromosomes to be skipped in the quality control.\n"
              "            The markers on the chromosomes will be skipped.\n"
              "  (Dry run) Read a file for animals to be excluded from the quality control.\n"
              "            The list should be the same format to the XrefID file.\n"
              "  (Dry run) Read a file for animals to be skipped in the quality control.\n"
              "            The list should be the same format to the XrefID file.\n"
              "\n"
              "Check identical genotypes among genotyped animals\n"
              "  (Dry run) Check identical genotypes.\n"
              "            Identical genotypes will be seved to a file \"Identical_genotypes\".\n"
              "            A subset of markers, defined with the file \"subset.txt\" will be used for the check.\n"
              "            Threshold = \"0.9800000\".\n"
              "\n"
              "Compute statistics for quality-control step1: markers\n"
              "  (Dry run) Compute allele frequency.\n"
              "            Allele frequency are actually from the user-supplied file.\n"
              "  (Dry run) Compute Hardy-Weinberg statistics.\n"
              "            This test will use all available marker data.\n"
              "  (Dry run) Put flags to markers due to the individual/chromosome skip list.\n"
              "            The markers will be temporarily excluded from the subsequent QC.\n"
              "  (Dry run) Put flags to markers due to the individual/chromosome exclusion list.\n"
              "            Criterion: user-supplied\n"
              "  (Dry run) Put flags to unqualified markers due to call rate.\n"
              "            Criterion: marker call rate <  0.9500\n"
              "  (Dry run) Put flags to unqualified markers due to low MAF.\n"
              "            Criterion: MAF or (1-MAF) <  0.0100\n"
              "  (Dry run) Put flags to unqualified markers due to monomorphic.\n"
              "            Criterion: MAF=1 or MAF=0 \n"
              "  (Dry run) Put flags to unqualified markers due to HWE.\n"
              "            Criterion: HW statistic > .20 or p-value < .001000000\n"
              "  (Dry run) Check and remove unqualified markers.\n"
              "            The unqualified markers will be excluded from the subsequent quality control.\n"
              "  (Dry run) Save call rate for markers to a file \"callrate\"\n"
              "\n"
              "Compute statistics for quality-control step2: animals\n"
              "  (Dry run) Put flags to skipped animals due to list.\n"
              "            The animals will be temporarily excluded from the subsequent QC.\n"
              "  (Dry run) Put flags to animals due to list.\n"
              "            Criterion: user-supplied\n"
              "  (Dry run) Compute call rate for animals.\n"
              "            Criterion: call rate <  0.9000\n"
              "  (Dry run) Save call rate for animals to a file \"callrate_a\"\n"
              "  (Dry run) Logging removed animals due to low call rate in \"Gen_call_rate\"\n"
              "  (Dry run) Check Mendelian inconsistency between parents and progeny with trio.\n"
              "            Markers will be labeled as \"conflict\" if error ratio > 0.200 by marker.\n"
              "            Skip this labeling if the number of parent-offspring combinations < 50.\n"
              "            The unqualified markers will be removed from the subsequent quality control.\n"
              "            If the markers are removed, the inconsistency will be checked again.\n"
              "            Detailed information for marker inconsistency will be saved to \"SNP_Mendelian_error_rate\"\n"
              "            A progeny has labeled as \"conflict\" if error ratio > 0.020 by animal.\n"
              "            The unqualified animals will be removed from the subsequent quality control.\n"
              "            Parent-offspring conflicts will be saved to \"Gen_conflicts\"\n"
              "            All parent-offspring checks will be saved to \"Gen_conflicts_all\"\n"
              "  (Dry run) Check heritability of gene content and compute likelihood\n"
              "            Null hypothesis with h2 = 0.990\n"
              "            Alternative hypothesis with h2 = 0.980\n"
              "            Likelihood ratio test (LRT); degree of freedom =     1\n"
              "\n"
              "Recalculate allele freqency without unqualified markers and animals\n"
              "  (Dry run) Recalculated MAF will be saved in \"freqdata.count.after.clean\"\n"
              "\n"
              "Write clean files that remove unqualified markers and animals\n"
              "  (Dry run) Check which markers and animals to be removed\n"
              "            Markers:\n"
              "               flag =  1: Call_Rate           \n"
              "               flag =  2: MAF                 \n"
              "               flag =  3: Monomorphic         \n"
              "            Animals:\n"
              "               flag =  1: Call_Rate           \n"
              "               flag =  4: Excluded_by_user    \n"
              "  (Dry run) Write a clean marker file: \"geno.txt_ok\"\n"
              "            Write a list of removed markers: \"geno.txt_SNPs_removed\"\n"
              "            Write a list of removed animals: \"geno.txt_Animals_removed\"\n"
              "  (Dry run) Write a clean XrefID file: \"xref.txt_ok\"\n"
              "  (Dry run) Write a clean map file: \"map.txt_ok\"\n"
              "\n"
              "Write a status file.\n"
              "  (Dry run) Write a QC status file: \"run.status\"\n"
              "\n"
              "Finalizing the program.\n"
              "  (Dry run) Done.\n");
    // The listing is unchanged, so none of the files the plan names (run.log, run.status,
    // callrate, the "_ok" copies) were actually created.
    EXPECT_EQ(files_here(), before);
}

}  // namespace
}  // namespace tallix::qc_args
