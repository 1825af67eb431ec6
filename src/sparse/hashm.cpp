// Hash-stored sparse matrices: module hash settings, initialisation, slot
// searches, element add/set/get and the growth of a full table.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>

#include "platform/format.h"
#include "platform/text.h"
#include "sparse/detail.h"
#include "utilities/hashing.h"

namespace tallix::sparsem {

namespace {

// Module-wide settings shared by every hash matrix; init_hashm overwrites three of them when
// hash_mode is 2, and that lasts for all later matrices.
hash_settings g_settings;

// next_generation uses a prefix increment, so the first stamp is 1 and each call returns a
// distinct value, even across threads.
std::atomic<std::uint64_t> g_generation{0};

// Size after the mode's rounding; sizes below 2 are raised to 2 (an empty
// table cannot be searched).
std::int64_t rounded_size(std::int64_t size) {
    // For example, 0 becomes 2, and under power-of-two rounding 100 becomes 128.
    size = std::max<std::int64_t>(size, 2);
    return g_settings.power_of_two ? next_power_of_two(size) : size;
}

// Any storage other than 'f' counts as upper, where entries with j < i are dropped.
bool upper_drops(const sparse_hashm& A, std::int32_t i, std::int32_t j) { return A.storage != 'f' && j < i; }

// Grows A's table by the growth factor: every occupied slot re-inserted into
// a fresh matrix in slot order, then the growth line.
void grow(sparse_hashm& A) {
    // The product is formed in double so it cannot overflow; a result too large for int64 becomes
    // its minimum and is refused on the next line. For example, size 1024 with factor 2 gives
    // 2048.
    const double wanted = static_cast<double>(g_settings.growth_factor) * static_cast<double>(A.hash_size);
    const std::int64_t new_size = wanted < 0x1p63 ? static_cast<std::int64_t>(wanted)
                                                  : std::numeric_limits<std::int64_t>::min();
    // A factor below 1 also fails here, since the new size would be smaller.
    if (new_size <= 0 || new_size < A.hash_size) detail::refuse("hash matrix: indices overflow", new_size);

    sparse_hashm B;
    // The new table keeps A's order and storage letter; init_hashm applies the size rounding.
    init_hashm(B, A.n, new_size, std::string_view(&A.storage, 1));
    // The first probe of the key a few occupied slots ahead is fetched into
    // the cache early; the insertions themselves go in slot order.
    std::int64_t ahead = 1;
    // The lambda skips empty slots; it computes a probe address only in hash mode 2, whose forced
    // power-of-two sizes make the mask c & (size - 1) a valid slot index.
    auto prefetch_next = [&] {
        while (ahead <= A.hash_size && detail::slot_row(A, ahead) == 0.0) ++ahead;
        if (ahead > A.hash_size) return;
        if (g_settings.hash_mode == 2) {
            auto a = static_cast<std::uint64_t>(detail::trunc_index(detail::slot_row(A, ahead)));
            auto b = static_cast<std::uint64_t>(detail::trunc_index(detail::slot_col(A, ahead)));
            std::uint64_t c = 0x12345678u;
            utilities::lookup3_mix8(a, b, c);
            __builtin_prefetch(B.table.data() + 3 * (c & static_cast<std::uint64_t>(B.hash_size - 1)));
        }
        ++ahead;
    };
    // Up to 16 occupied slots are primed ahead; each insertion below advances one more, keeping
    // the window ahead of the copy.
    for (int lead = 0; lead < 16; ++lead) prefetch_next();
    for (std::int64_t k = 1; k <= A.hash_size; ++k) {
        if (detail::slot_row(A, k) == 0.0) continue;
        prefetch_next();
        add_hashm(detail::slot_value(A, k), static_cast<std::int32_t>(detail::slot_row(A, k)),
                  static_cast<std::int32_t>(detail::slot_col(A, k)), B);
    }
    // The last figure is the old table's fill ratio, not a percentage: 820 filled of 1024 prints
    // 0.8008.
    print_formatted("(\"hash matrix increased from \",I15,\" to \",I15,\" % filled: \",F10.4)",
                    {A.hash_size, new_size, static_cast<double>(A.filled) / static_cast<double>(A.hash_size)});
    // The move replaces A wholly, including B's fresh generation stamp.
    A = std::move(B);
}

}  // namespace

const hash_settings& current_hash_settings() { return g_settings; }
// Searches always use the current settings, so a table filled under one hash mode is then searched
// under whichever mode is current.
void reset_hash_settings(const hash_settings& settings) { g_settings = settings; }

std::int64_t next_power_of_two(std::int64_t x) {
    // For example, 100 gives 128, 128 stays 128, and anything below 2 gives 2.
    return static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(std::max<std::int64_t>(x, 2))));
}

void init_hashm(sparse_hashm& A, std::int32_t n, std::optional<std::int64_t> hash_size,
                std::optional<std::string_view> storage) {
    if (g_settings.hash_mode == 2) {
        g_settings.power_of_two = true;
        g_settings.growth_factor = 2.0f;
        g_settings.fill_limit = 0.8f;
    }
    // An explicit size wins; without one, an existing table keeps its size, and only an empty
    // table takes the default.
    if (hash_size) A.hash_size = rounded_size(*hash_size);
    else if (A.table.empty()) A.hash_size = rounded_size(g_settings.default_hash_size);

    // The table is kept only when it already has the order and the size.
    const auto cells = static_cast<std::size_t>(3 * A.hash_size);
    if (A.table.empty() || n != A.n || A.table.size() != cells) {
        // Clearing and shrinking first releases the old buffer before the new one is filled.
        A.table.clear();
        A.table.shrink_to_fit();
        A.table.assign(cells, 0.0);
    } else {
        // A 0.0 row entry marks a free slot, so zeroing empties every slot.
        std::fill(A.table.begin(), A.table.end(), 0.0);
    }
    A.n = n;
    A.filled = 0;
    A.status = 1;
    // Only a storage string starting with 'f' gives full storage; nullopt, an empty string or
    // anything else gives upper.
    A.storage = storage && !storage->empty() && storage->front() == 'f' ? 'f' : 'u';
    A.generation = detail::next_generation();
}

void init_hashm4(sparse_hashm& A, std::int32_t n, std::int32_t hash_size, std::optional<std::string_view> storage) {
    init_hashm(A, n, std::int64_t{hash_size}, storage);
}

// Status 0 makes add, set, get and copy_hashm refuse this matrix.
void reset_hashm(sparse_hashm& A) {
    A.n = 0;
    A.hash_size = 0;
    A.filled = 0;
    A.status = 0;
    A.storage = 'u';
    A.table.clear();
    A.table.shrink_to_fit();
    A.generation = detail::next_generation();
}

std::int32_t hash_search_prime_ij(std::span<const double> key, std::span<double> table, std::int32_t size,
                                  std::int32_t rows, std::int32_t mode, std::int32_t& filled) {
    static constexpr std::array<double, 10> primes = {5813, 1039, 53, 761, 197, 31, 887, 389, 277, 97};
    if (size < 1) return -1;
    // Only as many key entries as there are multipliers are hashed, compared and stored.
    const std::size_t len = std::min(key.size(), primes.size());
    // Stored entries compare as 32-bit integers; NaN and entries out of that
    // range never match.
    auto stored_matches = [](double stored, double wanted) {
        return stored > -2147483649.0 && stored < 2147483648.0 &&
               static_cast<double>(static_cast<std::int32_t>(stored)) == wanted;
    };
    std::int64_t h = 0;
    // Each step truncates through trunc_index, so an out-of-range or NaN sum becomes the minimum
    // int64 rather than undefined behaviour.
    for (std::size_t k = 0; k < len; ++k)
        h = detail::trunc_index(static_cast<double>(h) + primes[k] * key[k]);
    // The absolute remainder keeps the slot in 1..size even for a negative hash: h = -7 with size
    // 5 gives -2, then 2, so slot 3.
    std::int64_t s = std::abs(h % size) + 1;
    // After 5000 probes the search gives -1; add_hashm then grows the table and set_hashm refuses.
    for (int probe = 1; probe <= 5000; ++probe) {
        double* column = table.data() + (s - 1) * rows;
        bool empty = true, match = true;
        for (std::size_t k = 0; k < len; ++k) {
            empty = empty && column[k] == 0.0;
            match = match && stored_matches(column[k], key[k]);
        }
        if (empty) {
            // Mode 1 writes the key and counts the slot; the value cell keeps its zero.
            if (mode == 1) {
                std::copy_n(key.begin(), len, column);
                ++filled;
                return static_cast<std::int32_t>(s);
            }
            // A mode other than 0 or 1 returns the free slot without claiming it.
            return mode == 0 ? 0 : static_cast<std::int32_t>(s);
        }
        if (match) return static_cast<std::int32_t>(s);
        // The next slot stays in 1..size: with size 10, slot 3 goes to 10 and slot 10 goes to 7.
        s = (s + 16) % size + 1;
    }
    return -1;
}

namespace detail {

std::uint64_t next_generation() { return ++g_generation; }

std::int64_t search_slot(sparse_hashm& A, std::int32_t i, std::int32_t j, std::int32_t mode) {
    const std::array<double, 2> key = {static_cast<double>(i), static_cast<double>(j)};
    if (g_settings.hash_mode == 2)
        return utilities::hash_search_jenkins_ij(key, {A.table, 3}, A.hash_size, mode, A.filled);
    // The prime search counts in 32 bits, so the count is narrowed for the call and written back
    // afterwards.
    auto filled = static_cast<std::int32_t>(A.filled);
    const std::int32_t s =
        hash_search_prime_ij(key, A.table, static_cast<std::int32_t>(A.hash_size), 3, mode, filled);
    A.filled = filled;
    return s;
}

std::int64_t find_slot(const sparse_hashm& A, std::int32_t i, std::int32_t j) {
    // A find writes nothing into the table or the count.
    auto& table = const_cast<decltype(A.table)&>(A.table);
    const std::array<double, 2> key = {static_cast<double>(i), static_cast<double>(j)};
    if (g_settings.hash_mode == 2) {
        // The count is copied to a local, so A.filled is never written.
        std::int64_t filled = A.filled;
        return utilities::hash_search_jenkins_ij(key, {table, 3}, A.hash_size, 0, filled);
    }
    auto filled = static_cast<std::int32_t>(A.filled);
    return hash_search_prime_ij(key, table, static_cast<std::int32_t>(A.hash_size), 3, 0, filled);
}

double find_value(const sparse_hashm& A, std::int32_t i, std::int32_t j) {
    // An entry below the diagonal of an upper-stored matrix reads as 0 without any search.
    if (upper_drops(A, i, j)) return 0.0;
    const std::int64_t s = find_slot(A, i, j);
    // Both 0 (absent) and -1 (search failed) read as 0.
    return s > 0 ? slot_value(A, s) : 0.0;
}

void require_ready_for_find(const sparse_hashm& A) {
    if (A.status != 1) refuse("Structure sparse_hashm not ready; probably sorted");
}

}  // namespace detail

void add_hashm(double value, std::int32_t i, std::int32_t j, sparse_hashm& A) {
    // The loop retries after each growth, so a search that still fails grows the table again.
    for (;;) {
        if (A.status != 1) detail::refuse("Structure sparse_hashm not ready; probably destroyed by solving");
        if (upper_drops(A, i, j)) return;
        std::int64_t s = detail::search_slot(A, i, j, 1);
        // Growth also follows a successful claim that pushes the fill above the limit: with limit
        // 0.8 and size 1024, the claim making 820 filled triggers it. The claimed key is rehashed
        // into the new table with value 0 and found again.
        if (s == -1 || static_cast<double>(A.filled) / static_cast<double>(A.hash_size) >
                           static_cast<double>(g_settings.fill_limit)) {
            grow(A);
            s = detail::search_slot(A, i, j, 1);
        }
        if (s > 0) {
            // A new slot's value starts at 0, so adding to it stores the value.
            detail::slot_value(A, s) += value;
            return;
        }
    }
}

// set_hashm never grows the table: it overwrites the value, or stops when no slot is found.
void set_hashm(double value, std::int32_t i, std::int32_t j, sparse_hashm& A) {
    if (A.status != 1) detail::refuse("Structure sparse_hashm not ready; probably sorted");
    if (upper_drops(A, i, j)) return;
    const std::int64_t s = detail::search_slot(A, i, j, 1);
    if (s == -1) detail::refuse("hash matrix too small");
    detail::slot_value(A, s) = value;
}

double get_hashm(std::int32_t i, std::int32_t j, const sparse_hashm& A) {
    detail::require_ready_for_find(A);
    return detail::find_value(A, i, j);
}

}  // namespace tallix::sparsem
