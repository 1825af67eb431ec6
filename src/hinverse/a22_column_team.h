// The steps every builder of A22 by columns shares: the input check, the
// Mendelian sampling variances, one column of A for a pedigree row (gathered
// to the genotyped animals, in genotype or core-first order), and the team
// that deals contiguous runs of columns to its threads, counts the finished
// columns, prints the progress lines and adds its threads' sums in thread
// order.
#pragma once

#include <omp.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "hinverse/detail.h"
#include "hinverse/a22_columns.h"

namespace tallix::hinverse::detail {

// The input check of every column builder (see a22_columns.h).
bool column_input_sound(const a22_column_input& in);
// ncore in 0..ngen and order a permutation of 1..ngen.
bool core_order_sound(std::int32_t ngen, std::int32_t ncore, std::span<const std::int32_t> order);

// " configuration = standard" or " configuration = metafounders", with the
// suffix (" with files") when given; nothing below verbosity 1.
void print_configuration(const a22_column_input& in, std::int32_t verbosity, const char* suffix = "");

// Columns of A for the rows of one pedigree, the variances formed once.
class column_source {
public:
    explicit column_source(const a22_column_input& in);
    std::int32_t ngen() const { return in_.ngen; }
    // The diagonal element of A22 at core-first position p: 1 + F.
    double diagonal_at(std::span<const std::int32_t> order, std::int32_t p) const {
        const std::int32_t g = order[static_cast<std::size_t>(p - 1)];
        return 1.0 + in_.F[static_cast<std::size_t>(in_.genotyped[static_cast<std::size_t>(g - 1)])];
    }
    // Entries of the column and work vectors a thread needs.
    std::size_t vector_length() const { return length_; }
    // Column of A for pedigree row j over every code into y (w scratch).
    void column(std::int32_t j, std::span<double> y, std::span<double> w) const;
    // Column of genotype index g (1-based) at the genotyped animals: the
    // column of A in y, then w[i-1] its entry for genotype index i.
    void genotype_column(std::int32_t g, std::span<double> y, std::span<double> w) const;
    // Column of position p (1-based) in core-first order: y[u-1] is its
    // entry for position u.
    void core_first_column(std::span<const std::int32_t> order, std::int32_t p, std::span<double> y,
                           std::span<double> w) const;

private:
    const a22_column_input& in_;
    std::int32_t nped_;
    std::size_t length_;
    std::vector<double> D_;
};

// One thread of a column team: its vectors, sums and clocks.
struct column_thread {
    std::int32_t t = 0, team = 1;
    std::vector<double> y, w;
    double diagonal = 0.0, off_diagonal = 0.0;
    double start = 0.0, last = 0.0;

    // Adds column p (1-based) of ngen values to the sums.
    void add_to_sums(std::span<const double> column, std::int32_t p);
};

class column_team {
public:
    column_team(const column_source& source, std::int32_t threads, std::int32_t verbosity);

    // Runs body(thread) on every thread of the team (the calling thread
    // alone for a thread count of 1 or less); each thread gets its vectors.
    template <class Body>
    void run(Body&& body);

    // Iterations [first, last) (0-based) of the thread's contiguous run.
    static genomic::a22i_detail::index_range share(const column_thread& th, std::int64_t count) {
        return genomic::a22i_detail::static_range(count, th.team, th.t);
    }

    // One more column finished: the shared count, and the progress line of
    // thread 0 at verbosity 2 or more.
    void finished(column_thread& th);

    // After the team's barrier, the columns of the young animals (positions
    // ncore+1..ngen in core-first order) for the sums only, with the line
    // that says so.
    void young_columns_for_statistics(column_thread& th, std::int32_t ncore, std::span<const std::int32_t> order);

    // " Number of threads = " by thread 0 (verbosity 1 or more), then the
    // line of what is built when given.
    void print_threads(const column_thread& th, const char* building = nullptr) const;

    // The core columns of the thread's run (positions 1..ncore, core-first
    // order): each(u, column) with the column's ngen values, then the sums
    // and the count.
    template <class Each>
    void core_columns(column_thread& th, std::int32_t ncore, std::span<const std::int32_t> order, Each&& each);

    // The threads' sums added in thread order, and the means asked for.
    void report_means(std::int32_t ngen, const a22_column_options& opt) const;

    std::int32_t verbosity() const { return verbosity_; }

private:
    const column_source& source_;
    std::int32_t threads_, verbosity_;
    std::atomic<std::int32_t> count_{0};
    std::vector<column_thread> done_;
};

template <class Each>
void column_team::core_columns(column_thread& th, std::int32_t ncore, std::span<const std::int32_t> order,
                               Each&& each) {
    const std::span<const double> column(th.y.data(), static_cast<std::size_t>(source_.ngen()));
    const auto core = share(th, ncore);
    for (auto u = static_cast<std::int32_t>(core.first) + 1; u <= core.last; ++u) {
        source_.core_first_column(order, u, th.y, th.w);
        each(u, column);
        th.add_to_sums(column, u);
        finished(th);
    }
}

template <class Body>
void column_team::run(Body&& body) {
    const std::int32_t team = threads_ <= 1 ? 1 : threads_;
    done_.assign(static_cast<std::size_t>(team), column_thread{});
    auto member = [&](std::int32_t t, std::int32_t size) {
        column_thread& th = done_[static_cast<std::size_t>(t)];
        th.t = t;
        th.team = size;
        th.y.assign(source_.vector_length(), 0.0);
        th.w.assign(source_.vector_length(), 0.0);
        th.start = th.last = omp_get_wtime();
        body(th);
        th.y = {};
        th.w = {};
    };
    if (team == 1) {
        member(0, 1);
        return;
    }
#pragma omp parallel num_threads(team)
    member(omp_get_thread_num(), omp_get_num_threads());
}

}  // namespace tallix::hinverse::detail
