// Second half of the program: the animal effect, its pedigree, the
// heritabilities and the output file "nordeva".
#include <algorithm>
#include <array>

#include "app/nordeva.h"
#include "genomic_state/genomic.h"
#include "model/model_desc.h"
#include "model/pedigree_reader.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/units.h"

namespace tallix::app {

// The scan goes through every effect so that each unimplemented random type is reported, but only
// the lowest-numbered effect of an animal type is returned.
std::int32_t find_animal_effect() {
    const model::model_desc& model = model::current_model();
    std::int32_t found = 0;
    for (std::int32_t e = 1; e <= model.neff; ++e) {
        const std::int32_t code = model.random_type(e);
        switch (code) {
            case model::add_animal:
            case model::add_an_upg:
            case model::add_an_upgi:
            case model::add_sire:
                if (found == 0) found = e;
                break;
            case model::not_random:
            case model::diagonal:
            case model::par_domin:
            case model::add_an_usym:
                break;
            default:
                print("unimplemented random type", code);
        }
    }
    return found;
}

// The pedigree is read with the smallest level count among the effects of the animal effect's
// group, e through e plus the group size minus one: level counts of 1000 and 900 give 900.
void read_animal_pedigree() {
    const model::model_desc& model = model::current_model();
    const std::int32_t e = nordeva_state().animal_effect;
    // Animals are levels of every effect of the group: their solutions are
    // looked up in each. Unknown-parent groups need not be: the reader sets
    // group parents to 0.
    std::int32_t levels = model.nlev(e);
    for (std::int32_t k = 1; k < model.random_group(e); ++k) levels = std::min(levels, model.nlev(e + k));
    model::GET_PED(std::nullopt, model::random_file_unit_base + e, false, levels);
}

// Each trait's phenotypic variance sums the diagonal variances of every random effect and the
// residual. The h2 of group member m is the animal effect's variance for m over that sum. Entries
// without a positive variance stay 0, and write_deregressed_proofs skips them.
void compute_heritabilities() {
    const model::model_desc& model = model::current_model();
    run_state& state = nordeva_state();
    const std::int32_t nt = model.ntrait;
    utilities::array2<double> vara;
    vara.allocate({nt, 2});
    std::vector<double> varp(static_cast<std::size_t>(std::max(nt, 0)) + 1, 0.0);
    // read_animal_pedigree takes the animal effect from the state set here, so this step must run
    // before it.
    state.animal_effect = find_animal_effect();
    state.h2.fill(0.0);
    for (std::int32_t e = 1; e <= model.neff; ++e) {
        const std::int32_t g = model.random_group(e);
        if (g <= 0) continue;
        if (g >= 3) {
            print("Not supported for random correlated effects");
            stop();
        }
        for (std::int32_t t = 1; t <= nt; ++t) {
            for (std::int32_t m = 1; m <= g; ++m) {
                // This is the covariance index of member m and trait t: with 2 traits, m = 2 and t
                // = 1 give index 3.
                const std::int32_t i = (m - 1) * nt + t;
                const double v = model.random_var(e, i, i);
                if (v == 0.0) continue;
                varp[static_cast<std::size_t>(t)] += v;
                if (e == state.animal_effect) vara(t, m) = v;
            }
        }
    }
    const format line("(A,1X,2I10,4F12.4)");
    for (std::int32_t t = 1; t <= nt; ++t) {
        double& total = varp[static_cast<std::size_t>(t)];
        for (std::int32_t m = 1; m <= model.random_group(state.animal_effect); ++m) {
            if (!(vara(t, m) > 0.0)) continue;
            // The residual enters once, at member 1, so later members use a total that includes
            // it: variances of 10 and 5 with a residual of 35 give 50, so h2 is 0.2 and 0.1.
            if (m == 1) total += model.residual_var(t, t);
            state.h2(t, m) = vara(t, m) / total;
            write_formatted(stdout_unit, line,
                            {" trait,eff h2:vara/varp vara varp", t, m, state.h2(t, m), vara(t, m), total});
        }
    }
}

// One line is written per group member, trait with nonzero h2 and pedigree animal, holding trait,
// effect number, animal, dp, its reliability and its weight. Without an animal effect, no proof
// lines are written.
void write_deregressed_proofs() {
    const model::model_desc& model = model::current_model();
    run_state& state = nordeva_state();
    const genomic::genomic_pedigree& pedigree = genomic::genomic_ped();
    const bool orig_ids = genomic::genomic_opts().readOrigId;
    if (open_unit(output_unit, {.file = "nordeva", .status = file_status::replace, .action = file_action::write}) !=
        iostat_ok)
        stop("ERROR: cannot open \"nordeva\" for writing");

    const std::int32_t e = find_animal_effect();
    if (e != 0) {
        const format numeric("(2I4,I10,3F16.8)");
        const format with_ids("(2I4,1X,A,1X,3F16.8)");
        std::array<double, 3> ebv{};
        std::array<double, 3> rel{};
        for (std::int32_t k = 0; k < model.random_group(e); ++k) {
            for (std::int32_t t = 1; t <= model.ntrait; ++t) {
                const double h2 = state.h2(t, k + 1);
                if (h2 == 0.0) continue;
                for (std::int32_t a = 1; a <= pedigree.nanim; ++a) {
                    reliability_from_solution(e, k, t, a, ebv, rel);
                    double dp = 0.0;
                    double reldp = 0.0;
                    double weight = 0.0;
                    // Passing c_val on every call also sets the c kept by deregress_proof.
                    deregress_proof(ebv, rel, h2, dp, &reldp, &weight, state.c_val, false);
                    // readOrigId selects the original identity string instead of the pedigree row
                    // number.
                    if (orig_ids)
                        write_formatted(output_unit, with_ids, {t, e + k, pedigree.OrigID(a), dp, reldp, weight});
                    else
                        write_formatted(output_unit, numeric, {t, e + k, a, dp, reldp, weight});
                }
            }
        }
    }
    close_unit(output_unit);
    print("deregress proof, reldp and weights writen in file ", "\"nordeva\"");
}

}  // namespace tallix::app
