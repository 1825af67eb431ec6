// Standard output as the registry's unit 6. Every line the system prints goes
// through console_write, so that tests can capture it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tallix {

// Writes text as it stands (line ends included) to standard output.
void console_write(std::string_view text);
void console_flush();

// Sends standard output to `sink` until the returned guard is destroyed
// (tests). Thread-safe; nests.
class console_capture {
public:
    console_capture();
    ~console_capture();
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    console_capture* previous_;
    friend void console_write(std::string_view);
};

}  // namespace tallix
