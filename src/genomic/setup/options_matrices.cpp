// Genomic options: which matrices are built, which are read from files
// (and under which names), and which are saved. The keywords of each
// family are looked up in a fixed order, so a Read wins over a Create of the
// same matrix whatever the order of the lines.
#include <array>
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic::options_detail {

namespace {

using spec_field = matrix_spec genomic_options::*;

// ---- Create keywords ------------------------------------------------------

// A Create keyword acts alone or with the first word "1" (make on) or "0"
// (make off); any other first word does nothing.
struct create_keyword {
    // The two accepted spellings, looked up together by get_option_pair.
    std::string_view first, second;  // the two spellings
    // Pointer to the matrix_spec member of genomic_options whose make flag this keyword sets, e.g.
    // &genomic_options::G.
    spec_field record;
    // on_alone is printed for the keyword standing alone, on_one for the word "1", and off for the
    // word "0".
    std::string_view on_alone, on_one, off;  // echoes
    // A matrix read instead: the message alone and with "1" ...
    std::string_view read_alone = {}, read_one = {};
    // ... or the matrices it is formed from, each made or read, with the
    // message when one is neither.
    spec_field from1 = nullptr;
    // Stop message used when from1 is neither made nor read.
    std::string_view from1_missing = {};
    spec_field from2 = nullptr;
    // Stop message used when from2 is neither made nor read.
    std::string_view from2_missing = {};
};

// Applies one Create keyword: it may set or clear make on its record, then checks for a
// conflicting read and for missing source matrices.
void apply(genomic_options& opts, const create_keyword& k) {
    // One lookup covers both spellings. An absent keyword gives a count that is neither 0 nor
    // positive, so it fails both tests below and changes nothing.
    const option_words o = get_option_pair(k.first, k.second);
    const bool alone = o.n == 0;
    // "CreateG" alone and "CreateG 1" both turn make on, while "CreateG 2" leaves every flag as it
    // was.
    const bool on = alone || (o.n > 0 && o.word(1) == "1");
    // Only the word "0" clears make and prints the off echo. Any other word returns silently.
    if (!on) {
        if (o.n > 0 && o.word(1) == "0") {
            print(k.off);
            (opts.*k.record).make = false;
        }
        return;
    }
    print(alone ? k.on_alone : k.on_one);
    (opts.*k.record).make = true;
    // Only the four plain Create entries carry read messages. The test sees a read flag only if it
    // was set before this call, because in read_matrix_options each Read keyword runs after its
    // Create.
    if (!k.read_alone.empty() && (opts.*k.record).read) stop(free_line_of(alone ? k.read_alone : k.read_one));
    // GmA22 and GimA22i need both source matrices made or read, e.g. "CreateGmA22" without CreateG
    // or ReadG stops with from1_missing. A null source, as in the plain Create entries, is
    // skipped.
    for (const auto& [from, missing] : {std::pair{k.from1, k.from1_missing}, std::pair{k.from2, k.from2_missing}}) {
        if (from != nullptr && !(opts.*from).make && !(opts.*from).read) stop(free_line_of(missing));
    }
}

// The plain Create entries give both read messages, so a record already marked read stops the run.
const create_keyword CreateG{"CreateG", "createG", &genomic_options::G,
                             "* CreateG (default=.false.)", "* CreateG (default=.false.)",
                             "* NOT CreateG (default=.false.)",
                             "Wrong option CreateG - ReadG was also selected",
                             "Wrong option CreateG - ReadG was also selected"};
const create_keyword CreateGInverse{"CreateGInverse", "createGInverse", &genomic_options::Gi,
                                    "* CreateGInverse (default=.false.)", "* CreateGInverse (default=.false.)",
                                    "* NOT CreateGInverse (default=.false.)",
                                    "Wrong option CreateGInverse ReadGInverse was also selected",
                                    "Wrong option CreateGInverse - ReadGInverse was also selected"};
const create_keyword CreateA22{"CreateA22", "createA22", &genomic_options::A22,
                               "* CreateA22 (default=.false.)", "* CreateA22 (default=.false.)",
                               "* NOT CreateA22 (default=.false.)",
                               "Wrong option CreateA22 ReadA22 was also selected",
                               "Wrong option CreateA22 - ReadA22 was also selected"};
const create_keyword CreateA22Inverse{"CreateA22Inverse", "createA22Inverse", &genomic_options::A22i,
                                      "* CreateA22Inverse (default=.false.)", "* CreateA22Inverse (default=.false.)",
                                      "* NOT CreateA22Inverse (default=.false.)",
                                      "Wrong option CreateA22Inverse ReadA22Inverse was also selected",
                                      "Wrong option CreateA22Inverse - ReadA22Inverse was also selected"};
// The read messages are empty, so no read check is made. Instead, G and A22 must each be made or
// read.
const create_keyword CreateGmA22{"CreateGmA22", "createGmA22", &genomic_options::GmA22,
                                 "* Create GmA22 (default=.false.)", "* CreateGmA22 (default=.false.)",
                                 "* NOT CreateGmA22 (default=.false.)", {}, {},
                                 &genomic_options::G, "Wrong option Create GmA22 either createG or readG",
                                 &genomic_options::A22, "Wrong option Create GmA22 either createA22 or readA22"};
// Same pattern as GmA22, with Gi and A22i as the required sources.
const create_keyword CreateGimA22i{"CreateGimA22i", "createGimA22i", &genomic_options::GimA22i,
                                   "* Create GimA22i (default=.false.)", "* CreateGimA22i (default=.false.)",
                                   "* NOT CreateGimA22i (default=.false.)", {}, {},
                                   &genomic_options::Gi, "Wrong option Create GimA22i either createGi or readGi",
                                   &genomic_options::A22i, "Wrong option Create GimA22i either createA22i or readA22i"};

// ---- Read keywords --------------------------------------------------------

// A Read keyword acts when present: the matrix is read instead of built;
// with a word, that word is its file name.
struct read_keyword {
    std::string_view first, second;
    spec_field record;
    std::string_view echo;
    // Called each time the keyword is present, before any make flag is cleared. ReadA22 passes a
    // lambda that does nothing.
    void (*also)(genomic_options&);      // the other fields it sets
    // Six fixed slots, with unused ones left null. Each list starts with the keyword's own record,
    // and ReadGmA22 fills all six.
    std::array<spec_field, 6> unmade;    // records whose make it clears (null-padded)
    // Member pointer choosing name or orig_name, so the Orig variants store the file word in
    // orig_name.
    std::string matrix_spec::*file;      // name or orig_name
    std::string_view file_echo;
};

// Applies one Read keyword: it marks the record read, runs the extra setter, clears make on the
// listed records and stores a file name if one is given.
void apply(genomic_options& opts, const read_keyword& k) {
    const option_words o = get_option_pair(k.first, k.second);
    // A Read acts with or without a file word, unlike Create, which acts only alone or with "1".
    if (!o.present()) return;
    print(k.echo);
    (opts.*k.record).read = true;
    k.also(opts);
    // Clearing make on the record itself is what lets a Read win over a Create of the same matrix.
    for (const spec_field record : k.unmade)
        if (record != nullptr) (opts.*record).make = false;
    // Only the first word is used, e.g. "ReadG Gfile" stores "Gfile" in G.name and echoes it.
    if (o.n > 0) {
        (opts.*k.record).*k.file = o.word(1);
        print_formatted("(a,a)", {k.file_echo, (opts.*k.record).*k.file});
    }
}

using go = genomic_options;

// Reading G also turns read_snp off.
const read_keyword ReadG{"ReadG", "readG", &go::G, "* ReadG (default=.false.)",
                         [](go& o) { o.read_snp = false; }, {&go::G}, &matrix_spec::name,
                         " * G file (default \"G\"): "};
const read_keyword ReadA22{"ReadA22", "readA22", &go::A22, "* Read A22 (default=.false.)", [](go&) {}, {&go::A22},
                           &matrix_spec::name, " * A22 file (default \"A22\"): "};
// Both A22-inverse read keywords mark A22i read and clear make on A22i and A22. If both are given,
// the Orig variant runs second.
const read_keyword ReadA22Inverse{"ReadA22Inverse", "readA22Inverse", &go::A22i,
                                  "* Read A22 Inverse (default=.false.)",
                                  [](go& o) { o.GimA22i.save = false; }, {&go::A22i, &go::A22}, &matrix_spec::name,
                                  " * A22 Inverse file (default \"A22i\"): "};
const read_keyword ReadA22InverseOrig{"ReadA22InverseOrig", "readA22InverseOrig", &go::A22i,
                                      "* Read A22 Inverse OrigID(default=.false.)",
                                      [](go& o) {
                                          o.read_A22i_orig = true;
                                          o.GimA22i.save = false;
                                      },
                                      {&go::A22i, &go::A22}, &matrix_spec::orig_name,
                                      " * A22 Inverse file (default \"A22i_Orig.txt\"): "};
const read_keyword ReadGInverse{"ReadGInverse", "readGInverse", &go::Gi, "* ReadGInverse (default=.false.)",
                                [](go& o) {
                                    o.GimA22i.save = false;
                                    o.read_snp = false;
                                },
                                {&go::Gi, &go::G}, &matrix_spec::name, " * G Inverse file (default \"Gi\"): "};
const read_keyword ReadGInverseOrig{"ReadGInverseOrig", "readGInverseOrig", &go::Gi,
                                    "* ReadGInverseOrig (default=.false.)",
                                    [](go& o) {
                                        o.read_Gi_orig = true;
                                        o.GimA22i.save = false;
                                        o.read_snp = false;
                                    },
                                    {&go::Gi, &go::G}, &matrix_spec::orig_name,
                                    " * G Inverse file (default \"Gi_Orig.txt\"): "};
// A read GmA22 replaces the matrices it would be built from, so make is cleared on every one of
// them.
const read_keyword ReadGmA22{"ReadGmA22", "readGmA22", &go::GmA22, "* Read GmA22 (default=.false.)",
                             [](go& o) {
                                 o.GmA22.save = false;
                                 o.read_snp = false;
                             },
                             {&go::GmA22, &go::GimA22i, &go::Gi, &go::A22i, &go::G, &go::A22}, &matrix_spec::name,
                             " * GmA22 file (default \"GmA22\"): "};
// Reading GimA22i also sets sameWeights and clears the save flag of GimA22i.
const read_keyword ReadGimA22i{"ReadGimA22i", "readGimA22i", &go::GimA22i, "* Read GimA22i (default=.false.)",
                               [](go& o) {
                                   o.sameWeights = true;
                                   o.GimA22i.save = false;
                                   o.read_snp = false;
                               },
                               {&go::GimA22i, &go::Gi, &go::A22i, &go::G, &go::A22}, &matrix_spec::name,
                               " * GimA22i file (default \"GimA22i\"): "};
const read_keyword ReadGimA22iOrig{"ReadGimA22iOrig", "readGimA22iOrig", &go::GimA22i,
                                   "* Read GimA22i OrigID(default=.false.)",
                                   [](go& o) {
                                       o.read_GimA22i_orig = true;
                                       o.sameWeights = true;
                                       o.GimA22i.save = false;
                                       o.read_snp = false;
                                   },
                                   {&go::GimA22i, &go::Gi, &go::A22i, &go::G, &go::A22}, &matrix_spec::orig_name,
                                   " * GimA22i file (default \"GimA22i_Orig.txt\"): "};
// Reading M_mat clears only its own save and make flags.
const read_keyword ReadM_mat{"ReadM_mat", "readM_mat", &go::M_mat, "* Read M_mat (default=.false.)",
                             [](go& o) { o.M_mat.save = false; }, {&go::M_mat}, &matrix_spec::name,
                             " * A22i (G -A22 ) A22i  file (default \"M_mat\"): "};

// ---- Save keywords --------------------------------------------------------

// Most save keywords act only standing alone.
const keyword_action save_keywords[] = {
    {"SaveFinalZ", "savefinalZ", acts_when::alone, "* Save the final Z-matrix (default=.false.)",
     [](go& o, const option_words&) { o.SaveFinalZ = true; }},
    {"SaveA22", "saveA22", acts_when::alone, "* Save A22 matrix (default=.false.)",
     [](go& o, const option_words&) { o.A22.save = true; }},
    {"SaveA22Inverse", "saveA22Inverse", acts_when::alone, "* Save A22 Inverse  matrix (default=.false.)",
     [](go& o, const option_words&) { o.A22i.save = true; }},
    {"SaveG", "saveG", acts_when::present, {},
     [](go& o, const option_words& w) {
         // Only the exact word "all" sets save_all_G. Any other first word leaves it false, and G
         // is saved in every case.
         o.save_all_G = w.word(1) == "all";
         print(o.save_all_G ? "* Save all G Matrices (default=.false.)" : "* Save G Matrix (default=.false.)");
         o.G.save = true;
     }},
    {"SaveGInverse", "saveGInverse", acts_when::alone, "* Save G Inverse matrix (default=.false.)",
     [](go& o, const option_words&) { o.Gi.save = true; }},
    {"SaveGmA22Inverse", "saveGmA22Inverse", acts_when::alone, "* Save GmA22 Inverse matrix (default=.false.)",
     [](go& o, const option_words&) { o.GimA22i.save = true; }},
    {"skipGimA22i", {}, acts_when::alone, "* Skip Save GmA22 Inverse matrix (default=.true.)",
     [](go& o, const option_words&) { o.GimA22i.save = false; }},
    {"SaveGmA22", "saveGmA22", acts_when::alone, "* Save GmA22 matrix (default=.false.)",
     [](go& o, const option_words&) { o.GmA22.save = o.GmA22.make = true; }},
    {"saveDiagG", {}, acts_when::alone, "* Save Diagonal elements (binary) of G matrix (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagG = true; }},
    {"saveDiagGRen", {}, acts_when::alone, "* Save Diagonal elements of G matrix with renumID (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagGRen = true; }},
    {"saveHinv", {}, acts_when::alone, "* Save H Inverse matrix (default=.false.)",
     [](go& o, const option_words&) { o.saveHinv = true; }},
    {"saveHinvOrig", {}, acts_when::alone, "* Save H Inverse matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveHinvOrig = true; }},
    {"saveDiagH", {}, acts_when::alone, "* Save diag(H)  (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagH = true; }},
    {"saveDiagHOrig", {}, acts_when::alone, "* Save diag(H) with original id  (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagHOrig = true; }},
    {"methodDiagH", {}, acts_when::valued, {},
     [](go& o, const option_words& w) {
         // The first word sets the diag(H) method.
         o.methodDiagH = word_truncated(w, 1);
         print("* method diag(H)  (default=1)", o.methodDiagH);
     }},
    {"SaveM_mat", "saveM_mat", acts_when::alone, "* Save M_matrix matrix (default=.false.)",
     [](go& o, const option_words&) { o.M_mat.save = true; }},
    {"saveGimA22iOrig", {}, acts_when::alone, "* Save GimA22i matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveGimA22iOrig = true; }},
    {"saveGimA22iRen", {}, acts_when::alone, "* Save GimA22i matrix with renum ID (default=.false.)",
     [](go& o, const option_words&) { o.saveGimA22iRen = true; }},
    {"saveDiagGimA22iRen", {}, acts_when::present, "* Save Diag GimA22i matrix with renum ID (default=.false.)",
     [](go& o, const option_words& w) {
         o.saveDiagGimA22iRen = true;
         // A first word beginning with "detail" or "prec", e.g. "precise" or "details", turns on
         // more precise output.
         if (w.word(1).starts_with("detail") || w.word(1).starts_with("prec")) {
             o.precise_diag_output = 1;
             print("  More precise output: ", o.precise_diag_output);
         }
     }},
    {"saveDiagApyG", {}, acts_when::alone, "* Save Diag ApyG matrix (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagApyG = true; }},
    {"saveDiagApyGRen", {}, acts_when::alone, "* Save Diag ApyG matrix with renum ID (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagApyGRen = true; }},
    {"saveDiagApyGiRen", {}, acts_when::alone, "* Save Diag ApyGi matrix with renum ID (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagApyGiRen = true; }},
    {"saveDiagA22iRen", {}, acts_when::alone, "* Save Diag A22i matrix with renum ID (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagA22iRen = true; }},
    {"saveAinv", {}, acts_when::alone, "* Save A Inverse matrix (default=.false.)",
     [](go& o, const option_words&) { o.saveAinv = true; }},
    {"saveAinvOrig", {}, acts_when::alone, "* Save A Inverser matrix with origianl ID (default=.false.)",
     [](go& o, const option_words&) { o.saveAinvOrig = true; }},
    {"saveGOrig", {}, acts_when::alone, "* Save G matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveGOrig = true; }},
    {"saveRawGOrig", {}, acts_when::alone, "* Save raw G matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveRawGOrig = true; }},
    {"saveA22Orig", {}, acts_when::alone, "* Save A22 matrix with Original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveA22Orig = true; }},
    {"saveGInverseOrig", {}, acts_when::alone, "* Save G-Inverse matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveGInverseOrig = true; }},
    {"saveA22InverseOrig", {}, acts_when::alone, "* Save A22-Inverse matrix with Original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveA22InverseOrig = true; }},
    {"saveDiagGOrig", {}, acts_when::alone, "* Save Diagonal of G matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagGOrig = true; }},
    {"saveDiagA22Orig", {}, acts_when::alone, "* Save Diagonal of A22 matrix with original ID (default=.false.)",
     [](go& o, const option_words&) { o.saveDiagA22Orig = true; }},
    {"readOrigId", {}, acts_when::alone, "* read original ID from col #10 in kestraddxx.ped (default=.false.)",
     [](go& o, const option_words&) { o.readOrigId = true; }},
    {"SaveGmA22stat", "saveGmA22stat", acts_when::alone, "* Save AvgOffdiag(G - A22) (default=.false.)",
     [](go& o, const option_words&) { o.SaveGmA22stat = true; }},
};

}  // namespace

// The call order decides which flag wins. Each Read follows its Create, and the GmA22 and GimA22i
// reads come last, so reading a combined matrix clears make on G, A22, Gi and A22i even after
// their Create keywords ran.
void read_matrix_options(genomic_options& opts) {
    apply(opts, CreateG);
    apply(opts, CreateGInverse);
    apply(opts, ReadG);
    apply(opts, CreateA22);
    apply(opts, CreateA22Inverse);
    apply(opts, ReadA22);
    apply(opts, ReadA22Inverse);
    apply(opts, ReadA22InverseOrig);
    apply(opts, ReadGInverse);
    apply(opts, ReadGInverseOrig);
    apply(opts, CreateGmA22);
    apply(opts, CreateGimA22i);
    apply(opts, ReadGmA22);
    apply(opts, ReadGimA22i);
    apply(opts, ReadGimA22iOrig);
    apply(opts, ReadM_mat);
}

// The whole save_keywords table is handed to apply_keywords together with the options record.
void read_save_options(genomic_options& opts) { apply_keywords(opts, save_keywords); }

}  // namespace tallix::genomic::options_detail
