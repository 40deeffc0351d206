/*
 * Shows one gallery image at a time from the worker's state, with zoom, pan, comparison and
 * export. SyncViewerImage follows ui.galleryIndex and loads the small preview into the shared
 * viewer state; DrawImageViewer draws what is loaded there and does not sync, so the sync has to
 * come first. DrawPicture asks PictureFor which image suits the drawn size, and that loads the
 * full image when a zoom calls for it. An export reads the full file again and ignores the view.
 */
#include "views/ImageViewer.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "core/Model.h"
#include "core/Program.h"
#include "platform/Files.h"
#include "views/Controls.h"
#include "views/Theme.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace skyvane {

namespace {

constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7;
constexpr int kJpegQuality = 95;

JsonRef Gallery() { return ArrayAt(bridge.root(), ipc::state::kGallery); }
JsonRef CurrentElement() { return ElementAt(Gallery(), ui.galleryIndex); }

std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".png", is kept whole; "pass.v2.png" becomes
  // "pass.v2".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The picture to draw at `width` x `height` device pixels: the preview, or
// the full image once the preview's pixels would be drawn larger than the
// screen's.
const platform::Image& PictureFor(int width, int height, JsonRef element) {
  const platform::Image& preview = viewer.shownImage;
  // With an 800-pixel preview of a 1600-pixel image, a drawn width of 800 uses the preview, 1200 a
  // resampled copy and 1600 or more the full image itself. The returned reference points into
  // viewer, so use it before the next sync or call.
  if (width <= preview.Width() || NumberAt(element, ipc::gallery_entry::kWidth) <= preview.Width()) return preview;
  std::string path = TextAt(element, ipc::gallery_entry::kPath);
  if (path != viewer.detailPath) {
    // Recorded before the load, so that a file that cannot be read is tried once and not again on
    // every frame; the preview is drawn in its place.
    viewer.detailPath = path;
    viewer.detailImage = path.empty() ? platform::Image() : platform::LoadImageFile(ResolveImagePath(path));
    viewer.detailFitted = platform::Image();
  }
  const platform::Image& detail = viewer.detailImage;
  if (!detail.Valid()) return preview;
  if (width >= detail.Width()) return detail;
  // Scaling a large image down costs more than a frame should: once per size.
  if (viewer.detailFitted.Width() != width || viewer.detailFitted.Height() != height)
    viewer.detailFitted = platform::Resampled(detail, width, height, false);
  return viewer.detailFitted;
}

void DrawPicture(int x, int y, int w, int h) {
  const platform::Image& image = viewer.shownImage;
  JsonRef element = CurrentElement();
  // Fits the image into w - 20 by h - 150 units, then applies the zoom. The caller has checked
  // that the image is valid, as its size is a divisor here. A 2000 x 1000 image on a 1020 x 750
  // page gets min(0.5, 0.6), so 1000 x 500 at zoom 1.
  double scale = std::min((w - 20) / double(image.Width()), (h - 150) / double(image.Height())) * ui.imageZoom;
  int dw = int(RoundToInteger(image.Width() * scale)), dh = int(RoundToInteger(image.Height() * scale));
  int dx = x + (w - dw) / 2 + ui.imagePanX, dy = y + 56 + (h - dh - 130) / 2 + ui.imagePanY;
  ClipTo(x, y + 56, w, h - 130);
  DrawImageStretched(PictureFor(ScaleX(dw), ScaleY(dh), element), dx, dy, dw, dh);
  EndClip();
  // The stored image gets the same rectangle as the shown one and is clipped to the left half, so
  // zoom and pan move both together.
  if (ui.compareImage.Valid()) {
    ClipTo(x, y + 56, w / 2, h - 130);
    DrawImageStretched(ui.compareImage, dx, dy, dw, dh);
    EndClip();
  }
  DrawLabel(GalleryTitle(element) + " \xC2\xB7 " +
                StationTime(RoundToInteger(NumberAt(element, ipc::gallery_entry::kTime)), true) + " \xC2\xB7 " +
                Integer(NumberAt(element, ipc::gallery_entry::kWidth)) + " \xC3\x97 " +
                Integer(NumberAt(element, ipc::gallery_entry::kHeight)),
            x + 12, y + h - 59, kMain, kTextFont, w - 24);
  DrawLabel(TextAt(element, ipc::gallery_entry::kPath), x + 12, y + h - 28, kSecondary, kBodyFont, w - 24);
}

}  // namespace

std::string ResolveImagePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  // Joined without a separator, so installFolder has to end in one.
  return program.installFolder + path;
}

std::string GalleryTitle(JsonRef element) {
  std::string title = TextAt(element, ipc::gallery_entry::kSatellite);
  if (TextAt(element, ipc::gallery_entry::kKind) == "composite")
    title += std::string(" \xC2\xB7 ") + Tr("composite multi-passages", "multi-pass composite");
  return title;
}

void SyncViewerImage() {
  int count = CountOf(Gallery());
  // The gallery may have shrunk since the last call. The inner max keeps the upper bound at 0 when
  // it is empty, as clamp needs low <= high.
  ui.galleryIndex = std::clamp(ui.galleryIndex, 0, std::max(0, count - 1));
  std::string preview = TextAt(CurrentElement(), ipc::gallery_entry::kPreview);
  // While the preview path stays the same, the zoom and pan are kept; a new path resets them
  // below.
  if (preview == viewer.shownPath) return;
  viewer.shownImage = preview.empty() ? platform::Image() : platform::LoadImageFile(ResolveImagePath(preview));
  viewer.shownPath = preview;
  // These belong to the previous element and go with it. compareImage is left alone, so that it
  // can be set beside the next image.
  viewer.detailImage = viewer.detailFitted = platform::Image();
  viewer.detailPath.clear();
  ui.imageZoom = 1.0;
  ui.imagePanX = ui.imagePanY = 0;
}

void DrawImageViewer(int x, int y, int w, int h) {
  int count = CountOf(Gallery());
  DrawActionButton(Action::kPreviousImage, "<", x, y, 45, false, true);
  DrawActionButton(Action::kNextImage, ">", x + 55, y, 45, false, true);
  DrawLabel(std::to_string(count > 0 ? ui.galleryIndex + 1 : 0) + " / " + std::to_string(count), x + 120, y + 7,
            kSecondary, kTextFont, 0);
  bool any = count > 0;
  DrawActionButton(Action::kExportPng, Tr("Exporter PNG", "Export PNG"), x + w - 520, y, 160, false, any);
  DrawActionButton(Action::kExportJpeg, Tr("Exporter JPEG", "Export JPEG"), x + w - 350, y, 160, false, any);
  DrawActionButton(Action::kCompareImage, Tr("Comparer", "Compare"), x + w - 180, y, 160, false, any);
  FillRoundRect(x, y + 56, w, h - 130, 0x070D14, 8);
  if (viewer.shownImage.Valid()) {
    DrawPicture(x, y, w, h);
    return;
  }
  DrawLabel(Tr("Aucune image météo décodée", "No decoded weather images"), x + 30, y + 100, kMain, kTitleFont, w - 60);
  DrawLabel(Tr("Les captures IQ apparaissent dans l'historique, puis les images validées ici après Drovix.",
               "IQ captures appear in history; validated images appear here after Drovix."),
            x + 30, y + 153, kSecondary, kBodyFont, w - 60);
}

std::string ExportFileName(int64_t utcSeconds, const std::string& sourcePath, ExportFormat format) {
  time_t t = time_t(utcSeconds);
  tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return program.installFolder + "Data/exports/" + stamp + "-" + WithoutExtension(FileName(sourcePath)) +
         (format == ExportFormat::Png ? ".png" : ".jpg");
}

void ExportImage(ExportFormat format) {
  std::string path = TextAt(CurrentElement(), ipc::gallery_entry::kPath);
  if (path.empty()) return;
  platform::MakeFolders(program.installFolder + "Data/exports");
  std::string target = ExportFileName(UtcNow(), path, format);
  platform::Image image = platform::LoadImageFile(ResolveImagePath(path));
  // An unreadable source ends the export before a target file is written.
  if (!image.Valid()) return;
  bool saved = format == ExportFormat::Png ? platform::SavePng(image, target)
                                           : platform::SaveJpeg(image, target, kJpegQuality);
  if (saved)
    Notice(std::string(Tr("Export créé : ", "Export created: ")) + target);
  else
    Notice(Tr("Échec de l'export", "Export failed"));
}

void ToggleCompareImage() {
  if (ui.compareImage.Valid()) {
    ui.compareImage = platform::Image();
    return;
  }
  if (viewer.shownPath.empty() || !viewer.shownImage.Valid()) return;
  // SyncViewerImage later puts another image into shownImage, while this one stays for the left
  // half.
  ui.compareImage = viewer.shownImage;
  Notice(Tr("Image de gauche mémorisée. Choisir une autre image à droite.",
            "Left image stored. Select another image on the right."));
}

}  // namespace skyvane
