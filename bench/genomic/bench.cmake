# The genomic benchmarks (marker reading and quality
# control, the option reader and the matrix files) beside the packed genotype
# kernels of the markers folder.
target_link_libraries(${bench_target} PRIVATE tallix_markers)
# The sampling benchmark (vodorir_bench.cpp) runs on the simulated pedigree
# of the pedigree benchmarks and sets CHOLMOD (SuiteSparse) beside it: linked
# into this benchmark only, and skipped when it is not installed.
target_sources(${bench_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pedigree/simulated_pedigree.cpp)
tallix_bench_link_cholmod(${bench_target})
