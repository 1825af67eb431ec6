// Counts the OpenMP parallel regions that start while a probe is alive and
// the largest team among them: the regions started through the run time's
// entry for a plain region (GOMP_parallel), which every region of the BLAS
// and every region of the library without a dynamic schedule go through.
// An executable built with region_probe.cpp takes over that entry and hands
// every call on to the run time; a suite that uses the probe compiles it.
#pragma once

#include <cstdint>

namespace tallix::testing {

class region_probe {
  public:
    region_probe();
    ~region_probe();
    region_probe(const region_probe&) = delete;
    region_probe& operator=(const region_probe&) = delete;

    std::int64_t regions() const;
    std::int32_t largest_team() const;
};

}  // namespace tallix::testing
