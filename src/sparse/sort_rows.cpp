// Sorting the elements of every compressed row by ascending column.
#include "sparse/detail.h"
#include "utilities/sorting.h"

namespace tallix::sparsem {

void sort_ija(sparse_ija& A) {
    utilities::sort_ija_rows(A.n, A.ia, A.ja, A.a);
    A.sorted = true;
    A.generation = detail::next_generation();
}

void sort_ija8(sparse_ija8& A) {
    utilities::sort_ija8_rows(A.n, A.ia, A.ja, A.a);
    A.sorted = true;
    A.generation = detail::next_generation();
}

}  // namespace tallix::sparsem
