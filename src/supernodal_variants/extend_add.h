// The one extend-add of the multifrontal factorisation, written once over
// the storage form of the source and the layout of the target; the named
// routines of assembly.h are thin wrappers. Internal to the variants.
#pragma once

#include <cstdint>

#include "supernodal/sx2_storage.h"
#include "supernodal_variants/assembly.h"

namespace tallix::kivrapak::detail {

// Source and triangle layouts: the 0-based offset of element (a, b),
// a >= b, 1-based, of a lower triangle.
struct lower_packed_form {
    std::int64_t n;
    std::int64_t at(std::int64_t a, std::int64_t b) const { return a - 1 + (b - 1) * (2 * n - b) / 2; }
};
struct full_form {
    std::int64_t ld;
    std::int64_t at(std::int64_t a, std::int64_t b) const { return (b - 1) * ld + a - 1; }
};
struct indexed_form {
    const std::int32_t* diag;
    std::int64_t at(std::int64_t a, std::int64_t b) const { return diag[b - 1] - 1 + (a - b); }
};
struct panel_form {
    std::int64_t np, d;
    std::int64_t at(std::int64_t a, std::int64_t b) const { return sx2::panel_offset(a - 1, b - 1, np, d); }
};

// A target held as one triangle.
template <class Form>
struct triangle_target {
    double* T;
    Form form;
    double& at(std::int64_t r, std::int64_t c) const { return T[form.at(r, c)]; }
};

// The three-block front: L11 (ld w), L21 (ld m), U in its form.
template <class UForm>
struct front_target {
    std::int64_t w, m;
    double *L11, *L21, *U;
    UForm u;
    double& l11(std::int64_t r, std::int64_t c) const { return L11[(c - 1) * w + r - 1]; }
    double& l21(std::int64_t r, std::int64_t c) const { return L21[(c - 1) * m + r - w - 1]; }
    double& upd(std::int64_t r, std::int64_t c) const { return U[u.at(r - w, c - w)]; }
    double& at(std::int64_t r, std::int64_t c) const {
        if (c > w) return upd(r, c);
        return r > w ? l21(r, c) : l11(r, c);
    }
};

template <class T>
inline constexpr bool is_front = false;
template <class UForm>
inline constexpr bool is_front<front_target<UForm>> = true;

// Adds element (a, b) of the source into target element (r, c) and
// clears it.
inline void add_and_clear(double& target, double& source) {
    target += source;
    source = 0.0;
}

// Extend-add deciding the target block for each element.
template <class Source, class Target>
void extend_add_each(std::int32_t mc, const std::int32_t* ridx, double* W, const Source& src, const Target& tgt) {
    for (std::int64_t b = 1; b <= mc; ++b) {
        const std::int64_t c = ridx[b - 1];
        for (std::int64_t a = b; a <= mc; ++a) add_and_clear(tgt.at(ridx[a - 1], c), W[src.at(a, b)]);
    }
}

// Extend-add into the front with the block decided per column range: the
// k leading relative indices within the target's columns go to L11 and
// L21, the rest to U. The same result as extend_add_each.
template <class Source, class UForm>
void extend_add_split(std::int32_t mc, const std::int32_t* ridx, double* W, const Source& src,
                      const front_target<UForm>& tgt) {
    std::int64_t k = 0;
    while (k < mc && ridx[k] <= tgt.w) ++k;
    for (std::int64_t b = 1; b <= k; ++b) {
        const std::int64_t c = ridx[b - 1];
        for (std::int64_t a = b; a <= k; ++a) add_and_clear(tgt.l11(ridx[a - 1], c), W[src.at(a, b)]);
        for (std::int64_t a = k + 1; a <= mc; ++a) add_and_clear(tgt.l21(ridx[a - 1], c), W[src.at(a, b)]);
    }
    for (std::int64_t b = k + 1; b <= mc; ++b) {
        const std::int64_t c = ridx[b - 1];
        for (std::int64_t a = b; a <= mc; ++a) add_and_clear(tgt.upd(ridx[a - 1], c), W[src.at(a, b)]);
    }
}

// The assembly rule of the stack-based factorisation: split into a front,
// per element into a triangle.
template <class Source, class Target>
void assemble(std::int32_t mc, const std::int32_t* ridx, double* W, const Source& src, const Target& tgt) {
    if constexpr (is_front<Target>) extend_add_split(mc, ridx, W, src, tgt);
    else extend_add_each(mc, ridx, W, src, tgt);
}

// Consumes the stack entries on top addressed to s, newest first, each by
// the assembly rule from its lower-packed values.
template <class Target>
void pop_and_assemble(std::int32_t& top, const update_entry* stack, const std::int32_t* idx_store,
                      double* val_store, std::int32_t s, const Target& tgt) {
    std::int32_t e = top;
    while (e > 0 && stack[e].target == s) {
        const update_entry& u = stack[e];
        const auto mc = static_cast<std::int32_t>(u.idx_last - u.idx_first + 1);
        assemble(mc, idx_store + u.idx_first - 1, val_store + u.val_first - 1, lower_packed_form{mc}, tgt);
        --e;
    }
    top = e;
}

}  // namespace tallix::kivrapak::detail
