// The wall-clock line of the genomic routines.
#include "genomic/grm/wall_time.h"

#include "genomic_state/genomic.h"
#include "platform/clocks.h"
#include "platform/format.h"
#include "platform/freefmt.h"

namespace tallix::genomic {

// One clock read feeds every field. I2.2, I4.4 and I3.3 pad with zeros, so a 9 prints as "09" and
// 7 ms prints as "007".
void print_wall_time() {
    const date_time t = local_date_time();
    print(fmt("(A,I2.2,A,I2.2,A,I4.4,A,I2.2,A,I2.2,A,I2.2,A,I3.3)", "   Wall time: ", t.month, "-", t.day, "-", t.year,
              "  ", t.hour, "h ", t.minute, "m ", t.second, "s ", t.millisecond));
}

void print_wall_time_above_msg_0() {
    // The level is read again at each call.
    if (genomic_opts().msg > 0) print_wall_time();
}

}  // namespace tallix::genomic
