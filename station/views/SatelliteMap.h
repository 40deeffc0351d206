#pragma once
// The world map in plate carrée: base image, graticule and country
// outlines (cached as one static layer per view), then the live layers:
// footprint, tracks, station, satellites, legend and the map controls.
#include "core/Interaction.h"
#include "platform/Image.h"

#include <string>
#include <vector>

namespace skyvane {

struct OutlinePoint {
  double longitude, latitude;
  bool startsRing;
};

struct MapState {
  std::vector<OutlinePoint> outlines;
  platform::Image base;          // 3600 x 1800 (or the night image alone)
  // The base and its halvings, largest first: the static layer draws from
  // the smallest that is still as wide as the map, since shrinking a large
  // image smoothly costs in proportion to its size.
  std::vector<platform::Image> baseLevels;
  platform::Image staticLayer;   // device pixels of the last map rectangle
  std::string staticKey;
  std::vector<std::pair<std::string, platform::Image>> earlierLayers;  // of other views, latest first
  platform::Image orbitLayer;    // the static layer with footprint and tracks
  std::string orbitKey;
  Rect rect{0, 0, 0, 0};         // last drawn map rectangle
};
extern MapState& satelliteMap;  // in the station context, app/Station.h

// Outer rings of "Assets/countries.geojson"; empty when it cannot be read.
void LoadCountryOutlines();
// Parses a GeoJSON text into outline points (outer rings only).
std::vector<OutlinePoint> ParseCountryOutlines(const std::string& text);
// Land over the night image at 0.1 degree per pixel.
void BuildMapBase();

// Projection of the current map rectangle, zoom and pan.
int MapX(double longitude);
int MapY(double latitude);
// Latitude at a logical row of the map rectangle.
double MapLatitudeAt(int row);
// Key of the static layer for a rectangle and the current view.
std::string StaticLayerKey(int x, int y, int w, int h);
bool InsideMap(int x, int y);

void DrawSatelliteMap(int x, int y, int w, int h);

}  // namespace skyvane
