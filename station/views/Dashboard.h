#pragma once
// Page 0: map card, upcoming passes, five headline tiles, the receiver
// card and the latest decoded images.
#include "core/Application.h"
#include "core/Model.h"
#include "platform/Image.h"

#include <map>
#include <string>

namespace skyvane {

struct DashboardState {
  std::map<std::string, platform::Image> thumbnails;  // ThumbnailFile() -> 120 x 88 units
  Rect imagesCard{0, 0, 0, 0};                         // for the wheel over the image strip
};
extern DashboardState dashboard;

inline constexpr size_t kThumbnailLimit = 24;

// Card rectangles of the dashboard for its content rectangle.
struct DashboardLayout {
  Rect map, passes, figures, receiver, images;
};
DashboardLayout LayoutDashboard(int x, int y, int w, int h);

// First compatible pass whose AOS is not before now, or none.
JsonRef NextPass();
// The small image of a gallery element: its "thumbnail" when the worker made
// one, else its "preview" (scaled down on loading).
std::string ThumbnailFile(JsonRef image);
void PrepareThumbnails();
void DrawDashboard(int x, int y, int w, int h);
bool InsideImagesCard(int x, int y);

}  // namespace skyvane
