/*
 * Reads a number at the start of a text and ignores what follows it. The skip helpers take an
 * index and return the next one, or the same one when nothing matches, so they can be chained
 * without passing the end of the text. leadingInteger adds up the digits itself, while
 * leadingNumber only finds where the number ends and leaves the conversion to strtod.
 */
#include "frontend/NumberPrefix.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace frontend {

namespace {

// The cast is needed because isdigit is undefined for negative values, which a plain char can
// hold.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Index of the first character after leading whitespace.
size_t skipSpace(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

size_t skipDigits(const std::string& text, size_t i) {
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

size_t skipSign(const std::string& text, size_t i) {
    return (i < text.size() && (text[i] == '+' || text[i] == '-')) ? i + 1 : i;
}

}  // namespace

int leadingInteger(const std::string& text) {
    size_t i = skipSpace(text);
    const bool negative = i < text.size() && text[i] == '-';
    i = skipSign(text, i);
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT_MAX so that INT_MIN stays reachable after negation. Applied at
        // each digit, it also keeps value * 10 from overflowing, however long the text.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;  // saturated; keeps the sign below
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double leadingNumber(const std::string& text) {
    const size_t start = skipSpace(text);
    size_t i = skipSign(text, start);
    const size_t intEnd = skipDigits(text, i);
    size_t end = intEnd;
    bool anyDigit = intEnd > i;
    if (end < text.size() && text[end] == '.') {
        const size_t fracEnd = skipDigits(text, end + 1);
        // Digits on one side of the point are enough: "5." and ".5" are numbers, "." alone is not.
        anyDigit = anyDigit || fracEnd > end + 1;
        end = fracEnd;
    }
    if (!anyDigit) {
        return 0.0;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        const size_t expDigits = skipSign(text, end + 1);
        const size_t expEnd = skipDigits(text, expDigits);
        // In "2e3x" the end moves past the 3, giving 2000; in "2e+x" it stays after the 2.
        if (expEnd > expDigits) {
            end = expEnd;  // an exponent only counts with digits
        }
    }
    // The scanned part is plain decimal, so strtod reads exactly it.
    return std::strtod(text.substr(start, end - start).c_str(), nullptr);
}

}  // namespace frontend
