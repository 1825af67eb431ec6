// The thread rule of the library: how many threads a BLAS or LAPACK call and
// an OpenMP loop of the library run on.
//
// The OpenMP build of OpenBLAS runs each call on as many threads as the
// calling thread's OpenMP setting (omp_get_max_threads), and on one thread
// inside a parallel region. Every call and every loop of the library takes
// its count here, from the size of its work: below one grain of work per
// thread it stays on the calling thread, above it takes one thread more per
// grain, up to the threads the caller has. The caller has its OpenMP setting
// (OMP_NUM_THREADS at start, changed by the library's thread options), less
// the processors other programs keep busy at that moment (a thread that has
// to wait for a core holds up the whole team at every barrier), or one
// thread inside an active parallel region, whose team already holds the
// cores: no call or loop started there adds threads of its own.
#pragma once

#include <cstdint>

namespace tallix::dense {

// Kinds of work with a grain of their own (bench/dense/thread_rule_bench.cpp
// measures them).
enum class work_kind {
    blocked,  // level-3 BLAS and the blocked LAPACK routines built on it; work in flops
    level2,   // routines that open a parallel region per column (level-2 BLAS, packed
              // Cholesky, tridiagonal and bidiagonal reductions); work in flops
    loop,     // a loop of the library; work in element operations
};

// The least work of a kind that pays for a thread of its own.
double work_grain(work_kind kind);

// The threads the calling thread may hand to work: its OpenMP setting, at
// most the processors idle now (platform's idle_processors) and at least 1,
// or 1 inside an active parallel region.
std::int32_t available_threads();

// While alive, available_threads() leaves the other programs' load out
// (tests that count threads on a shared machine).
class machine_load_ignored {
  public:
    machine_load_ignored();
    ~machine_load_ignored();
    machine_load_ignored(const machine_load_ignored&) = delete;
    machine_load_ignored& operator=(const machine_load_ignored&) = delete;

  private:
    bool saved_;
};

// The threads for `work` units of a kind: 1 below two grains, else one per
// grain, at most available_threads() (asked only from two grains on).
std::int32_t threads_for(work_kind kind, double work);

// A loop's team size for `work` element operations (threads_for of a loop).
inline std::int32_t loop_threads(double work) { return threads_for(work_kind::loop, work); }

// The size of the team a default parallel region would start here, without
// starting it: the OpenMP setting outside parallel regions (bounded by the
// thread limit), 1 where no further team can start.
std::int32_t default_team_size();

// Keeps the BLAS and LAPACK calls of the calling thread (and the parallel
// regions it opens without a thread clause) on `count` threads while alive;
// a count below 1 changes nothing.
class blas_thread_scope {
  public:
    explicit blas_thread_scope(std::int32_t count);
    ~blas_thread_scope();
    blas_thread_scope(const blas_thread_scope&) = delete;
    blas_thread_scope& operator=(const blas_thread_scope&) = delete;

  private:
    std::int32_t saved_ = 0;
};

// The scope of one BLAS or LAPACK call of `work` flops of a kind.
class blas_work_scope : public blas_thread_scope {
  public:
    blas_work_scope(work_kind kind, double work) : blas_thread_scope(threads_for(kind, work)) {}
};

}  // namespace tallix::dense
