// Local answers to the maths-kernel service queries.
#include "dense/maths_kernel.h"

namespace tallix::dense {

// Fixed answers: one thread, always present, and a blank version.
std::int32_t mkl_max_threads() { return 1; }
void mkl_thread_count(std::int32_t& count) { count = 1; }
// assign keeps the string's length and replaces every character with a blank.
void mkl_version_text(std::string& text) { text.assign(text.size(), ' '); }
bool mkl_available() { return true; }
std::int32_t get_mkl_max_threads() { return mkl_max_threads(); }

void get_mkl_version(std::string& text) {
    text.assign(text.size(), ' ');
    mkl_version_text(text);
}

}  // namespace tallix::dense
