// Transformation of the trait values of data records by factors read,
// record by record, from the byte-stream file "lambda": one record of k
// 32-bit reals per data record, k the size of the caller's trait array.
// Everything does nothing while the switch is off or the file is absent.
#pragma once

#include <cstdint>
#include <span>

namespace tallix::model {

inline constexpr int lambda_file_unit = 48;

struct lambda_state {
    bool use_lambda = false;      // the caller's switch
    bool lambda_found = false;    // "lambda" was found by lambda_open
    std::int32_t lambda_unit = lambda_file_unit;
    std::int32_t lambda_records_read = 0;
};
lambda_state& lambda_settings();
void reset_lambda();  // tests

// Looks for "lambda" and opens it on unit 48.
void lambda_open();
// Reads the next factor record and multiplies y(i), i = 1..ntrait, by its
// factors unless y(i) is the missing code; the first ten records are echoed.
void lambda_apply(std::span<float> y, std::int32_t missing);
void lambda_apply2(std::span<float> y, std::int32_t missing);
void lambda_rewind();
void lambda_close();

}  // namespace tallix::model
