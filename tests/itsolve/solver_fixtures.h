// Systems for the iterative-solver tests: one matrix in the three forms the
// solvers take, the six solvers behind one table entry, the dense oracle,
// and a fixture that restores the process-wide solver settings.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dense/lu.h"
#include "itsolve/itsolve.h"
#include "matrix_checks.h"
#include "support/testing.h"

namespace tallix::itsolve {

using testing::matrix;

inline densem to_densem(const matrix<double>& a) {
    densem d;
    sparsem::init_densem(d, static_cast<std::int32_t>(a.rows()));
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i)
            sparsem::set_densem(a(i, j), static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1), d);
    return d;
}

// Storage 'u' keeps the upper triangle (zeros left out), 'f' every nonzero.
inline sparse_hashm to_hashm(const matrix<double>& a, char storage) {
    sparse_hashm h;
    sparsem::init_hashm(h, static_cast<std::int32_t>(a.rows()), std::nullopt,
                        storage == 'f' ? std::optional<std::string_view>("f") : std::nullopt);
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = 0; i < a.rows(); ++i)
            if (a(i, j) != 0.0 && (storage == 'f' || i <= j))
                sparsem::add_hashm(a(i, j), static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1), h);
    return h;
}

// The symmetric matrix of a's upper triangle: what storage 'u' stands for.
inline matrix<double> upper_symmetric(const matrix<double>& a) {
    matrix<double> s = a;
    for (std::int64_t j = 0; j < a.cols(); ++j)
        for (std::int64_t i = j + 1; i < a.rows(); ++i) s(i, j) = a(j, i);
    return s;
}

inline std::vector<double> dense_solution(const matrix<double>& a, const std::vector<double>& b) {
    return dense::lu_solve_fn_r8(a, b);
}

enum class method { pcg, cgs, bicgstab };
enum class storage { densem, hash_upper, hash_full };

inline const char* name_of(method m) {
    return m == method::pcg ? "PCG" : m == method::cgs ? "CGS" : "BiCGSTAB";
}
inline const char* name_of(storage s) {
    return s == storage::densem ? "densem" : s == storage::hash_upper ? "hash 'u'" : "hash 'f'";
}

// The matrix a given in storage s stands for this matrix.
inline matrix<double> seen_as(const matrix<double>& a, storage s) {
    return s == storage::hash_upper ? upper_symmetric(a) : a;
}

// Runs one solver on a in storage s; returns what it printed.
inline std::string run_solver(method m, storage s, const matrix<double>& a, const std::vector<double>& b,
                              std::vector<double>& x, std::optional<std::int32_t> block_size = {},
                              std::optional<std::int32_t> verbosity = {}) {
    const densem d = to_densem(a);
    const sparse_hashm h = to_hashm(a, s == storage::hash_full ? 'f' : 'u');
    return testing::capture_stdout([&] {
        if (s == storage::densem) {
            if (m == method::pcg) SOLVE_DENSEM_PCG(d, b, x, block_size, verbosity);
            if (m == method::cgs) SOLVE_DENSEM_CGS(d, b, x, block_size);
            if (m == method::bicgstab) SOLVE_DENSEM_BiCGSTAB(d, b, x, block_size);
        } else {
            if (m == method::pcg) SOLVE_SPARSE_HASHM_PCG(h, b, x, block_size, verbosity);
            if (m == method::cgs) SOLVE_SPARSE_HASHM_CGS(h, b, x, block_size);
            if (m == method::bicgstab) SOLVE_SPARSE_HASHM_BiCGSTAB(h, b, x, block_size);
        }
    });
}

// The printed processor time per round differs from run to run: the rest
// of every line after "sec per round=" or "sec/round=" becomes "<time>".
inline std::string mask_times(std::string text) {
    for (const std::string label : {"sec per round=", "sec/round="})
        for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
            at += label.size();
            const std::size_t end = text.find('\n', at);
            text.replace(at, end == std::string::npos ? std::string::npos : end - at, "<time>");
        }
    return text;
}

// Restores the process-wide solver settings around every test.
class SolverTest : public ::testing::Test {
protected:
    void SetUp() override { sparsem::reset_solver_options(); }
    void TearDown() override { sparsem::reset_solver_options(); }
};

}  // namespace tallix::itsolve
