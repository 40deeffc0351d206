/*
 * Turns INI text into settings and checks both the values and the exact messages written on the
 * way. Text goes through ini::Document into FileSettings::read or readSatelliteSettings, which
 * append complaints to a stream the test passes in; an empty document yields the defaults.
 * describe() flattens a whole FileSettings into one string, so that defaults, clamped values and
 * the shipped file can be compared in one step. The tests share no state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <vector>
#include <sstream>

#include "frontend/FileSettings.h"

namespace {

using frontend::FileSettings;

// The document is returned by value, so a caller can hand it straight to FileSettings::read. The
// stream overload of parse is used only for the shipped file.
ini::Document parsed(const std::string& text) {
    ini::Document doc;
    doc.parse(text);
    return doc;
}

// Every field, so that two readings can be compared whole.
std::string describe(const FileSettings& s) {
    // The default stream format prints bools as 1 or 0 and floats with six significant digits, so
    // a smaller difference between two readings does not show.
    std::ostringstream o;
    // The components have to be of a type that streams as a number; a byte type would come out as
    // a character.
    auto colour = [&o](const RgbColour& c) { o << c.red << ',' << c.green << ',' << c.blue << ';'; };
    auto layer = [&](const frontend::ShapeLayer& l) {
        o << l.fileName << ';';
        colour(l.color);
        o << l.thickness << ';';
    };
    // Neighbouring bools are written without a separator and form one group of digits: the
    // defaults begin with "1111". In the later group "101111111" the second digit is
    // compositeMercatorProjection, the one that is off. Adding or moving a field here changes the
    // literal in DefaultsWithoutFile.
    o << s.azimuthalEquidistantProjection << s.mercatorProjection << s.spreadImage << s.addRainOverlay << ';'
      << s.jpgQuality << ';' << s.nightPassTreshold << ';' << s.projectionScale << ';'
      << s.compositeProjectionScale << ';' << s.compositeAzimuthalEquidistantProjection
      << s.compositeMercatorProjection << s.generateComposite321 << s.generateComposite125
      << s.generateComposite221 << s.generateComposite224 << s.generateComposite68
      << s.generateCompositeThermal << s.generateComposite68Rain << ';' << s.costasBandwidth << ';'
      << s.rrcFilterOrder << ';' << s.waitForLock << s.fillBlackLines << ';' << s.watermarkPlace << ';';
    colour(s.watermarkColor);
    o << s.watermarkSize << ';' << s.watermarkWidth << ';' << s.watermarkText << ';' << s.receiverDraw << ';'
      << s.receiverLatitude << ';' << s.receiverLongitude << ';';
    colour(s.receiverColor);
    o << s.receiverSize << ';' << s.receiverThickness << ';' << s.receiverMarkType << ';';
    layer(s.graticules);
    layer(s.coastLines);
    layer(s.boundaryLines);
    const frontend::PlacesLayer& p = s.populatedPlaces;
    o << p.fileName << ';';
    colour(p.color);
    o << p.width << ';' << p.size << ';' << p.pointRadius << ';' << p.filterColumnName << ';'
      << p.numericFilter << ';' << p.textColumnName;
    return o.str();
}

TEST(FileSettings, DefaultsWithoutFile) {
    std::ostringstream messages;
    // An empty document stands for an absent file. Missing keys are normal, so nothing may be
    // reported.
    const FileSettings s = FileSettings::read(ini::Document(), messages);
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(describe(s),
              "1111;90;10;0.75;0.75;101111111;50;64;11;;173,136,12;80;3;;0;0;0;204,48,48;5;5;;"
              ";200,200,200;1;;128,128,0;2;;200,200,200;2;;90,66,245;2;40;10;ADM0CAP;1;NAME");
}

// Nearly each section mixes keys that are given with keys left out, to show that a value reaches
// its own field and leaves the others at their defaults. MercatorProjection, for one, is not in
// the text and stays true.
TEST(FileSettings, ReadsEveryKeyOfItsSection) {
    const ini::Document doc = parsed(
        "[Program]\nJpgQuality = 85\nCompositeMercatorProjection=true\nSpreadImage=false\n"
        "NightPassTreshold=12.5\nProjectionScale=1e-1\n"
        "[Demodulator]\nCostasBandwidth=40\nRRCFilterOrder=32\nWaitForLock=1\n"
        "[Treatment]\nFillBlackLines=false\n"
        "[Watermark]\nPlace=bottom_left\nColor=#FF0000\nSize=20\nWidth=1\nText=%sat% at %date%\n"
        "[ReceiverLocation]\nDraw=true\nLatitude=48.85\nLongitude=-2.35\nColor=00FF00\nMarkType=STAR\n"
        "[ShapeFileCoastLines]\nFileName=shapes/coast lines.shp\nColor=#010203\nThickness=3\n"
        "[ShapeFilePopulatedPlaces]\nFilterColumnName=two words\nTextColumnName=NAMEASCII\nNumericFilter=x\n"
        "PointRadius=4\n");
    std::ostringstream messages;
    const FileSettings s = FileSettings::read(doc, messages);
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(s.jpgQuality, 85);
    EXPECT_TRUE(s.compositeMercatorProjection);
    EXPECT_FALSE(s.spreadImage);
    EXPECT_TRUE(s.mercatorProjection);
    // Floats are compared with a tolerance of a few units in the last place, because values such
    // as 0.1 and 48.85 have no exact binary form.
    EXPECT_FLOAT_EQ(s.nightPassTreshold, 12.5f);
    EXPECT_FLOAT_EQ(s.projectionScale, 0.1f);
    EXPECT_EQ(s.costasBandwidth, 40);
    EXPECT_EQ(s.rrcFilterOrder, 32);
    EXPECT_TRUE(s.waitForLock);  // only "true" and "false" are read
    EXPECT_FALSE(s.fillBlackLines);
    EXPECT_EQ(s.watermarkPlace, "bottom_left");
    EXPECT_EQ(s.watermarkColor, (RgbColour{255, 0, 0}));
    EXPECT_EQ(s.watermarkSize, 20);
    EXPECT_EQ(s.watermarkWidth, 1);
    EXPECT_EQ(s.watermarkText, "%sat% at %date%");
    EXPECT_TRUE(s.receiverDraw);
    EXPECT_FLOAT_EQ(s.receiverLatitude, 48.85f);
    EXPECT_FLOAT_EQ(s.receiverLongitude, -2.35f);
    // The first character is dropped whatever it is, and hexadecimal 0FF00 is 65280: red 0, green
    // 255, blue 0.
    EXPECT_EQ(s.receiverColor, (RgbColour{0, 255, 0}));  // "0FF00" after the first character
    EXPECT_EQ(s.receiverMarkType, "STAR");
    // A file name keeps its inner space, unlike the filter column name below.
    EXPECT_EQ(s.coastLines.fileName, "shapes/coast lines.shp");
    EXPECT_EQ(s.coastLines.color, (RgbColour{1, 2, 3}));
    EXPECT_EQ(s.coastLines.thickness, 3);
    EXPECT_EQ(s.graticules.thickness, 1);
    EXPECT_EQ(s.boundaryLines.color, (RgbColour{200, 200, 200}));
    // "two words" is not taken as a column name, so the default stays, and no message is written.
    EXPECT_EQ(s.populatedPlaces.filterColumnName, "ADM0CAP");
    EXPECT_EQ(s.populatedPlaces.textColumnName, "NAMEASCII");
    // "x" is not a number, so this too silently keeps its default.
    EXPECT_EQ(s.populatedPlaces.numericFilter, 1);
    EXPECT_EQ(s.populatedPlaces.pointRadius, 4);
}

// The text puts the populated places first, yet their message comes last: the order is that in
// which the settings are read, not that of the file.
TEST(FileSettings, ColourMessagesComeOnceInKeyOrder) {
    const ini::Document doc = parsed(
        "[ShapeFilePopulatedPlaces]\nColor=#ZZ\n[Watermark]\nColor=#GG0000\n[ReceiverLocation]\nColor=#\n");
    std::ostringstream messages;
    const FileSettings s = FileSettings::read(doc, messages);
    EXPECT_EQ(messages.str(),
              "Unable to parse color code: #GG0000\nUnable to parse color code: #\n"
              "Unable to parse color code: #ZZ\n");
    // An unreadable colour becomes black and does not fall back to the default, which for the
    // watermark is 173,136,12.
    EXPECT_EQ(s.watermarkColor, (RgbColour{0, 0, 0}));
    EXPECT_EQ(s.receiverColor, (RgbColour{0, 0, 0}));
    EXPECT_EQ(s.populatedPlaces.color, (RgbColour{0, 0, 0}));
}

TEST(FileSettings, SatelliteSections) {
    // The name has a space after it, which is trimmed, while the space inside it is kept.
    const ini::Document doc = parsed(
        "[M2-3]\nSatNameInTLE = METEOR-M2 3 \nScanAngle=108\nRoll=0.5\nPitch=-1\nYaw=2\nTimeOffset=-1500.5\n"
        "[M2-4]\nScanAngle=wide\n");
    std::ostringstream messages;
    const SatelliteSettings m23 = frontend::readSatelliteSettings(doc, "M2-3", messages);
    EXPECT_EQ(m23.satNameInTle, "METEOR-M2 3");
    EXPECT_FLOAT_EQ(m23.scanAngle, 108.0f);
    EXPECT_FLOAT_EQ(m23.roll, 0.5f);
    EXPECT_FLOAT_EQ(m23.pitch, -1.0f);
    EXPECT_FLOAT_EQ(m23.yaw, 2.0f);
    EXPECT_FLOAT_EQ(m23.timeOffset, -1500.5f);

    // Each of these names ends in the defaults by its own route: M2-4 has a section whose
    // ScanAngle is no number, m2-3 differs from a section name only in case, and Unknown has no
    // section.
    for (const char* name : {"M2-4", "m2-3", "Unknown", ""}) {
        SCOPED_TRACE(name);
        const SatelliteSettings s = frontend::readSatelliteSettings(doc, name, messages);
        EXPECT_EQ(s.satNameInTle, "");
        EXPECT_FLOAT_EQ(s.scanAngle, 110.8f);
        EXPECT_EQ(s.roll, 0.0f);
        EXPECT_EQ(s.pitch, 0.0f);
        EXPECT_EQ(s.yaw, 0.0f);
        EXPECT_EQ(s.timeOffset, 0.0f);
    }
    // The one stream collects the messages of all the readings above, so this single check shows
    // that neither a missing section nor the unreadable "wide" is reported.
    EXPECT_EQ(messages.str(), "");
}

TEST(FileSettings, ValuesOutOfRangeTakeTheNearerEndWithAMessage) {
    // Values that once hung a run or overflowed its arithmetic, each beside
    // a sound one in the same section that must stay as it is.
    struct Case {
        const char* line;  // "[Section]\nKey=Value"
        // Returning double lets int and float fields share one table, and a double holds every
        // 32-bit int exactly.
        std::function<double(const FileSettings&)> value;
        double used;
        const char* message;  // after "Setting out of range: "
    };
    // The neighbouring value often sits exactly on its own limit, which shows that the limits
    // belong to the allowed range: in the first row Size=1000 passes without a message while
    // PointRadius is cut to 1000.
    const std::vector<Case> cases = {
        {"[ShapeFilePopulatedPlaces]\nPointRadius=2147483647\nSize=1000",
         [](const FileSettings& s) { return s.populatedPlaces.pointRadius; }, 1000,
         "[ShapeFilePopulatedPlaces] PointRadius=2147483647, allowed 0 to 1000, using 1000"},
        {"[ShapeFilePopulatedPlaces]\nWidth=2147483647\nPointRadius=0",
         [](const FileSettings& s) { return s.populatedPlaces.width; }, 100,
         "[ShapeFilePopulatedPlaces] Width=2147483647, allowed 1 to 100, using 100"},
        {"[Program]\nProjectionScale=0\nCompositeProjectionScale=4",
         [](const FileSettings& s) { return s.projectionScale; }, 0.05f,
         "[Program] ProjectionScale=0, allowed 0.05 to 4, using 0.05"},
        {"[Program]\nProjectionScale=20\nCompositeProjectionScale=0.05",
         [](const FileSettings& s) { return s.projectionScale; }, 4,
         "[Program] ProjectionScale=20, allowed 0.05 to 4, using 4"},
        {"[Program]\nCompositeProjectionScale=1e30\nJpgQuality=0",
         [](const FileSettings& s) { return s.compositeProjectionScale; }, 4,
         "[Program] CompositeProjectionScale=1e+30, allowed 0.05 to 4, using 4"},
        {"[Program]\nJpgQuality=101\nNightPassTreshold=255",
         [](const FileSettings& s) { return s.jpgQuality; }, 100,
         "[Program] JpgQuality=101, allowed 0 to 100, using 100"},
        {"[Watermark]\nSize=2147483647\nWidth=100",
         [](const FileSettings& s) { return s.watermarkSize; }, 1000,
         "[Watermark] Size=2147483647, allowed 0 to 1000, using 1000"},
        {"[Watermark]\nWidth=-2147483648\nSize=0",
         [](const FileSettings& s) { return s.watermarkWidth; }, 1,
         "[Watermark] Width=-2147483648, allowed 1 to 100, using 1"},
        {"[ReceiverLocation]\nThickness=2147483647\nSize=1000",
         [](const FileSettings& s) { return s.receiverThickness; }, 100,
         "[ReceiverLocation] Thickness=2147483647, allowed 1 to 100, using 100"},
        {"[ReceiverLocation]\nLatitude=91\nLongitude=-180",
         [](const FileSettings& s) { return s.receiverLatitude; }, 90,
         "[ReceiverLocation] Latitude=91, allowed -90 to 90, using 90"},
        {"[ShapeFileCoastLines]\nThickness=0\nColor=#000000",
         [](const FileSettings& s) { return s.coastLines.thickness; }, 1,
         "[ShapeFileCoastLines] Thickness=0, allowed 1 to 100, using 1"},
        {"[Demodulator]\nRRCFilterOrder=0\nCostasBandwidth=5000",
         [](const FileSettings& s) { return s.rrcFilterOrder; }, 1,
         "[Demodulator] RRCFilterOrder=0, allowed 1 to 1024, using 1"},
    };
    std::ostringstream none;
    const std::string defaults = describe(FileSettings::read(ini::Document(), none));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ostringstream messages;
        const FileSettings s = FileSettings::read(parsed(c.line), messages);
        // Equality with the whole stream means one message for the bad key and none for its
        // neighbour.
        EXPECT_EQ(messages.str(), std::string("Setting out of range: ") + c.message + "\n");
        // Both sides are narrowed to float because the fields may be floats: 0.05 held as a float
        // and widened to double is not the double 0.05.
        EXPECT_FLOAT_EQ(static_cast<float>(c.value(s)), static_cast<float>(c.used));
        // A value out of range moves to the nearer limit and not back to its default:
        // ProjectionScale=0 gives 0.05, where the default is 0.75.
        EXPECT_NE(describe(s), defaults);
    }
}

TEST(FileSettings, SatelliteValuesOutOfRangeTakeTheNearerEnd) {
    // Roll is exactly 180, the end of its range, so it is kept and has no message below.
    const ini::Document doc = parsed("[M2-3]\nScanAngle=0\nRoll=180\nYaw=-1e9\nTimeOffset=1e30\n");
    // Read after the demodulator has put the console in fixed notation.
    std::ostringstream messages;
    // The message text must not depend on the state of the stream it goes to. Written directly
    // with these settings, 0 would appear as 0.00 and 1e30 as a row of 31 digits.
    messages << std::fixed << std::setprecision(2);
    const SatelliteSettings s = frontend::readSatelliteSettings(doc, "M2-3", messages);
    EXPECT_EQ(messages.str(),
              "Setting out of range: [M2-3] ScanAngle=0, allowed 1 to 180, using 1\n"
              "Setting out of range: [M2-3] Yaw=-1e+09, allowed -180 to 180, using -180\n"
              "Setting out of range: [M2-3] TimeOffset=1e+30, allowed -60000 to 60000, using 60000\n");
    EXPECT_FLOAT_EQ(s.scanAngle, 1.0f);
    EXPECT_FLOAT_EQ(s.roll, 180.0f);
    EXPECT_FLOAT_EQ(s.yaw, -180.0f);
    EXPECT_FLOAT_EQ(s.timeOffset, 60000.0f);
}

// The shipped file states every fixed key with its default value, and the
// two satellite sections.
TEST(FileSettings, ShippedFileHoldsTheDefaults) {
    std::ifstream in(std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/settings.ini");
    // Going on with a stream that did not open would parse nothing and bury the cause under many
    // failed comparisons.
    ASSERT_TRUE(in.is_open());
    ini::Document doc;
    doc.parse(in);

    std::ostringstream messages;
    // Both readings write to the same stream, so the check for an empty one further down covers
    // the shipped file and the defaults together.
    const FileSettings shippedValues = FileSettings::read(doc, messages);
    FileSettings defaults = FileSettings::read(ini::Document(), messages);
    // The one deliberate difference: the shipped file turns on the map
    // overlay layers generated into shapefiles/.
    for (const std::string& file : {shippedValues.graticules.fileName, shippedValues.boundaryLines.fileName,
                                    shippedValues.coastLines.fileName, shippedValues.populatedPlaces.fileName}) {
        EXPECT_TRUE(file.starts_with("shapefiles/")) << file;
    }
    // The layers are copied whole, so their colours and sizes drop out of the comparison along
    // with the file names. All other fields still have to match.
    defaults.graticules = shippedValues.graticules;
    defaults.boundaryLines = shippedValues.boundaryLines;
    defaults.coastLines = shippedValues.coastLines;
    defaults.populatedPlaces = shippedValues.populatedPlaces;
    EXPECT_EQ(describe(shippedValues), describe(defaults));
    EXPECT_EQ(messages.str(), "");

    // The key lists are alphabetical because vectors compare position by position, and the actual
    // lists are filled in the order in which doc.sections() yields its keys.
    const std::vector<std::string> satelliteKeys = {"Pitch", "Roll", "SatNameInTLE", "ScanAngle", "TimeOffset",
                                                    "Yaw"};
    const std::vector<std::string> lineKeys = {"Color", "FileName", "Thickness"};
    const std::map<std::string, std::vector<std::string>> keys = {
        {"Program",
         {"AddRainOverlay", "AzimuthalEquidistantProjection", "CompositeAzimuthalEquidistantProjection",
          "CompositeMercatorProjection", "CompositeProjectionScale", "GenerateComposite125",
          "GenerateComposite221", "GenerateComposite224", "GenerateComposite321", "GenerateComposite68",
          "GenerateComposite68Rain", "GenerateCompositeThermal", "JpgQuality", "MercatorProjection",
          "NightPassTreshold", "ProjectionScale", "SpreadImage"}},
        {"Demodulator", {"CostasBandwidth", "RRCFilterOrder", "WaitForLock"}},
        {"Treatment", {"FillBlackLines"}},
        {"Watermark", {"Color", "Place", "Size", "Text", "Width"}},
        {"ReceiverLocation", {"Color", "Draw", "Latitude", "Longitude", "MarkType", "Size", "Thickness"}},
        {"ShapeFileGraticules", lineKeys},
        {"ShapeFileCoastLines", lineKeys},
        {"ShapeFileBoundaryLines", lineKeys},
        {"ShapeFilePopulatedPlaces",
         {"Color", "FileName", "FilterColumnName", "NumericFilter", "PointRadius", "Size", "TextColumnName",
          "Width"}},
        {"M2-3", satelliteKeys},
        {"M2-4", satelliteKeys},
    };
    std::map<std::string, std::vector<std::string>> shipped;
    for (const auto& [section, values] : doc.sections()) {
        // Indexing creates a section's list at its first key, so a section without keys would not
        // appear in the map at all.
        for (const auto& entry : values) shipped[section].push_back(entry.first);
    }
    // The maps must match both ways: a key missing from the shipped file fails, and so does one
    // that is not listed here. A new setting therefore has to be added in both places.
    EXPECT_EQ(shipped, keys);
    EXPECT_EQ(frontend::readSatelliteSettings(doc, "M2-3", messages).satNameInTle, "METEOR-M2 3");
    EXPECT_EQ(frontend::readSatelliteSettings(doc, "M2-4", messages).satNameInTle, "METEOR-M2 4");
    // 110.8 is also the value used when no scan angle is given, so the shipped section states the
    // default explicitly.
    EXPECT_FLOAT_EQ(frontend::readSatelliteSettings(doc, "M2-4", messages).scanAngle, 110.8f);
}

}  // namespace
