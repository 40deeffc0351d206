/*
 * These tests check the world map page by loading a state document, drawing a frame and then
 * reading pixels, hit areas and drawn texts back. The fixture builds satellite positions and turns
 * map degrees into canvas pixels, so expectations are written in longitude and latitude. Changes
 * made to the shared ui state show up only after the next Frame(), which is why most steps change
 * a value, draw and then look. Besides the picture, the tests cover the parsing of country
 * outlines and the two cached layers, one keyed by the view and one tied to the loaded document.
 */
#include "tests/views/PageTestSupport.h"

#include <functional>

namespace skyvane::testing {
namespace {

// Map page at 1668 x 944: the map takes the content rectangle less 120.
constexpr int kX = 222, kY = 131, kW = 1434, kH = 780 - 120;

class SatelliteMapTest : public PageTest {
 protected:
  // The track is a list of [longitude, latitude] pairs, longitude first, while the position itself
  // takes latitude first. The footprint is an angular radius in degrees.
  static Json Position(int norad, const std::string& name, double latitude, double longitude, Json track,
                       double footprint = 20) {
    return Json{{"norad", norad},         {"name", name},   {"latitude", latitude},
                {"longitude", longitude}, {"altitude", 820}, {"speed", 7.45},
                {"footprint_degrees", footprint}, {"track", std::move(track)}};
  }

  // Loads a basic state holding these positions and draws page 1, the map, once, so pixels and hit
  // areas are ready on return. It has to stay void, because ASSERT_TRUE returns from the function
  // without a value.
  void ShowPositions(Json positions) {
    Json state = BasicState();
    state["positions"] = std::move(positions);
    ASSERT_TRUE(LoadState(state));
    program.currentPage = 1;
    Frame();
  }

  // Tests for the exact track colour, so a sample must lie on the line itself and not on a blended
  // edge.
  bool Orange(int x, int y) { return Pixel(x, y) == 0xFF941Fu; }
  int XOf(double longitude) { return MapX(longitude); }
  int YOf(double latitude) { return MapY(latitude); }
};

// Two layouts in one document: a Polygon with a hole and a MultiPolygon of two parts. Holes are
// dropped and each outer ring marks its first point.
TEST_F(SatelliteMapTest, OutlinesTakeOuterRingsOfBothLayouts) {
  const char* text = R"({"type": "FeatureCollection", "features": [
    {"geometry": {"type": "Polygon", "coordinates": [[[0, 0], [10, 0], [10, 10]], [[2, 2], [3, 3], [2, 3]]]}},
    {"geometry": {"type": "MultiPolygon", "coordinates": [[[[20, 20], [30, 20], [30, 30], [20, 20]]],
                                                          [[[-5, -5], [-6, -6], [-5, -6]]]]}},
    {"geometry": null}]})";
  std::vector<OutlinePoint> points = ParseCountryOutlines(text);
  // The outer rings hold 3, 4 and 3 points, 10 in all, so they start at 0, 3 and 7. Point 4 is the
  // second of the ring at 3, [30, 20], and point 9 is the last one, [-5, -6].
  ASSERT_EQ(points.size(), 10u);
  std::vector<int> starts;
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i].startsRing) starts.push_back(int(i));
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 7}));
  EXPECT_DOUBLE_EQ(points[4].longitude, 30);
  EXPECT_DOUBLE_EQ(points[9].latitude, -6);

  // Empty text, broken JSON, a top-level array and a features member that is no array all give an
  // empty list instead of an exception.
  for (const char* bad : {"", "not json", "[1, 2]", R"({"features": 3})"})
    EXPECT_TRUE(ParseCountryOutlines(bad).empty()) << bad;
}

TEST_F(SatelliteMapTest, ProjectionAtZoomOneShowsTheWholeWorld) {
  ShowPositions(Json::array());
  EXPECT_EQ(satelliteMap.rect.w, kW);
  EXPECT_EQ(XOf(-180), kX);
  EXPECT_EQ(XOf(180), kX + kW);
  EXPECT_EQ(YOf(90), kY);
  EXPECT_EQ(YOf(-90), kY + kH);
  // The inverse projection: row 131 + 330 = 461 is half way down the map and has to come back as
  // the equator.
  EXPECT_NEAR(MapLatitudeAt(kY + kH / 2), 0, 1e-9);

  // Zoom and pan move the world; the reset button brings it back exactly.
  ui.mapZoom = 2;
  // Pan is counted before zoom: 100 at zoom 2 moves the world by 200 pixels, so longitude 0 lands
  // at 222 + 717 + 200 = 1139.
  ui.mapPanX = 100;
  Frame();
  EXPECT_EQ(XOf(0), kX + kW / 2 + 200);
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kResetMap, x, y));
  EXPECT_EQ(FindHitArea(Action::kResetMap)->text, "Reset map");
  Click(x, y);
  Frame();
  EXPECT_EQ(XOf(-180), kX);
  EXPECT_EQ(XOf(180), kX + kW);
}

TEST_F(SatelliteMapTest, TrackCrossingTheAntimeridianHasNoLineAcrossTheMap) {
  ui.mapLayers[1] = false;  // no footprint tint
  // The first segment runs from 170 to -170, over the edge of the map. Joined directly it would
  // cross longitudes 0 and -100 on row 10, the two places sampled below. The satellite sits at
  // latitude -60 to keep its marker away from that row.
  ShowPositions({Position(57166, "SEL", -60, 100, {{170, 10}, {-170, 10}, {-160, 10}})});
  int row = YOf(10);
  EXPECT_TRUE(Orange(XOf(-165), row)) << "the segment after the crossing is drawn";
  EXPECT_FALSE(Orange(XOf(0), row));
  EXPECT_FALSE(Orange(XOf(-100), row));

  // Tracks layer off: not even the selected satellite's track.
  ui.mapLayers[0] = false;
  Frame();
  EXPECT_FALSE(Orange(XOf(-165), row));
}

TEST_F(SatelliteMapTest, FootprintWrapsAndCoversThePole) {
  // The fill tints without the footprint layer as reference.
  auto tinted = [&](int x, int y, Rgb plain) { return Pixel(x, y) != plain; };
  // The inside and outside points are chosen by angular distance from the centre. Around longitude
  // 170 a radius of 25 reaches 195, which is -165, so -175 and -170 are inside although they lie
  // at the other edge of the map. From latitude 80 the pole is 10 degrees away, so longitudes on
  // all sides of it are covered.
  struct Case {
    const char* name;
    double latitude, longitude, radius;
    std::vector<std::pair<double, double>> inside;  // longitude, latitude
    std::vector<std::pair<double, double>> outside;
  } cases[] = {
      {"near 170", 0, 170, 25, {{175, -12}, {-175, 0}, {-170, 5}}, {{0, 0}, {-140, 0}, {120, 0}}},
      {"polar", 80, 0, 25, {{-179, 89}, {179, 89}, {90, 88}}, {{0, 40}, {-150, 40}}},
  };
  for (const auto& c : cases) {
    // Footprints start switched off in each case: the plain colours have to be sampled before the
    // layer is on, since the fill is recognised only by its difference from them.
    ui.mapLayers = {false, false, true};
    // An empty track leaves the footprint as the one thing that changes between the two frames.
    ShowPositions({Position(57166, "SEL", c.latitude, c.longitude, Json::array(), c.radius)});
    std::vector<Rgb> plainInside, plainOutside;
    for (auto [lon, lat] : c.inside) plainInside.push_back(Pixel(XOf(lon), YOf(lat)));
    for (auto [lon, lat] : c.outside) plainOutside.push_back(Pixel(XOf(lon), YOf(lat)));
    ui.mapLayers[1] = true;
    Frame();
    for (size_t i = 0; i < c.inside.size(); ++i)
      EXPECT_TRUE(tinted(XOf(c.inside[i].first), YOf(c.inside[i].second), plainInside[i]))
          << c.name << " at " << c.inside[i].first << "," << c.inside[i].second;
    for (size_t i = 0; i < c.outside.size(); ++i)
      EXPECT_FALSE(tinted(XOf(c.outside[i].first), YOf(c.outside[i].second), plainOutside[i]))
          << c.name << " at " << c.outside[i].first << "," << c.outside[i].second;
  }
}

TEST_F(SatelliteMapTest, LayersAndVisibilityDecideHitAreas) {
  Json positions = {Position(57166, "METEOR-M2 3", 10, 10, {{0, 0}, {10, 10}}),
                    Position(59051, "METEOR-M2 4", -30, -100, {{-110, -40}, {-100, -30}})};
  ShowPositions(positions);
  ASSERT_NE(FindHitArea(Action::kMapSatellite), nullptr);
  // A satellite's action is kMapSatellite plus its index in the positions array, so the second
  // entry answers to + 1.
  ASSERT_NE(FindHitArea(Action::kMapSatellite + 1), nullptr);
  EXPECT_EQ(FindHitArea(Action::kMapSatellite + 1)->text, "METEOR-M2 4");
  // The hit area begins 16 pixels to the left of the projected position.
  EXPECT_EQ(FindHitArea(Action::kMapSatellite)->x, XOf(10) - 16);
  EXPECT_TRUE(Drawn("Alt. 820 km"));
  EXPECT_TRUE(Drawn("Vit. 7.45 km/s"));

  // Others off: only the selected satellite.
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kMapLayer + 2, x, y));
  Click(x, y);
  Frame();
  EXPECT_FALSE(ui.mapLayers[2]);
  EXPECT_NE(FindHitArea(Action::kMapSatellite), nullptr);
  EXPECT_EQ(FindHitArea(Action::kMapSatellite + 1), nullptr);

  // Panned out of sight: no hit area and no label.
  ui.mapLayers[2] = true;
  // At zoom 1 this moves longitude 10 from about 979 to 1779, past the right edge at 222 + 1434 =
  // 1656.
  ui.mapPanX = 800;
  Frame();
  EXPECT_EQ(FindHitArea(Action::kMapSatellite), nullptr);
  EXPECT_FALSE(Drawn("Alt. 820 km"));

  // A click on a satellite selects it.
  ui.mapPanX = 0;
  Frame();
  ASSERT_TRUE(CentreOf(Action::kMapSatellite + 1, x, y));
  Click(x, y);
  // The click stores the satellite's NORAD number, not its index in the list.
  EXPECT_EQ(ui.selectedNorad, 59051);
}

TEST_F(SatelliteMapTest, TextsInBothLanguages) {
  struct Case {
    const char* language;
    std::vector<std::string> texts;
  } cases[] = {
      {"en", {"Legend", "Selected orbit", "Other satellites", "Geometric horizon", "Real SGP4 position", "Tracks",
              "Footprint", "Others", "NASA Black Marble 2016 \xC2\xB7 static map", "Rooftop",
              "48.86\xC2\xB0 N, 2.35\xC2\xB0 E"}},
      {"fr", {"Légende", "Orbite sélectionnée", "Autres satellites", "Horizon géométrique", "Position SGP4 réelle",
              "Traces", "Visibilité", "Autres", "NASA Black Marble 2016 \xC2\xB7 fond statique"}},
  };
  for (const auto& c : cases) {
    // The language comes with the state document, so a fresh one is loaded for each case before
    // drawing.
    Json state = BasicState(c.language);
    ASSERT_TRUE(LoadState(state));
    program.currentPage = 1;
    Frame();
    for (const auto& text : c.texts) EXPECT_TRUE(Drawn(text)) << c.language << ": " << text;
  }
}

TEST_F(SatelliteMapTest, StaticLayerRebuiltOnlyWhenTheViewChanges) {
  // The outlines are set before the first frame because the layer's key has no part for them: it
  // holds the rectangle, the zoom with eight decimals and two values with five.
  satelliteMap.outlines = ParseCountryOutlines(
      R"({"features": [{"geometry": {"type": "Polygon", "coordinates": [[[-60, -30], [60, -30], [60, 30], [-60, 30]]]}}]})");
  ShowPositions(Json::array());
  std::string key = satelliteMap.staticKey;
  EXPECT_EQ(key, StaticLayerKey(kX, kY, kW, kH));
  EXPECT_EQ(key, "222:131:1434:660:1.00000000:0.00000:0.00000");
  // The outline's bottom edge in the outline colour.
  EXPECT_EQ(Pixel(XOf(0), YOf(-30)), 0x223349u);

  // Comparing surface pointers shows whether the layer was kept or created anew, which pixels
  // alone could not tell.
  cairo_surface_t* layer = satelliteMap.staticLayer.Surface();
  Frame();
  EXPECT_EQ(satelliteMap.staticLayer.Surface(), layer) << "same view: cached layer reused";
  ui.mapZoom = 1.25;
  Frame();
  EXPECT_NE(satelliteMap.staticKey, key);
  EXPECT_EQ(satelliteMap.staticKey, "222:131:1434:660:1.25000000:0.00000:0.00000");
}

TEST_F(SatelliteMapTest, FootprintAndTracksRedrawnForEachNewDocumentOnly) {
  ui.mapLayers = {true, false, true};
  // The default footprint reaches 20 degrees from (0, 0), so its tint stays clear of the samples
  // at longitudes -35 and 45, the middles of the two tracks.
  ShowPositions({Position(57166, "SEL", 0, 0, {{-40, 20}, {-30, 20}})});
  const int row = YOf(20);
  ASSERT_TRUE(Orange(XOf(-35), row));
  cairo_surface_t* layer = satelliteMap.orbitLayer.Surface();
  Frame();
  EXPECT_EQ(satelliteMap.orbitLayer.Surface(), layer) << "the same document: the layer is kept";

  // The next document moves the track; the kept layer goes with the old one.
  ShowPositions({Position(57166, "SEL", 0, 0, {{40, 20}, {50, 20}})});
  EXPECT_NE(satelliteMap.orbitLayer.Surface(), layer);
  EXPECT_FALSE(Orange(XOf(-35), row));
  EXPECT_TRUE(Orange(XOf(45), row));
  // So does another selection or a layer switch.
  const std::vector<std::function<void()>> changes = {[] { ui.selectedNorad = 1; }, [] { ui.mapLayers[0] = false; }};
  for (const auto& change : changes) {
    layer = satelliteMap.orbitLayer.Surface();
    change();
    Frame();
    EXPECT_NE(satelliteMap.orbitLayer.Surface(), layer);
    EXPECT_FALSE(Orange(XOf(45), row));
    // Both values are put back whichever one was changed, so that the next change again starts
    // from a drawn orange track.
    ui.selectedNorad = 57166;
    ui.mapLayers[0] = true;
    Frame();
    EXPECT_TRUE(Orange(XOf(45), row));
  }
}

TEST_F(SatelliteMapTest, WheelAndButtonsZoomWithinLimits) {
  ShowPositions(Json::array());
  // Sends a wheel event at a point inside the map rectangle; the sign of the notches gives the
  // direction.
  auto wheel = [&](int notches) {
    auto e = Event(platform::InputEvent::Kind::Wheel, kX + 100, kY + 100);
    e.wheel = notches;
    Send(e);
  };
  wheel(1);
  EXPECT_DOUBLE_EQ(ui.mapZoom, 1.15);
  // One notch multiplies the zoom by 1.15. A hundred would go far past either end, so these two
  // turns show the limits 12 and 0.5.
  wheel(100);
  EXPECT_DOUBLE_EQ(ui.mapZoom, 12);
  wheel(-100);
  EXPECT_DOUBLE_EQ(ui.mapZoom, 0.5);
  Frame();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kZoomIn, x, y));
  Click(x, y);
  // The button steps by 1.25 and not by the wheel's 1.15: 0.5 * 1.25 = 0.625.
  EXPECT_DOUBLE_EQ(ui.mapZoom, 0.625);
}

}  // namespace
}  // namespace skyvane::testing
