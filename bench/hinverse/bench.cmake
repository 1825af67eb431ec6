# The A22-inverse benchmarks run on the simulated pedigree of the pedigree
# benchmarks (bench/pedigree/simulated_pedigree.h), compiled in here too.
target_sources(${bench_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pedigree/simulated_pedigree.cpp)
