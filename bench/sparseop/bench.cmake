# CHOLMOD (SuiteSparse) as the outside anchor of the factorisation benchmark,
# linked into the benchmark only and skipped when it is not installed.
find_library(TALLIX_CHOLMOD cholmod)
find_library(TALLIX_SUITESPARSECONFIG suitesparseconfig)
find_path(TALLIX_CHOLMOD_INCLUDE cholmod.h PATH_SUFFIXES suitesparse)
if(TALLIX_CHOLMOD AND TALLIX_SUITESPARSECONFIG AND TALLIX_CHOLMOD_INCLUDE)
  target_include_directories(${bench_target} PRIVATE ${TALLIX_CHOLMOD_INCLUDE})
  target_link_libraries(${bench_target} PRIVATE ${TALLIX_CHOLMOD} ${TALLIX_SUITESPARSECONFIG})
  target_compile_definitions(${bench_target} PRIVATE TALLIX_BENCH_CHOLMOD=1)
endif()
