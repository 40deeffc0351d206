#pragma once
// Page 0: map card, upcoming passes, five headline tiles, the receiver
// card and the latest decoded images.
#include "core/Interaction.h"
#include "core/Model.h"
#include "platform/Image.h"
#include "platform/ImageLoader.h"

#include <map>
#include <memory>
#include <string>

namespace skyvane {

struct DashboardState {
  std::map<std::string, platform::Image> thumbnails;  // ThumbnailFile() -> 120 x 88 units
  Rect imagesCard{0, 0, 0, 0};                         // for the wheel over the image strip
  std::shared_ptr<platform::ImageLoader> loader;      // reads the previews, made when first needed
};
extern DashboardState& dashboard;  // in the station context, app/Station.h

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
// Asks for the previews of the shown images that are not cached; they are
// read away from the frame and cached when they arrive.
void PrepareThumbnails();
// Caches the previews that have arrived; true when there were any (a frame
// is then due).
bool CollectThumbnails();
// Waits for every preview asked for and caches it (tests, the renderer).
void WaitForThumbnails();
void DrawDashboard(int x, int y, int w, int h);
bool InsideImagesCard(int x, int y);

}  // namespace skyvane
