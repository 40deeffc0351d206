#pragma once
// The Weather Images page: one gallery image at a time with zoom and pan,
// side-by-side comparison and export into "Data/exports".
#include "core/Model.h"
#include "platform/Image.h"

#include <cstdint>
#include <string>

namespace skyvane {

struct ViewerState {
  std::string shownPath;      // "preview" of the element whose image is loaded
  platform::Image shownImage;
  // The element's full image ("path"), loaded once a zoom magnifies the
  // preview's pixels and the full image has more of them; drawn smaller
  // than its own size, it is resampled once per drawn size (detailFitted).
  std::string detailPath;
  platform::Image detailImage;
  platform::Image detailFitted;
};
extern ViewerState& viewer;  // in the station context, app/Station.h

enum class ExportFormat { Png, Jpeg };

// A gallery path as a file to open: relative paths are read against the
// installation folder.
std::string ResolveImagePath(const std::string& path);
// Keeps the loaded image in step with the gallery element at the index.
void SyncViewerImage();
// "satellite", marked when the element is a multi-pass composite.
std::string GalleryTitle(JsonRef element);
void DrawImageViewer(int x, int y, int w, int h);
void ExportImage(ExportFormat format);
// Stores the shown image as the left image of a comparison, or releases it.
void ToggleCompareImage();
// "Data/exports/" + local "yyyymmdd-hhiiss" + "-" + source name without
// extension + ".png" or ".jpg", in the installation folder.
std::string ExportFileName(int64_t utcSeconds, const std::string& sourcePath, ExportFormat format);

}  // namespace skyvane
