#include "frontend/FileSettings.h"

#include <utility>

namespace frontend {

namespace {

// Reads one section's keys, each with the value already held as default.
class SectionReader {
public:
    SectionReader(const ini::Document& doc, std::string section, std::ostream& messages)
        : m_doc(doc), m_section(std::move(section)), m_messages(messages) {}

    void operator()(const char* key, bool& value) const { value = m_doc.getBool(m_section, key, value); }
    void operator()(const char* key, int& value) const { value = m_doc.getInt(m_section, key, value); }
    void operator()(const char* key, float& value) const { value = m_doc.getFloat(m_section, key, value); }
    void operator()(const char* key, RgbColour& value) const {
        value = m_doc.getColour(m_section, key, value, m_messages);
    }
    void text(const char* key, std::string& value) const { value = m_doc.getText(m_section, key); }
    void word(const char* key, std::string& value) const { value = m_doc.getWord(m_section, key, value); }

private:
    const ini::Document& m_doc;
    std::string m_section;
    std::ostream& m_messages;
};

void readShapeLayer(const SectionReader& read, ShapeLayer& layer) {
    read.text("FileName", layer.fileName);
    read("Color", layer.color);
    read("Thickness", layer.thickness);
}

}  // namespace

FileSettings FileSettings::read(const ini::Document& doc, std::ostream& messages) {
    FileSettings s;

    const SectionReader program(doc, "Program", messages);
    program("AzimuthalEquidistantProjection", s.azimuthalEquidistantProjection);
    program("MercatorProjection", s.mercatorProjection);
    program("SpreadImage", s.spreadImage);
    program("AddRainOverlay", s.addRainOverlay);
    program("JpgQuality", s.jpgQuality);
    program("NightPassTreshold", s.nightPassTreshold);
    program("ProjectionScale", s.projectionScale);
    program("CompositeProjectionScale", s.compositeProjectionScale);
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
    demodulator("CostasBandwidth", s.costasBandwidth);
    demodulator("RRCFilterOrder", s.rrcFilterOrder);
    demodulator("WaitForLock", s.waitForLock);

    const SectionReader treatment(doc, "Treatment", messages);
    treatment("FillBlackLines", s.fillBlackLines);

    const SectionReader watermark(doc, "Watermark", messages);
    watermark.text("Place", s.watermarkPlace);
    watermark("Color", s.watermarkColor);
    watermark("Size", s.watermarkSize);
    watermark("Width", s.watermarkWidth);
    watermark.text("Text", s.watermarkText);

    const SectionReader receiver(doc, "ReceiverLocation", messages);
    receiver("Draw", s.receiverDraw);
    receiver("Latitude", s.receiverLatitude);
    receiver("Longitude", s.receiverLongitude);
    receiver("Color", s.receiverColor);
    receiver("Size", s.receiverSize);
    receiver("Thickness", s.receiverThickness);
    receiver.text("MarkType", s.receiverMarkType);

    readShapeLayer(SectionReader(doc, "ShapeFileGraticules", messages), s.graticules);
    readShapeLayer(SectionReader(doc, "ShapeFileCoastLines", messages), s.coastLines);
    readShapeLayer(SectionReader(doc, "ShapeFileBoundaryLines", messages), s.boundaryLines);

    const SectionReader places(doc, "ShapeFilePopulatedPlaces", messages);
    PlacesLayer& p = s.populatedPlaces;
    places.text("FileName", p.fileName);
    places("Color", p.color);
    places("Width", p.width);
    places("Size", p.size);
    places("PointRadius", p.pointRadius);
    places.word("FilterColumnName", p.filterColumnName);
    places("NumericFilter", p.numericFilter);
    places.word("TextColumnName", p.textColumnName);
    return s;
}

SatelliteSettings readSatelliteSettings(const ini::Document& doc, const std::string& name) {
    SatelliteSettings s;
    s.satNameInTle = doc.getText(name, "SatNameInTLE");
    s.scanAngle = doc.getFloat(name, "ScanAngle", s.scanAngle);
    s.roll = doc.getFloat(name, "Roll", s.roll);
    s.pitch = doc.getFloat(name, "Pitch", s.pitch);
    s.yaw = doc.getFloat(name, "Yaw", s.yaw);
    s.timeOffset = doc.getFloat(name, "TimeOffset", s.timeOffset);
    return s;
}

}  // namespace frontend
