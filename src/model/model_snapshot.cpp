// Copy, clearing and flattening of the model description.
#include "model/model_snapshot.h"

#include <algorithm>

#include "platform/stop.h"
#include "platform/text.h"

namespace tallix::model {

// Assigning a value-initialized object drops every name, count and array in one step.
void clear_model_desc_copy(model_desc_copy& copy) { copy = model_desc_copy{}; }

void copy_model_desc(model_desc_copy& copy) {
    clear_model_desc_copy(copy);
    // model_desc_copy is the same type as model_desc, so a plain assignment takes every member of
    // the module's model.
    copy = current_model();
}

void pack_model_desc(std::int32_t* int_size, std::int32_t* real_size, std::span<std::int32_t> ints,
                     std::span<double> reals) {
    const model_desc& m = current_model();
    const std::int64_t T = m.ntrait;
    const std::int64_t E = m.neff;
    // For T = 2 and E = 3 the count is 2*2*4 + 9 + 4 = 29. That is 4 header values, 2 observation
    // positions, 2 weights, 6 effect positions, 6 nested positions, and 3 each of nlev,
    // effect_type and random_group. reals_needed is 8, which is 4 for residual_var and 4 for
    // residual_aux.
    const std::int64_t ints_needed = 2 * T * (E + 1) + 3 * E + 4;
    const std::int64_t reals_needed = 2 * T * T;
    if (int_size) *int_size = static_cast<std::int32_t>(ints_needed);
    if (real_size) *real_size = static_cast<std::int32_t>(reals_needed);
    // The sizes are reported before any array is checked, so a call with only the two pointers
    // works as a size query. A model with no traits or no effects writes nothing.
    if (T <= 0 || E <= 0) return;

    if (!ints.empty()) {
        if (std::ssize(ints) < ints_needed)
            stop("ERROR: pack_model_desc: the integer array holds " + i0(std::ssize(ints)) + " values, " +
                 i0(ints_needed) + " needed");
        // The parity of aux_count selects the weight block. If it is odd, aux_list supplies one
        // value per trait and must hold at least T. If it is even, weight_pos(1) goes in the first
        // slot and zeros fill the rest.
        const bool odd_aux = (m.aux_count & 1) != 0;
        if (odd_aux && (!m.aux_list.allocated() || m.aux_list.size() < T))
            stop("ERROR: pack_model_desc: aux_count is odd but aux_list holds fewer than " + i0(T) + " values");
        std::size_t p = 0;
        // put advances p through the blocks in a fixed order, so p ends at exactly ints_needed,
        // which the size test above has ensured fits.
        const auto put = [&](std::int32_t v) { ints[p++] = v; };
        put(m.ntrait);
        put(m.neff);
        put(m.missing_value);
        put(odd_aux ? 1 : 0);
        for (std::int64_t t = 1; t <= T; ++t) put(m.obs_pos(t));
        for (std::int64_t t = 1; t <= T; ++t) put(odd_aux ? m.aux_list(t) : (t == 1 ? m.weight_pos(1) : 0));
        for (std::int64_t t = 1; t <= T; ++t)
            for (std::int64_t e = 1; e <= E; ++e) put(m.effect_pos(e, t));
        for (std::int64_t t = 1; t <= T; ++t)
            for (std::int64_t e = 1; e <= E; ++e) put(m.nested_pos(e, t));
        for (std::int64_t e = 1; e <= E; ++e) put(m.nlev(e));
        for (std::int64_t e = 1; e <= E; ++e) put(m.effect_type(e));
        for (std::int64_t e = 1; e <= E; ++e) put(m.random_group(e));
    }
    if (!reals.empty()) {
        if (std::ssize(reals) < reals_needed)
            stop("ERROR: pack_model_desc: the real array holds " + i0(std::ssize(reals)) + " values, " +
                 i0(reals_needed) + " needed");
        // r marks where the residual_var values end, so residual_aux follows them directly in the
        // same array.
        const auto r = std::copy(m.residual_var.data().begin(), m.residual_var.data().end(), reals.begin());
        std::copy(m.residual_aux.data().begin(), m.residual_aux.data().end(), r);
    }
}

}  // namespace tallix::model
