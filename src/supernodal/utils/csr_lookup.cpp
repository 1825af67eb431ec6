// Look-ups and checks on a symmetric matrix stored as its upper triangle
// in compressed rows.
#include "platform/stop.h"
#include "supernodal/utils/csr_utils.h"

namespace tallix::kivrapak {
namespace {

// The first position k of row i with ja(k) = j, 0 when i > j or absent.
template <class IaInt>
IaInt find_in_row(std::int32_t i, std::int32_t j, std::span<const IaInt> ia, std::span<const std::int32_t> ja) {
    // Only entries with j >= i are stored, so a request below the diagonal returns 0 and is not
    // mirrored; callers must pass i <= j.
    if (i > j) return 0;
    for (IaInt k = ia[i - 1]; k < ia[i]; ++k)
        if (ja[k - 1] == j) return k;
    return 0;
}

template <class IaInt>
double element_in_row(std::int32_t i, std::int32_t j, std::span<const IaInt> ia, std::span<const std::int32_t> ja,
                      std::span<const double> a, IaInt& pos) {
    // pos is always overwritten: the 1-based position when the entry is found, 0 otherwise, and
    // then the value is 0.0.
    pos = find_in_row(i, j, ia, ja);
    return pos > 0 ? a[pos - 1] : 0.0;
}

}  // namespace

double get_csr_element(std::int32_t i, std::int32_t j, std::span<const std::int32_t> ia,
                       std::span<const std::int32_t> ja, std::span<const double> a, std::int32_t& pos) {
    return element_in_row(i, j, ia, ja, a, pos);
}
double get_csr_element8(std::int32_t i, std::int32_t j, std::span<const std::int64_t> ia,
                        std::span<const std::int32_t> ja, std::span<const double> a, std::int64_t& pos) {
    return element_in_row(i, j, ia, ja, a, pos);
}
std::int32_t find_csr_element(std::int32_t i, std::int32_t j, std::span<const std::int32_t> ia,
                              std::span<const std::int32_t> ja) {
    return find_in_row(i, j, ia, ja);
}
std::int64_t find_csr_element8(std::int32_t i, std::int32_t j, std::span<const std::int64_t> ia,
                               std::span<const std::int32_t> ja) {
    return find_in_row(i, j, ia, ja);
}

void find_nonpositive_column(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                             std::int32_t& pos) {
    // Rows are scanned in order, and pos is the first position whose column number is below 1, or
    // 0 when there is none.
    pos = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = ia[i - 1]; k < ia[i]; ++k)
            if (ja[k - 1] < 1) {
                pos = k;
                return;
            }
}

void check_csr_structure(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                         std::int32_t& code) {
    code = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
        // A negative code -j names row j, whose start offset is not positive or whose end offset
        // ia[j] is 1 or less. A positive code is the position of the first column number outside
        // 1..n, and 0 means no fault was found.
        if (ia[j - 1] <= 0 || ia[j] - 1 <= 0) {
            code = -j;
            return;
        }
        for (std::int32_t k = ia[j - 1]; k < ia[j]; ++k)
            if (ja[k - 1] < 1 || ja[k - 1] > n) {
                code = k;
                return;
            }
    }
}

void check_mme_diagonal(std::int32_t n, std::span<const std::int32_t> ia, std::span<const std::int32_t> ja,
                        std::span<const double> a, std::int32_t& empty, std::int32_t& zero, std::int32_t& entries) {
    empty = zero = entries = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        // Example: rows holding 0 entries, 1 diagonal entry of 0.0 and 3 entries give empty = 1,
        // zero = 1 and entries = 3. A negative count matches no branch and is ignored.
        const std::int32_t c = ia[i] - ia[i - 1];
        if (c == 0) {
            ++empty;
        } else if (c >= 2) {
            entries += c;
        } else if (c == 1) {
            const std::int32_t k = ia[i - 1];
            // A row with a single entry must hold its own diagonal, otherwise the run halts.
            if (ja[k - 1] != i)
                stop({"There is no diagonal element within the column.", "The matrix seems not to be a MME."});
            if (a[k - 1] == 0.0) ++zero;
            else ++entries;
        }
    }
}

}  // namespace tallix::kivrapak
