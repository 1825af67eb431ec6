// Service queries of the maths-kernel library behind BLAS and LAPACK,
// answered locally with fixed values: present, one thread, a blank version.
#pragma once

#include <cstdint>
#include <string>

namespace tallix::dense {

std::int32_t mkl_max_threads();                 // always 1
void mkl_thread_count(std::int32_t& count);     // sets count to 1
void mkl_version_text(std::string& text);       // sets the whole text to blanks
bool mkl_available();                           // always true
std::int32_t get_mkl_max_threads();             // mkl_max_threads(), so 1
void get_mkl_version(std::string& text);        // blank over its full width

}  // namespace tallix::dense
