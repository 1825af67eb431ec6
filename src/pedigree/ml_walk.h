// The ancestor walk of Meuwissen and Luo (1992), shared by the methods that
// walk each animal's ancestry (1, 6 and the metafounder forms).
//
// The walk from entry i takes the ancestors still to be visited in strictly
// decreasing number, starting at i. Each ancestor taken passes half its path
// coefficient x to each parent (entering the parent among those waiting)
// and adds x^2 D to the sum; with parents numbered first, every ancestor is
// taken after all its descendants, so its x is complete. F(i) = sum - 1.
// Metafounders (entries 1..nmf) come last; their path coefficients are
// combined at the end as x'·Gamma·x = |L'x|^2, L the lower Cholesky factor
// of Gamma.
//
// The waiting ancestors are kept in a binary max-heap rather than in a list
// linked in decreasing order: the order in which they are taken, and so
// every sum, is the same, but entering an ancestor costs O(log w) for w
// waiting instead of a walk past those numbered above it. x > 0 marks an
// ancestor already waiting, so an ancestor is entered only with a share
// above 0: a share that underflows to 0 (about a thousand generations back)
// adds nothing to any sum, and entering it would let an ancestor reached
// by two such paths wait twice. The heap lives in the caller's `link` array
// (entries + 1 int32), which the walk leaves zero, as it leaves x.
//
// Where the walk finds an entry's parents, D and x is a layout: separate
// arrays, or one record per entry so that an ancestor costs one cache line
// (the single-threaded methods), or shared records of parents and D with a
// path coefficient array per thread (the hybrid solvers).
#pragma once

#include <algorithm>
#include <cstdint>

#include "pedigree/detail.h"

namespace tallix::pedigreesub::detail {

// The heap of waiting ancestors: heap[0..size-1], largest number on top.
class ancestor_heap {
public:
    explicit ancestor_heap(std::int32_t* storage) : heap_(storage) {}
    bool empty() const { return size_ == 0; }
    void push(std::int32_t a) {
        std::int64_t k = size_++;
        while (k > 0) {
            const std::int64_t up = (k - 1) / 2;
            if (heap_[up] >= a) break;
            heap_[k] = heap_[up];
            k = up;
        }
        heap_[k] = a;
    }
    // Takes the largest and clears the slot it frees.
    std::int32_t pop() {
        const std::int32_t top = heap_[0];
        const std::int32_t last = heap_[--size_];
        heap_[size_] = 0;
        if (size_ > 0) {
            std::int64_t k = 0;
            for (;;) {
                std::int64_t child = 2 * k + 1;
                if (child >= size_) break;
                if (child + 1 < size_ && heap_[child + 1] > heap_[child]) ++child;
                if (heap_[child] <= last) break;
                heap_[k] = heap_[child];
                k = child;
            }
            heap_[k] = last;
        }
        return top;
    }

private:
    std::int32_t* heap_;
    std::int64_t size_ = 0;
};

// Separate arrays ped, D, x.
struct walk_arrays {
    const parents* ped;
    double* D;
    double* x;
    parents parents_of(std::int32_t b) const { return ped[b]; }
    double& factor(std::int32_t b) const { return D[b]; }
    double& path(std::int32_t b) const { return x[b]; }
    void entered(std::int32_t) const {}
};

// One record per entry.
struct walk_record {
    parents p;
    double D = 0.0;
    double x = 0.0;
};
struct walk_records {
    walk_record* r;
    parents parents_of(std::int32_t b) const { return r[b].p; }
    double& factor(std::int32_t b) const { return r[b].D; }
    double& path(std::int32_t b) const { return r[b].x; }
    void entered(std::int32_t) const {}  // its record was just touched
};

// Records of parents and D shared by the threads, x of the thread's own.
struct shared_record {
    parents p;
    double D = 0.0;
};
struct shared_records {
    shared_record* r;
    double* x;
    parents parents_of(std::int32_t b) const { return r[b].p; }
    double& factor(std::int32_t b) const { return r[b].D; }
    double& path(std::int32_t b) const { return x[b]; }
    // An ancestor entered now is taken later: start loading its record.
    void entered(std::int32_t b) const { __builtin_prefetch(&r[b]); }
};

// F(i) by the walk, storing D(i). F is read at the parents of i (F[0] = -1
// for an unknown parent); L (leading dimension ldl) only when nmf > 0.
template <class Layout>
double ml_walk(std::int32_t i, const Layout& s, const double* F, std::int32_t* link, std::int32_t nmf, const double* L,
               std::int64_t ldl) {
    const parents pi = s.parents_of(i);
    s.factor(i) = mendelian_factor(F, pi);
    if (pi.sire == 0 || pi.dam == 0) return 0.0;
    s.path(i) = 1.0;
    double sum = -1.0;
    ancestor_heap waiting(link);
    waiting.push(i);
    while (!waiting.empty()) {
        const std::int32_t b = waiting.pop();
        double& xb = s.path(b);
        const double m = xb;
        if (b > nmf) xb = 0.0;  // taken: no descendant is left to add to it
        const double share = 0.5 * m;
        const parents p = s.parents_of(b);
        for (const std::int32_t q : {p.sire, p.dam}) {
            if (q == 0) continue;
            double& xq = s.path(q);
            if (xq == 0.0) {
                if (share == 0.0) continue;
                waiting.push(q);
                s.entered(q);
            }
            xq += share;
        }
        if (b > nmf) sum += m * m * s.factor(b);
    }
    // x'·Gamma·x over the metafounders: v = L'x, L lower triangular.
    for (std::int32_t c = 1; c <= nmf; ++c) {
        double v = 0.0;
        for (std::int32_t r = c; r <= nmf; ++r) v += s.path(r) * L[(r - 1) + (c - 1) * ldl];
        sum += v * v;
    }
    for (std::int32_t r = 1; r <= nmf; ++r) s.path(r) = 0.0;
    return sum;
}

}  // namespace tallix::pedigreesub::detail
