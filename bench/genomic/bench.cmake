# The genomic benchmarks run the genomic pipeline (marker reading and quality
# control, the option reader and the matrix files) beside the packed genotype
# kernels of the markers folder.
target_link_libraries(${bench_target} PRIVATE tallix_genomic_pipeline tallix_markers)
