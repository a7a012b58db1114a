// Exact decimal arithmetic for the expression's + - * / %, unary minus,
// abs() and round(): a number is its digits and a power of ten, so sums,
// differences, products and remainders are exact at any number of digits
// (up to max_digits), as the comparisons are. A quotient is rounded, half
// away from zero, to the larger of quotient_digits significant digits and
// the significant digits of either operand (PostgreSQL's numeric keeps at
// least 16): 1 / 3 is 0.333... with 32 threes, and x / 1 is x.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// digits * 10^exponent, negative when negative; digits have no leading
// or trailing zeros, and zero is empty digits, exponent 0, not negative.
struct decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

constexpr size_t max_digits = 100000;           // of an operand or a result, the zeros between included
constexpr long long max_exponent = 1000000000000000;   // 10^15, either way
constexpr size_t quotient_digits = 32;

enum class decimal_status { ok, not_a_number, too_large, division_by_zero };

// A text parse_decimal takes (blanks, sign, exponent and all) as a decimal.
decimal_status read_decimal(std::string_view text, decimal *out);

// The text parse_decimal reads back: "-125e-2", "0".
std::string decimal_text(const decimal &d);

decimal_status add(const decimal &a, const decimal &b, decimal *out);
decimal_status subtract(const decimal &a, decimal b, decimal *out);
decimal_status multiply(const decimal &a, const decimal &b, decimal *out);
decimal_status divide(const decimal &a, const decimal &b, decimal *out);
// The remainder of a / b truncated, with a's sign (as SQL's % and mod()).
decimal_status remainder(const decimal &a, const decimal &b, decimal *out);
// a rounded, half away from zero, to places digits after the point
// (before it, when places is negative).
decimal_status round_to(const decimal &a, long long places, decimal *out);

// a / b of two integers below 2^53 in magnitude (b not zero), rounded as
// divide() rounds them, written as decimal_text() writes it: the common
// quotient, made by short division in 64 bits without the digit strings.
void integer_quotient(long long a, long long b, std::string *text);

// What a status tells the user; empty for ok.
const char *decimal_message(decimal_status s);

}  // namespace cli
