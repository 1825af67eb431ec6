/*
 * Funnels every console write through one mutex, either to stdout or to the innermost live
 * console_capture; captures form a stack linked through previous_, pushed by the constructor and
 * popped by the destructor.
 */
#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace tallix {

namespace {
std::mutex console_mutex;
console_capture* active_capture = nullptr;
}  // namespace

void console_write(std::string_view text) {
    std::lock_guard lock(console_mutex);
    if (active_capture) {
        // Captured text never reaches stdout.
        active_capture->text_.append(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void console_flush() {
    std::lock_guard lock(console_mutex);
    std::fflush(stdout);
}

console_capture::console_capture() {
    std::lock_guard lock(console_mutex);
    previous_ = active_capture;
    active_capture = this;
}

console_capture::~console_capture() {
    std::lock_guard lock(console_mutex);
    active_capture = previous_;
}

}  // namespace tallix
