# CHOLMOD (SuiteSparse) as the outside anchor of the gene-content fit:
# linked into this benchmark only, and skipped when it is not installed.
find_library(TALLIX_CHOLMOD_LIBRARY NAMES cholmod)
find_path(TALLIX_CHOLMOD_INCLUDE NAMES cholmod.h PATH_SUFFIXES suitesparse)
if(TALLIX_CHOLMOD_LIBRARY AND TALLIX_CHOLMOD_INCLUDE)
  target_include_directories(${bench_target} SYSTEM PRIVATE ${TALLIX_CHOLMOD_INCLUDE})
  target_link_libraries(${bench_target} PRIVATE ${TALLIX_CHOLMOD_LIBRARY})
  target_compile_definitions(${bench_target} PRIVATE TALLIX_WITH_CHOLMOD)
endif()

# The program's clean-file routines (the chrinfo renumbering).
target_link_libraries(${bench_target} PRIVATE tallix_qc_program)
