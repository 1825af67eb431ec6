// The consistency checks of the genomic options, run once after the last
// keyword: they derive the settings single keywords cannot see (allele
// frequencies from the method of G, the matrices the H method and the modes
// of APY and of the A22-inverse without direct inversion need, the weights,
// the original identifiers) and stop on combinations the library does not
// support. The order decides: each check sees only runs that passed the
// ones before it.
#include <algorithm>
#include <array>
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::genomic::options_detail {

namespace {

using go = genomic_options;

// Programs of the family that can work without inverting A22 directly.
constexpr std::array<std::string_view, 6> no_direct_inverse_programs = {"talxiod2", "ondrisk",  "pelvaro",
                                                                        "ctalxiod2", "zodiduv2", "rerazire2"};

// Writes one line to the standard output unit.
void text_line(std::string_view line) { write_line(stdout_unit, line); }

// Clears make and read but leaves save, which check_apy clears separately where needed.
void not_built(matrix_spec& m) { m.make = m.read = false; }

// 1 full APY G-inverse; 2 its blocks from packed genotypes (which takes the
// place of G, its inverse, A22, its inverse and GimA22i).
void check_apy(go& opts) {
    text_line("");
    text_line(" *** Summary for the Apy option:");
    // The type comes from the APY state, not the option record. Any type other than 1 or 2 stops.
    switch (genomic_apy().type) {
    case 1:
        opts.apy_full = true;
        opts.apy_block = false;
        text_line("   -- create/read full Apy-Gi");
        // Reading or saving the APY G-inverse belongs only to type 2, so type 1 refuses both.
        if (opts.ApyGi.read || opts.ApyGi.save)
            stop(free_line_of("ERROR: readApyGInverse/saveApyGInverse should be combined with \"apy 2\" option."));
        if (opts.Gi.read)
            stop(free_line_of("ERROR: Remove \"OPTION apy\" when you read G-inverse with \"OPTION readGInverse\"."));
        return;
    case 2:
        // Type 2 sets H method 7, the same method check_no_direct_inverse sets. Since that method
        // needs noA22directinv, it is required right below.
        opts.H_method = 7;
        opts.apy_full = false;
        opts.apy_block = true;
        if (opts.noA22directinv <= 0)
            stop(free_line_of("ERROR: \"OPTION apy 2\" must be combined with \"OPTION noA22directinv\"."));
        if (!opts.no_quality_control) {
            stop({free_line_of("ERROR: \"OPTION apy 2\" must be combined with \"OPTION no_quality_control\","),
                  free_line_of("       i.e. snp data should be cleaned prior to this analysis.")});
        }
        // With neither Gi nor A22i to make, only the APY G is built and the run is marked to stop
        // after it.
        if (!opts.Gi.make && !opts.A22i.make) {
            print("NOTE: This program will stop after creating Apy-G because of options");
            print("      \"createGInverse 0\" and \"createA22Inverse 0\".");
            opts.stop_after_apy_g = true;
        }
        // G and Gi keep their save flags; only A22, A22i and GimA22i also lose save.
        not_built(opts.G);
        not_built(opts.Gi);
        for (matrix_spec* m : {&opts.A22, &opts.A22i, &opts.GimA22i}) {
            not_built(*m);
            m->save = false;
        }
        // A G-inverse read from file needs neither the SNP file nor its creation.
        if (opts.ApyGi.read) {
            text_line("   -- read block Apy-Gi (skip reading a SNP file)");
            opts.read_snp = false;
            opts.ApyGi.make = false;
        } else {
            text_line("   -- create block Apy-Gi from SNP data");
        }
        text_line("   -- no quality control for SNP genotypes");
        return;
    default: stop("ERROR: invalid APY type");
    }
}

// Without direct inversion of A22 the H method is 7, A22 is built only for
// G (or in the debug mode), and neither the A22-inverse nor GimA22i is
// formed.
void check_no_direct_inverse(go& opts) {
    opts.H_method = 7;
    if (opts.omega < 0.0) stop(free_line_of("ERROR: Omega should be 0 or positive value in noA22directinv"));
    // The trimmed name must match one entry of the list exactly, including case.
    const std::string_view program = trim(opts.program_name);
    if (std::find(no_direct_inverse_programs.begin(), no_direct_inverse_programs.end(), program) ==
        no_direct_inverse_programs.end()) {
        stop({free_line_of("ERROR: The \"noA22directinv\" option is not supported in this program."),
              free_line_of("       Please remove the option from the parameter file.")});
    }
    text_line("");
    text_line(" *** Summary for the noA22directinv option:");
    // Benchmark mode drops SNP reading, G and Gi. This check runs after check_apy, so it can
    // override what APY type 2 set.
    if (opts.benchmark) {
        text_line("   -- benchmark ON: no SNP, G, Gi");
        opts.read_snp = false;
        not_built(opts.G);
        not_built(opts.Gi);
    } else {
        text_line("   -- create/read G & Gi");
    }
    // In debug mode, a read A22i means A22 is made only when G is made and A22 is not read;
    // otherwise A22i is built from A22, which is read or made.
    if (opts.debug_noA22directinv) {
        if (opts.A22i.read) {
            if (!opts.G.make) {
                text_line("   -- debug ON: no A22 and read A22i");
                opts.A22.make = false;
            } else if (opts.A22.read) {
                text_line("   -- debug ON: read A22 (for G) and read A22i");
                opts.A22.make = false;
            } else {
                text_line("   -- debug ON: create A22 (for G) and read A22i");
                opts.A22.make = true;
            }
            opts.A22i.make = false;
        } else if (opts.A22.read) {
            text_line("   -- debug ON: read A22, create A22i");
            opts.A22.make = false;
            opts.A22i.make = true;
        } else {
            text_line("   -- debug ON: create A22 & A22i");
            opts.A22.make = opts.A22i.make = true;
        }
    } else {
        // Outside debug mode, A22 exists only to build G (read if asked, made otherwise), and A22i
        // is never built.
        text_line("   -- no A22 & A22i");
        if (!opts.G.make) {
            text_line("   -- no A22 & A22i");
            not_built(opts.A22);
        } else if (opts.A22.read) {
            text_line("   -- read A22 (for G), no A22i");
            opts.A22.make = false;
        } else {
            text_line("   -- create A22 (for G), no A22i");
            opts.A22.make = true;
        }
        not_built(opts.A22i);
    }
    text_line("   -- no GimA22i");
    not_built(opts.GimA22i);
}

// The matrices the H method works with.
void derive_h_method_matrices(go& opts) {
    // Runs after the APY and noA22directinv checks, so H method 7 from them falls to the default
    // branch and keeps its flags. Methods 4 to 6 work with G and A22 and drop the inverses. Method
    // 2 needs GmA22, A22 and A22i.
    switch (opts.H_method) {
    case 4:
    case 5:
    case 6:
        opts.A22i.make = opts.Gi.make = opts.GimA22i.make = false;
        if (!opts.G.read) opts.G.make = true;
        if (!opts.A22.read) opts.A22.make = true;
        return;
    case 2:
        // make is set only when the matrix is not read, so a read file wins over creation.
        if (!opts.GmA22.read) opts.GmA22.make = true;
        if (!opts.A22i.read) opts.A22.make = opts.A22i.make = true;
        return;
    default: return;
    }
}

// The options that write or read files with original identifiers need
// them from the pedigree.
void derive_original_identifiers(go& opts) {
    const bool read_orig = opts.read_A22i_orig || opts.read_Gi_orig || opts.read_GimA22i_orig;
    // Any one flag that is true turns readOrigId on. None turns it off, so a value set by keyword
    // is kept.
    for (const bool asked : {opts.saveDiagGOrig, opts.saveDiagA22Orig, opts.saveHinvOrig, opts.saveDiagHOrig,
                             opts.saveGOrig, opts.saveRawGOrig, opts.saveA22Orig, opts.saveGInverseOrig,
                             opts.saveA22InverseOrig, opts.saveAinvOrig, opts.saveGimA22iOrig, read_orig,
                             opts.saveDiagGimA22iRen, opts.saveDiagA22iRen, opts.saveDiagApyGiRen}) {
        if (asked) opts.readOrigId = true;
    }
    if (read_orig) opts.read_orig_inverse = true;
}

// Printed before a bare stop when a map is given without a header.
constexpr std::string_view deprecated_chrinfo[] = {
    " *********************************************************",
    " ** OPTION chrinfo <file> is deprecated  !!             **",
    " **                                                     **",
    " ** Use OPTION map_file <file> instead !!               **",
    " **                                                     **",
    " ** The <file> should has a header with the             **",
    " **  following column names (no specific order):        **",
    " **     SNP_ID identification of the SNP (alphanumeric) **",
    " **     CHR chromosome (numeric)                        **",
    " **     POS position (bp )                              **",
    " ** Extra columns are possible                          **",
    " *********************************************************",
};

}  // namespace

void check_genomic_options(genomic_options& opts) {
    // Diagonal method 2 of H needs GmA22 and M (made unless read), and it cannot take the eigen
    // GmA22.
    if (opts.methodDiagH == 2) {
        if (!opts.GmA22.read) opts.GmA22.make = true;
        if (!opts.M_mat.read) opts.M_mat.make = true;
        if (opts.GmA22_eigen) stop(free_line_of("Eigen GmA22 and CreateM diagH not available"));
    }
    switch (opts.G.which) {
    case 2:
    case 3:
    case 4:
        opts.whichScale = 1;
        opts.whichfreq = opts.whichfreqScale = 2;
        break;
    case 5:
        opts.whichfreq = opts.whichfreqScale = 1;
        opts.whichScale = 4;
        break;
    default: break;
    }
    // APY runs first. With type 2 it requires noA22directinv, so check_no_direct_inverse also runs
    // and its debug branch can set make for A22 and A22i again.
    if (opts.apy_on) check_apy(opts);
    if (opts.noA22directinv > 0) check_no_direct_inverse(opts);
    if (opts.restart_after_quality_control && !opts.saveCleanSNPs)
        stop("OPTION restart_after_quality_control must be with saveCleanSNPs. Stop.");
    derive_h_method_matrices(opts);
    if (opts.QMSim && opts.missingAIPL) stop({"", " QMSim and missingAIPL can not be used at the same time "});
    if ((opts.LD_by_chr || opts.LD_by_pos) && !opts.map_given)
        stop({"", " LD calculation by CHR/Pos buy no Map information is provided"});
    // Forces tunedG_first rather than stopping.
    if (opts.tunedG_snp_effects && !opts.tunedG_first) {
        text_line(" OPTION tunedG_snp_effects needs OPTION tunedG_first");
        text_line("  this run will use OPTION tunedG_first !!");
        text_line(" * Scale G and then blend with A22");
        opts.tunedG_first = true;
    }
    if (opts.map_given && !opts.map_with_header) {
        for (const std::string_view line : deprecated_chrinfo) text_line(line);
        stop();
    }
    // GimA22i needs at least one of Gi or A22i, made or read. The message lists the four flags.
    if (opts.GimA22i.make && !opts.Gi.make && !opts.Gi.read && !opts.A22i.make && !opts.A22i.read) {
        stop({free_line_of("gicreate", opts.Gi.make, "giread", opts.Gi.read, "a22icreate", opts.A22i.make, "A22iread",
                           opts.A22i.read),
              free_line_of("GimA22i create but not Gi or A22i are created")});
    }
    // Taken here, after the APY, noA22directinv and H-method steps have set A22's flags.
    opts.use_a22 = opts.A22.make || opts.A22.read;
    if (opts.G.make && !opts.A22.make && !opts.A22.read) {
        print("Creation of G but not A22 (read nor created)");
        print("Options for blending and tunedG will be ignored !!!");
    }
    // Reading GimA22i forces equal weights, but the next check clears that again when the weights
    // differ from wGi 1 and wA22i -1. For example, wGi 0.95 leaves sameWeights false.
    if (opts.GimA22i.read) opts.sameWeights = true;
    if ((opts.wGi != 1.0 || opts.wA22i != -1.0) && opts.sameWeights) {
        print("Different weights are used but sameWeight is TRUE. wGi:", opts.wGi, "wA22i:", opts.wA22i);
        print(" sameWeights set to false");
        opts.sameWeights = false;
    }
    if (opts.whichfreqScale == 1 && opts.whichScale == 3)
        stop(free_line_of(" Checks options 0.5 AF and Scale as in Gianola is not valid"));
    if (opts.snp_effect_dgv && opts.snp_effect_gebv)
        stop(free_line_of("OPTIONs snp_effect_dgv and snp_effect_gebv not allowed"));
    if (opts.sex_chr > 0 && !opts.map_given)
        stop(free_line_of(" Sex chromosome was set but not map information was provided !! "));
    if (opts.windows_variance && opts.windows_variance_mbp) {
        stop({free_line_of("Error Windows Variance and Mb Windows variance"),
              free_line_of("can not be used at the same time")});
    }
    if (opts.saveGENSEL && !opts.map_given) stop(free_line_of("saveGENSEL - No map file was provided"));
    // No quality control turns off the monomorphic and call-rate filters, parentage checks and the
    // minimum frequency.
    if (opts.no_quality_control) {
        opts.monomorphic = opts.check_callrate = opts.check_callrateAnim = false;
        opts.verify_parentage = 0;
        opts.minfreq = 0.0;
    }
    // Method 7 may come from a keyword as well as from the two mode checks, and it still needs a
    // positive noA22directinv.
    if (opts.H_method == 7 && opts.noA22directinv <= 0)
        stop(free_line_of("The option noA22directinv needs an argument (1 or grater)."));
    if (opts.ReadA22InverseComponents && opts.SaveA22InverseComponents)
        stop(free_line_of("remove simultaneous use: readA22InverseComponents & saveA22InverseComponents"));
    if (opts.noA22directinv <= 0 && (opts.debug_noA22directinv || opts.benchmark))
        stop(free_line_of("no noA22directinv for debug/benchmark mode"));
    // Derives the identifier flags from the save and read flags as they stand after the steps
    // above.
    derive_original_identifiers(opts);
    if (opts.trio || opts.verify_parentage == 2) {
        stop({free_line_of(" Parent progeny options not available"), free_line_of(" "),
              free_line_of(" Please use ambrisel program to detect and clean conflicts")});
    }
    if (opts.full_binary && !opts.binaries_files) {
        stop({free_line_of(" SaveAscii and full_binary options are incompatible"),
              free_line_of(" to use OPTION saveAscii use also OPTION no_full_binary")});
    }
    if (opts.simpleImputation && opts.saveCleanSNPs)
        stop(free_line_of(" Options simpleImputation and saveCleanSNPs not supported"));
    if ((opts.plink_ped || opts.plink_bed) && opts.saveCleanSNPs)
        stop(free_line_of("Currently, clean files will not be saved with PLINK format."));
    // As the last step, SVD mode 0 drops G and A22 whatever the earlier steps derived.
    if (opts.snp_svd && opts.snp_svd_mode == 0) {
        print("The program stops just after SVD of Z is calculated.");
        print("Any relationship matrix will NOT be computed.");
        not_built(opts.A22);
        not_built(opts.G);
    }
}

}  // namespace tallix::genomic::options_detail
