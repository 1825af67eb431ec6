// Genomic options: how G is built (method, allele frequencies for centring
// and scaling, scaling, SNP weights, regression on A22) and how the
// diagonal of the A22-inverse is obtained without inverting A22 (method,
// Monte Carlo rounds, right-hand sides, threads, seeds).
#include <omp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "genomic/setup/options_detail.h"
#include "platform/format.h"
#include "platform/freefmt.h"
#include "platform/stop.h"

namespace tallix::genomic::options_detail {

namespace {

constexpr std::string_view serial_mode = "   Serial mode - no OpenMP-parallelization";

bool is_serial_mark(char c) { return c == 's' || c == 'S' || c == 'n' || c == 'N'; }

// whichfreq and whichfreqScale: a method, and with method 4 the custom
// frequency of the second word, which must not be 0. False when the keyword
// is not given with a value.
bool read_frequency_method(std::string_view keyword, std::int32_t& method, double& custom,
                           std::string_view custom_echo, std::string_view echo) {
    const option_words o = lookup(keyword);
    if (o.n <= 0) return false;
    method = word_integer(o, 1);
    if (method == 4) {
        custom = o.n >= 2 ? word_real(o, 2) : 0.0F;
        if (custom == 0.0) stop("wrong input, two parameter are needed");
        print(custom_echo, method, custom);
    } else {
        print_formatted("(a,i0)", {echo, method});
    }
    return true;
}

// A count that must be an integer word, with its own message.
std::int32_t count_word(const option_words& o, std::int32_t k, std::string_view message) {
    const std::optional<std::int32_t> value = word_integer_if(o, k);
    if (!value) stop(message);
    return *value;
}

void read_a22i_diag_method(genomic_options& opts) {
    const option_words o = lookup("whichA22iDiag");
    if (o.n <= 0) return;
    std::int32_t k = 0;  // word that may hold the thread setting
    if (is_serial_mark(o.word(1).front())) {
        opts.threads_A22iDiag = 1;
        print_formatted("(a)", {serial_mode});
    } else {
        opts.whichA22iDiag = word_integer(o, 1);
        print_formatted("(a,i0)", {" * Method to calculate diagonals of A22i (default whichA22iDiag = 1): ",
                                   opts.whichA22iDiag});
        const auto rounds = [&] {
            opts.nMCrounds = count_word(o, 2, "ERROR: The 2nd argument must be an integer (the number of iteration).");
            print("   Monte Carlo approximation (default nMCrounds = 2500): ", opts.nMCrounds);
        };
        const auto right_hand_sides = [&](std::int32_t w, std::string_view message) {
            opts.nmRHS = count_word(o, w, message);
            print("   Multiple RHS (default nmRHS = 16): ", opts.nmRHS);
        };
        switch (opts.whichA22iDiag) {
        case 1:
            if (o.n > 1) k = 2;
            break;
        case 2:
            if (o.n > 1) right_hand_sides(2, "ERROR: The 2nd argument must be an integer (the number of RHS).");
            if (o.n > 2) k = 3;
            break;
        case 3:
            stop("ERROR: This option \"whichA22iDiag 3\" is removed. Please use 4 instead of 3.");
        case 4:
            if (o.n > 1) rounds();
            if (o.n > 2) k = 3;
            break;
        case 5:
            if (o.n > 1) rounds();
            if (o.n > 2) right_hand_sides(3, "ERROR: The 3rd argument must be an integer (the number of RHS).");
            if (o.n > 3) k = 4;
            break;
        default:
            stop(" ERROR: illegal number for whichA22iDiag");
        }
    }
    if (k > 0) {
        const std::string_view word = o.word(k);
        if (std::any_of(word.begin(), word.end(), is_serial_mark)) {
            opts.threads_A22iDiag = 1;
            print_formatted("(a)", {serial_mode});
        } else if (word.find_first_of("123456789") != std::string_view::npos) {
            opts.threads_A22iDiag = std::max(1, std::min(word_truncated(o, k), omp_get_max_threads()));
        }
    }
    print_formatted("(a,i0)", {"   The number of threads to be used for this purpose: ", opts.threads_A22iDiag});
}

// Seeds of the Monte Carlo diagonal: from the words, or from the clock when
// none is given (or the only word does not begin with a digit).
void read_a22i_diag_seeds(genomic_options& opts) {
    const option_words o = lookup("seedA22iDiag");
    if (!o.present()) return;
    std::array<std::int32_t, 4>& seeds = opts.seedA22iDiag;
    if (o.n == 0 || (o.n == 1 && !std::isdigit(static_cast<unsigned char>(o.word(1).front())))) {
        const date_time t = options_clock();
        seeds = {t.minute, t.second, t.millisecond,
                 t.month * 100000000 + t.day * 1000000 + t.hour * 10000 + t.minute * 100 + t.second};
    } else if (o.n <= 20) {
        for (std::int32_t k = 1; k <= std::min(o.n, 4); ++k) {
            const std::int32_t seed = word_integer(o, k);
            if (seed != 0) seeds[static_cast<std::size_t>(k - 1)] = seed;
        }
    } else {
        print_formatted("(a)", {" too many seeds: default values will be used."});
    }
    print_formatted("(a,i0,3(1x,i0))",
                    {" * Seeds for Monte Carlo simulation in noA22directinv: ", seeds[0], seeds[1], seeds[2], seeds[3]});
}

}  // namespace

void read_g_options(genomic_options& opts) {
    if (const option_words o = lookup("whichG"); o.n > 0) {
        opts.G.which = word_integer(o, 1);
        print_formatted("(a,i0)", {" * Which method to get G (default whichG=1): ", opts.G.which});
    }
    if (lookup("RegGonA").n == 0) {
        opts.RegGonA = true;
        print("* RegGonA (default=.false.)");
    }
    if (const option_words o = lookup("weightedG"); o.n > 0) {
        opts.weights_file = o.word(1);
        print_formatted("(a,a)", {" * Weights for SNPs to create  G  ZDZ': ", opts.weights_file});
        opts.weightedG = true;
    }
    if (const option_words o = lookup("FreqFile"); o.n > 0) {
        opts.FreqFile = o.word(1);
        print_formatted("(a,a)", {" * Frequency file (default freqfile=\"freqdata\"): ", opts.FreqFile});
    }
    // The scaling frequencies follow the centring ones unless whichfreqScale
    // is given (the custom scaling frequency is not copied).
    if (read_frequency_method("whichfreq", opts.whichfreq, opts.freq_center_value,
                              " * custom Frequency to Center Z=M-p to create G=ZZ'/k (default whichfreq = 2): ",
                              " * Frequency to Center Z=M-p to create G=ZZ'/k (default whichfreq = 2): "))
        opts.whichfreqScale = opts.whichfreq;
    read_frequency_method(
        "whichfreqScale", opts.whichfreqScale, opts.freq_scale_value,
        " * custom Frequency to Scale(k) to create G=ZZ'/k (default whichfreqScale = 2): ",
        " * Frequency to Scale(k) to create G=ZZ'/k (default whichfreqScale = 2): ");
    if (const option_words o = lookup("whichScale"); o.n > 0) {
        opts.whichScale = word_integer(o, 1);
        print_formatted("(a,i0)", {" * Method to scale G =ZZ'/k (default whichScale = 1): ", opts.whichScale});
    }
    read_a22i_diag_method(opts);
    read_a22i_diag_seeds(opts);
}

}  // namespace tallix::genomic::options_detail
