# CHOLMOD (SuiteSparse) as the outside anchor of the analysis benchmark:
# linked into this benchmark only, and skipped when it is not installed.
tallix_bench_link_cholmod(${bench_target})
