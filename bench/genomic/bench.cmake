# The genomic benchmarks run the genomic pipeline (marker reading and quality
# control, the option reader and the matrix files) beside the packed genotype
# kernels of the markers folder.
target_link_libraries(${bench_target} PRIVATE tallix_genomic_pipeline tallix_markers)
# The sampling benchmark (vodorir_bench.cpp) runs on the simulated pedigree
# of the pedigree benchmarks and sets CHOLMOD (SuiteSparse) beside it: linked
# into this benchmark only, and skipped when it is not installed.
target_sources(${bench_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pedigree/simulated_pedigree.cpp)
find_library(TALLIX_CHOLMOD_LIBRARY NAMES cholmod)
find_path(TALLIX_CHOLMOD_INCLUDE NAMES cholmod.h PATH_SUFFIXES suitesparse)
if(TALLIX_CHOLMOD_LIBRARY AND TALLIX_CHOLMOD_INCLUDE)
  target_include_directories(${bench_target} SYSTEM PRIVATE ${TALLIX_CHOLMOD_INCLUDE})
  target_link_libraries(${bench_target} PRIVATE ${TALLIX_CHOLMOD_LIBRARY})
  target_compile_definitions(${bench_target} PRIVATE TALLIX_WITH_CHOLMOD)
endif()
