# The alternative kernels of the solver (variants_bench.cpp) live in a
# library of their own.
target_link_libraries(${bench_target} PRIVATE tallix_supernodal_variants)
# CHOLMOD (SuiteSparse) as the outside anchor of the analysis benchmark:
# linked into this benchmark only, and skipped when it is not installed.
tallix_bench_link_cholmod(${bench_target})
