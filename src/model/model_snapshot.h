// A caller's copy of the model description, and its flattening into one
// array of integers and one of doubles.
#pragma once

#include <cstdint>
#include <span>

#include "model/model_desc.h"

namespace tallix::model {

// Same members, names and meaning as model_desc; owns its arrays.
using model_desc_copy = model_desc;

// Empties the copy and fills it from the module's model description.
void copy_model_desc(model_desc_copy& copy);
// Blank names, zero counts, every array released.
void clear_model_desc_copy(model_desc_copy& copy);

// Sizes of the flattened model (T traits, E effects): int_size =
// 2T(E + 1) + 3E + 4, real_size = 2T^2. With T > 0 and E > 0, ints receives
// T, E, missing_value, the parity of aux_count, obs_pos, the weights (aux_list
// or weight_pos(1) and zeros), effect_pos and nested_pos trait by trait, nlev,
// effect_type and random_group; reals receives residual_var and residual_aux
// column by column. Arrays given must hold the sizes.
void pack_model_desc(std::int32_t* int_size = nullptr, std::int32_t* real_size = nullptr,
                     std::span<std::int32_t> ints = {}, std::span<double> reals = {});

}  // namespace tallix::model
