#pragma once
// The settings syntax: sections of key = value lines, ";" comments.

#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "frontend/IniValue.h"

namespace ini {

// The syntax characters, tested in this order: section start, section end,
// assignment, comment.
template <typename Char>
struct Format {
    Char sectionStart = '[';
    Char sectionEnd = ']';
    Char assign = '=';
    Char comment = ';';

    bool isSectionStart(Char c) const { return c == sectionStart; }
    bool isSectionEnd(Char c) const { return c == sectionEnd; }
    bool isAssign(Char c) const { return c == assign; }
    bool isComment(Char c) const { return c == comment; }
};

// Sections by name, each a map of keys to value texts. Names and keys are
// exact and case-sensitive; lines before the first header belong to the
// section with the empty name.
class Document {
public:
    using Section = std::map<std::string, std::string>;

    // Adds the lines of the stream to the document. Malformed lines and
    // repeated keys are dropped silently; the first value of a key stays.
    void parse(std::istream& in);
    void parse(const std::string& text);

    const std::map<std::string, Section>& sections() const { return m_sections; }
    // The value text of a key, or nothing when the section or the key is missing.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;

    // Typed values with their default: missing or malformed keys give it.
    bool getBool(const std::string& section, const std::string& key, bool fallback) const;
    int getInt(const std::string& section, const std::string& key, int fallback) const;
    float getFloat(const std::string& section, const std::string& key, float fallback) const;
    std::string getWord(const std::string& section, const std::string& key, const std::string& fallback) const;
    std::string getText(const std::string& section, const std::string& key) const;  // empty when missing
    // A word whose hexadecimal part cannot be read reports on messages and gives black.
    Colour getColour(const std::string& section, const std::string& key, Colour fallback,
                     std::ostream& messages) const;

private:
    std::map<std::string, Section> m_sections;
};

}  // namespace ini
