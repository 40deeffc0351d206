#pragma once
// Conversion of settings value texts to typed values. Each reader gives
// nothing when the text is not exactly one value of its type (surrounding
// whitespace allowed).

#include <optional>
#include <ostream>
#include <string>

namespace ini {

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Colour&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

std::optional<bool> readBool(const std::string& text);    // "true" or "false"
std::optional<int> readInt(const std::string& text);      // decimal, optional sign
std::optional<float> readFloat(const std::string& text);  // decimal, fraction, exponent
std::optional<std::string> readWord(const std::string& text);

// One word whose first character is ignored and whose rest is hexadecimal
// (conventionally "#RRGGBB"). Nothing for anything but one word; black, with
// a message, when the rest does not start with a hexadecimal digit.
std::optional<Colour> readColour(const std::string& text, std::ostream& messages);

// Removes leading and trailing spaces, tabs, line ends, vertical tabs and form feeds.
std::string trim(const std::string& text);

}  // namespace ini
