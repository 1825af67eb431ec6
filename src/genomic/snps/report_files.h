// The report files of the genomic steps: a file opened by name on a fixed
// unit, and its closing, each stopping the run when it fails.
#pragma once

#include <string_view>

namespace tallix::genomic {

// Opens a report file by name on a fixed unit, replacing an earlier file;
// stops when it cannot.
void open_report(int unit, std::string_view file);
// Closes a unit written by a step; stops when the last writes failed.
void close_report(int unit);

}  // namespace tallix::genomic
