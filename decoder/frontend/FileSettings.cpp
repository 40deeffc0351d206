/*
 * Fills settings structs from a parsed settings document. The structs start out holding their
 * defaults, and a reader bound to one section overwrites the fields one after another. For
 * numbers, flags, colours and single words it hands the field's current value to the document as
 * fallback, so a missing key changes nothing. Numbers given a range are then clamped to it with a
 * message. FileSettings::read covers the fixed sections, readSatelliteSettings a section whose
 * name the caller supplies.
 */
#include "frontend/FileSettings.h"

#include <sstream>
#include <utility>

namespace frontend {

namespace {

// Reads one section's keys, each with the value already held as default.
class SectionReader {
public:
    // The document and the message stream are kept by reference and must outlive the reader; the
    // section name is held as its own string, so a temporary will do.
    SectionReader(const ini::Document& doc, std::string section, std::ostream& messages)
        : m_doc(doc), m_section(std::move(section)), m_messages(messages) {}

    void operator()(const char* key, bool& value) const { value = m_doc.getBool(m_section, key, value); }
    // The range test runs on whatever getInt returns, fallback included, so a default outside its
    // own range would be clamped and reported even with the key absent. JpgQuality=150 becomes 100
    // with a message, while JpgQuality=high or a number too big for int cannot be read and
    // silently keeps 90.
    void operator()(const char* key, int& value, ValueRange<int> range) const {
        value = within(key, m_doc.getInt(m_section, key, value), range);
    }
    void operator()(const char* key, float& value, ValueRange<float> range) const {
        value = within(key, m_doc.getFloat(m_section, key, value), range);
    }
    // A key whose every value is usable.
    void operator()(const char* key, int& value) const { value = m_doc.getInt(m_section, key, value); }
    // A missing key, or text that is not exactly one word, keeps the current colour; a single word
    // without readable hexadecimal digits gives black instead.
    void operator()(const char* key, RgbColour& value) const {
        value = m_doc.getColour(m_section, key, value, m_messages);
    }
    // There is no fallback here: a missing key empties the field whatever it held before. Inner
    // spaces are kept, whereas word() accepts a single word only and otherwise keeps the current
    // value.
    void text(const char* key, std::string& value) const { value = m_doc.getText(m_section, key); }
    void word(const char* key, std::string& value) const { value = m_doc.getWord(m_section, key, value); }

private:
    template <typename T>
    T within(const char* key, T value, ValueRange<T> range) const {
        if (value >= range.low && value <= range.high) return value;
        // Past the first test the value lies beyond one end, so a single comparison finds the
        // nearer one: a Latitude of 95 gives 90, and -95 gives -90.
        const T used = value < range.low ? range.low : range.high;
        // In the stream's default notation, whatever the console's is by then.
        std::ostringstream message;
        message << "Setting out of range: [" << m_section << "] " << key << "=" << value << ", allowed " << range.low
                << " to " << range.high << ", using " << used;
        m_messages << message.str() << std::endl;
        return used;
    }

    const ini::Document& m_doc;
    std::string m_section;
    std::ostream& m_messages;
};

// Ranges shared by several keys. Scales are pixels per kilometre of the
// projection sphere: 0.05 makes a pass a few dozen pixels tall, 4 several
// times the imager's own resolution. Sizes and widths are pixels before
// that scale.
constexpr ValueRange<float> kScales{0.05f, 4.0f};
constexpr ValueRange<int> kTextHeights{0, 1000};
constexpr ValueRange<int> kMarkSizes{0, 1000};
constexpr ValueRange<int> kLineWidths{1, 100};

// The layers passed in carry different default colours and thicknesses from FileSettings'
// initialisers; these survive because each read falls back to what the layer already holds.
void readShapeLayer(const SectionReader& read, ShapeLayer& layer) {
    read.text("FileName", layer.fileName);
    read("Color", layer.color);
    read("Thickness", layer.thickness, kLineWidths);
}

}  // namespace

FileSettings FileSettings::read(const ini::Document& doc, std::ostream& messages) {
    FileSettings s;

    const SectionReader program(doc, "Program", messages);
    program("AzimuthalEquidistantProjection", s.azimuthalEquidistantProjection);
    program("MercatorProjection", s.mercatorProjection);
    program("SpreadImage", s.spreadImage);
    program("AddRainOverlay", s.addRainOverlay);
    program("JpgQuality", s.jpgQuality, {0, 100});
    // Keys are matched letter for letter, so a settings file has to spell this one exactly as
    // here. Any other spelling is ignored without a message and leaves the default of 10.
    program("NightPassTreshold", s.nightPassTreshold, {0.0f, 255.0f});
    program("ProjectionScale", s.projectionScale, kScales);
    program("CompositeProjectionScale", s.compositeProjectionScale, kScales);
    program("CompositeAzimuthalEquidistantProjection", s.compositeAzimuthalEquidistantProjection);
    program("CompositeMercatorProjection", s.compositeMercatorProjection);
    program("GenerateComposite321", s.generateComposite321);
    program("GenerateComposite125", s.generateComposite125);
    program("GenerateComposite221", s.generateComposite221);
    program("GenerateComposite224", s.generateComposite224);
    program("GenerateComposite68", s.generateComposite68);
    program("GenerateCompositeThermal", s.generateCompositeThermal);
    program("GenerateComposite68Rain", s.generateComposite68Rain);

    const SectionReader demodulator(doc, "Demodulator", messages);
    // The type of the field selects the overload and with it the parser: an int field given "50.5"
    // does not parse and keeps its default, while a float field would accept it.
    demodulator("CostasBandwidth", s.costasBandwidth, {1, 5000});
    demodulator("RRCFilterOrder", s.rrcFilterOrder, {1, 1024});
    demodulator("WaitForLock", s.waitForLock);

    const SectionReader treatment(doc, "Treatment", messages);
    treatment("FillBlackLines", s.fillBlackLines);

    const SectionReader watermark(doc, "Watermark", messages);
    watermark.text("Place", s.watermarkPlace);
    watermark("Color", s.watermarkColor);
    watermark("Size", s.watermarkSize, kTextHeights);
    watermark("Width", s.watermarkWidth, kLineWidths);
    watermark.text("Text", s.watermarkText);

    const SectionReader receiver(doc, "ReceiverLocation", messages);
    receiver("Draw", s.receiverDraw);
    receiver("Latitude", s.receiverLatitude, {-90.0f, 90.0f});
    receiver("Longitude", s.receiverLongitude, {-180.0f, 180.0f});
    receiver("Color", s.receiverColor);
    receiver("Size", s.receiverSize, kMarkSizes);
    receiver("Thickness", s.receiverThickness, kLineWidths);
    receiver.text("MarkType", s.receiverMarkType);

    readShapeLayer(SectionReader(doc, "ShapeFileGraticules", messages), s.graticules);
    readShapeLayer(SectionReader(doc, "ShapeFileCoastLines", messages), s.coastLines);
    readShapeLayer(SectionReader(doc, "ShapeFileBoundaryLines", messages), s.boundaryLines);

    const SectionReader places(doc, "ShapeFilePopulatedPlaces", messages);
    PlacesLayer& p = s.populatedPlaces;
    places.text("FileName", p.fileName);
    places("Color", p.color);
    places("Width", p.width, kLineWidths);
    places("Size", p.size, kTextHeights);
    places("PointRadius", p.pointRadius, kMarkSizes);
    // Read with word() so that a missing key keeps the default column name; text() would replace
    // it with an empty string.
    places.word("FilterColumnName", p.filterColumnName);
    places("NumericFilter", p.numericFilter);
    places.word("TextColumnName", p.textColumnName);
    return s;
}

// The name is matched exactly, case included, and an unknown one yields the defaults without a
// message. As the name is read with text(), a missing SatNameInTLE leaves satNameInTle empty
// whatever its initial value.
SatelliteSettings readSatelliteSettings(const ini::Document& doc, const std::string& name, std::ostream& messages) {
    constexpr ValueRange<float> kAttitude{-180.0f, 180.0f};
    SatelliteSettings s;
    const SectionReader satellite(doc, name, messages);
    satellite.text("SatNameInTLE", s.satNameInTle);
    satellite("ScanAngle", s.scanAngle, {1.0f, 180.0f});
    satellite("Roll", s.roll, kAttitude);
    satellite("Pitch", s.pitch, kAttitude);
    satellite("Yaw", s.yaw, kAttitude);
    satellite("TimeOffset", s.timeOffset, {-60000.0f, 60000.0f});  // a minute either way
    return s;
}

}  // namespace frontend
