#pragma once
// Numbers read from the start of an option value: optional whitespace, an
// optional sign, digits; reading stops at the first other character and a
// value without digits reads as 0.

#include <string>

namespace frontend {

// Saturates at the limits of int.
int leadingInteger(const std::string& text);
// May also have a fraction and an exponent; too large a value gives an infinity.
double leadingNumber(const std::string& text);

}  // namespace frontend
