# The relationship benchmarks run on the simulated pedigree of the pedigree
# benchmarks (bench/pedigree/simulated_pedigree.h), compiled in here too.
target_sources(${bench_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pedigree/simulated_pedigree.cpp)
# The diagonals of the A22-inverse stand in tallix_hinverse, above relationship.
target_link_libraries(${bench_target} PRIVATE tallix_hinverse)
