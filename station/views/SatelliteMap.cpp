/*
 * Draws the world map with country outlines, footprint, ground tracks, ground station and
 * satellites. MapX and MapY turn degrees into logical units using satelliteMap.rect and the zoom
 * and pan in ui, so the rectangle must be set before anything is placed. Two cached copies of the
 * canvas spare most of the work: the static layer depends on the view alone, and the orbit layer
 * holds the static layer plus footprint and tracks. Station, satellites, legend and controls are
 * drawn afresh over them on each call. LoadCountryOutlines has to run before BuildMapBase, which
 * paints the land from the outlines.
 */
#include "views/SatelliteMap.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Ipc.h"
#include "core/Model.h"
#include "core/Program.h"
#include "platform/Canvas.h"
#include "platform/Files.h"
#include "views/Controls.h"
#include "views/FrameProfile.h"
#include "views/Theme.h"

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kBlue = 0x4DB5EA, kGood = 0x73EF5D;
constexpr int kBaseWidth = 3600, kBaseHeight = 1800;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRadian = M_PI / 180.0;
constexpr size_t kEarlierLayers = 2;

struct Box {
  int x, y, w, h;
  // Boxes that merely share an edge do not overlap.
  bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// False when a line lies wholly on one side of the box (so it cannot be
// seen in it): a zoomed-in map leaves most of the world's lines out.
bool SegmentMayCross(const Box& b, int x1, int y1, int x2, int y2) {
  // A cheap test that may say yes for a line passing outside a corner, but does not reject a line
  // that touches the box. Right and bottom edges count as outside.
  return !((x1 < b.x && x2 < b.x) || (x1 >= b.x + b.w && x2 >= b.x + b.w) || (y1 < b.y && y2 < b.y) ||
           (y1 >= b.y + b.h && y2 >= b.y + b.h));
}

bool IsSelected(JsonRef position) {
  return RoundToInteger(NumberAt(position, ipc::position::kNorad)) == ui.selectedNorad;
}
// The selected satellite stays visible when the switch for the others is off.
bool ShownOnMap(bool selected) { return selected || ui.mapLayers[2]; }

// Number pair [a, b] of an array element, 0 for what is missing.
void PairAt(JsonRef pair, double& a, double& b) {
  a = b = 0;
  if (!pair || !pair->is_array()) return;
  if (pair->size() > 0 && (*pair)[0].is_number()) a = (*pair)[0].get<double>();
  if (pair->size() > 1 && (*pair)[1].is_number()) b = (*pair)[1].get<double>();
}

// The smallest level of the base at least `deviceWidth` wide (the base
// itself when none is).
const platform::Image& BaseFor(int deviceWidth) {
  const platform::Image* chosen = &satelliteMap.base;
  // The levels run from large to small, so the last one that is wide enough is the smallest. With
  // widths 1800, 900 and 450, a wanted width of 1000 picks 1800, and 2000 keeps the base.
  for (const platform::Image& level : satelliteMap.baseLevels)
    if (level.Valid() && level.Width() >= deviceWidth) chosen = &level;
  return *chosen;
}

// Paints the parts that depend only on the view: the base image, a tint over it, a dashed grid
// every 30 degrees and the outlines. The result is copied into the cache, so anything that changes
// with the state document must stay out of here.
void DrawStaticLayer(int x, int y, int w, int h) {
  const double zoom = ui.mapZoom;
  const int worldW = int(RoundToInteger(w * zoom)), worldH = int(RoundToInteger(h * zoom));
  // The level is chosen in device units, because the logical width would give too coarse an image
  // on a scaled display.
  const platform::Image& base = BaseFor(ScaleX(worldW));
  // The level shrinks by less than half: bilinear filtering is smooth enough.
  if (base.Valid()) DrawImageStretched(base, MapX(-180), MapY(90), worldW, worldH, 255, platform::Canvas::Filter::Fast);
  FillRoundRectAlpha(x, y, w, h, 0x000C1C, 55, 0);

  constexpr Rgb kGraticule = 0x0C2335;
  std::vector<int> dashes;
  for (int longitude = -180; longitude <= 180; longitude += 30) {
    int mx = MapX(longitude);
    // Each dash covers 4 units out of every 8 and is cut at the edge of the view.
    for (int r = y; r <= y + h - 1; r += 8) dashes.insert(dashes.end(), {mx, r, mx, std::min(y + h - 1, r + 3)});
  }
  for (int latitude = -90; latitude <= 90; latitude += 30) {
    int my = MapY(latitude);
    for (int c = x; c <= x + w - 1; c += 8) dashes.insert(dashes.end(), {c, my, std::min(x + w - 1, c + 3), my});
  }
  DrawLines(dashes, kGraticule);

  // Two neighbouring points more than half a world apart on screen lie on either side of the 180
  // degree meridian. Joining them would draw a line right across the map.
  const double halfWorld = w * zoom / 2;
  const Box view{x, y, w, h};
  std::vector<int> coasts;
  coasts.reserve(satelliteMap.outlines.size() * 4);
  int previousX = 0, previousY = 0;
  for (const OutlinePoint& p : satelliteMap.outlines) {
    int px = MapX(p.longitude), py = MapY(p.latitude);
    if (!p.startsRing && std::abs(px - previousX) < halfWorld && SegmentMayCross(view, previousX, previousY, px, py))
      coasts.insert(coasts.end(), {previousX, previousY, px, py});
    // Updated for skipped segments as well, so that the next segment starts at its true neighbour.
    previousX = px;
    previousY = py;
  }
  DrawLines(coasts, 0x223349);
}

// Makes an earlier layer of this view the current one when there is one;
// the current one is kept among the earlier ones in any case, so going back
// and forth between the dashboard's map and the map page costs nothing.
void RecallStaticLayer(const std::string& key) {
  auto& earlier = satelliteMap.earlierLayers;
  auto found = std::find_if(earlier.begin(), earlier.end(), [&](const auto& layer) { return layer.first == key; });
  // Stays empty when nothing matches. The current layer then becomes invalid, which tells
  // DrawStaticLayerOf to draw a new one.
  std::pair<std::string, platform::Image> recalled;
  if (found != earlier.end()) {
    recalled = std::move(*found);
    // Removed before the current layer is put in, so a recall with two kept layers ends with two
    // again and discards none.
    earlier.erase(found);
  }
  if (satelliteMap.staticLayer.Valid()) {
    // The newest goes to the front, so the one dropped at the back is the layer set aside longest
    // ago.
    earlier.insert(earlier.begin(), {satelliteMap.staticKey, satelliteMap.staticLayer});
    if (earlier.size() > kEarlierLayers) earlier.pop_back();
  }
  satelliteMap.staticKey = recalled.first;
  satelliteMap.staticLayer = recalled.second;
}

// The static layer of the view: kept, recalled or drawn anew.
void DrawStaticLayerOf(const std::string& key, int x, int y, int w, int h) {
  if (!(satelliteMap.staticLayer.Valid() && satelliteMap.staticKey == key)) RecallStaticLayer(key);
  if (satelliteMap.staticLayer.Valid() && satelliteMap.staticKey == key) {
    DrawImageAt(satelliteMap.staticLayer, x, y);
    return;
  }
  TimedPart layer(FramePart::MapLayer);
  DrawStaticLayer(x, y, w, h);
  // Copied straight after drawing, before footprint and tracks reach the canvas. The copy is taken
  // in device units so that it can be put back without scaling.
  satelliteMap.staticLayer = theme.canvas->Copy(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h));
  satelliteMap.staticKey = key;
}

// What footprint and tracks are drawn from: the view, the state document,
// the selected satellite and the layer switches.
std::string OrbitLayerKey(const std::string& viewKey) {
  // The three switches are added as digits, for example 101 for tracks and others without the
  // footprint. Whatever else comes to influence these drawings has to enter this key, or an
  // outdated layer stays on screen.
  return viewKey + "|" + std::to_string(bridge.generation) + "|" + std::to_string(ui.selectedNorad) + "|" +
         char('0' + ui.mapLayers[0]) + char('0' + ui.mapLayers[1]) + char('0' + ui.mapLayers[2]);
}

// Draws the circle on the globe whose angular radius rho surrounds the point below the satellite.
// The outline comes from 121 points at 3 degree steps of bearing, the last repeating the first,
// while the fill is worked out row by row, so it also holds when the circle contains a pole or
// crosses the 180 degree meridian.
void DrawFootprint(JsonRef position, int x, int y, int w, int h) {
  const double rho = NumberAt(position, ipc::position::kFootprintDegrees) * kRadian;
  const double phi = NumberAt(position, ipc::position::kLatitude) * kRadian;
  const double lambda0 = NumberAt(position, ipc::position::kLongitude), lambda = lambda0 * kRadian;
  const double zoom = ui.mapZoom;

  int bx[121], by[121];
  for (int k = 0; k <= 120; ++k) {
    double theta = k * kTwoPi / 120;
    // The spherical destination formula: the latitude and longitude reached from the centre after
    // the angle rho on bearing theta.
    double phiK = std::asin(std::sin(phi) * std::cos(rho) + std::cos(phi) * std::sin(rho) * std::cos(theta));
    double lambdaK =
        (lambda + std::atan2(std::sin(theta) * std::sin(rho) * std::cos(phi), std::cos(rho) - std::sin(phi) * std::sin(phiK))) /
        kRadian;
    while (lambdaK - lambda0 > 180) lambdaK -= 360;
    while (lambdaK - lambda0 < -180) lambdaK += 360;
    // The longitude is kept within 180 degrees of the centre, not within -180 to 180, so the
    // outline may run past the edge of the world; the shifted copies below bring that part back.
    bx[k] = MapX(lambdaK);
    by[k] = MapY(phiK / kRadian);
  }

  std::vector<int> tint;  // device rectangles
  for (int r = y; r <= y + h - 1; ++r) {
    // The inverse of MapY gives the latitude of this screen row; rows above or below the world are
    // left out.
    double psiDegrees = MapLatitudeAt(r);
    if (psiDegrees < -90 || psiDegrees > 90) continue;
    double psi = psiDegrees * kRadian;
    double c = std::cos(phi) * std::cos(psi);
    double halfWidth;
    // At a pole, of the row or of the satellite, the distance no longer depends on longitude, so
    // the row is wholly inside or wholly outside. This also avoids a division by almost zero.
    if (std::abs(c) < 1e-9) {
      if (std::cos(rho) > std::sin(phi) * std::sin(psi)) continue;
      halfWidth = 180;
    } else {
      // The cosine of the longitude difference at which the row meets the circle. With the
      // satellite over the equator and rho = 30 degrees, the equator row gives cos 30 and so a
      // half width of 30 degrees. From 1 upwards the row misses the circle; at -1 or below it lies
      // inside all the way round.
      double t = (std::cos(rho) - std::sin(phi) * std::sin(psi)) / c;
      if (t >= 1) continue;
      halfWidth = t <= -1 ? 180 : std::acos(t) / kRadian;
    }
    // The span is tried one world to the left and right as well, and cut to -180 to 180. A centre
    // of 170 with a half width of 30 gives 140 to 180, and -180 to -160 from the copy at j = -1.
    for (int j = -1; j <= 1; ++j) {
      double a = std::max(-180.0, lambda0 - halfWidth + 360 * j), b = std::min(180.0, lambda0 + halfWidth + 360 * j);
      if (b <= a || MapX(a) >= x + w || MapX(b) <= x) continue;
      int from = ScaleX(std::max(x, MapX(a))), to = ScaleX(std::min(x + w - 1, MapX(b)));
      // One device row at 96 dpi; above it the rows of this logical row, so
      // that the tint has no gaps (and no overlaps that would darken it).
      tint.insert(tint.end(), {from, ScaleY(r), to - from + 1, std::max(1, ScaleY(r + 1) - ScaleY(r))});
    }
  }
  theme.canvas->FillRects(tint, 0xFF941F, 45);

  std::vector<int> edge;
  for (int k = 0; k < 120; ++k) {
    // Leaves out steps that jump across the world, as happens when the circle surrounds a pole.
    if (std::abs(bx[k + 1] - bx[k]) >= w * zoom / 2) continue;
    for (int j = -1; j <= 1; ++j) {
      int shift = int(RoundToInteger(j * w * zoom));
      edge.insert(edge.end(), {bx[k] + shift, by[k], bx[k + 1] + shift, by[k + 1]});
    }
  }
  DrawLines(edge, 0xDC924C);
}

void DrawTracks(JsonRef positions) {
  // The selected track, two units thick, is drawn last, over the others.
  const Box view{satelliteMap.rect.x, satelliteMap.rect.y, satelliteMap.rect.w, satelliteMap.rect.h};
  std::vector<int> others, chosen;
  for (int i = 0; i < CountOf(positions); ++i) {
    JsonRef p = ElementAt(positions, i);
    bool selected = IsSelected(p);
    if (!ShownOnMap(selected)) continue;
    std::vector<int>& lines = selected ? chosen : others;
    JsonRef track = ArrayAt(p, ipc::position::kTrack);
    double previousLongitude = 0, previousLatitude = 0;
    for (int k = 0; k < CountOf(track); ++k) {
      double longitude, latitude;
      PairAt(ElementAt(track, k), longitude, latitude);
      // The longitude test drops the step over the 180 degree meridian, such as 179 to -179.
      // Unselected tracks keep only every second segment, which makes them look dashed.
      if (k >= 1 && std::abs(longitude - previousLongitude) < 180 && (selected || k % 2 == 0)) {
        int x1 = MapX(previousLongitude), y1 = MapY(previousLatitude), x2 = MapX(longitude), y2 = MapY(latitude);
        // The lower end is tested one unit further down because the selected track gets a second
        // line there.
        if (SegmentMayCross(view, x1, y1, x2, y2 + 1)) {
          lines.insert(lines.end(), {x1, y1, x2, y2});
          if (selected) lines.insert(lines.end(), {x1, y1 + 1, x2, y2 + 1});
        }
      }
      previousLongitude = longitude;
      previousLatitude = latitude;
    }
  }
  DrawLines(others, 0x3AB8F5);
  DrawLines(chosen, kAccent);
}

// Draws a triangle with its tip on the station and a name box beside it, and returns the box so
// that the selected satellite's label can avoid it.
Box DrawStation(int x, int y, int w, int h) {
  JsonRef config = bridge.config;
  double latitude = NumberAt(config, ipc::config::kLatitude), longitude = NumberAt(config, ipc::config::kLongitude);
  int sx = MapX(longitude), sy = MapY(latitude);
  for (int i = 0; i <= 8; ++i) DrawLine(sx - i / 2, sy + i, sx + i / 2, sy + i, kGood);
  // Prefers the upper right of the station and is then held inside the map. The right and bottom
  // limits are applied last, so they win when the map is too small for both.
  Box box{int(std::min(x + w - 175, std::max(x + 8, sx + 9))), int(std::min(y + h - 60, std::max(y + 7, sy - 39))), 166,
          42};
  GradientRoundRect(box.x, box.y, box.w, box.h, 0x252A2C, 0x131413, 5);
  StrokeRoundRect(box.x, box.y, box.w, box.h, 0x566D7B, 5);
  DrawLabel(TextAt(config, ipc::config::kStationName), box.x + 8, box.y + 3, kMain, kBodyFont, 150);
  DrawLabel(Fixed(latitude, 2) + "\xC2\xB0 N, " + Fixed(longitude, 2) + "\xC2\xB0 E", box.x + 8, box.y + 22, kMain,
            kSmallFont, 150);
  return box;
}

void DrawPictogram(int cx, int cy, Rgb colour) {
  FillRoundRect(cx - 4, cy - 4, 8, 8, 0xD0E5F3, 2);
  for (auto [px, py] : {std::pair{cx - 16, cy - 8}, std::pair{cx + 6, cy + 1}}) {
    FillRoundRect(px, py, 10, 10, 0x156ABA, 1);
    StrokeRoundRect(px, py, 10, 10, 0xB2D7EE, 1);
  }
  DrawLine(cx - 11, cy - 8, cx - 11, cy + 1, 0xB2D7EE);
  DrawLine(cx + 11, cy + 1, cx + 11, cy + 10, 0xB2D7EE);
  DrawLine(cx - 6, cy - 1, cx + 6, cy + 4, colour);
}

// Places the label to the right of and above the satellite, held inside the map, and joins them
// with a line.
void DrawSelectedLabel(JsonRef p, int px, int py, const Box& station, int x, int y, int w, int h) {
  Box label{int(std::min(x + w - 144, std::max(x + 7, px + 34))), int(std::min(y + h - 82, std::max(y + 8, py - 42))),
            136, 62};
  if (label.Overlaps(station)) {
    // Above the station box the 62 high label leaves a gap of 8. If that goes past the top, it
    // moves below the box: with y = 0 and station.y = 50, the first try is -20, so 102 is used,
    // provided the map is tall enough.
    label.y = station.y - 70;
    if (label.y < y + 8) label.y = std::min(y + h - 130, station.y + 52);
  }
  DrawLine(px, py, label.x, label.y + 28, kAccent);
  GradientRoundRect(label.x, label.y, label.w, label.h, 0x131C25, 0x090E12, 5);
  StrokeRoundRect(label.x, label.y, label.w, label.h, kAccent, 5);
  DrawLabel(TextAt(p, ipc::position::kName), label.x + 9, label.y + 5, kAccent, kHeadingFont, 120);
  DrawLabel("Alt. " + Fixed(NumberAt(p, ipc::position::kAltitude), 0) + " km", label.x + 9, label.y + 27, kMain,
            kSmallFont, 120);
  DrawLabel("Vit. " + Fixed(NumberAt(p, ipc::position::kSpeed), 2) + " km/s", label.x + 9, label.y + 43, kMain,
            kSmallFont, 120);
}

void DrawSatellites(JsonRef positions, const Box& station, int x, int y, int w, int h) {
  for (int i = 0; i < CountOf(positions); ++i) {
    JsonRef p = ElementAt(positions, i);
    bool selected = IsSelected(p);
    if (!ShownOnMap(selected)) continue;
    int px = MapX(NumberAt(p, ipc::position::kLongitude)), py = MapY(NumberAt(p, ipc::position::kLatitude));
    // A satellite outside the view gets neither symbol nor hit area, and for the selected one no
    // label either.
    if (px < x || px >= x + w || py < y || py >= y + h) continue;
    Rgb colour = selected ? kAccent : kBlue;
    DrawDot(px, py, colour);
    DrawPictogram(px + 10, py - 13, colour);
    // The offset is the index in the positions array, counting hidden satellites too, so whoever
    // handles the action must look it up in that same array and not among the visible ones.
    AddHitArea(Action::kMapSatellite + i, px - 16, py - 30, 43, 43, TextAt(p, ipc::position::kName));
    if (selected) DrawSelectedLabel(p, px, py, station, x, y, w, h);
  }
}

// The line and dot colours repeat those used for the map symbols, so a change of colour there
// needs one here.
void DrawLegend(int x, int y, int h) {
  int lx = x + 9, ly = y + h - 119;
  GradientRoundRect(lx, ly, 178, 109, 0x151F25, 0x090F14, 5);
  StrokeRoundRect(lx, ly, 178, 109, 0x3B5164, 5);
  DrawLabel(Tr("Légende", "Legend"), lx + 9, ly + 5, kMain, kHeadingFont, 160);
  DrawLine(lx + 11, ly + 31, lx + 31, ly + 31, kAccent);
  DrawLabel(Tr("Orbite sélectionnée", "Selected orbit"), lx + 41, ly + 22, kMain, kSmallFont, 132);
  DrawLine(lx + 11, ly + 49, lx + 31, ly + 49, kBlue);
  DrawLabel(Tr("Autres satellites", "Other satellites"), lx + 41, ly + 40, kMain, kSmallFont, 132);
  FillRoundRect(lx + 11, ly + 63, 20, 9, 0x694B2C, 2);
  DrawLabel(Tr("Horizon géométrique", "Geometric horizon"), lx + 41, ly + 58, kMain, kSmallFont, 132);
  DrawDot(lx + 21, ly + 86, kAccent);
  DrawLabel(Tr("Position SGP4 réelle", "Real SGP4 position"), lx + 41, ly + 77, kMain, kSmallFont, 132);
}

void DrawMapControls(int x, int y, int w, int h) {
  // The credit line sits between the legend and the layer box when it fits
  // there, else right-aligned just above the layer box.
  std::string credit = std::string("NASA Black Marble 2016 \xC2\xB7 ") + Tr("fond statique", "static map");
  int creditWidth = TextWidth(credit, kSmallFont);
  if (creditWidth <= w - 545)
    DrawLabel(credit, x + 200, y + h - 18, kSecondary, kSmallFont, w - 545);
  else
    DrawLabel(credit, x + w - 7 - creditWidth, y + h - 52, kSecondary, kSmallFont, w - 14);
  DrawIconButton(Action::kZoomIn, 0xE710, x + w - 38, y + h - 155, 27, true);
  DrawIconButton(Action::kZoomOut, 0xE738, x + w - 38, y + h - 122, 27, true);
  DrawIconButton(Action::kResetMap, 0xE81D, x + w - 38, y + h - 89, 27, true, Tr("Recentrer la carte", "Reset map"));
  int bx = x + w - 335, by = y + h - 34;
  GradientRoundRect(bx, by, 328, 29, 0x0E1920, 0x080E13, 4);
  StrokeRoundRect(bx, by, 328, 29, 0x2E4253, 4);
  // The offset added to kMapLayer is the index of the switch in ui.mapLayers: 0 tracks, 1
  // footprint, 2 other satellites.
  DrawCheckbox(Action::kMapLayer, Tr("Traces", "Tracks"), ui.mapLayers[0], bx + 10, by + 5, 92, true);
  DrawCheckbox(Action::kMapLayer + 1, Tr("Visibilité", "Footprint"), ui.mapLayers[1], bx + 105, by + 5, 110, true);
  DrawCheckbox(Action::kMapLayer + 2, Tr("Autres", "Others"), ui.mapLayers[2], bx + 223, by + 5, 99, true);
}

}  // namespace

// Flattens GeoJSON into one list of points in which startsRing marks where a new ring begins. Text
// that does not parse, or is not an object, gives an empty list.
std::vector<OutlinePoint> ParseCountryOutlines(const std::string& text) {
  std::vector<OutlinePoint> points;
  // With exceptions switched off, a parse error yields a discarded value, which the object test
  // then rejects. The references below point into this document, so it must outlive the loops.
  Json document = Json::parse(text, nullptr, false);
  if (!document.is_object()) return points;
  JsonRef features = ArrayAt(&document, "features");
  for (int f = 0; f < CountOf(features); ++f) {
    JsonRef geometry = Member(ElementAt(features, f), "geometry");
    JsonRef coordinates = ArrayAt(geometry, "coordinates");
    if (!coordinates) continue;
    // A MultiPolygon has one more level of nesting than a Polygon, which is handled here as a list
    // of one.
    bool multi = TextAt(geometry, "type") == "MultiPolygon";
    int polygons = multi ? CountOf(coordinates) : 1;
    for (int p = 0; p < polygons; ++p) {
      JsonRef polygon = multi ? ElementAt(coordinates, p) : coordinates;
      // Ring 0 is the outer boundary; the holes in a polygon are not taken.
      JsonRef ring = ElementAt(polygon, 0);
      for (int k = 0; k < CountOf(ring); ++k) {
        double longitude, latitude;
        PairAt(ElementAt(ring, k), longitude, latitude);
        points.push_back({longitude, latitude, k == 0});
      }
    }
  }
  return points;
}

// If the file cannot be read, the outlines are emptied and the map is drawn without them.
void LoadCountryOutlines() {
  auto text = platform::ReadWholeFile(program.installFolder + "Assets/countries.geojson");
  satelliteMap.outlines = text ? ParseCountryOutlines(*text) : std::vector<OutlinePoint>{};
}

void BuildMapBase() {
  // All cached layers were drawn from the former base, so they are dropped together with their
  // keys, before the steps that can end early.
  satelliteMap.staticLayer = satelliteMap.orbitLayer = platform::Image();
  satelliteMap.staticKey.clear();
  satelliteMap.orbitKey.clear();
  satelliteMap.earlierLayers.clear();
  satelliteMap.baseLevels.clear();
  platform::Image night = platform::LoadImageFile(program.installFolder + "Assets/earth-night.jpg");
  satelliteMap.base = platform::Image();
  // Without the picture the base stays invalid; DrawStaticLayer then skips the image and still
  // draws grid and outlines.
  if (!night.Valid()) return;
  platform::Canvas canvas(kBaseWidth, kBaseHeight);
  // Falls back to the plain picture, without painted land or smaller levels.
  if (!canvas.Ready()) {
    satelliteMap.base = night;
    return;
  }
  canvas.FillRect(0, 0, kBaseWidth, kBaseHeight, 0x000D1B);
  std::vector<platform::RingPoint> land;
  // The base has 10 pixels per degree, counted from 180 west and 90 north: longitude 2.5 and
  // latitude 48 land at 1825, 420.
  land.reserve(satelliteMap.outlines.size());
  for (const OutlinePoint& p : satelliteMap.outlines)
    land.push_back({(p.longitude + 180) * 10, (90 - p.latitude) * 10, p.startsRing});
  canvas.FillRings(land, 0x5B7DAA);
  // Drawn over the land at less than full opacity, so that the land colour shows through the dark
  // picture.
  canvas.DrawImageScaled(night, 0, 0, kBaseWidth, kBaseHeight, 195);
  satelliteMap.base = canvas.Pixels();
  satelliteMap.baseLevels.clear();
  // Each level is made from the one before, and the last is the first to fall below 400 wide.
  // BaseFor relies on this order from large to small.
  for (platform::Image level = satelliteMap.base; level.Width() >= 400;) {
    level = platform::Halved(level);
    if (!level.Valid()) break;
    satelliteMap.baseLevels.push_back(level);
  }
}

int MapX(double longitude) {
  const Rect& r = satelliteMap.rect;
  // The pan is added before the zoom is applied, so it counts in units of the unzoomed map. With
  // r.x = 0, r.w = 1000, no pan and zoom 2, longitude 90 falls at 500 + 250 * 2 = 1000, the right
  // edge. Longitudes past 180 are not wrapped.
  return int(RoundToInteger(r.x + (r.w / 2) + (longitude / 360 * r.w + ui.mapPanX) * ui.mapZoom));
}

int MapY(double latitude) {
  const Rect& r = satelliteMap.rect;
  // The sign is reversed because rows grow downwards: with a height of 500 at zoom 1 and no pan,
  // 45 north is 125 above the middle.
  return int(RoundToInteger(r.y + (r.h / 2) + (-latitude / 180 * r.h + ui.mapPanY) * ui.mapZoom));
}

double MapLatitudeAt(int row) {
  const Rect& r = satelliteMap.rect;
  // Undoes MapY, apart from rounding; it can return values beyond 90 for rows outside the world.
  // The rectangle needs a height above 0, which DrawSatelliteMap ensures.
  return ((r.y + r.h / 2.0 - row) / ui.mapZoom + ui.mapPanY) * 180 / r.h;
}

// Views with equal text share one cached picture, so every value that MapX and MapY read is
// included.
std::string StaticLayerKey(int x, int y, int w, int h) {
  return std::to_string(x) + ":" + std::to_string(y) + ":" + std::to_string(w) + ":" + std::to_string(h) + ":" +
         Fixed(ui.mapZoom, 8) + ":" + Fixed(ui.mapPanX, 5) + ":" + Fixed(ui.mapPanY, 5);
}

bool InsideMap(int x, int y) {
  const Rect& r = satelliteMap.rect;
  // Tests against the map drawn last; a rectangle of width 0 contains no point.
  return r.w > 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void DrawSatelliteMap(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  TimedPart timed(FramePart::Map);
  std::string key = StaticLayerKey(x, y, w, h);
  // Set before any drawing, since every position below is computed from it.
  satelliteMap.rect = {x, y, w, h};
  FillRoundRect(x, y, w, h, 0x070D14, 0);
  ClipTo(x, y, w, h);
  JsonRef positions = ArrayAt(bridge.root(), ipc::state::kPositions);
  // Footprint and tracks change with each state document, not with each
  // frame: the layer they make over the static one is kept until then.
  std::string orbitKey = OrbitLayerKey(key);
  // The orbit layer already contains the static one, so a hit needs just this one image.
  if (satelliteMap.orbitLayer.Valid() && satelliteMap.orbitKey == orbitKey) {
    DrawImageAt(satelliteMap.orbitLayer, x, y);
  } else {
    DrawStaticLayerOf(key, x, y, w, h);
    if (ui.mapLayers[1]) {
      for (int i = 0; i < CountOf(positions); ++i) {
        JsonRef p = ElementAt(positions, i);
        if (IsSelected(p)) {
          DrawFootprint(p, x, y, w, h);
          // One footprint is enough, so the search ends at the first match.
          break;
        }
      }
    }
    if (ui.mapLayers[0]) DrawTracks(positions);
    // Copied before station and satellites are drawn; otherwise they would be baked into the
    // cached layer.
    satelliteMap.orbitLayer = theme.canvas->Copy(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h));
    satelliteMap.orbitKey = orbitKey;
  }
  Box station = DrawStation(x, y, w, h);
  DrawSatellites(positions, station, x, y, w, h);
  EndClip();

  // Drawn after the clip ends and above all map content, so satellites cannot cover the legend or
  // the buttons.
  DrawLegend(x, y, h);
  DrawMapControls(x, y, w, h);
}

}  // namespace skyvane
