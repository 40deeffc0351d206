#pragma once
// Frame tests of the dashboard, map, passes and image pages: the station
// fixture and builders of the state-document members those pages read.
#include "tests/StationTestSupport.h"
#include "views/Dashboard.h"
#include "views/ImageViewer.h"
#include "views/Passes.h"
#include "views/SatelliteMap.h"

namespace skyvane::testing {

class PageTest : public StationTest {
 protected:
  static Json PassAt(const std::string& name, int64_t aos, double maximum, bool compatible = true) {
    return Json{{"id", name + "-" + std::to_string(aos)},
                {"norad", 57166},
                {"name", name},
                {"aos", aos},
                {"los", aos + 600},
                {"duration", 600},
                {"maximum", maximum},
                {"az_start", 10},
                {"az_end", 200},
                {"compatible", compatible},
                {"eligible", false},
                {"queued", false},
                {"stale", false},
                {"can_receive", true},
                {"elevation_curve", Json::array({{aos, 0}, {aos + 300, maximum}, {aos + 600, 0}})}};
  }

  // A solid-colour PNG in the installation folder; returns its path.
  std::string SolidImage(const std::string& name, int w, int h, Rgb colour) {
    platform::Canvas picture(w, h);
    picture.FillRect(0, 0, w, h, colour);
    std::string path = Path(name);
    platform::MakeFolders(platform::FolderOf(path));
    platform::SavePng(picture.Pixels(), path);
    return path;
  }

  Rgb Pixel(int x, int y) { return canvas_->PixelAt(ScaleX(x), ScaleY(y)); }

  // Names of the drawn labels in a font, in drawing order.
  std::vector<std::string> LabelsInFont(int font) const {
    std::vector<std::string> out;
    for (const auto& l : labels_)
      if (l.font == font) out.push_back(l.text);
    return out;
  }
};

}  // namespace skyvane::testing
