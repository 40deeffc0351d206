/*
 * Converts value texts to typed values and trims lines. Flags, numbers and words share one
 * stream-based reader that insists on a single complete value; colours build on the word reader
 * and decode hexadecimal by hand. An empty optional means the text was rejected, leaving the
 * fallback to the caller.
 */
#include "frontend/IniValue.h"

#include <cctype>
#include <cstdint>
#include <locale>
#include <sstream>

namespace ini {

namespace {

constexpr const char* kWhitespace = " \t\r\n\v\f";

// One value of type T read with boolean-alpha on; only whitespace may follow.
template <typename T>
std::optional<T> readWhole(const std::string& text) {
    std::istringstream in(text);
    // Fixes the decimal point as "." even when the program has set another global locale.
    in.imbue(std::locale::classic());
    in >> std::boolalpha;
    T value{};
    if (!(in >> value)) {
        return std::nullopt;
    }
    in >> std::ws;
    // Anything left after the whitespace rejects the whole text: "12 " reads as 12, "12 px" as
    // nothing.
    if (!in.eof()) {
        return std::nullopt;
    }
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits from the start of text up to the first other character;
// nothing when there is none or the value does not fit 32 bits.
std::optional<uint32_t> leadingHex(const std::string& text) {
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) break;
        value = value * 16 + static_cast<uint64_t>(d);
        // Testing after each digit also keeps the 64-bit value from overflowing, however long the
        // text is. FFFFFFFF still fits, 100000000 does not.
        if (value > UINT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<bool> readBool(const std::string& text) { return readWhole<bool>(text); }
std::optional<int> readInt(const std::string& text) { return readWhole<int>(text); }
std::optional<float> readFloat(const std::string& text) { return readWhole<float>(text); }
std::optional<std::string> readWord(const std::string& text) { return readWhole<std::string>(text); }

std::optional<Colour> readColour(const std::string& text, std::ostream& messages) {
    const std::optional<std::string> word = readWord(text);
    if (!word) {
        return std::nullopt;
    }
    // A word that was read has at least one character, so substr(1) cannot throw; a lone "#"
    // leaves an empty rest and ends up black.
    const std::optional<uint32_t> value = leadingHex(word->substr(1));
    if (!value) {
        messages << "Unable to parse color code: " << *word << std::endl;
        return Colour{0, 0, 0};
    }
    // "#AD880C" gives 173, 136, 12. Digits above the low 24 bits are dropped, and short forms are
    // not expanded: "#F00" gives 0, 15, 0.
    return Colour{static_cast<int>((*value >> 16) % 256), static_cast<int>((*value >> 8) % 256),
                  static_cast<int>(*value % 256)};
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

}  // namespace ini
