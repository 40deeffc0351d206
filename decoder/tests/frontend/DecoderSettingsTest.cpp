// The settings object as the other stages see it. It is the one instance of
// the process, so this program fills it once, here.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frontend/DecoderSettings.h"

namespace {

// Gives neighbouring numeric and text settings different values, so a getter wired to the wrong
// key or section returns something else and fails. The on/off settings mix true and false for the
// same reason, though two with equal values could still be swapped unnoticed.
TEST(DecoderSettings, GettersReachTheirOwnValues) {
    testsupport::TempDir dir;
    // Color, Size, Thickness, Width and FileName occur in several sections, so the section has to
    // be part of each look-up and not just the key.
    testsupport::writeText(dir.file("settings.ini"),
                           "[Program]\n"
                           "AzimuthalEquidistantProjection=false\nMercatorProjection=true\nSpreadImage=false\n"
                           "AddRainOverlay=false\nJpgQuality=71\nNightPassTreshold=1.25\nProjectionScale=0.5\n"
                           "CompositeProjectionScale=0.25\nCompositeAzimuthalEquidistantProjection=false\n"
                           "CompositeMercatorProjection=true\nGenerateComposite321=false\nGenerateComposite125=true\n"
                           "GenerateComposite221=false\nGenerateComposite224=true\nGenerateComposite68=false\n"
                           "GenerateCompositeThermal=true\nGenerateComposite68Rain=false\n"
                           "[Demodulator]\nCostasBandwidth=33\nRRCFilterOrder=17\nWaitForLock=false\n"
                           "[Treatment]\nFillBlackLines=false\n"
                           "[Watermark]\nPlace=top_left\nColor=#010203\nSize=11\nWidth=12\nText=a b\n"
                           "[ReceiverLocation]\nDraw=true\nLatitude=1.5\nLongitude=2.5\nColor=#040506\nSize=13\n"
                           "Thickness=14\nMarkType=CROSS\n"
                           "[ShapeFileGraticules]\nFileName=g.shp\nColor=#070809\nThickness=15\n"
                           "[ShapeFileCoastLines]\nFileName=c.shp\nColor=#0A0B0C\nThickness=16\n"
                           "[ShapeFileBoundaryLines]\nFileName=b.shp\nColor=#0D0E0F\nThickness=17\n"
                           "[ShapeFilePopulatedPlaces]\nFileName=p.shp\nColor=#101112\nWidth=18\nSize=19\n"
                           "PointRadius=20\nFilterColumnName=CAP\nNumericFilter=21\nTextColumnName=LABEL\n"
                           "[Sat]\nSatNameInTLE=SAT 1\nScanAngle=100\nYaw=1\nPitch=2\nRoll=3\nTimeOffset=4\n");
    // This is a reference to the shared instance, so what is loaded here stays in place for any
    // code that runs later in the same process.
    DecoderSettings& s = DecoderSettings::instance();
    s.setResourcesFolder(dir.path().string() + "/");
    s.load(dir.file("settings.ini"));
    // The three switches are given the value 1 because a switch without a value reads as off. The
    // last word has no key and becomes the output folder.
    const char* argv[] = {"drovix", "-i", "in.s", "-t", "w.tle", "-d", "01-02-2023", "-f", "jpg", "-s", "80000",
                          "-m", "oqpsk", "--diff", "1", "--int", "1", "-b", "1", "-c", "3", "-sat", "Sat", "out"};
    // The array size includes the program name, just as argc does.
    s.parse(static_cast<int>(std::size(argv)), argv);

    // The folder comes back exactly as set, with the slash that was added above.
    EXPECT_EQ(s.resourcesFolder(), dir.path().string() + "/");
    EXPECT_EQ(s.inputPath(), "in.s");
    EXPECT_EQ(s.tlePath(), "w.tle");
    // The date is day first, so 01-02-2023 is 1 February. The pass date carries hour 12, not
    // midnight, and a swap of day and month would give 2 January.
    EXPECT_EQ(s.passDate(), TimePoint(2023, 2, 1, 12));
    EXPECT_EQ(s.imageFormat(), "jpg");
    EXPECT_FLOAT_EQ(s.symbolRate(), 80000.0f);
    EXPECT_EQ(s.mode(), "oqpsk");
    EXPECT_TRUE(s.differential() && s.deinterleave() && s.brokenM2());
    EXPECT_EQ(s.compositeMaxAge(), 3);
    EXPECT_EQ(s.satelliteName(), "Sat");
    // The option was "out"; the slash is added so that file names can be appended directly.
    EXPECT_EQ(s.outputFolder(), "out/");
    EXPECT_FALSE(s.isHelpRequested());

    EXPECT_FALSE(s.azimuthalEquidistantProjection());
    EXPECT_TRUE(s.mercatorProjection());
    EXPECT_FALSE(s.spreadImage());
    EXPECT_FALSE(s.addRainOverlay());
    EXPECT_EQ(s.jpgQuality(), 71);
    // 1.25, 0.5 and 0.25 have exact binary forms, so no rounding comes from the text itself.
    EXPECT_FLOAT_EQ(s.nightPassTreshold(), 1.25f);
    EXPECT_FLOAT_EQ(s.projectionScale(), 0.5f);
    // The composite scale has its own key and value, so falling back to the plain projection scale
    // of 0.5 would show.
    EXPECT_FLOAT_EQ(s.compositeProjectionScale(), 0.25f);
    EXPECT_FALSE(s.compositeAzimuthalEquidistantProjection());
    EXPECT_TRUE(s.compositeMercatorProjection());
    EXPECT_FALSE(s.generateComposite321());
    EXPECT_TRUE(s.generateComposite125());
    EXPECT_FALSE(s.generateComposite221());
    EXPECT_TRUE(s.generateComposite224());
    EXPECT_FALSE(s.generateComposite68());
    EXPECT_TRUE(s.generateCompositeThermal());
    EXPECT_FALSE(s.generateComposite68Rain());
    EXPECT_EQ(s.costasBandwidth(), 33);
    EXPECT_EQ(s.rrcFilterOrder(), 17);
    EXPECT_FALSE(s.waitForLock());
    EXPECT_FALSE(s.fillBlackLines());
    EXPECT_EQ(s.watermarkPlace(), "top_left");
    // The hex digits are read in pairs, red first: #010203 gives 1, 2, 3. Three different channels
    // reveal a swapped order.
    EXPECT_EQ(s.watermarkColor(), (RgbColour{1, 2, 3}));
    EXPECT_EQ(s.watermarkSize(), 11);
    EXPECT_EQ(s.watermarkWidth(), 12);
    EXPECT_EQ(s.watermarkText(), "a b");
    EXPECT_TRUE(s.receiverDraw());
    // Latitude and longitude differ, so exchanging them fails.
    EXPECT_FLOAT_EQ(s.receiverLatitude(), 1.5f);
    EXPECT_FLOAT_EQ(s.receiverLongitude(), 2.5f);
    EXPECT_EQ(s.receiverColor(), (RgbColour{4, 5, 6}));
    EXPECT_EQ(s.receiverSize(), 13);
    EXPECT_EQ(s.receiverThickness(), 14);
    EXPECT_EQ(s.receiverMarkType(), "CROSS");

    // The three line layers have the same keys in different sections, so one table checks them
    // all. Colours from #0A0B0C on need the hex letters: 0A is 10 and 0C is 12.
    const struct {
        DecoderSettings::ShapeLayer layer;
        const char* file;
        RgbColour colour;
        int thickness;
    } layers[] = {{s.graticules(), "g.shp", {7, 8, 9}, 15},
                  {s.coastLines(), "c.shp", {10, 11, 12}, 16},
                  {s.boundaryLines(), "b.shp", {13, 14, 15}, 17}};
    for (const auto& l : layers) {
        // The file name in the trace tells which layer a failed comparison belongs to.
        SCOPED_TRACE(l.file);
        EXPECT_EQ(l.layer.fileName, l.file);
        EXPECT_EQ(l.layer.color, l.colour);
        EXPECT_EQ(l.layer.thickness, l.thickness);
    }
    // Populated places are points with labels, so this layer has no thickness but has its own
    // width, size, radius and column names.
    const DecoderSettings::PlacesLayer places = s.populatedPlaces();
    EXPECT_EQ(places.fileName, "p.shp");
    // #101112 is hexadecimal, so the channels are 16, 17 and 18; read as decimal they would be 10,
    // 11 and 12.
    EXPECT_EQ(places.color, (RgbColour{16, 17, 18}));
    EXPECT_EQ(places.width, 18);
    EXPECT_EQ(places.size, 19);
    EXPECT_EQ(places.pointRadius, 20);
    EXPECT_EQ(places.filterColumnName, "CAP");
    EXPECT_EQ(places.numericFilter, 21);
    EXPECT_EQ(places.textColumnName, "LABEL");

    // Here the two sources meet: the name comes from -sat on the command line and picks the
    // section of that name in the ini file.
    const SatelliteSettings sat = s.satelliteSettings(s.satelliteName());
    EXPECT_EQ(sat.satNameInTle, "SAT 1");
    // Yaw, pitch, roll and time offset are 1 to 4 in order, so a mix-up between these angles would
    // be visible.
    EXPECT_FLOAT_EQ(sat.scanAngle, 100.0f);
    EXPECT_FLOAT_EQ(sat.yaw, 1.0f);
    EXPECT_FLOAT_EQ(sat.pitch, 2.0f);
    EXPECT_FLOAT_EQ(sat.roll, 3.0f);
    EXPECT_FLOAT_EQ(sat.timeOffset, 4.0f);
    // The parsed document stays reachable for look-ups by section and key, and must give the same
    // text as the typed getter above.
    EXPECT_EQ(s.iniDocument().getText("Sat", "SatNameInTLE"), "SAT 1");
}

}  // namespace
