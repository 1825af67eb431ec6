// The probe of parallel regions: GOMP_parallel defined here, in the
// executable, so that the library's regions and those of the shared BLAS
// reach it first; it records the team inside the region and calls the run
// time's own entry.
#include "support/region_probe.h"

#include <dlfcn.h>
#include <omp.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> g_on{false};
std::atomic<std::int64_t> g_regions{0};
std::atomic<std::int32_t> g_largest{0};

using region_entry = void (*)(void (*)(void*), void*, unsigned, unsigned);

region_entry runtime_entry() {
    static const auto entry = reinterpret_cast<region_entry>(dlsym(RTLD_NEXT, "GOMP_parallel"));
    if (!entry) std::abort();
    return entry;
}

struct wrapped_region {
    void (*fn)(void*);
    void* data;
};

void recorded_region(void* p) {
    const auto* w = static_cast<const wrapped_region*>(p);
    if (omp_get_thread_num() == 0) {
        const std::int32_t team = omp_get_num_threads();
        std::int32_t largest = g_largest.load();
        while (team > largest && !g_largest.compare_exchange_weak(largest, team)) {
        }
    }
    w->fn(w->data);
}

}  // namespace

extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads, unsigned flags) {
    if (!g_on.load()) {
        runtime_entry()(fn, data, num_threads, flags);
        return;
    }
    ++g_regions;
    wrapped_region w{fn, data};
    runtime_entry()(recorded_region, &w, num_threads, flags);
}

namespace tallix::testing {

region_probe::region_probe() {
    g_regions = 0;
    g_largest = 0;
    g_on = true;
}

region_probe::~region_probe() { g_on = false; }

std::int64_t region_probe::regions() const { return g_regions.load(); }

std::int32_t region_probe::largest_team() const { return g_largest.load(); }

}  // namespace tallix::testing
