// A matrix with its own work vector, driven task by task through the compact
// package's driver.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "sparseop/morvel.h"

namespace tallix::sparseop::testing {

struct package {
    sparse_ija A;
    std::vector<std::uint64_t> work;
    std::int32_t nwork = 0;
    std::int32_t ierr = 0;
    std::int32_t nneed = 0;
    std::int32_t rank = 0;

    explicit package(sparse_ija matrix, std::int32_t words = 1 << 16) : A(std::move(matrix)) { resize(words); }

    // Keeps the contents, as the interface's growth does.
    void resize(std::int32_t words) {
        work.resize(static_cast<std::size_t>(words / 2 + 1));
        nwork = words;
    }

    std::int32_t run(std::int32_t task, morvel_args args = {}) {
        args.task = task;
        args.A = &A;
        args.work = work;
        args.nwork = nwork;
        morvel_driver(args, ierr, nneed, rank);
        return ierr;
    }

    // Ordering (file on unit 99), symbolic and numeric factorisation.
    std::int32_t factorise() {
        for (std::int32_t task : {10, 20, 40})
            if (run(task) != 0) return ierr;
        return 0;
    }

    std::vector<double> apply(std::int32_t task, std::vector<double> v) {
        morvel_args args;
        args.v = v;
        run(task, args);
        return v;
    }
};

// The elimination order the package holds (words 1..n).
inline std::vector<std::int32_t> perm_of(const package& p) {
    std::vector<std::int32_t> perm(static_cast<std::size_t>(p.A.n));
    std::memcpy(perm.data(), p.work.data(), 4 * perm.size());
    return perm;
}

}  // namespace tallix::sparseop::testing
