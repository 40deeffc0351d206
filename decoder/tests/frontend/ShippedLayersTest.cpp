// The generated layers of the resources folder with the shipped settings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <numbers>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>

#include "frontend/FileSettings.h"
#include "frontend/IniDocument.h"
#include "imageproc/overlay/DbfReader.h"
#include "imageproc/overlay/ShapeFileReader.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace {

// The path starts at the source tree, so the tests do not depend on the working directory; the
// trailing slash lets file names be appended directly.
const std::string kResources = std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/";
constexpr double kDeg = std::numbers::pi / 180.0;

// An orthographic view from above Paris, 1 pixel per 5 km, centred in 800 × 800.
bool overParis(double& latitude, double& longitude) {
    const double lat0 = 48.86 * kDeg, lon0 = 2.35 * kDeg, radius = 6378 / 5.0;
    const double phi = latitude * kDeg, dl = longitude * kDeg - lon0;
    latitude = 400 + std::cos(phi) * std::sin(dl) * radius;
    longitude = 400 - (std::cos(lat0) * std::sin(phi) - std::sin(lat0) * std::cos(phi) * std::cos(dl)) * radius;
    return std::cos(lat0) * std::cos(phi) * std::cos(dl) + std::sin(lat0) * std::sin(phi) >= 0;
}

// The messages of the settings reader are collected in a local stream and dropped.
frontend::FileSettings shippedSettings() {
    std::ostringstream messages;
    ini::Document doc;
    std::ifstream in(kResources + "settings.ini");
    doc.parse(in);
    return frontend::FileSettings::read(doc, messages);
}

TEST(ShippedLayers, SettingsNameTheGeneratedFiles) {
    const frontend::FileSettings settings = shippedSettings();
    for (const std::string& file : {settings.graticules.fileName, settings.boundaryLines.fileName,
                                    settings.coastLines.fileName, settings.populatedPlaces.fileName}) {
        SCOPED_TRACE(file);
        // An empty name would leave only the folder path to open, so the test stops here.
        ASSERT_FALSE(file.empty());
        imaging::ShapeFileReader reader(kResources + file);
        EXPECT_TRUE(reader.load(std::cout));
    }
    EXPECT_EQ(settings.populatedPlaces.filterColumnName, "ADM0CAP");
    EXPECT_EQ(settings.populatedPlaces.textColumnName, "NAME");
}

TEST(ShippedLayers, LinesDrawAroundParisAndTheCapitalIsMarked) {
    const frontend::FileSettings settings = shippedSettings();
    for (const std::string& file : {settings.graticules.fileName, settings.boundaryLines.fileName,
                                    settings.coastLines.fileName}) {
        SCOPED_TRACE(file);
        cv::Mat image(800, 800, CV_8UC3, cv::Scalar::all(0));
        imaging::ShapeRenderer renderer(kResources + file, std::cout);
        renderer.setColour(cv::Scalar::all(255));
        renderer.setThickness(1);
        renderer.draw(image, overParis);
        // countNonZero takes a single channel, so the image is viewed as 800 × 2400 values. A
        // white pixel counts three times, and 1000 stands for about 334 pixels.
        EXPECT_GT(cv::countNonZero(image.reshape(1)), 1000);
    }

    // Paris is a capital, Istanbul a large city that is not.
    imaging::DbfReader table(kResources + "shapefiles/places.dbf");
    ASSERT_TRUE(table.load());
    // -1 marks a city not found in the table, which fails both expectations below.
    int paris = -1, istanbul = -1;
    for (uint32_t i = 0; i < table.recordCount(); ++i) {
        const auto values = table.record(i, std::cout);
        if (values.size() >= 2 && values[0] == "Paris") paris = std::stoi(values[1]);
        if (values.size() >= 2 && values[0] == "Istanbul") istanbul = std::stoi(values[1]);
    }
    EXPECT_EQ(paris, 1);
    EXPECT_EQ(istanbul, 0);

    cv::Mat image(800, 800, CV_8UC3, cv::Scalar::all(0));
    imaging::ShapeRenderer places(kResources + settings.populatedPlaces.fileName, std::cout);
    places.setColour(cv::Scalar(245, 66, 90));
    places.setPointRadius(4);
    places.setFontSize(20);
    places.addFilter("ADM0CAP", 1);
    places.setTextColumn("NAME");
    places.draw(image, overParis);
    // The view is centred on Paris, so its marker covers this pixel; a radius of 4 pixels, about
    // 20 km, absorbs small differences in the stored position.
    EXPECT_EQ(image.at<cv::Vec3b>(400, 400), cv::Vec3b(245, 66, 90));
}

}  // namespace
