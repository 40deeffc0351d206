/*
 * Tests the dashboard: its card layout, the list of coming passes, the figures, the gallery with
 * its thumbnails, and the map card. Most tests load a state document, run a frame, and then check
 * labels, hit areas and pixels or send pointer events. Clicks and positions go by the frame drawn
 * last, so a frame has to follow a change before it can be seen. The clock is fixed at kNow, which
 * makes countdowns and the choice of the next pass exact.
 */
#include "tests/views/PageTestSupport.h"

namespace skyvane::testing {
namespace {

class DashboardPageTest : public PageTest {
 protected:
  // Makes entries only, no files: a test that wants a picture drawn has to write it itself. The
  // times step back an hour per entry, so the newest comes first.
  Json GalleryOf(int count) {
    Json gallery = Json::array();
    for (int i = 0; i < count; ++i) {
      std::string name = "Data/images/img" + std::to_string(i) + ".png";
      gallery.push_back({{"path", Path(name)}, {"preview", name}, {"satellite", "METEOR-M2 3"},
                         {"time", kNow - 3600 * i}, {"width", 1568}, {"height", 1200}});
    }
    return gallery;
  }
};

TEST_F(DashboardPageTest, LayoutOfTheFiveCards) {
  DashboardLayout l = LayoutDashboard(220, 76, 1438, 856);
  EXPECT_EQ(l.map.w, 836);  // round(1426 * 0.586)
  EXPECT_EQ(l.map.h, 346);  // round((856 - 150) * 0.49)
  // Cards lie 12 units apart from left to right and 11 from top to bottom. The right column takes
  // what the map leaves: 1438 - 836 - 12 = 590.
  EXPECT_EQ(l.passes.x, 220 + 836 + 12);
  EXPECT_EQ(l.passes.w, 1438 - 836 - 12);
  EXPECT_EQ(l.figures.y, 76 + 346 + 11);
  EXPECT_EQ(l.receiver.y, 76 + 346 + 11 + 128 + 11);
  // The receiver card fills the rest of the height: it starts at 572 and the page ends at 932,
  // which leaves 360.
  EXPECT_EQ(l.receiver.h, 76 + 856 - l.receiver.y);
  EXPECT_EQ(l.images.x, l.passes.x);
  // The top row keeps between 270 and 365 units.
  EXPECT_EQ(LayoutDashboard(0, 0, 1000, 500).map.h, 270);
  // (1200 - 150) * 0.49 is 514.5 and is held at 365. For the height of 500 above, the formula
  // gives 171.5, which is raised to 270.
  EXPECT_EQ(LayoutDashboard(0, 0, 1000, 1200).map.h, 365);
}

TEST_F(DashboardPageTest, UpcomingPassesListFromNowOn) {
  Json state = BasicState();
  // Each pass covers one rule: one second too late, starting exactly now and so still listed, left
  // out because of its last argument, and 3725 seconds ahead, which is 01:02:05.
  state["passes"] = {PassAt("STARTED", kNow - 1, 40), PassAt("NOW", kNow, 41), PassAt("NOAA", kNow + 10, 42, false),
                     PassAt("LATER", kNow + 3725, 43)};
  state["passes"][3]["queued"] = true;
  ASSERT_TRUE(LoadState(state));
  Frame();
  EXPECT_FALSE(Drawn("STARTED"));
  EXPECT_FALSE(Drawn("NOAA"));
  EXPECT_TRUE(Drawn("NOW"));
  EXPECT_TRUE(Drawn("01:02:05")) << "countdown of LATER";
  EXPECT_TRUE(Drawn("Queued"));
  // The ids follow the index in the document, not the row on screen. The passes left out keep
  // their numbers, so NOW is + 1 and LATER is + 3 although they are the first two rows.
  EXPECT_EQ(FindHitArea(Action::kDashboardPass), nullptr);
  ASSERT_NE(FindHitArea(Action::kDashboardPass + 1), nullptr);
  EXPECT_EQ(FindHitArea(Action::kDashboardPass + 1)->text, StationTime(kNow, true));
  EXPECT_NE(FindHitArea(Action::kDashboardPass + 3), nullptr);
  // Nothing was selected before, so the frame has picked the first listed pass. Its id is made of
  // the name and the start time.
  EXPECT_EQ(ui.selectedPassId, "NOW-" + std::to_string(kNow));
  EXPECT_TRUE(Drawn("Next 48 hours"));

  // Once the selected pass has started the next listed one takes over.
  platform::FixUtcSeconds(kNow + 1);
  // One second later NOW has started. The frame itself moves the selection on; no event is needed.
  Frame();
  EXPECT_EQ(ui.selectedPassId, "LATER-" + std::to_string(kNow + 3725));
  EXPECT_FALSE(Drawn("NOW"));

  // A click on a row selects the pass and its satellite.
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kDashboardPass + 3, x, y));
  // Set to another number first, so that the value checked below can come from the click alone.
  ui.selectedNorad = 1;
  Click(x, y);
  EXPECT_EQ(ui.selectedNorad, 57166);
}

TEST_F(DashboardPageTest, EmptyStateTexts) {
  struct Case {
    const char* language;
    std::vector<std::string> texts;
  } cases[] = {
      {"en",
       {"Calculating passes…", "No receiver detected", "No decoded images yet", "Import and decode an IQ file",
        "Next Pass", "Storage Used", "Last 30 days", "+0 today"}},
      {"fr",
       {"Calcul des passages…", "Aucune clé détectée", "Aucune image décodée", "Importer et décoder un fichier IQ",
        "Prochain passage", "Disque de stockage", "30 derniers jours", "+0 aujourd'hui"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadState(BasicState(c.language)));
    Frame();
    for (const auto& text : c.texts) EXPECT_TRUE(Drawn(text)) << c.language << ": " << text;
    // Counts the dashes exactly, so a figure that wrongly turns into a dash is noticed as well as
    // one that lacks it.
    int dashes = 0;
    for (const auto& l : labels_) dashes += l.text == "\xE2\x80\x94";
    EXPECT_EQ(dashes, 3) << "next pass, storage and success rate";
    EXPECT_NE(FindHitArea(7), nullptr);
  }
}

TEST_F(DashboardPageTest, FiguresFromTheDocument) {
  Json state = BasicState();
  // The values test the rounding and units: 62.54 is shown as 62.5, 90 seconds as 00:01:30, 2.4
  // images as +2 and 87.26 as 87.3 %.
  state["passes"] = {PassAt("METEOR-M2 3", kNow + 90, 62.54)};
  state["devices"] = {{{"model", "RTL2838UHIDIR"}}};
  state["stats"] = {{"images_today", 2.4}, {"success_rate_30d", 87.26}};
  // 1073741824 bytes are one Gio, so the card shows 12.5 of 50, which is 25.0 %.
  state["storage_used_bytes"] = 1073741824.0 * 12.5;
  state["storage_total_bytes"] = 1073741824.0 * 50;
  ASSERT_TRUE(LoadState(state));
  Frame();
  for (const char* text : {"in 00:01:30", "62.5\xC2\xB0", "RTL2838UHIDIR", "Profile: 137.9000 MHz", "+2 today",
                           "12.5 / 50 Gio", "25.0 %", "87.3 %"})
    EXPECT_TRUE(Drawn(text)) << text;
  // The receiver model is green while a device is present.
  EXPECT_EQ(Label("RTL2838UHIDIR")->colour, 0x73EF5Du);
}

TEST_F(DashboardPageTest, NarrowTileUsesHeadingFontForTheName) {
  Json state = BasicState();
  state["passes"] = {PassAt("METEOR-M2 3", kNow + 90, 50)};
  ASSERT_TRUE(LoadState(state));
  struct Case {
    int width, height;
    int font;
  } cases[] = {{1668, 944, kValueFont}, {1360, 840, kHeadingFont}};  // tile 0: 289 and 225 wide
  for (const auto& c : cases) {
    // The layout follows the size of the canvas, so resizing it is enough to make the tile
    // narrower.
    canvas_->Resize(c.width, c.height);
    Frame();
    bool found = false;
    // The same name can appear elsewhere on the page, so colour and the two possible fonts pick
    // out the label of the tile. `found` keeps the loop from passing when there is no such label.
    for (const auto& l : labels_)
      if (l.text == "METEOR-M2 3" && l.colour == 0xFF941Fu && (l.font == kValueFont || l.font == kHeadingFont)) {
        EXPECT_EQ(l.font, c.font) << c.width;
        found = true;
      }
    EXPECT_TRUE(found) << c.width;
  }
}

TEST_F(DashboardPageTest, GalleryScrollRowsAndThumb) {
  Json state = BasicState();
  state["gallery"] = GalleryOf(5);
  ASSERT_TRUE(LoadState(state));
  // Of five images, scrolling by 3 leaves indexes 3 and 4. Gallery ids count the visible rows,
  // unlike those of the passes, so + 0 and + 1 exist and + 2 does not.
  ui.galleryScroll = 3;
  Frame();
  // A copy, so the positions stay as they were in this frame.
  const Rect card = dashboard.imagesCard;
  EXPECT_NE(FindHitArea(Action::kOpenThumbnail), nullptr);
  EXPECT_NE(FindHitArea(Action::kOpenThumbnailFolder + 1), nullptr);
  EXPECT_EQ(FindHitArea(Action::kOpenThumbnail + 2), nullptr);
  EXPECT_EQ(FindHitArea(Action::kOpenThumbnail)->text, "Open image");
  EXPECT_TRUE(Drawn("1568 \xC3\x97 1200 \xC2\xB7 img3.png"));
  // Thumb at 3/5 of the track, in its own colour over the track colour.
  int thumbY = card.y + 48 + (card.h - 90) * 3 / 5;
  // Samples 13 units below the top of the thumb and then 6 above it, where the track shows.
  EXPECT_EQ(Pixel(card.x + card.w - 10, thumbY + 13), 0x556B7Du);
  EXPECT_EQ(Pixel(card.x + card.w - 10, thumbY - 6), 0x24303Au);

  // The wheel over the card scrolls, within 0 ... count - 1.
  Send([&] {
    auto e = Event(platform::InputEvent::Kind::Wheel, card.x + 40, card.y + 60);
    e.wheel = -5;
    return e;
  }());
  // Five notches down from 3 would give 8, which stops at the last index, 4. Two notches up then
  // give 2.
  EXPECT_EQ(ui.galleryScroll, 4);
  Send([&] {
    auto e = Event(platform::InputEvent::Kind::Wheel, card.x + 40, card.y + 60);
    e.wheel = 2;
    return e;
  }());
  EXPECT_EQ(ui.galleryScroll, 2);

  // Open image: index from the scroll position, then the viewer page.
  Frame();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kOpenThumbnail + 1, x, y));
  Click(x, y);
  // The second visible row with the scroll at 2 is image 3. The frame before the click was needed
  // to register the rows at their new scroll position.
  EXPECT_EQ(ui.galleryIndex, 3);
  EXPECT_EQ(program.currentPage, 5);
}

TEST_F(DashboardPageTest, ThumbnailsLoadedAndCacheFlushed) {
  Json state = BasicState();
  state["gallery"] = GalleryOf(3);
  // The only picture on disk. The other two previews cannot be read and must not leave an entry in
  // the cache.
  SolidImage("Data/images/img0.png", 40, 30, 0x2060C0);
  state["gallery"][1]["preview"] = "Data/images/missing.png";
  ASSERT_TRUE(LoadState(state));
  Frame();
  EXPECT_TRUE(dashboard.thumbnails.empty()) << "read away from the frame";
  // The first frame merely asks for the pictures. They are read in the background and drawn by the
  // frame after this wait.
  WaitForThumbnails();
  Frame();
  ASSERT_EQ(dashboard.thumbnails.size(), 1u);
  // The 40 pixel wide picture is cached at 120 wide, so the cache holds scaled copies and not the
  // files as they are.
  EXPECT_EQ(dashboard.thumbnails.begin()->second.Width(), 120);
  const Rect card = dashboard.imagesCard;
  EXPECT_EQ(Pixel(card.x + 40, card.y + 47 + 20), 0x2060C0u) << "thumbnail drawn in the first row";

  // Together with the picture already there this exceeds the limit. PrepareThumbnails then empties
  // the whole cache instead of removing single entries.
  for (int i = 0; i < int(kThumbnailLimit) + 1; ++i)
    dashboard.thumbnails["extra" + std::to_string(i)] = platform::Image::Blank(1, 1);
  PrepareThumbnails();
  EXPECT_TRUE(dashboard.thumbnails.empty());
}

TEST_F(DashboardPageTest, SmallThumbnailOfTheWorkerPreferredToThePreview) {
  Json state = BasicState();
  state["gallery"] = GalleryOf(1);
  // Both files exist and differ in colour, so the pixel checked at the end tells which of them was
  // drawn.
  SolidImage("Data/images/img0.png", 2048, 683, 0x2060C0);
  state["gallery"][0]["preview"] = "Data/images/img0.png";
  state["gallery"][0]["thumbnail"] = "Data/images/thumbnails/img0.png";
  SolidImage("Data/images/thumbnails/img0.png", 240, 80, 0xC06020);
  ASSERT_TRUE(LoadState(state));
  Frame();
  WaitForThumbnails();
  Frame();
  // The cache is keyed by the relative path of the file that was loaded.
  ASSERT_EQ(dashboard.thumbnails.count("Data/images/thumbnails/img0.png"), 1u);
  EXPECT_EQ(dashboard.thumbnails.size(), 1u) << "the large preview is not loaded";
  const Rect card = dashboard.imagesCard;
  EXPECT_EQ(Pixel(card.x + 40, card.y + 47 + 20), 0xC06020u);
}

TEST_F(DashboardPageTest, MapCardOpensTheMapAndPansByDrag) {
  ASSERT_TRUE(LoadState(BasicState()));
  Frame();
  const HitArea* header = FindHitArea(Action::kOpenMap);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->text, "Open satellite map");
  EXPECT_EQ(header->y, 76 + 2);
  // The map lies inside its card, which starts at 220, 76: 2 units in from the left and 37 down,
  // below the header.
  EXPECT_EQ(satelliteMap.rect.x, 222);
  EXPECT_EQ(satelliteMap.rect.y, 76 + 37);

  // A drag on the map pans it by the mouse delta over the zoom.
  ui.mapZoom = 2;
  int x = satelliteMap.rect.x + 300, y = satelliteMap.rect.y + 100;
  // No hit area may cover the starting point, or the press would count as a click on it instead of
  // starting a drag.
  ASSERT_EQ(HitTest(x, y), -1);
  Send(Event(platform::InputEvent::Kind::LeftDown, x, y));
  Send(Event(platform::InputEvent::Kind::MouseMove, x + 40, y - 10));
  Send(Event(platform::InputEvent::Kind::LeftUp, x + 40, y - 10));
  // The pointer moved by 40 and -10 pixels, and divided by the zoom of 2 that is 20 and -5.
  EXPECT_DOUBLE_EQ(ui.mapPanX, 20);
  EXPECT_DOUBLE_EQ(ui.mapPanY, -5);
  // Releasing the button after a drag must not open the map page; a click on the header does that.
  EXPECT_EQ(program.currentPage, 0);

  Click(header->x + 20, header->y + 10);
  EXPECT_EQ(program.currentPage, 1);
}

}  // namespace
}  // namespace skyvane::testing
