/*
 * Exercises the About window end to end: loading its texts and licence rows, wrapping notices,
 * scrolling, hit testing, hovering, closing and its independence from the main canvas. Most tests
 * open the window, feed events straight to its handler and then read the shared `about` state, the
 * recorded labels or canvas pixels. The labels pile up across draws, so a test that checks what is
 * no longer shown clears them and draws again. Install folder, asset file and language have to be
 * in place before the data is loaded or the window opened, because both steps read them.
 */
#include "tests/PanelTestSupport.h"

#include <numeric>
#include <sstream>

namespace skyvane::testing {
namespace {

class AboutTest : public PanelTest {
 protected:
  void Open() { OpenAboutWindow(); }
  // Hands the event directly to the About handler, so the main window's routing plays no part in
  // the result. The wheel amount is set afterwards because Event() takes just the kind and the
  // position.
  void AboutEvent(platform::InputEvent::Kind kind, int x, int y, int wheel = 0) {
    platform::InputEvent e = Event(kind, x, y);
    e.wheel = wheel;
    HandleAboutEvent(e);
  }
  void AboutKey(platform::Key key) {
    platform::InputEvent e = Event(platform::InputEvent::Kind::KeyDown, 500, 500);
    e.key = key;
    HandleAboutEvent(e);
  }
  // Rows with the notices written into the temporary installation.
  void UseRows(int count, int noticeLines) {
    // Fills the list with exactly `count` rows, whatever LoadAboutData had put there, so that
    // scroll limits can be worked out from the arguments.
    about.rows.clear();
    for (int i = 0; i < count; ++i) {
      std::string path = "ThirdParty/licenses/row" + std::to_string(i) + ".txt";
      std::string text;
      // The text ends with a line break, yet 14 written lines count as 14 in the scrolling test:
      // the final break adds no empty line.
      for (int n = 0; n < noticeLines; ++n) text += "line " + std::to_string(n) + "\n";
      platform::MakeFolders(Path("ThirdParty/licenses"));
      platform::WriteWholeFile(Path(path), text);
      about.rows.push_back({"Component " + std::to_string(i), "MIT", path});
    }
    // LoadNoticeText takes no argument and goes by the selected row, so the selection is reset
    // before it is called.
    about.selected = 0;
    LoadNoticeText();
  }
  // Measures in device pixels with the font of the notice text. Limits given in layout units must
  // go through ScaleX before they are compared with it.
  int DeviceWidth(const std::string& text) { return about.canvas->TextWidth(text, kBodyFont); }
};

TEST_F(AboutTest, EveryListedComponentShipsItsNotice) {
  // The staged installation of the build tree is what an installation holds.
  program.installFolder = std::string(SKYVANE_STAGE_DIR) + "/";
  LoadAboutData();
  // Stops the test here if rows are missing, since the next lines index rows 0 to 2 directly.
  ASSERT_GE(about.rows.size(), 3u);
  EXPECT_EQ(about.rows[0].component, "Skyvane");
  EXPECT_EQ(about.rows[1].component, "Notices de la distribution");
  EXPECT_EQ(about.rows[2].component, "Drovix 2.6.5");
  for (const auto& row : about.rows) {
    EXPECT_FALSE(row.licence.empty()) << row.component;
    EXPECT_TRUE(platform::FileExists(program.installFolder + row.notice)) << row.component << ": " << row.notice;
  }
  // rfind with position 0 is a "starts with" test. The blank at the end of each prefix closes the
  // component's name, so a longer name with the same beginning does not match, while the version
  // after it stays free.
  auto has = [&](const std::string& prefix) {
    return std::any_of(about.rows.begin(), about.rows.end(),
                       [&](const LicenceRow& r) { return r.component.rfind(prefix, 0) == 0; });
  };
  for (const char* component : {"OpenCV ", "SDL2 ", "Cairo ", "Pango ", "NumPy ", "python-sgp4 "})
    EXPECT_TRUE(has(component)) << component;
}

TEST_F(AboutTest, AboutDataFromTheAssetOrBuiltIn) {
  LoadAboutData();
  // Taken while the temporary installation has no about.json, so these are the built-in defaults
  // that the later loads are compared with.
  std::string author = about.author, website = about.website;
  EXPECT_FALSE(author.empty());
  platform::MakeFolders(Path("Assets"));
  // Valid JSON, but an array instead of an object: the load has to keep the defaults.
  platform::WriteWholeFile(Path("Assets/about.json"), "[1, 2]");
  LoadAboutData();
  EXPECT_EQ(about.author, author);
  // Mixes the cases in one file: two usable texts, a number where a text is expected, and the
  // unknown member "x". One bad member must not spoil the others.
  platform::WriteWholeFile(Path("Assets/about.json"),
                           R"({"author": "Ground Station Ltd", "website": 7, "website_label": "gs.example", "x": 1})");
  LoadAboutData();
  EXPECT_EQ(about.author, "Ground Station Ltd");
  EXPECT_EQ(about.website, website) << "a member that is not a text keeps the default";
  EXPECT_EQ(about.websiteLabel, "gs.example");

  model.language = "en";
  Open();
  EXPECT_TRUE(Drawn("Created by Ground Station Ltd"));
  EXPECT_TRUE(Drawn("Licenses and credits"));
  EXPECT_TRUE(Drawn("Distribution notices"));
  EXPECT_TRUE(Drawn("Skyvane  \xC2\xB7  Freeware"));
  // VersionLine() starts with one character that the window does not show after the word
  // "Version", hence substr(1).
  EXPECT_TRUE(Drawn("Version " + VersionLine().substr(1)));
  // The notice of row 0 is not in this installation.
  ASSERT_EQ(about.lines.size(), 1u);
  EXPECT_EQ(about.lines[0], "Notice missing from distribution: Documentation/LICENSE_APPLICATION.txt");
  EXPECT_TRUE(Drawn("1 / 1"));
}

TEST_F(AboutTest, LongParagraphsWrapAtSpacesAndLongWordsAreCut) {
  Open();
  std::string paragraph;
  // Every seventh word, starting with the first, is the longer one, so the line ends fall at
  // varying places instead of repeating one pattern.
  for (int i = 0; paragraph.size() < 2000; ++i) paragraph += (i % 7 ? "licence " : "redistribution ");
  // Drops the last blank. The wrapped lines are joined with single blanks below, and the result
  // could not equal the paragraph if it ended in one.
  paragraph.pop_back();
  about.lines.clear();
  WrapNoticeLine(paragraph, kAboutWrapWidth);
  ASSERT_GT(about.lines.size(), 10u);
  std::string joined;
  for (const auto& line : about.lines) {
    EXPECT_LE(DeviceWidth(line), ScaleX(kAboutWrapWidth)) << line;
    EXPECT_NE(line.back(), ' ');
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, paragraph);
  // Lines end at word boundaries: the next word would not have fitted.
  for (size_t i = 0; i + 1 < about.lines.size(); ++i) {
    // For a line of one word find() returns npos, and substr then takes the whole line.
    std::string next = about.lines[i + 1].substr(0, about.lines[i + 1].find(' '));
    EXPECT_GT(DeviceWidth(about.lines[i] + " " + next), ScaleX(kAboutWrapWidth)) << i;
  }

  // There is no blank to break at inside this word, so it has to be split between characters. The
  // pieces are then joined without a separator, unlike the paragraph above.
  std::string word(400, 'w');
  about.lines.clear();
  WrapNoticeLine("see " + word, kAboutWrapWidth);
  ASSERT_GE(about.lines.size(), 2u);
  EXPECT_EQ(about.lines[0].substr(0, 5), "see w") << "a word longer than half a line is cut hard";
  EXPECT_EQ(std::accumulate(about.lines.begin(), about.lines.end(), std::string()), "see " + word)
      << "nothing is lost";

  about.lines.clear();
  // An empty paragraph still gives one empty line, which keeps the blank lines of a notice
  // visible.
  WrapNoticeLine("", kAboutWrapWidth);
  EXPECT_EQ(about.lines, std::vector<std::string>{""});
}

TEST_F(AboutTest, TextAndListScrolling) {
  Open();
  UseRows(16, 14);
  AboutKey(platform::Key::End);
  // The last scroll position is the line count minus the 14 visible lines, and at least 0. For 14
  // lines that is 0, for the 30 lines used below it is 16.
  EXPECT_EQ(about.textScroll, 0) << "14 lines fit";
  labels_.clear();
  DrawAbout();
  EXPECT_TRUE(Drawn("14 / 14"));

  UseRows(16, 30);
  // The steps build on one another. A page is 14 lines: from 15, PageUp gives 1, and the next one
  // would give -13 and stops at 0. From 15, PageDown would give 29 and stops at 16.
  struct Step {
    platform::Key key;
    int scroll;
  } steps[] = {{platform::Key::End, 16},     {platform::Key::Up, 15},   {platform::Key::PageUp, 1},
               {platform::Key::PageUp, 0},    {platform::Key::Down, 1},  {platform::Key::PageDown, 15},
               {platform::Key::PageDown, 16}, {platform::Key::Home, 0}};
  for (const auto& s : steps) {
    AboutKey(s.key);
    EXPECT_EQ(about.textScroll, s.scroll) << int(s.key);
  }
  // At x = 600 the pointer is over the text, where a notch moves three lines: two notches down
  // from 0 give 6.
  AboutEvent(platform::InputEvent::Kind::Wheel, 600, 400, -2);
  EXPECT_EQ(about.textScroll, 6);

  // 16 rows: 9 shown, one row per notch, up to row 7 at the top.
  for (int notch = 1; notch <= 10; ++notch) {
    AboutEvent(platform::InputEvent::Kind::Wheel, 100, 400, -1);
    EXPECT_EQ(about.listScroll, std::min(notch, 7));
  }
  labels_.clear();
  DrawAbout();
  EXPECT_TRUE(Drawn("Component 7"));
  EXPECT_TRUE(Drawn("Component 15"));
  EXPECT_FALSE(Drawn("Component 6"));
  // Rows report 100 plus their index in the whole list, not their place on screen. The top row is
  // 7 here, so the first pixel of the list gives 107.
  EXPECT_EQ(AboutHitTest(100, 312), 107);

  // A press on a row selects it and loads its notice from the top.
  AboutEvent(platform::InputEvent::Kind::LeftDown, 100, 312 + 38 * 2 + 5);
  // Rows are 38 units high from y = 312. The press at 393 falls in the third visible row, and 7 +
  // 2 = 9.
  EXPECT_EQ(about.selected, 9);
  EXPECT_EQ(about.textScroll, 0);
  EXPECT_EQ(about.lines.size(), 30u);
}

TEST_F(AboutTest, HitRectangles) {
  // The points sit on both sides of the edges. The nine list rows end before 312 + 9 * 38 = 654,
  // so y = 653 is still row 8, code 108. Code 1 appears twice because the title-bar box and the
  // Close button do the same thing. -1 means that nothing is hit.
  struct Case {
    int x, y, code;
  } cases[] = {{892, 0, 1},    {939, 47, 1},  {891, 20, -1},  {210, 158, 2}, {909, 186, 2},  {909, 187, -1},
               {24, 312, 100}, {261, 653, 108}, {262, 400, -1}, {24, 684, 3},  {285, 721, 3},  {796, 700, 1},
               {915, 721, 1},  {300, 684, 4},   {539, 721, 4},  {540, 700, -1}, {600, 600, -1}};
  about.listScroll = 0;
  // The label alone makes the website row clickable; the address is not set here.
  about.websiteLabel = "gs.example";
  for (const auto& c : cases) EXPECT_EQ(AboutHitTest(c.x, c.y), c.code) << c.x << "," << c.y;
  // Without a website its row is neither drawn nor clickable.
  about.websiteLabel.clear();
  EXPECT_EQ(AboutHitTest(210, 158), -1);
  EXPECT_EQ(AboutHitTest(909, 186), -1);
}

TEST_F(AboutTest, ShippedAboutDataHasNoPlaceholderAndNoticesNoLoneDots) {
  // The installation of the build tree, as an installed copy has it.
  program.installFolder = std::string(SKYVANE_STAGE_DIR) + "/";
  LoadAboutData();
  EXPECT_EQ(about.author, "Skyvane project");
  EXPECT_EQ(about.website, "") << "the project publishes no website";
  model.language = "en";
  Open();
  EXPECT_TRUE(Drawn("Created by Skyvane project"));
  ASSERT_TRUE(Label("Weather satellite reception and processing"));
  EXPECT_EQ(Label("Weather satellite reception and processing")->y, 162) << "moved up into the empty row";
  for (const auto& row : about.rows) {
    // A notice that cannot be read becomes an empty text, so the next check reports missing and
    // empty files alike.
    std::string text = platform::ReadWholeFile(program.installFolder + row.notice).value_or("");
    EXPECT_FALSE(text.empty()) << row.notice;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      // Blanks and tabs are removed from the copy of the line first, so a dot with indentation
      // counts as a lone dot too.
      line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }), line.end());
      EXPECT_NE(line, ".") << row.notice << ":" << number << " is a lone \".\"";
    }
  }
}

TEST_F(AboutTest, ClosingAndReopening) {
  // Each way of closing starts from a freshly opened window, which also shows that the window can
  // be opened again after each of them.
  for (int press : {0, 1, 2}) {
    Open();
    ASSERT_TRUE(AboutWindowOpen());
    if (press == 0) AboutEvent(platform::InputEvent::Kind::LeftDown, 900, 20);   // title-bar close box
    if (press == 1) AboutEvent(platform::InputEvent::Kind::LeftDown, 850, 700);  // Close button
    if (press == 2) AboutKey(platform::Key::Escape);
    EXPECT_FALSE(AboutWindowOpen()) << press;
    EXPECT_EQ(about.canvas, nullptr) << "closed without drawing again";
  }

  // A second F1 while it is open only brings it forward.
  program.currentPage = 3;
  Press(platform::Key::F1);
  ASSERT_TRUE(AboutWindowOpen());
  AboutEvent(platform::InputEvent::Kind::LeftDown, 100, 312 + 38 * 3 + 5);
  ASSERT_EQ(about.selected, 3);
  Press(platform::Key::F1);
  EXPECT_EQ(about.selected, 3);
  // After a close, opening starts again from row 0.
  CloseAboutWindow();
  // The menu action and F1 lead to the same window, and the row 3 chosen before the close must not
  // survive.
  RunAction(Action::kAbout);
  EXPECT_EQ(about.selected, 0);

  // F12 saves the About canvas.
  AboutKey(platform::Key::F12);
  // The picture is loaded back from disk, so its size proves that the About canvas was saved and
  // not the much larger main one.
  platform::Image shot = platform::LoadImageFile(Path("Build/About-0.3.png"));
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.Width(), 940);
  EXPECT_EQ(shot.Height(), 740);
}

TEST_F(AboutTest, UsingTheAboutWindowLeavesTheMainCanvasAsItWas) {
  // The map page with its base image, drawn before, during and after a
  // visit to the About window: the same pixels each time.
  ASSERT_TRUE(LoadState(BasicState("en")));
  program.installFolder = std::string(SKYVANE_STAGE_DIR) + "/";
  LoadShellImages();
  ShowPage(1);
  Frame();
  platform::Image before = canvas_->Copy(0, 64, 1668, 944 - 64 - 24);  // below the clocks, above the status
  double zoom = ui.mapZoom;

  Open();
  using Kind = platform::InputEvent::Kind;
  // Uses the list, the text, the link and the keyboard in turn, so that a handler drawing on the
  // wrong canvas or changing the map's state would show up below.
  for (int row = 0; row < 4; ++row) AboutEvent(Kind::LeftDown, 100, 312 + 38 * row + 5);
  AboutEvent(Kind::Wheel, 600, 500, -3);
  AboutEvent(Kind::Wheel, 100, 500, 2);
  AboutEvent(Kind::MouseMove, 300, 170);
  AboutKey(platform::Key::PageDown);
  HandleAboutPointerLeft();
  Frame();
  // Compares every third pixel in both directions to keep the test quick. The copy starts at row
  // 64 of the canvas, so 64 is added to give the real position in the message.
  auto same = [&](const platform::Image& now) -> ::testing::AssertionResult {
    for (int y = 0; y < before.Height(); y += 3)
      for (int x = 0; x < before.Width(); x += 3)
        if (now.PixelAt(x, y) != before.PixelAt(x, y))
          return ::testing::AssertionFailure() << "differs at " << x << "," << y + 64;
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(same(canvas_->Copy(0, 64, 1668, 944 - 64 - 24))) << "while the About window is open";
  // The wheel turned over the About window must not reach the map and zoom it.
  EXPECT_EQ(ui.mapZoom, zoom);
  CloseAboutWindow();
  Frame();
  EXPECT_TRUE(same(canvas_->Copy(0, 64, 1668, 944 - 64 - 24))) << "after it closed";
}

TEST_F(AboutTest, HoverMarksTheButtonsAndTheLink) {
  // The asset has to exist before Open(), which reads it; this test does not call LoadAboutData
  // itself.
  platform::MakeFolders(Path("Assets"));
  platform::WriteWholeFile(Path("Assets/about.json"),
                           R"({"website": "https://gs.example", "website_label": "gs.example"})");
  Open();
  AboutEvent(platform::InputEvent::Kind::MouseMove, 900, 20);
  EXPECT_EQ(about.hover, 1);
  // A point near the lower right corner of the close box, which covers x 892 to 939 and y 0 to 47.
  EXPECT_EQ(about.canvas->PixelAt(930, 40), 0xC83428u);
  AboutEvent(platform::InputEvent::Kind::MouseMove, 300, 170);
  EXPECT_EQ(about.canvas->PixelAt(930, 40) == 0xC83428u, false);
  EXPECT_EQ(about.canvas->PixelAt(213, 183), 0x4DB5EAu) << "the link is underlined";
  // Leaving the window sends no further move event, so this call has to clear the hover and redraw
  // without the underline.
  HandleAboutPointerLeft();
  EXPECT_EQ(about.hover, -1);
  EXPECT_NE(about.canvas->PixelAt(213, 183), 0x4DB5EAu);
}

}  // namespace
}  // namespace skyvane::testing
