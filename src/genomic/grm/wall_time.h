// The wall-clock line the genomic routines print before and after a long step.
#pragma once

namespace tallix::genomic {

// One free-format record: "   Wall time: mm-dd-yyyy  hhh mmm sss ms" with the
// local date and time ("    Wall time: 06-05-2024  09h 03m 07s 123").
void print_wall_time();
// The same line when the message level `msg` is above 0.
void print_wall_time_above_msg_0();

}  // namespace tallix::genomic
