/*
 * Turns the two 69-character lines of an element set into numbers, one fixed column range at a
 * time. The constructor checks line lengths, line numbers and matching satellite numbers first, so
 * the small parsers can index their fields directly. They rebuild each decimal field as plain
 * text, adding an implied point or exponent, and strtod converts it. A field that breaks its
 * format raises TleException out of the constructor, so a caller never holds a half-filled object.
 */
#include "orbit/ElementSet.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "orbit/OrbitExceptions.h"

namespace {

constexpr std::size_t kLineLength = 69;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The view points into `line` and must not outlive it. A start past the end would throw
// std::out_of_range instead of TleException, which the length checks in the constructor prevent.
std::string_view column(const std::string& line, std::size_t first, std::size_t length) {
    return std::string_view(line).substr(first, length);
}

double toDouble(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops quietly at the first character it can't use, so the end pointer must reach the
    // end of the text.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) {
        throw TleException("Failed to convert value to double");
    }
    return value;
}

// The digits of an integer field after its leading spaces ("" when all spaces).
std::string integerDigits(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    std::string digits;
    for (; i < field.size(); ++i) {
        // Spaces count only in front: " 12" gives "12", while "1 2" and "-12" both throw.
        if (isDigit(field[i])) {
            digits += field[i];
        } else if (!digits.empty()) {
            throw TleException("Unexpected non digit");
        } else {
            throw TleException("Invalid character");
        }
    }
    return digits;
}

int parseInteger(std::string_view field) {
    const std::string digits = integerDigits(field);
    // A blank field reads as 0. Callers pass at most five columns, so stoi can't overflow.
    return digits.empty() ? 0 : std::stoi(digits);
}

// A decimal with its point at position `point` of the field and an optional sign in front.
double parseFixedPoint(std::string_view field, std::size_t point) {
    std::string text;
    std::string_view whole = field.substr(0, point);
    if (!whole.empty() && (whole[0] == '+' || whole[0] == '-')) {
        text += whole[0];
        whole.remove_prefix(1);
    }
    const std::string digits = integerDigits(whole);
    // A blank whole part becomes 0: "-.00002182" with its point at 1 turns into "-0.00002182".
    text += digits.empty() ? "0" : digits;
    if (field.size() <= point || field[point] != '.') {
        throw TleException("Failed to find decimal point");
    }
    text += '.';
    for (std::size_t i = point + 1; i < field.size(); ++i) {
        if (!isDigit(field[i])) throw TleException("Invalid digit");
        text += field[i];
    }
    return toDouble(text);
}

// A field of digits with an implied leading "0.".
double parseImpliedPoint(std::string_view field) {
    std::string text = "0.";
    for (char c : field) {
        if (!isDigit(c)) throw TleException("Invalid digit");
        text += c;
    }
    return toDouble(text);
}

// Eight columns: sign, five mantissa digits (0.ddddd), exponent sign, exponent digit.
double parseExponent(std::string_view field) {
    std::string text;
    switch (field[0]) {
        case ' ':
        case '+': break;
        case '-': text += '-'; break;
        default: throw TleException("Invalid sign");
    }
    // For example, "-11606-4" becomes "-0.11606e-4".
    text += "0.";
    for (std::size_t i = 1; i <= 5; ++i) {
        if (!isDigit(field[i])) throw TleException("Invalid digit");
        text += field[i];
    }
    if (field[6] != '+' && field[6] != '-') throw TleException("Invalid exponential sign");
    text += 'e';
    text += field[6];
    if (!isDigit(field[7])) throw TleException("Invalid digit");
    text += field[7];
    return toDouble(text);
}

TimePoint parseEpoch(const std::string& line1) {
    const int yy = parseInteger(column(line1, 18, 2));
    const double day = parseFixedPoint(column(line1, 20, 12), 3);
    // Years 57 to 99 fall in 1957 to 1999, and 00 to 56 in 2000 to 2056.
    const int year = yy > 56 ? 1900 + yy : 2000 + yy;
    // Day 1.0 is the start of 1 January, hence the subtraction: day 32.5 lies 31.5 days later, at
    // noon on 1 February.
    const double micros = std::trunc((day - 1.0) * 86'400'000'000.0);
    return TimePoint(year, 1, 1) + TimeInterval(static_cast<int64_t>(micros));
}

}  // namespace

ElementSet::ElementSet(const TleRecord& record) {
    const std::string& l1 = record.line1;
    const std::string& l2 = record.line2;
    if (l1.size() != kLineLength) throw TleException("Invalid length for line one");
    if (l2.size() != kLineLength) throw TleException("Invalid length for line two");
    if (l1[0] != '1') throw TleException("Invalid line beginning for line one");
    if (l2[0] != '2') throw TleException("Invalid line beginning for line two");
    // Compared as numbers, so padding with spaces or with zeros makes no difference.
    if (parseInteger(column(l1, 2, 5)) != parseInteger(column(l2, 2, 5))) {
        throw TleException("Satellite numbers do not match");
    }

    name = record.name.empty() ? std::string(column(l1, 2, 5)) : record.name;
    catalogNumber = parseInteger(column(l1, 2, 5));
    internationalDesignator = std::string(column(l1, 9, 8));
    epoch = parseEpoch(l1);
    meanMotionDot = parseFixedPoint(column(l1, 33, 10), 1);
    meanMotionDdot = parseExponent(column(l1, 44, 8));
    bstar = parseExponent(column(l1, 53, 8));
    inclinationDeg = parseFixedPoint(column(l2, 8, 8), 3);
    raanDeg = parseFixedPoint(column(l2, 17, 8), 3);
    eccentricity = parseImpliedPoint(column(l2, 26, 7));
    argPerigeeDeg = parseFixedPoint(column(l2, 34, 8), 3);
    meanAnomalyDeg = parseFixedPoint(column(l2, 43, 8), 3);
    meanMotionRevPerDay = parseFixedPoint(column(l2, 52, 11), 2);
    revolutionNumber = parseInteger(column(l2, 63, 5));
}
