/*
 * These tests cover the drawing helpers shared by the pages: scaling from logical to device
 * pixels, the cache of gradient images, the shortening of labels, and glyphs. The helpers draw on
 * the canvas last given to BeginDrawing and use the global theme for resolution and cache, so the
 * fixture selects its canvas before each test. Results are checked by pixels, by the number of
 * cache entries and by their size in bytes.
 */
#include "tests/StationTestSupport.h"

namespace skyvane::testing {
namespace {

class ThemeTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    BeginDrawing(*canvas_);
  }
  static int Alpha(const platform::Image& image, int x, int y) { return int(image.PixelAt(x, y) >> 24); }
};

TEST_F(ThemeTest, GradientKeyUsesDeviceSizesAndColourValues) {
  // Colours appear in the key with red as the lowest byte: 0x20281A is 32 + 256 * 40 + 65536 * 26
  // = 1714208.
  EXPECT_EQ(GradientKey(300, 36, 0x20281A, 0x0E1117, 5), "300:36:1714208:1511694:5");
  EXPECT_EQ(ColourValue(0xFF941F), 255u + 256u * 148u + 65536u * 31u);
}

TEST_F(ThemeTest, ScalingRoundsAndUnscales) {
  theme.dpiX = 144;
  theme.dpiY = 120;
  // 144 dpi is a factor of 1.5 and 120 dpi one of 1.25, so the axes scale separately. Going back,
  // 5 / 1.5 = 3.33 rounds to 3, the value it came from.
  EXPECT_EQ(ScaleX(1668), 2502);
  EXPECT_EQ(ScaleY(944), 1180);
  EXPECT_EQ(ScaleX(3), 5);  // 4.5 rounds up
  EXPECT_EQ(UnscaleX(2502), 1668);
  EXPECT_EQ(UnscaleX(5), 3);
  theme.dpiX = theme.dpiY = 96;
}

// The radius is part of an entry's identity, while drawing the same gradient twice shares one
// image. A zero width or height must not leave an entry behind.
TEST_F(ThemeTest, CacheEntriesPerRadiusAndNoneForEmptySizes) {
  GradientRoundRect(10, 10, 0, 40, 0x101010, 0x202020, 4);
  GradientRoundRect(10, 10, 40, 0, 0x101010, 0x202020, 4);
  EXPECT_EQ(GradientCacheEntries(), 0);
  GradientRoundRect(10, 10, 40, 20, 0x101010, 0x202020, 0);
  GradientRoundRect(10, 10, 40, 20, 0x101010, 0x202020, 0);
  EXPECT_EQ(GradientCacheEntries(), 1);
  GradientRoundRect(10, 10, 40, 20, 0x101010, 0x202020, 6);
  EXPECT_EQ(GradientCacheEntries(), 2);
  EXPECT_EQ(theme.gradientBytes, 2 * 40 * 20 * 4);
}

TEST_F(ThemeTest, RoundedEntryHasTransparentCornersSquareOneIsOpaque) {
  platform::Image square = CachedGradient(40, 20, 0x102030, 0x405060, 0);
  platform::Image rounded = CachedGradient(40, 20, 0x102030, 0x405060, 8);
  EXPECT_EQ(Alpha(square, 0, 0), 255);
  EXPECT_EQ(Alpha(square, 39, 19), 255);
  EXPECT_EQ(Alpha(rounded, 0, 0), 0);
  EXPECT_EQ(Alpha(rounded, 39, 19), 0);
  EXPECT_EQ(Alpha(rounded, 20, 10), 255);
  // Vertical: top row near the top colour, bottom row near the bottom one.
  EXPECT_NEAR(int((square.PixelAt(20, 0) >> 16) & 0xFF), 0x10, 3);
  EXPECT_NEAR(int((square.PixelAt(20, 19) >> 16) & 0xFF), 0x40, 3);
}

TEST_F(ThemeTest, BudgetFlushesEverythingBeforeTheEntryThatWouldExceedIt) {
  // 2048 x 2048 x 4 = 16 MiB: three fit in 48 MiB exactly, a fourth does not.
  for (Rgb c : {0x010101u, 0x020202u, 0x030303u}) CachedGradient(2048, 2048, c, 0, 0);
  // Reaching the budget exactly is allowed. The next entry, 10 * 10 * 4 = 400 bytes, would exceed
  // it, so the three old ones go first and only the new one remains.
  EXPECT_EQ(theme.gradientBytes, kGradientBudget);
  EXPECT_EQ(GradientCacheEntries(), 3);
  CachedGradient(10, 10, 0x040404, 0, 0);
  EXPECT_EQ(GradientCacheEntries(), 1);
  EXPECT_EQ(theme.gradientBytes, 400);
  FlushGradientCache();
  EXPECT_EQ(GradientCacheEntries(), 0);
  EXPECT_EQ(theme.gradientBytes, 0);
}

TEST_F(ThemeTest, WithoutTheServiceGradientsDrawButAreNotCached) {
  // Without the service the rectangle is still painted; only the storing is left out.
  theme.gradientService = false;
  GradientRoundRect(0, 0, 100, 50, 0xFF0000, 0xFF0000, 0);
  EXPECT_EQ(GradientCacheEntries(), 0);
  EXPECT_EQ(canvas_->PixelAt(50, 25), 0xFF0000u);
}

TEST_F(ThemeTest, LabelShortensOneCharacterPerRound) {
  const std::string text = "Worker unavailable or starting";
  std::string fitted = FitLabel(text, kBodyFont, 80);
  ASSERT_NE(fitted, text);
  ASSERT_GE(fitted.size(), 3u);
  // The ellipsis is one character but three bytes in UTF-8, hence the 3 in the size arithmetic.
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "\xE2\x80\xA6");
  std::string head = fitted.substr(0, fitted.size() - 3);
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_LE(TextWidth(fitted, kBodyFont), 80);
  // One more character would not fit: the rounds stopped at the first fit.
  std::string longer = text.substr(0, head.size() + 1) + "\xE2\x80\xA6";
  EXPECT_GT(TextWidth(longer, kBodyFont), 80);

  EXPECT_EQ(FitLabel("W", kTitleFont, 1), "W") << "one character is never shortened";
  // When not even one letter fits, the ellipsis alone remains, although it too is wider than 1.
  EXPECT_EQ(FitLabel("WWWW", kTitleFont, 1), "\xE2\x80\xA6");
  EXPECT_EQ(FitLabel("Élévation maximale", kBodyFont, 40).substr(0, 2), "\xC3\x89") << "cut on characters";
  // A width of 0 returns the text unshortened.
  EXPECT_EQ(FitLabel(text, kBodyFont, 0), text);
}

TEST_F(ThemeTest, PictureGlyphIgnoresTheSmallFlag) {
  platform::Canvas a(40, 40), b(40, 40);
  LoadFonts(a, 96, 96);
  LoadFonts(b, 96, 96);
  // BeginDrawing switches the target canvas, so it has to come before each glyph; fonts are loaded
  // for each canvas separately.
  BeginDrawing(a);
  DrawGlyph(0xE91B, 5, 5, 0xFFFFFF, false);
  BeginDrawing(b);
  DrawGlyph(0xE91B, 5, 5, 0xFFFFFF, true);
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(a.PixelAt(x, y), b.PixelAt(x, y)) << x << "," << y;
      lit += a.PixelAt(x, y) != 0;
    }
  // Guards the comparison above, which two blank canvases would also pass.
  EXPECT_GT(lit, 40);
  EXPECT_EQ(a.PixelAt(5, 12), 0xFFFFFFu) << "left edge of the frame";
}

TEST_F(ThemeTest, IconCodesMapToTheIconFontOrDrawNothing) {
  EXPECT_NE(IconCodepoint(0xE80F), 0u);
  EXPECT_TRUE(IsDrawnGlyph(0xE88E));
  platform::Canvas c(40, 40);
  LoadFonts(c, 96, 96);
  BeginDrawing(c);
  // A code without an icon leaves the canvas untouched, with no placeholder box.
  DrawGlyph(0x1234, 5, 5, 0xFFFFFF, false);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(c.PixelAt(x, y), 0u);
  DrawGlyph(0xE713, 5, 5, 0xFFFFFF, false);
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) lit += c.PixelAt(x, y) != 0;
  EXPECT_GT(lit, 20) << "the settings icon draws from the installed icon font";
}

}  // namespace
}  // namespace skyvane::testing
