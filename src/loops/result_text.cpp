#include "loops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace whetstone {

namespace {

const int significant_digits = 16;
const int decimals = 17;
const int width = 24;

// Exact powers of ten as doubles, 10^0 to 10^22.
double power_of_ten(int k)
{
    double p = 1.0;
    for (int i = 0; i < k; ++i) p *= 10.0;
    return p;
}

void write_exponent_form(double value, char out[result_text_size])
{
    std::snprintf(out, result_text_size, "%*.*e", width, significant_digits - 1, value);
}

}  // namespace

void format_result_text(double value, char out[result_text_size])
{
    const double magnitude = std::fabs(value);
    // "%24.17f" is wider than the 29 characters a result text holds from 1e11
    // up (1e10 for negatives); such results, and infinities and NaNs, are
    // written in exponent form, which fits and never equals a normal answer.
    const double limit = std::signbit(value) ? 1e10 : 1e11;
    if (!std::isfinite(value) || magnitude >= limit) {
        write_exponent_form(value, out);
        return;
    }

    // Decimals that carry significant digits: 16 minus the integer digits,
    // or for magnitudes below 1 as many as reach the 16th significant digit,
    // never more than the 17 the field shows.
    int integer_digits = 1;
    while (integer_digits < 11 && magnitude >= power_of_ten(integer_digits)) ++integer_digits;
    int scaled_decimals = significant_digits - integer_digits;
    if (magnitude < 1.0) {
        scaled_decimals = significant_digits;
        while (scaled_decimals < decimals && magnitude * power_of_ten(scaled_decimals - 15) < 1.0)
            ++scaled_decimals;
    }

    const double scale = power_of_ten(scaled_decimals);
    const uint64_t digits = static_cast<uint64_t>(std::nearbyint(magnitude * scale));
    const uint64_t unit = static_cast<uint64_t>(scale);
    const uint64_t whole = digits / unit;
    const uint64_t fraction = digits % unit;

    char fraction_text[24];
    std::snprintf(fraction_text, sizeof fraction_text, "%0*llu", scaled_decimals,
                  static_cast<unsigned long long>(fraction));
    std::memset(fraction_text + scaled_decimals, '0',
                static_cast<size_t>(decimals - scaled_decimals));
    fraction_text[decimals] = '\0';

    char number[result_text_size];
    const int length =
        std::snprintf(number, sizeof number, "%s%llu.%s", std::signbit(value) ? "-" : "",
                      static_cast<unsigned long long>(whole), fraction_text);
    if (length >= result_text_size) {  // rounding carried into a twelfth digit
        write_exponent_form(value, out);
        return;
    }
    std::snprintf(out, result_text_size, "%*s", width, number);
}

}  // namespace whetstone
