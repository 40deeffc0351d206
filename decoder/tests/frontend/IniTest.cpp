/*
 * Feeds short INI texts to ini::Document and checks the sections, raw values and typed values read
 * back. The tests parse through parsed(), so each text gets a new document and nothing carries
 * over between cases. Typed and colour lookups run from tables, one document per row. A value the
 * typed getters cannot use gives the default passed in the call, while a colour can also end as
 * black with a message.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "frontend/IniDocument.h"

namespace {

using ini::Colour;
using ini::Document;

Document parsed(const std::string& text) {
    Document doc;
    doc.parse(text);
    return doc;
}

TEST(IniDocument, LineRules) {
    // Neither "[Broken" line opens a section or becomes a key, so Program stays current and the
    // following JpgQuality=70 is a duplicate that loses to 85. The carriage return after the first
    // header is trimmed like other blanks.
    const Document doc = parsed(
        "top=level\n"
        "  [Program]  \r\n"
        "; a comment = not a key\n"
        "JpgQuality = 85\n"
        "Spaced Key\t=\t value with ; and # kept \n"
        "Empty=\n"
        "=no key\n"
        "no assignment here\n"
        "[Broken\n"
        "[Broken=x\n"
        "JpgQuality=70\n"
        "[ Program ]\n"
        "Inner=1\n"
        "[Program]\n"
        "Later=2\n");
    EXPECT_EQ(doc.value("", "top"), "level");
    EXPECT_EQ(doc.value("Program", "JpgQuality"), "85");  // the first value stays
    EXPECT_EQ(doc.value("Program", "Spaced Key"), "value with ; and # kept");
    // A key with nothing after "=" is present with an empty value, unlike a missing key, which has
    // no value at all.
    EXPECT_EQ(doc.value("Program", "Empty"), "");
    EXPECT_EQ(doc.value("Program", "Later"), "2");  // a repeated header continues its section
    EXPECT_EQ(doc.value(" Program ", "Inner"), "1");  // names inside brackets are not trimmed
    EXPECT_FALSE(doc.value("Program", "Inner"));
    EXPECT_FALSE(doc.value("Program", "; a comment"));
    EXPECT_FALSE(doc.value("Program", ""));
    EXPECT_FALSE(doc.value("Broken", "JpgQuality"));
    EXPECT_FALSE(doc.value("Program", "[Broken"));
    EXPECT_FALSE(doc.value("Missing", "JpgQuality"));
    EXPECT_EQ(doc.sections().size(), 3u);  // "", "Program", " Program "
}

TEST(IniDocument, ByteOrderMarkLosesTheFirstHeader) {
    // The three bytes before "[" keep the first line from being a header, so JpgQuality lands in
    // the unnamed section and the lookup in Program gives the default 90. The second header is
    // read normally.
    const Document doc = parsed("\xEF\xBB\xBF[Program]\nJpgQuality=85\n[Demodulator]\nCostasBandwidth=40\n");
    EXPECT_FALSE(doc.value("Program", "JpgQuality"));
    EXPECT_EQ(doc.value("", "JpgQuality"), "85");
    EXPECT_EQ(doc.getInt("Program", "JpgQuality", 90), 90);
    EXPECT_EQ(doc.getInt("Demodulator", "CostasBandwidth", 50), 40);
}

TEST(IniDocument, BinaryNoiseAndLastLineWithoutLineEnd) {
    // The length 6 is needed because the noise starts with a zero byte, where a plain C string
    // would end.
    const std::string text = "[S]\nK=v\n" + std::string("\0\x01\xff=\xfe\n", 6) + "[\n]\n=\nLast=end";
    const Document doc = parsed(text);
    // No key comes before "[S]", so the unnamed section is not created, and the lines "[" and "]"
    // add none.
    ASSERT_EQ(doc.sections().size(), 1u);
    const Document::Section& s = doc.sections().at("S");
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.at("K"), "v");
    EXPECT_EQ(s.at(std::string("\0\x01\xff", 3)), "\xfe");
    EXPECT_EQ(s.at("Last"), "end");
}

struct TypedCase {
    const char* value;
    // Only "false" gives false here; "0" does not, so a zero leaves the default true.
    bool boolValue;
    // The number must fill the whole text and fit an int: "+7" gives 7, but "12px" and 99999999999
    // give 90.
    int intValue;
    // Exponents and a leading point are accepted, but hexadecimal is not, and "1e999" is too large
    // for a float, so both give 10.
    float floatValue;
    // A word is one non-empty run without blanks, so "85 %" gives the default but "12px" is kept.
    const char* wordValue;
};

// Defaults: bool true, int 90, float 10.0, word "NAME".
const TypedCase kTypedCases[] = {
    {"true", true, 90, 10.0f, "true"},
    {"false", false, 90, 10.0f, "false"},
    {"1", true, 1, 1.0f, "1"},
    {"0", true, 0, 0.0f, "0"},
    {"yes", true, 90, 10.0f, "yes"},
    {"True", true, 90, 10.0f, "True"},
    {"85", true, 85, 85.0f, "85"},
    {"+7", true, 7, 7.0f, "+7"},
    {"-12", true, -12, -12.0f, "-12"},
    {"85 %", true, 90, 10.0f, "NAME"},
    {"0x10", true, 90, 10.0f, "0x10"},
    {"12px", true, 90, 10.0f, "12px"},
    {"0.75", true, 90, 0.75f, "0.75"},
    {"-1.5e2", true, 90, -150.0f, "-1.5e2"},
    {".5", true, 90, 0.5f, ".5"},
    {"99999999999", true, 90, 99999999999.0f, "99999999999"},
    {"1e999", true, 90, 10.0f, "1e999"},
    {"two words", true, 90, 10.0f, "NAME"},
    {"", true, 90, 10.0f, "NAME"},
};

TEST(IniDocument, TypedValuesFallBackWhenMalformed) {
    for (const TypedCase& c : kTypedCases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        const Document doc = parsed(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(doc.getBool("S", "K", true), c.boolValue);
        EXPECT_EQ(doc.getInt("S", "K", 90), c.intValue);
        EXPECT_FLOAT_EQ(doc.getFloat("S", "K", 10.0f), c.floatValue);
        EXPECT_EQ(doc.getWord("S", "K", "NAME"), c.wordValue);
        EXPECT_EQ(doc.getText("S", "K"), c.value);
    }
    const Document empty;
    EXPECT_EQ(empty.getText("S", "K"), "");
    EXPECT_EQ(empty.getWord("S", "K", "NAME"), "NAME");
    // The default is false here, unlike in the table, which shows that the caller's value is what
    // comes back.
    EXPECT_FALSE(empty.getBool("S", "K", false));
}

struct ColourCase {
    const char* value;
    // The digits form one hexadecimal number whose low 24 bits are red, green and blue: "#12"
    // gives blue 18, and "#FFFFFFFF" loses its top byte.
    Colour expected;
    bool message;
};

// Not black, so a row shows whether the default was used or the digits failed to parse.
const Colour kFallback{173, 136, 12};
const ColourCase kColourCases[] = {
    {"#FF0000", {255, 0, 0}, false},
    {"#ad880c", {173, 136, 12}, false},
    {"FF0000", {15, 0, 0}, false},  // the first character is dropped: F0000
    {"#12", {0, 0, 0x12}, false},
    {"#12zz", {0, 0, 0x12}, false},  // digits up to the first other character
    {"#FFFFFFFF", {255, 255, 255}, false},
    {"#GG0000", {0, 0, 0}, true},
    {"#", {0, 0, 0}, true},
    {"#-FF", {0, 0, 0}, true},
    {"#123456789", {0, 0, 0}, true},  // does not fit 32 bits
    {"#FF0000 #00FF00", kFallback, false},
    {"", kFallback, false},
};

TEST(IniDocument, Colours) {
    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        const Document doc = parsed(std::string("[W]\nColor=") + c.value + "\n");
        std::ostringstream messages;
        EXPECT_EQ(doc.getColour("W", "Color", kFallback, messages), c.expected);
        EXPECT_EQ(messages.str(),
                  c.message ? "Unable to parse color code: " + std::string(c.value) + "\n" : std::string());
    }
    std::ostringstream messages;
    EXPECT_EQ(Document().getColour("W", "Color", kFallback, messages), kFallback);
}

TEST(IniValue, TrimRemovesEveryKindOfBlank) {
    EXPECT_EQ(ini::trim(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
    EXPECT_EQ(ini::trim(" \t "), "");
}

}  // namespace
