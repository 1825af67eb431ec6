# The genomic benchmarks measure the pipeline's option reader and matrix
# files as well as the records of the low library.
target_link_libraries(${bench_target} PRIVATE tallix_genomic_pipeline)
