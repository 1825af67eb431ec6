// The module's model description and its arrays' start values.
#include "model/model_desc.h"

namespace tallix::model {

namespace {
// The single model description, shared by every caller through current_model.
model_desc g_model;
}  // namespace

model_desc& current_model() { return g_model; }
// Every field returns to its default and every array is dropped.
void reset_model() { g_model = model_desc{}; }

void model_desc::allocate(std::int32_t traits, std::int32_t effects) {
    ntrait = traits;
    neff = effects;
    // Each array is sized from the arguments. random_var is always 70 x 70 (maxcorr) per effect,
    // whatever the number of traits.
    obs_pos.allocate({traits});
    weight_pos.allocate({traits});
    effect_pos.allocate({effects, traits});
    nlev.allocate({effects});
    // Start values until the reader sets them: effect_type -1, random_type not_random, file names
    // of 250 blanks, and the label "matrix" padded to 10 characters.
    effect_type.allocate({effects}, unknown_effect_type);
    nested_pos.allocate({effects, traits});
    random_type.allocate({effects}, not_random);
    random_group.allocate({effects});
    random_file.allocate({effects}, std::string(file_name_length, ' '));
    random_aux_file.allocate({effects}, std::string(file_name_length, ' '));
    random_aux_label.allocate({effects}, std::string("matrix    "));
    residual_var.allocate({traits, traits});
    residual_aux.allocate({traits, traits});
    random_var.allocate({effects, maxcorr, maxcorr});
}

std::vector<double> model_desc::group_matrix(std::int32_t e) const {
    // k = ntrait x group size, held in 64 bits for k*k. With 2 traits and a group of 3, k is 6 and
    // the matrix has 36 elements. k must stay within the 70 extent of random_var.
    const std::int64_t k = static_cast<std::int64_t>(ntrait) * random_group(e);
    std::vector<double> matrix(static_cast<std::size_t>(k * k));
    for (std::int64_t j = 1; j <= k; ++j)
        for (std::int64_t i = 1; i <= k; ++i) matrix[static_cast<std::size_t>((j - 1) * k + i - 1)] = random_var(e, i, j);
    return matrix;
}

}  // namespace tallix::model
