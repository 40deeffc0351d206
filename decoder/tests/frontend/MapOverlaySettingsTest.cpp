// The overlay layers and the receiver marker as settings.ini configures them.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>

#include "ShapeFixtures.h"
#include "TestSupport.h"
#include "frontend/FileSettings.h"
#include "frontend/ImagingOptions.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/ReceiverMarker.h"

namespace {

// Swaps the two arguments in place, so x comes back in the first and y in the second. Degrees thus
// serve directly as pixels: longitude 30, latitude 80 is column 30, row 80.
bool flatMap(double& latitude, double& longitude) {
    const double x = longitude;
    const double y = latitude;
    latitude = x;
    longitude = y;
    return true;
}

TEST(MapOverlays, LayersDrawInOrderWithTheirSettings) {
    testsupport::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    // All three line layers share the row y = 50; the graticules also have y = 20.
    testsupport::writeBytes(dir.file("grid.shp"), fixtures::polyFile(3, {{{0, 20}, {99, 20}}, {{0, 50}, {99, 50}}}));
    testsupport::writeBytes(dir.file("borders.shp"), fixtures::polyFile(3, {{{0, 50}, {99, 50}}}));
    testsupport::writeBytes(dir.file("coast.shp"), fixtures::polyFile(3, {{{0, 50}, {99, 50}}}));
    testsupport::writeBytes(dir.file("towns.shp"), fixtures::pointFile({{30, 80}, {70, 80}}));
    // Records belong to the points by position: A with rank 5 is the town at column 30, B with
    // rank 2 the one at column 70. NumericFilter=3 therefore keeps only A.
    testsupport::writeBytes(dir.file("towns.dbf"),
                            fixtures::dbfFile({{"TOWN", 'C', 8}, {"RANK", 'N', 2}}, {{"A", "5"}, {"B", "2"}}));
    // Each line layer has its own grey level, so the pixel left on the shared row tells which
    // layer was drawn last.
    testsupport::writeText(dir.file("settings.ini"),
                           "[ShapeFileGraticules]\nFileName=grid.shp\nColor=#010101\nThickness=1\n"
                           "[ShapeFileBoundaryLines]\nFileName=borders.shp\nColor=#020202\nThickness=1\n"
                           "[ShapeFileCoastLines]\nFileName=coast.shp\nColor=#030303\nThickness=1\n"
                           "[ShapeFilePopulatedPlaces]\nFileName=towns.shp\nColor=#0000FF\nWidth=1\nSize=0\n"
                           "PointRadius=10\nFilterColumnName=RANK\nNumericFilter=3\nTextColumnName=TOWN\n"
                           "[ReceiverLocation]\nDraw=true\nLatitude=10\nLongitude=90\nColor=#00FF00\nSize=6\n"
                           "Thickness=1\nMarkType=CROSS\n");
    ini::Document document;
    std::ifstream in(dir.file("settings.ini"));
    document.parse(in);
    std::ostringstream messages;
    const imaging::MapOverlayStyle style =
        frontend::mapOverlayStyleOf(frontend::FileSettings::read(document, messages), folder);
    // Reading the settings must raise no complaint, or a colour below could come from a failed
    // parse.
    EXPECT_EQ(messages.str(), "");

    cv::Mat image(100, 100, CV_8UC3, cv::Scalar::all(0));
    imaging::drawMapOverlays(image, flatMap, 0.5f, style, std::cout);
    imaging::drawReceiverMarker(image, flatMap, style.receiver);
    // Only the graticules cross row 20, so this shows that they were drawn although row 50 hides
    // them. The pixel access takes the row first, then the column.
    EXPECT_EQ(image.at<cv::Vec3b>(20, 40), cv::Vec3b(1, 1, 1));
    EXPECT_EQ(image.at<cv::Vec3b>(50, 40), cv::Vec3b(3, 3, 3));  // the coast line is drawn last
    // Radius 10 × scale 0.5; the colour is red, green, blue in the file.
    EXPECT_EQ(image.at<cv::Vec3b>(80, 34), cv::Vec3b(255, 0, 0));
    // Column 37 is 7 pixels from the town's centre, outside the scaled radius of 5 but inside the
    // unscaled 10; column 34 is only 4 away.
    EXPECT_EQ(image.at<cv::Vec3b>(80, 37), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(80, 70), cv::Vec3b(0, 0, 0));  // rank 2 is below the filter
    // The marker is centred on column 90, row 10. With size 6 its arms reach about 3 pixels each
    // way, so column 92 lies on the horizontal one.
    EXPECT_EQ(image.at<cv::Vec3b>(10, 92), cv::Vec3b(0, 255, 0));
}

}  // namespace
