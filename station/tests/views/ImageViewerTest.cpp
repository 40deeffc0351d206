/*
 * Exercises page 5, the gallery viewer, by loading galleries of single-colour image files and
 * reading back pixels, captions and viewer state. Images that must be told apart differ in colour,
 * so one pixel shows which of them was drawn. ShowGallery loads the document and draws a frame;
 * ClickHit then looks up a control in the last frame's hit areas, clicks it and draws again, so a
 * gallery has to be shown first. Index, zoom, pan and the stored comparison image live in ui,
 * while the loaded full image lives in viewer.
 */
#include "tests/views/PageTestSupport.h"

#include <cstdlib>
#include <ctime>

namespace skyvane::testing {
namespace {

// Page 5 at 1668 x 944: content (222, 131, 1434, 780); image area from y + 56.
constexpr int kX = 222, kY = 131, kW = 1434, kH = 780;
// The area starts at 131 + 56 = 187 and is 780 - 130 = 650 high.
constexpr int kAreaY = kY + 56, kAreaH = kH - 130;

class ImageViewerTest : public PageTest {
 protected:
  // Export names use local time, so the zone is held at UTC to make them predictable. The old
  // value is copied into a string because setenv may invalidate the pointer from getenv, and tzset
  // makes the change take effect.
  void SetUp() override {
    PageTest::SetUp();
    const char* zone = getenv("TZ");
    savedZone_ = zone ? zone : "";
    hadZone_ = zone != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one mean different things, so hadZone_ decides between restoring
    // and removing it.
    if (hadZone_)
      setenv("TZ", savedZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    PageTest::TearDown();
  }

  // Path and preview name the same file unless a test replaces one. Use a new name for a new
  // image, because the viewer resets zoom and pan when the preview changes.
  Json Element(const std::string& name, Rgb colour, int w = 400, int h = 200) {
    std::string path = SolidImage("Data/images/" + name + ".png", w, h, colour);
    return Json{{"path", path}, {"preview", path}, {"satellite", "METEOR-M2 3"}, {"time", kNow},
                {"width", w},   {"height", h}};
  }

  void ShowGallery(Json gallery, const std::string& language = "en") {
    Json state = BasicState(language);
    state["gallery"] = std::move(gallery);
    ASSERT_TRUE(LoadState(state));
    // Set directly instead of through ShowPage, so only loading the document and drawing act on
    // the viewer state a test has prepared.
    program.currentPage = 5;
    Frame();
  }

  void ClickHit(int id) {
    int x = 0, y = 0;
    ASSERT_TRUE(CentreOf(id, x, y)) << id;
    Click(x, y);
    Frame();
  }

  std::string savedZone_;
  bool hadZone_ = false;
};

TEST_F(ImageViewerTest, NavigationClampsToTheGallery) {
  ShowGallery({Element("a", 0x2060C0), Element("b", 0xC06020)});
  EXPECT_TRUE(Drawn("1 / 2"));
  ClickHit(191);
  EXPECT_TRUE(Drawn("2 / 2"));
  EXPECT_EQ(Pixel(kX + kW / 2, kAreaY + kAreaH / 2), 0xC06020u);
  ClickHit(191);  // past the end: the next frame clamps it back
  EXPECT_EQ(ui.galleryIndex, 1);
  EXPECT_TRUE(Drawn("2 / 2"));
  ClickHit(190);
  // The second click is already at the first image, so the index must stay at 0 and not go
  // negative.
  ClickHit(190);
  EXPECT_EQ(ui.galleryIndex, 0);

  // The gallery shrinks under the index: clamped to the last element.
  ui.galleryIndex = 1;
  ShowGallery({Element("c", 0x20C060)});
  EXPECT_EQ(ui.galleryIndex, 0);
  EXPECT_EQ(Pixel(kX + kW / 2, kAreaY + kAreaH / 2), 0x20C060u);
  EXPECT_TRUE(Drawn("METEOR-M2 3 \xC2\xB7 " + StationTime(kNow, true) + " \xC2\xB7 400 \xC3\x97 200"));
}

TEST_F(ImageViewerTest, EmptyAndUnreadableShowTheEmptyTexts) {
  struct Case {
    const char* language;
    const char* title;
    bool withElement;
  } cases[] = {
      {"en", "No decoded weather images", false},
      {"fr", "Aucune image météo décodée", false},
      {"en", "No decoded weather images", true},
  };
  for (const auto& c : cases) {
    Json gallery = Json::array();
    if (c.withElement) gallery.push_back({{"path", Path("gone.png")}, {"preview", Path("gone.png")}});
    ShowGallery(gallery, c.language);
    EXPECT_TRUE(Drawn(c.title)) << c.language;
    // The counter follows the gallery's length, not whether the file can be read: one unreadable
    // element gives "1 / 1" together with the empty text.
    EXPECT_TRUE(Drawn(c.withElement ? "1 / 1" : "0 / 0"));
    EXPECT_EQ(FindHitArea(Action::kExportPng) != nullptr, c.withElement) << "exports need a gallery";
    EXPECT_NE(FindHitArea(Action::kPreviousImage), nullptr);
  }
}

TEST_F(ImageViewerTest, ZoomDrawsAroundTheCentreAndClips) {
  ShowGallery({Element("a", 0x2060C0, 400, 200)});
  // scale = min(1414 / 400, 630 / 200) = 3.15: 1260 x 630 centred.
  int left = kX + (kW - 1260) / 2;
  // The left edge is 222 + (1434 - 1260) / 2 = 309. Two pixels inside shows the image and five
  // outside the background, which pins the drawn width.
  EXPECT_EQ(Pixel(left + 2, kAreaY + kAreaH / 2), 0x2060C0u);
  EXPECT_EQ(Pixel(left - 5, kAreaY + kAreaH / 2), 0x070D14u);

  ui.imageZoom = 2;
  Frame();
  // At zoom 2 the image is 2520 x 1260, larger than the 1434 x 650 area both ways, so it covers
  // the former margin.
  EXPECT_EQ(Pixel(left - 5, kAreaY + kAreaH / 2), 0x2060C0u);
  EXPECT_EQ(Pixel(kX + 3, kAreaY + 10), 0x2060C0u) << "twice as large fills the area";
  EXPECT_NE(Pixel(kX + 3, kAreaY - 3), 0x2060C0u) << "clipped to the area";

  // A new preview at the index resets zoom and pan.
  ui.imagePanX = 40;
  ShowGallery({Element("b", 0xC06020, 400, 200)});
  EXPECT_DOUBLE_EQ(ui.imageZoom, 1.0);
  EXPECT_EQ(ui.imagePanX, 0);
}

TEST_F(ImageViewerTest, ZoomBeyondThePreviewsPixelsDrawsTheFullImage) {
  // A 1600 x 800 preview of a 3200 x 1600 image: at zoom 1 the preview is
  // drawn 1260 wide, smaller than its pixels; at zoom 2 it would be magnified.
  Json element = Element("full", 0xC06020, 3200, 1600);
  // The preview has another colour than the full image, so the centre pixel tells which file is on
  // screen.
  element["preview"] = SolidImage("Data/images/previews/full.png", 1600, 800, 0x2060C0);
  ShowGallery({element});
  const int cx = kX + kW / 2, cy = kAreaY + kAreaH / 2;
  EXPECT_EQ(Pixel(cx, cy), 0x2060C0u);
  EXPECT_FALSE(viewer.detailImage.Valid()) << "the full image is loaded only when it is needed";
  ui.imageZoom = 2;
  Frame();
  // 1260 x 2 = 2520 is more than the preview's 1600 pixels, so the full image takes over.
  EXPECT_EQ(Pixel(cx, cy), 0xC06020u);
  EXPECT_EQ(viewer.detailImage.Width(), 3200);
  EXPECT_TRUE(Drawn("METEOR-M2 3 \xC2\xB7 " + StationTime(kNow, true) + " \xC2\xB7 3200 \xC3\x97 1600"));

  // A full image that cannot be read leaves the preview on screen.
  element["path"] = Path("Data/images/missing.png");
  element["preview"] = SolidImage("Data/images/previews/other.png", 1600, 800, 0x20C060);
  ShowGallery({element});
  // Zoom is set after ShowGallery, since the new preview has just reset it to 1.
  ui.imageZoom = 2;
  Frame();
  EXPECT_EQ(Pixel(cx, cy), 0x20C060u);
  // Also shows that the previous element's full image is not kept for this one.
  EXPECT_FALSE(viewer.detailImage.Valid());
}

TEST_F(ImageViewerTest, FullImageDrawnSmallerThanItselfIsResampledOncePerSize) {
  // 1000 x 500 preview of 1300 x 650: drawn 1260 x 630, more than the
  // preview's pixels and fewer than the full image's.
  Json element = Element("wide", 0xC06020, 1300, 650);
  element["preview"] = SolidImage("Data/images/previews/wide.png", 1000, 500, 0x2060C0);
  ShowGallery({element});
  // The scale is min(1414 / 1000, 630 / 500) = 1.26, which gives 1260 x 630.
  EXPECT_EQ(Pixel(kX + kW / 2, kAreaY + kAreaH / 2), 0xC06020u);
  ASSERT_EQ(viewer.detailFitted.Width(), 1260);
  EXPECT_EQ(viewer.detailFitted.Height(), 630);
  // The surface address stands for the resampled copy: if it is unchanged after another frame,
  // nothing was resampled.
  const void* fitted = viewer.detailFitted.Surface();
  Frame();
  EXPECT_EQ(viewer.detailFitted.Surface(), fitted) << "kept while the size stays";
  ui.imageZoom = 1.02;
  Frame();
  // 1260 x 1.02 = 1285.2 is cut to 1285, still under the full image's 1300, so a new copy is made
  // at that size.
  EXPECT_EQ(viewer.detailFitted.Width(), 1285);
}

TEST_F(ImageViewerTest, CompositesAreMarkedInTheCaption) {
  Json element = Element("c", 0x2060C0);
  element["kind"] = "composite";
  ShowGallery({element});
  // The mark goes between satellite and time and follows the window's language.
  EXPECT_TRUE(Drawn("METEOR-M2 3 \xC2\xB7 multi-pass composite \xC2\xB7 " + StationTime(kNow, true) +
                    " \xC2\xB7 400 \xC3\x97 200"));
  ShowGallery({element}, "fr");
  EXPECT_TRUE(Drawn("METEOR-M2 3 \xC2\xB7 composite multi-passages \xC2\xB7 " + StationTime(kNow, true) +
                    " \xC2\xB7 400 \xC3\x97 200"));
}

TEST_F(ImageViewerTest, CompareShowsTheStoredImageOnTheLeft) {
  ShowGallery({Element("a", 0x2060C0, 400, 200), Element("b", 0xC06020, 200, 400)});
  // The first click on 194 stores the image on screen; a second one, further down, drops it and
  // ends the comparison.
  ClickHit(194);
  EXPECT_EQ(model.notice, "Left image stored. Select another image on the right.");
  ClickHit(191);
  // The current (portrait) image's rectangle: 315 x 630 centred; the stored
  // one is stretched to it on the left half only.
  int middle = kX + kW / 2, row = kAreaY + kAreaH / 2;
  EXPECT_EQ(Pixel(middle - 20, row), 0x2060C0u);
  EXPECT_EQ(Pixel(middle + 20, row), 0xC06020u);
  // The rectangle reaches 157.5 pixels either side of the middle, so 160 is just outside it. The
  // wider stored image must not show there.
  EXPECT_EQ(Pixel(middle - 160, row), 0x070D14u) << "outside the current image's rectangle";

  ClickHit(194);
  EXPECT_FALSE(ui.compareImage.Valid());
  EXPECT_EQ(Pixel(middle - 20, row), 0xC06020u);
}

TEST_F(ImageViewerTest, ExportFileNameUsesLocalTimeAndSourceName) {
  tm when{};
  // tm counts years from 1900 and months from 0, so 2 is March.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 1;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  // timegm reads the fields as UTC, and with the zone held at UTC the name shows the same
  // 14:05:09.
  int64_t utc = timegm(&when);
  EXPECT_EQ(ExportFileName(utc, "/data/M2-3_20260301.png", ExportFormat::Jpeg),
            program.installFolder + "Data/exports/20260301-140509-M2-3_20260301.jpg");
  // Only the last extension is replaced, so "M2-3.final.bmp" keeps ".final"; the case above shows
  // that the source folder is dropped.
  EXPECT_EQ(ExportFileName(utc, "M2-3.final.bmp", ExportFormat::Png),
            program.installFolder + "Data/exports/20260301-140509-M2-3.final.png");
}

TEST_F(ImageViewerTest, ExportWritesTheFileAndANotice) {
  ShowGallery({Element("M2-3_20260301", 0x2060C0, 64, 32)});
  struct Case {
    int id;
    const char* extension;
  } cases[] = {{192, ".png"}, {193, ".jpg"}};
  for (const auto& c : cases) {
    ClickHit(c.id);
    std::string expected = ExportFileName(kNow, "M2-3_20260301.png", c.id == 192 ? ExportFormat::Png
                                                                                  : ExportFormat::Jpeg);
    EXPECT_EQ(model.notice, "Export created: " + expected);
    platform::Image exported = platform::LoadImageFile(expected);
    ASSERT_TRUE(exported.Valid()) << c.extension;
    // The export keeps the file's own 64 pixels, although the viewer draws it 1260 wide.
    EXPECT_EQ(exported.Width(), 64);
    uint32_t pixel = exported.PixelAt(10, 10);
    // Shifts 0, 8 and 16 pick out C0, 60 and 20, and the mask drops the top byte.
    for (int shift : {0, 8, 16})  // JPEG may move a channel by a step or two
      EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((0x2060C0u >> shift) & 0xFF), 3) << c.extension;
  }

  // A source that cannot be read: no file, no notice.
  Notice("");
  ShowGallery({{{"path", Path("missing.png")}, {"preview", ""}}});
  // The button exists because the gallery has an element, even an unreadable one. The notice was
  // emptied beforehand, so a message from the earlier exports cannot be mistaken for a new one.
  ClickHit(192);
  EXPECT_EQ(model.notice, "");
}

}  // namespace
}  // namespace skyvane::testing
