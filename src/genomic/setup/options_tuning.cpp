// Genomic options: the tuning of G to A22, the singular values and
// eigenvalues of Z, G and GmA22, the weights of the genomic blocks of the
// H-inverse and the blending of G with A22:
//     tau inv(alpha G + beta A22 + gamma I + delta) - omega inv(A22).
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic::options_detail {

namespace {

using go = genomic_options;

// Printed after the echo of wGimA22i, wGi, wA22i and sameWeights.
constexpr std::string_view old_option_note = "* Old option !! USE CAREFULLY ONLY IN APPLICATIONS PROGRAMS !!!";

// snp_svd: what happens to Z after the decomposition, chosen by the first
// four letters of the word.
void read_svd_mode(go& opts, const option_words& o) {
    // A bare "snp_svd" line has no mode word, so the read stops here with the two-line hint.
    if (o.n == 0) {
        stop({free_line_of("OPTION snp_svd needs one more argument: stop, file, or memory"),
              free_line_of("stop = stop after the svd computation; file or memory = use temporary file or memory")});
    }
    // Set before the mode word is examined, so an unrecognised word still turns the decomposition
    // on and only falls back to mode 0.
    opts.snp_svd = true;
    print("* Calculate squared singular values for the matrix Z (default .false): ", opts.snp_svd);
    // Only the first four letters count. "memory", "memorise" and "memo" all select mode 1, and
    // "stopping" selects mode 0. A word shorter than four letters, such as "mem", matches nothing
    // and ends in the default branch.
    const std::string_view head = o.word(1).substr(0, 4);
    if (head == "stop" || head == "only") {
        opts.snp_svd_mode = 0;
        print("  Option=\"stop\"; the program will stop just after the svd computation.");
    } else if (head == "memo") {
        opts.snp_svd_mode = 1;
        print("  Option=\"memory\"; the program will save Z in temporary memory because it will be destroyed.");
    } else if (head == "file") {
        opts.snp_svd_mode = 2;
        print("  Option=\"file\"; the program will save Z in a temporary file because it will be destroyed.");
    } else {
        // An unknown word gives the same mode as "stop"; only the printed text differs.
        opts.snp_svd_mode = 0;
        print("  By default; the program will stop just after the svd computation.");
    }
}

// AlphaBeta, TauOmega, GammaDelta: exactly two values.
void read_two_values(const option_words& o, std::string_view echo, double& first, double& second) {
    // Exactly two values are needed: "AlphaBeta 0.9" or "AlphaBeta 0.9 0.1 0" both stop.
    if (o.n != 2) stop(free_line_of("OPTION " + o.keyword + ": Two paremeters are need"));
    first = word_real(o, 1);
    second = word_real(o, 2);
    // The echo shows two decimals, but the stored values keep what word_real read.
    print_formatted("(a,f6.2,f6.2)", {echo, first, second});
}

// Each row gives a keyword, a condition kind, an optional echo text and the action that
// apply_keywords runs. The "present" actions either ignore the values or check o.n themselves, as
// read_svd_mode does. The "valued" actions read word 1 without a check. Some rows write the same
// field: wGimA22i and lambda, alpha/beta and AlphaBeta, tunedG_first and no_tunedG_first. When two
// of these are given, the one applied later decides.
const keyword_action tuning_keywords[] = {
    {"tunedG", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.tunedG = word_integer(o, 1);
         // Any nonzero code turns tuning on, including 9.
         opts.tuning_on = opts.tunedG != 0;
         // The two extra reals are read only for code 9 with both present. For example, "tunedG 9
         // 0.8 0.2" sets a=0.8 and b=0.2. "tunedG 9 0.8" leaves both at the defaults that each
         // read restores.
         if (opts.tunedG == 9 && o.n >= 3) {
             opts.tunedG_a = word_real(o, 2);
             opts.tunedG_b = word_real(o, 3);
         }
         print_formatted("(a,i0)", {" * Create a tuned G (default = 2): ", opts.tunedG});
     }},
    {"tunedG_first", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.tunedG_first = true;
         print_formatted("(a)", {" * Scale G and then blend with A22"});
     }},
    {"no_tunedG_first", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.tunedG_first = false;
         print_formatted("(a)", {" * Blend with A22 and ScaleG"});
     }},
    {"tunedG_snp_effects", {}, acts_when::present, "* tunedG_snp_effects",
     [](go& opts, const option_words&) { opts.tunedG_snp_effects = true; }},
    {"no_tunedG_snp_effects", {}, acts_when::present, "* No tunedG_snp_effects",
     [](go& opts, const option_words&) { opts.tunedG_snp_effects = false; }},
    {"select_ind_tunedG", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.select_ind_tunedG = word_integer(o, 1);
         print_formatted("(a,i0)", {" * Select Individual for tunnig G (default = 1): ", opts.select_ind_tunedG});
     }},
    {"whichMatVecMult", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.whichMatVecMult = word_integer(o, 1);
         print_formatted("(a,i0)",
                         {" * Method to compute matrix-vector multiplication (whichMatVec = 2): ", opts.whichMatVecMult});
     }},
    {"snp_svd", {}, acts_when::present, {}, read_svd_mode},
    {"snp_eigen", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.snp_eigen = true;
         print("* Calculate eigenvalues for the SNP matrix Z'Z (default .false): ", opts.snp_eigen);
     }},
    {"G_eigen", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.G_eigen = true;
         print("* Calculate eigenvalues for the raw G matrix (default .false): ", opts.G_eigen);
     }},
    {"GmA22_eigen", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         // Eigenvalues of GmA22 need that matrix, so its make flag is raised as well.
         opts.GmA22_eigen = opts.GmA22.make = true;
         print("* Calculate eigenvalues for the GmA22 matrix (default .false): ", opts.GmA22_eigen);
     }},
    {"wGimA22i", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.wGimA22i = word_double(o, 1);
         print("* weight GimA22i (default wGimA22i=1):", opts.wGimA22i);
         print(old_option_note);
         print("* GimA22i MAY BE ALREADY WEIGHTED");
     }},
    {"lambda", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         // lambda fills the same weight as wGimA22i and also forces sameWeights, so the single
         // weighted GimA22i is used.
         opts.wGimA22i = word_double(o, 1);
         opts.sameWeights = true;
         print("* weight lambda (default lambda=1):", opts.wGimA22i);
     }},
    {"wGi", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.wGi = word_double(o, 1);
         print("* weight Gi (default wGi=1):", opts.wGi);
         print(old_option_note);
     }},
    {"wA22i", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.wA22i = word_double(o, 1);
         print("* weight A22i (default wA22i=1):", opts.wA22i);
         print(old_option_note);
     }},
    {"sameWeights", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         const std::int32_t same = word_integer(o, 1);
         // Only 0 or 1 changes the flag. For example, "sameWeights 2" keeps the current value but
         // still prints it.
         if (same == 1 || same == 0) opts.sameWeights = same == 1;
         print("* Weights to GimA22i equal or different (default=.true.) :", opts.sameWeights);
         print(old_option_note);
         // The echo shows the weights as they stand at this point, so a weight applied afterwards
         // is not reflected in it.
         if (opts.sameWeights) {
             print("Weight is  wGmiA22i*GimA22i:", opts.wGimA22i);
         } else {
             print("Weights are wGi*Gi + (wA22i)*A22i");
             print("    - wGi*Gi:", opts.wGi);
             print("    - wA22i*A22i:", opts.wA22i);
         }
     }},
    {"alpha", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.alpha = word_real(o, 1);
         // Any alpha value, even 1, turns blending on, unlike AlphaBeta, which checks the pair.
         opts.blend_g = true;
         print("* alpha (default=0.95) :", opts.alpha);
     }},
    {"beta", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.beta = word_real(o, 1);
         opts.blend_g = true;
         print("* beta (default=0.05) :", opts.beta);
     }},
    {"bandwidth", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.bandwidth = word_real(o, 1);
         print("* theta bandwidth (default=1.333) :", opts.bandwidth);
     }},
    {"whichEDM", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         opts.whichEDM = word_truncated(o, 1);
         print("* EDM type (default=2) :", opts.whichEDM);
     }},
    {"AlphaBeta", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         read_two_values(o, " * AlphaBeta defaults alpha=0.95, beta=0.05) :", opts.alpha, opts.beta);
         // Alpha 1 and beta 0 leave G unblended.
         if (!(opts.alpha == 1.0 && opts.beta == 0.0)) opts.blend_g = true;
     }},
    {"TauOmega", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         read_two_values(o, " * TauOmega (defaults tau=1.0, omega=1.0) :", opts.tau, opts.omega);
     }},
    {"GammaDelta", {}, acts_when::valued, {},
     [](go& opts, const option_words& o) {
         read_two_values(o, " * GammaDelta (defaults gamma=0.0, delta=0.0) :", opts.gamma, opts.delta);
     }},
};

}  // namespace

// Applies this file's table to the options that read_genomic_options has just restored to
// defaults.
void read_tuning_options(genomic_options& opts) { apply_keywords(opts, tuning_keywords); }

}  // namespace tallix::genomic::options_detail
