// Genomic options: the supernodal sparse engine, the A22-inverse without
// direct inversion of A22 (and A22star on top of it), the A22-inverse
// components and external inbreeding files, the settings of the algorithm
// for proven and young (APY) and SNP effects from it.
#include <string>

#include "apy/apysub.h"
#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "sparseop/sparseop.h"

namespace tallix::genomic::options_detail {

namespace {

using go = genomic_options;

// noA22directinv: on (method 1) when present; a word is the method, or,
// beginning with b or B, the benchmark mode.
void read_no_direct_inverse(go& opts, const option_words& o) {
    // Presence alone selects method 1. With no word the function returns after the two notes, so
    // method 1 stays selected.
    opts.noA22directinv = 1;
    print("* Which method to avoid direct inversion of A22 (noA22directinv=0):", opts.noA22directinv);
    print("  NOTE: coupled with this option, whichH=7 will be set implicitly.");
    if (o.n == 0) return;
    // Only the first character is tested, so "bench" and "B" both select benchmark mode and leave
    // noA22directinv at 1. Any other word is read as the integer method, e.g. "2" gives method 2.
    if (o.word(1).starts_with('b') || o.word(1).starts_with('B')) {
        opts.benchmark = true;
        print("  NOTE: benchmark mode - skip G-matrix stuff.");
    } else {
        opts.noA22directinv = word_integer(o, 1);
    }
}

// The A22-inverse components file: saved or read, under a name a word gives.
void read_components(go& opts, const option_words& o, bool& field) {
    // field is the save flag or the read flag, passed by reference from the two keyword entries,
    // so one function serves both keywords. Without a word, the file name keeps whatever value it
    // already had.
    field = true;
    if (o.n == 0) return;
    opts.a22i_components_file = std::string(o.word(1));
    print_formatted("(a,a)", {" * A22-Inverse components file (default \"A22icomponents\"): ",
                              trim_right(opts.a22i_components_file)});
}

// The APY mode: its type, the XrefID column its condition tests, and the
// condition, e.g. "2 3 young.eq.0".
void read_apy(go& opts, const option_words& o) {
    // Fewer than three words stop the run before any APY field is written. Words after the third
    // are not read.
    if (o.n < 3) stop(free_line_of("ERROR: OPTION Apy has 3 arguments: type, pos, and \"condition\"."));
    // genomic_apy() hands back a reference, so the type, position and condition go into that
    // shared APY record rather than into opts.
    apysub::apy& apy = genomic_apy();
    apy.type = word_integer(o, 1);
    apy.pos = word_integer(o, 2);
    // The position must be at least 1, and zero or a negative column stops the run with the value
    // shown. The type is not range-checked here.
    if (apy.pos <= 0) stop(free_line_of("ERROR: Invalid apy position", apy.pos));
    // The third word is handed to parse_apy_condition, which fills the subject, operator and value
    // fields of the shared record.
    apysub::parse_apy_condition(o.word(3), apy.cond_subject, apy.cond_op, apy.cond_value);
    // apy_on is what read_apy_inverse_file and read_snp_apy test, and both stop if it is still
    // false. Those keywords therefore work only once Apy has been applied.
    opts.apy_on = true;
    // Building the APY G-inverse blocks is switched on here. A later "snpapy read" turns make off
    // again and read on.
    opts.ApyGi.make = true;
    print("* apy method (default=0):", apy.type);
}

// Negative diagonals of Gyy: stop (0) or replace them with a value (1).
void read_negative_diagonals(go& opts, const option_words& o) {
    // Both values are optional. No word keeps the method already set, one word sets the method,
    // and a second word sets the replacement value, e.g. "1 0.01" replaces negative diagonals with
    // 0.01.
    if (o.n > 0) opts.apy_negative_diag = word_integer(o, 1);
    if (o.n >= 2) opts.negative_diag_value = word_real(o, 2);
    print_formatted("(a,i4)", {"* Method of negative diagonals in APY (default=0)", opts.apy_negative_diag});
    // The switch runs after the method is echoed, so an unknown method such as 2 is printed before
    // the run stops.
    switch (opts.apy_negative_diag) {
    case 0: print_formatted("(a)", {"  Will stop if there is a negative diagonal in Gyy."}); break;
    case 1:
        print_formatted("(a,g12.4)", {"  Will replace negative diagonals in Gyy with ", opts.negative_diag_value});
        break;
    default: stop(free_line_of("unknown apy_negative_diag method"));
    }
}

// The APY G-inverse blocks read from a file need the APY mode.
void read_apy_inverse_file(go& opts, const option_words& o) {
    // This check comes first, so ApyGi.read stays untouched when Apy was not given.
    if (!opts.apy_on) {
        stop({" ERROR: Trying to read Apy G-inverse blocks from a file " + std::string(o.word(1)),
              "        but the fundamental option \"OPTION apy 2 ...\" is missing.",
              "        It is still needed to read the block ApyGInverse."});
    }
    // The read flag is set whether or not a file name follows. A name only replaces ApyGi.name.
    opts.ApyGi.read = true;
    if (o.n == 0) return;
    opts.ApyGi.name = std::string(o.word(1));
    print_formatted("(a,a)", {" * Apy G-inverse file (default \"ApyGi\"): ", trim_right(opts.ApyGi.name)});
}

// SNP effects from APY: the core blocks may be saved for, or read by, a
// later run. An unknown word stops: a mistyped "read" would rebuild what was
// to be read.
void read_snp_apy(go& opts, const option_words& o) {
    // Apy must already be on, and at most one word may follow the keyword. Each failure stops the
    // run before snpapy is set.
    if (!opts.apy_on) stop(" ERROR: OPTION snpapy requires the fundamental option \"OPTION apy 2 ...\"");
    if (o.n >= 2) stop(" ERROR: too many arguments for OPTION snpapy");
    opts.snpapy = true;
    if (o.n == 0) return;
    const std::string_view word = o.word(1);
    // Only these two spellings of each word are accepted, so e.g. "SAVE" falls through to the
    // stop.
    if (word == "save" || word == "Save") {
        opts.snpapy_save = true;
        print("* Save Gpp and Gppi for snp-apy");
    } else if (word == "read" || word == "Read") {
        opts.snpapy_read = true;
        // Reading the core blocks clears the make flag that read_apy set, so the blocks are read
        // instead of rebuilt.
        opts.ApyGi.make = false;
        opts.ApyGi.read = true;
        print("* Read Gpp and Gppi for snp-apy");
    } else {
        stop("ERROR: invalid argument for OPTION snpapy");
    }
}

// Each entry holds the keyword, an optional second spelling, the condition under which it acts, an
// optional echo text and the action taking the options record and the words.
const keyword_action inverse_mode_keywords[] = {
    {"use_kivra", {}, acts_when::present, {},
     [](go&, const option_words&) {
         sparseop::set_use_kivra(true);
         print("* use KIVRA package for sparse computation (default=.false.)");
     }},
    {"num_threads_kivra", {}, acts_when::valued, {},
     [](go&, const option_words& o) {
         // The thread count goes straight to the sparse engine. opts is not touched.
         const std::int32_t threads = word_truncated(o, 1);
         sparseop::kivra_set_threads(threads);
         print_formatted("(a,i4)", {" * number of threads for KIVRA: ", threads});
     }},
    {"debug_noA22directinv", {}, acts_when::present, {},
     [](go& opts, const option_words&) {
         opts.debug_noA22directinv = true;
         print("* Debug mode for noA22directinv");
         print("  NOTE: this option will use huge memory area.");
     }},
    {"saveRedped", {}, acts_when::present, "* save the reduced pedigree on whichA22==3 or 4",
     [](go& opts, const option_words&) { opts.saveRedped = true; }},
    {"NoA22directinv", "noA22directinv", acts_when::present, {}, read_no_direct_inverse},
    {"A22star", "a22star", acts_when::present, "* Create A22star",
     [](go& opts, const option_words&) {
         opts.A22star = true;
         // A22star is set before the check. The check sees noA22directinv only as already applied,
         // and 0 or below stops the run.
         if (opts.noA22directinv <= 0)
             stop(free_line_of("This option should be combined with \"OPTION noA22directinv\"."));
     }},
    {"SaveA22InverseComponents", "saveA22InverseComponents", acts_when::present,
     "* Save components of A22-inverse (default=.false.)",
     [](go& opts, const option_words& o) { read_components(opts, o, opts.SaveA22InverseComponents); }},
    {"ReadA22InverseComponents", "readA22InverseComponents", acts_when::present,
     "* Read components of A22-inverse (default=.false.)",
     [](go& opts, const option_words& o) { read_components(opts, o, opts.ReadA22InverseComponents); }},
    {"ReadExternalInbreeding", "readExternalInbreeding", acts_when::valued,
     "* Read external ibreeding file (default=.false.)",
     [](go& opts, const option_words& o) {
         opts.ReadExternalInbreeding = true;
         opts.external_inbreeding_file = std::string(o.word(1));
         print_formatted("(a,a)", {" * Inbreeding coefficients file: ", trim_right(opts.external_inbreeding_file)});
     }},
    {"Apy", "apy", acts_when::present, {}, read_apy},
    {"Apy_blksize", "apy_blksize", acts_when::valued, {},
     [](go&, const option_words& o) {
         // Stored in the shared APY record, not in opts. The echo reads it back from there.
         genomic_apy().blksize = word_integer(o, 1);
         print("* apy block size (default=4096):", genomic_apy().blksize);
     }},
    {"Apy_negative_diag", "apy_negative_diag", acts_when::present, {}, read_negative_diagonals},
    {"SaveApyGInverse", "saveApyGInverse", acts_when::alone, "* Save Apy G-inverse blocks (default=.false.)",
     [](go& opts, const option_words&) { opts.ApyGi.save = true; }},
    {"SaveApyG", "saveApyG", acts_when::alone, "* Save Apy G blocks (default=.false.)",
     [](go& opts, const option_words&) { opts.SaveApyG = true; }},
    {"ReadApyGInverse", "readApyGInverse", acts_when::present, "* Read Apy G-inverse blocks (default=.false.)",
     read_apy_inverse_file},
    {"apy_diag_gpp", "apy_diag_Gpp", acts_when::present, "* Apy Gpp to be diagonalized (default=.false.)",
     [](go&, const option_words&) { genomic_apy().diag_Gpp = true; }},
    {"apy_chol", "apy_Chol", acts_when::present, "* Cholesky factor of G_apy (default=.false.)",
     [](go& opts, const option_words&) { opts.apy_chol = true; }},
    {"apy_microtau", "apy_microTau", acts_when::valued, {},
     [](go&, const option_words& o) {
         // Exactly three values are needed, one weight each for the Gpp, Gpy and Gyy blocks. Two
         // or four values stop the run.
         if (o.n != 3) stop(free_line_of("OPTION apy_microTau: Three paremeters are need (Tau for Gpp,Gpy,Gyy)"));
         apysub::apy& apy = genomic_apy();
         apy.wtau_Gpp = word_real(o, 1);
         apy.wtau_Gpy = word_real(o, 2);
         apy.wtau_Gyy = word_real(o, 3);
         print_formatted("(a,3f6.2)",
                         {" * TauGpp,TauGpy,TauGyy defaults all 1.0) :", apy.wtau_Gpp, apy.wtau_Gpy, apy.wtau_Gyy});
     }},
    {"new_blending", {}, acts_when::alone, "* Block-blending for APY (sub:createA22Colleau2_block_APY)",
     [](go& opts, const option_words&) { opts.new_blending = true; }},
    {"tuning_coef_apy", {}, acts_when::alone, "* Fast calculation of A22 statistics for APY when AlphaBeta 1.0 0.0",
     [](go& opts, const option_words&) { opts.tuning_coef_apy = true; }},
    {"snpapy", {}, acts_when::present, "* Calculate SNP effects and IP based on snp-apy", read_snp_apy},
    {"pev_core", {}, acts_when::alone, "* Read pev_core for pelvaro",
     [](go& opts, const option_words&) { opts.pev_core = true; }},
    {"savePmatrix", {}, acts_when::alone, "* Save P=inv(Gcc)*Gcn",
     [](go& opts, const option_words&) { opts.savePmatrix = true; }},
};

}  // namespace

// The whole inverse_mode_keywords table is handed to apply_keywords together with the options
// record.
void read_inverse_mode_options(genomic_options& opts) { apply_keywords(opts, inverse_mode_keywords); }

}  // namespace tallix::genomic::options_detail
