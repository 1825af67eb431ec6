// The lambda transformation of trait values.
#include "model/lambda.h"

#include <bit>
#include <cstring>
#include <vector>

#include "model/model_desc.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/units.h"

namespace tallix::model {

namespace {

// One state object shared by every lambda routine. reset_lambda replaces it with its defaults.
lambda_state g_lambda;

constexpr std::int32_t echoed_records = 10;

// Both the caller's switch and a successful lambda_open are needed. If the file was absent, every
// later call does nothing.
bool active() { return g_lambda.use_lambda && g_lambda.lambda_found; }

// Factors stored as little-endian IEEE single-precision values.
float factor_at(const std::vector<std::byte>& bytes, std::size_t i) {
    std::uint32_t bits = 0;
    // Byte 4i+3 ends up highest and byte 4i lowest, whatever the host's byte order. Bytes b0 b1 b2
    // b3 give bits b3<<24 | b2<<16 | b1<<8 | b0.
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | std::to_integer<std::uint32_t>(bytes[4 * i + static_cast<std::size_t>(b)]);
    return std::bit_cast<float>(bits);
}

}  // namespace

lambda_state& lambda_settings() { return g_lambda; }
void reset_lambda() {
    // The unit is closed only if lambda_open opened it.
    if (active()) close_unit(g_lambda.lambda_unit);
    g_lambda = lambda_state{};
}

void lambda_open() {
    if (!g_lambda.use_lambda) return;
    // An absent file only gives a message. A file that exists but cannot be opened stops the run.
    if (!inquire_file("lambda").exists) {
        write_line(stdout_unit, "file lambda does not seem to exist");
        write_line(stdout_unit, "lambda will be set to 1: no transformation");
        return;
    }
    g_lambda.lambda_found = true;
    print("lambda file exists");
    if (open_unit(g_lambda.lambda_unit, {.file = "lambda", .form = file_form::unformatted, .access = file_access::stream,
                                         .status = file_status::old, .action = file_action::read}) != iostat_ok)
        stop("ERROR: cannot open the lambda file \"lambda\"");
    // The counter is zeroed so that the first ten records after an open are echoed.
    rewind_unit(g_lambda.lambda_unit);
    g_lambda.lambda_records_read = 0;
}

void lambda_apply(std::span<float> y, std::int32_t missing) {
    if (!active()) return;
    const std::int32_t ntrait = current_model().ntrait;
    // y must hold at least ntrait values; a shorter array stops the run.
    if (std::ssize(y) < ntrait)
        stop("ERROR: lambda_apply: the trait array holds " + i0(std::ssize(y)) + " values, the model has " + i0(ntrait) +
             " traits");
    // A record's size follows y.size(), not ntrait. With y of 5 and ntrait 3, each call reads 20
    // bytes but scales only y[0..2]. The file layout must match the caller's array length.
    std::vector<std::byte> record(4 * y.size());
    if (stream_read(g_lambda.lambda_unit, record) != iostat_ok) {
        print("file lambda run out of records");
        stop();
    }
    ++g_lambda.lambda_records_read;
    if (g_lambda.lambda_records_read <= echoed_records) {
        const format echo("(f12.6)");
        // All y.size() factors of the record are echoed, each as one formatted write.
        for (std::size_t i = 0; i < y.size(); ++i) write_formatted(stdout_unit, echo, {factor_at(record, i)});
    }
    // The missing code is compared exactly as a float. With missing 0, every zero value is left as
    // it is.
    const float missing_code = static_cast<float>(missing);
    for (std::int32_t i = 0; i < ntrait; ++i) {
        float& value = y[static_cast<std::size_t>(i)];
        if (value != missing_code) value = factor_at(record, static_cast<std::size_t>(i)) * value;
    }
}

void lambda_apply2(std::span<float> y, std::int32_t missing) { lambda_apply(y, missing); }

void lambda_rewind() {
    // A rewind leaves lambda_records_read as it is, so records read again after it are not echoed
    // again.
    if (active()) rewind_unit(g_lambda.lambda_unit);
}

void lambda_close() {
    if (active()) close_unit(g_lambda.lambda_unit);
}

}  // namespace tallix::model
