// The random group of the mixed-model equations that the genomic additions,
// products and right-hand-side updates work on, shared by their files:
// effects eff .. eff + ngroup - 1 (the members), ntr traits, level offsets
// per effect, the group's (co)variance matrix in the model description, and
// the checks every entry makes before it adds anything.
//
// Combination (i, t), member i = 1..ngroup and trait t = 1..ntr, has the
// index r = (i - 1) ntr + t in the group's (co)variance matrix. Level l of
// member i for trait t is equation (offset(eff + i - 1) + l - 1) ntr + t,
// 1-based: the traits of one level are adjacent.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/model_desc.h"

namespace tallix::genomic::hinv_detail {

struct random_group {
    std::string_view routine;                 // name in the messages of the checks
    std::int32_t eff = 0;                     // first effect of the group
    std::int32_t ngroup = 0;                  // effects in the group
    std::int32_t ntr = 0;                     // traits, as the caller numbers its equations
    std::span<const std::int32_t> offsets;    // [e-1]: levels of all effects ahead of effect e
    const model::model_desc& model;

    std::int32_t combinations() const { return ngroup > 0 && ntr > 0 ? ngroup * ntr : 0; }
    std::int32_t member(std::int32_t r) const { return (r - 1) / ntr + 1; }
    std::int32_t trait(std::int32_t r) const { return (r - 1) % ntr + 1; }
    // V(a, b): element (a, b) of the group's (co)variance matrix.
    double V(std::int32_t a, std::int32_t b) const { return model.random_var(eff, a, b); }
    // Member i is present in trait t (its data column is not 0).
    bool present(std::int32_t i, std::int32_t t) const { return model.effect_pos(eff + i - 1, t) != 0; }
    // 1-based equation of level `level` of member i for trait t.
    std::int64_t equation(std::int32_t i, std::int64_t level, std::int32_t t) const {
        return (std::int64_t{offsets[static_cast<std::size_t>(eff + i - 2)]} + level - 1) * ntr + t;
    }
    // The highest equation of levels 1..max_level over the members and traits.
    std::int64_t last_equation(std::int64_t max_level) const;

    // Stops, naming the routine, unless the members are effects of the
    // model and the group's matrix fits the model's (co)variance store.
    void check_model() const;
    // check_model, and ntr is the model's ntrait and every member has an
    // offset.
    void check() const;
    // Stops unless every equation of levels 1..max_level fits a vector of
    // `length` elements (`what` names it in the message).
    void check_equations(std::int64_t max_level, std::int64_t length, std::string_view what) const;
};

// Stops with "<routine>: <what>" and the two sizes unless they are equal.
void check_same_size(std::string_view routine, std::string_view what, std::int64_t size, std::int64_t expected);

// The largest level in `levels` (0 when empty).
std::int64_t largest_level(std::span<const std::int32_t> levels);

}  // namespace tallix::genomic::hinv_detail
