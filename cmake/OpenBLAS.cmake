# OpenBLAS, the build that runs its threads on OpenMP, linked by its own path.
#
# A machine may hold several builds of OpenBLAS under one soname, and the
# system's alternatives decide which one answers to libopenblas.so. The
# solver's kernels call the BLAS inside their own OpenMP regions: only the
# OpenMP build then stays on the calling thread, where a pthreads build
# starts threads of its own on top of the team. So the library is taken
# from the directory of the OpenMP build, and every target that links it
# carries that directory in its run-time path, whatever the alternatives
# say. TALLIX_OPENBLAS_DIR names another directory (a build of one's own).
set(TALLIX_OPENBLAS_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-openmp"
    CACHE PATH "Directory of the OpenMP build of OpenBLAS")
find_library(TALLIX_OPENBLAS_OPENMP NAMES openblas PATHS ${TALLIX_OPENBLAS_DIR} NO_DEFAULT_PATH)
if(NOT TALLIX_OPENBLAS_OPENMP)
  message(FATAL_ERROR
    "The OpenMP build of OpenBLAS was not found in ${TALLIX_OPENBLAS_DIR}.\n"
    "Install it (Debian: apt-get install libopenblas-openmp-dev, as scripts/bootstrap.sh does) "
    "or name its directory with -DTALLIX_OPENBLAS_DIR=<dir>.")
endif()
set(TALLIX_OPENBLAS ${TALLIX_OPENBLAS_OPENMP})
message(STATUS "OpenBLAS (OpenMP build): ${TALLIX_OPENBLAS}")
