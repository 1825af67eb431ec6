// A simulated national cattle pedigree for the pedigree benchmarks.
//
// n animals in 20 yearly cohorts of n/20, numbered in birth order (so
// parents come first). Cohort 0 are founders (5% of the animals with
// unknown parents); in later cohorts each parent is unknown with chance
// 0.5%. Half the animals are male. Dams are females of the previous five
// cohorts, drawn uniformly (about two calves per cow). Sires are males of
// the previous four cohorts that were kept for breeding: in each cohort
// 0.05% of the males become artificial-insemination sires, which sire 60% of
// the calves with heavy-tailed family sizes (a few sires have thousands of
// progeny), and 2% become natural-service sires, which share the other 40%
// evenly (tens of calves each). 2% of calves are full sibs of the calf born
// just before them (twins and embryo transfer). Fixed seed.
#pragma once

#include <cstdint>
#include <vector>

#include "pedigree/pedigreesub.h"

namespace tallix::pedigreesub::bench {

std::vector<parents> simulated_pedigree(std::int32_t n);

}  // namespace tallix::pedigreesub::bench
