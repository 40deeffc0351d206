#pragma once
// An ESRI shapefile (.shp) and its dBASE table: the 100-byte main header,
// then records of Point, PolyLine or Polygon shapes in longitude/latitude
// degrees. Every read is checked against the file's real size, so truncated
// records and absurd part or point counts read as empty shapes.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/ByteFile.h"
#include "imageproc/overlay/DbfReader.h"

namespace imaging {

enum class ShapeType : int32_t { Point = 1, PolyLine = 3, Polygon = 5 };

struct ShapeFileHeader {
    int32_t fileCode = 0;
    int32_t fileLengthWords = 0;
    int32_t shapeType = 0;
    double boundingBox[8] = {};  // Xmin, Ymin, Xmax, Ymax, Zmin, Zmax, Mmin, Mmax
};

struct ShapeRecord {
    int32_t number = 0;
    int32_t contentLengthWords = 0;
    int32_t shapeType = 0;
    int64_t offset = 0;  // of the record header
};

struct ShapePoint {
    double x;  // longitude, degrees
    double y;  // latitude, degrees
};

// The .dbf beside a .shp: its extension "shp" replaced by "dbf" (without
// that extension, the first "shp" of the path).
std::string dbfPathOf(const std::string& shapePath);

class ShapeFileReader {
public:
    // Shapefiles are read only up to this size.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

    explicit ShapeFileReader(std::string path);

    // Reads the main header and then the dBASE table; false when the .shp
    // does not open or is shorter than its header. A .shp or .dbf that is
    // not a regular file, or is larger than the limit, is not read, and a
    // line saying so is printed on the console (once for each file in a
    // run). Loading twice does nothing.
    bool load(std::ostream& console);
    bool isLoaded() const { return m_loaded; }
    const ShapeFileHeader& header() const { return m_header; }

    // Visits the records from offset 100 until a record number 0 or the end
    // of the file.
    void records(const std::function<void(const ShapeRecord&)>& visit) const;
    // The points of a PolyLine or Polygon record, part boundaries ignored;
    // empty when the counts do not fit the record or the file.
    std::vector<ShapePoint> points(const ShapeRecord& record) const;
    // The point of a Point record.
    std::optional<ShapePoint> point(const ShapeRecord& record) const;

    const DbfReader& dbf() const { return m_dbf; }
    bool isDbfLoaded() const { return m_dbfLoaded; }

private:
    std::string m_path;
    ByteFile m_file;
    bool m_loaded = false;
    ShapeFileHeader m_header;
    DbfReader m_dbf;
    bool m_dbfLoaded = false;
};

}  // namespace imaging
