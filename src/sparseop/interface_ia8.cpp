// The worker of the 8-byte interface: every operation on the supernodal
// solver, ended by the common tail; no work vector, no retry.
#include "sparseop/interface_detail.h"

namespace tallix::sparseop::interface_detail {

void MORVEL90_IA8(internal_op op, call8& c) {
    const outcome o = supernodal_branch(op, c);
    if (o.judged) supernodal_common_end(o, c);
}

void morvel90_ensure_factor8(call8& c) {
    tracker& t = c.t;
    if (t.fact_state >= 2) return;
    const matrix_print print = print_of(c.matrix);
    if (t.fact_state == 1 && !print.same_pattern(t.ordered)) t.fact_state = 0;
    if (t.fact_state <= 0) {
        MORVEL90_IA8(internal_op::ordering, c);
        t.ordered = print;
        MORVEL90_IA8(internal_op::symbolic_fact, c);
        t.fact_state = 1;
    }
    MORVEL90_IA8(internal_op::numeric_fact, c);
    t.factored = print;
    t.fact_state = 2;
}

}  // namespace tallix::sparseop::interface_detail
