/*
 * Parses settings text into a map of sections and answers typed lookups on it. parse() stores
 * trimmed but otherwise raw strings; conversion happens at each lookup, through the readers of
 * IniValue. A value that does not convert is therefore noticed only when its key is asked for, and
 * then gives the caller's fallback.
 */
#include "frontend/IniDocument.h"

#include <sstream>

namespace ini {

// Each call starts again in the section "", and keys stored by an earlier call win over later
// ones.
void Document::parse(std::istream& in) {
    const Format<char> format;
    std::string current;  // lines before the first header land in ""
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        if (format.isSectionStart(line.front())) {
            // Spaces inside the brackets stay part of the name. A header without its closing
            // bracket is skipped, so the lines after it still go to the previous section.
            if (line.size() >= 2 && format.isSectionEnd(line.back())) {
                current = line.substr(1, line.size() - 2);
                m_sections[current];
            }
            continue;  // otherwise a rejected line
        }
        if (format.isComment(line.front())) {
            continue;
        }
        // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c". Comments count
        // only at the start of a line, so "Size=80 ; big" stores "80 ; big", which getInt cannot
        // read.
        const size_t assign = line.find(format.assign);
        if (assign == std::string::npos || assign == 0) {
            continue;
        }
        // emplace keeps the first value of a repeated key
        m_sections[current].emplace(trim(line.substr(0, assign)), trim(line.substr(assign + 1)));
    }
}

void Document::parse(const std::string& text) {
    std::istringstream in(text);
    parse(in);
}

std::optional<std::string> Document::value(const std::string& section, const std::string& key) const {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) {
        return std::nullopt;
    }
    const auto k = s->second.find(key);
    if (k == s->second.end()) {
        return std::nullopt;
    }
    return k->second;
}

namespace {

// The fallback serves both a missing key and text the reader rejects, such as the empty value of
// "Size=".
template <typename T, typename Reader>
T typedValue(const Document& doc, const std::string& section, const std::string& key, T fallback,
             Reader read) {
    const std::optional<std::string> text = doc.value(section, key);
    if (!text) {
        return fallback;
    }
    return read(*text).value_or(fallback);
}

}  // namespace

bool Document::getBool(const std::string& section, const std::string& key, bool fallback) const {
    return typedValue(*this, section, key, fallback, readBool);
}

int Document::getInt(const std::string& section, const std::string& key, int fallback) const {
    return typedValue(*this, section, key, fallback, readInt);
}

float Document::getFloat(const std::string& section, const std::string& key, float fallback) const {
    return typedValue(*this, section, key, fallback, readFloat);
}

std::string Document::getWord(const std::string& section, const std::string& key,
                              const std::string& fallback) const {
    return typedValue(*this, section, key, fallback, readWord);
}

std::string Document::getText(const std::string& section, const std::string& key) const {
    return value(section, key).value_or(std::string());
}

Colour Document::getColour(const std::string& section, const std::string& key, Colour fallback,
                           std::ostream& messages) const {
    return typedValue(*this, section, key, fallback,
                      [&messages](const std::string& text) { return readColour(text, messages); });
}

}  // namespace ini
