/*
 * Checks image files, drawing, background loading, the single-instance lock and path helpers
 * against real files in the fixture's folder. Pictures come from a Canvas or a small gradient,
 * pass through a save, a load or a scaling, and are compared as 0xAARRGGBB values. Loading and
 * scaling report failure through an image whose Valid() is false, whereas saving returns a bool.
 * The lock test changes XDG_RUNTIME_DIR for the whole process and therefore puts it back at its
 * end.
 */
#include "tests/StationTestSupport.h"

#include "platform/ImageLoader.h"
#include "platform/InstanceLock.h"

#include <cstdlib>
#include <fstream>

namespace skyvane::testing {
namespace {

class PlatformTest : public StationTest {};

// The two colours differ in red, green and blue, so swapped channels would show up in a
// comparison.
platform::Image TestPicture() { return platform::RenderGradient(64, 32, 0x1050A0, 0xE0C020, 0); }

TEST_F(PlatformTest, PngRoundTripIsExactAndOpaque) {
  platform::Image picture = TestPicture();
  ASSERT_TRUE(platform::SavePng(picture, Path("a.png")));
  platform::Image back = platform::LoadImageFile(Path("a.png"));
  ASSERT_TRUE(back.Valid());
  ASSERT_EQ(back.Width(), 64);
  ASSERT_EQ(back.Height(), 32);
  // Steps of 7 and 9 sample 40 points. The whole value is compared, alpha included.
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 64; x += 9) EXPECT_EQ(back.PixelAt(x, y), picture.PixelAt(x, y)) << x << "," << y;
}

TEST_F(PlatformTest, JpegRoundTripIsClose) {
  platform::Image picture = TestPicture();
  ASSERT_TRUE(platform::SaveJpeg(picture, Path("a.jpg"), 95));
  platform::Image back = platform::LoadImageFile(Path("a.jpg"));
  ASSERT_TRUE(back.Valid());
  EXPECT_EQ(back.Width(), 64);
  uint32_t a = back.PixelAt(30, 16), b = picture.PixelAt(30, 16);
  // JPEG is lossy, so each channel may be off by up to 6. It stores no alpha, so the loader has to
  // fill in 0xFF.
  for (int shift : {16, 8, 0}) EXPECT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 6);
  EXPECT_EQ(a >> 24, 0xFFu);
}

TEST_F(PlatformTest, BrokenImagesLoadAsInvalid) {
  platform::WriteWholeFile(Path("text.png"), "not an image");
  ASSERT_TRUE(platform::SavePng(TestPicture(), Path("whole.png")));
  std::string png = platform::ReadWholeFile(Path("whole.png")).value_or("");
  // The cut file still begins with a valid PNG signature, so looking at the signature is not
  // enough: a picture that ends early must not load in part.
  platform::WriteWholeFile(Path("cut.png"), png.substr(0, png.size() / 2));
  for (const char* name : {"text.png", "cut.png", "missing.png"})
    EXPECT_FALSE(platform::LoadImageFile(Path(name)).Valid()) << name;
}

TEST_F(PlatformTest, SavesReplaceTheTargetWholeOrNotAtAll) {
  // A picture that another process may be reading is replaced in one step:
  // a reader that opened the earlier file goes on reading it unchanged.
  platform::WriteWholeFile(Path("old.png"), "an earlier file");
  // Opened before the save but read only after it. Had the file been overwritten in place, the
  // line would hold PNG data.
  std::ifstream reader(Path("old.png"));
  ASSERT_TRUE(platform::SavePng(TestPicture(), Path("old.png")));
  std::string seen;
  std::getline(reader, seen);
  EXPECT_EQ(seen, "an earlier file");
  EXPECT_EQ(platform::LoadImageFile(Path("old.png")).Width(), 64);
  EXPECT_FALSE(platform::FileExists(Path("old.png.part")));
  // A save that cannot land reports it and leaves no part file behind.
  platform::MakeFolders(Path("taken.png"));
  platform::MakeFolders(Path("taken.jpg"));
  EXPECT_FALSE(platform::SavePng(TestPicture(), Path("taken.png")));
  EXPECT_FALSE(platform::SaveJpeg(TestPicture(), Path("taken.jpg"), 90));
  for (const char* name : {"taken.png.part", "taken.jpg.part"}) EXPECT_FALSE(platform::FileExists(Path(name))) << name;
  // Here even the part file cannot be created.
  EXPECT_FALSE(platform::SavePng(TestPicture(), Path("no-such-folder/a.png")));
}

TEST_F(PlatformTest, ResampleMakesTheRequestedSize) {
  platform::Image small = platform::Resampled(TestPicture(), 16, 8);
  EXPECT_EQ(small.Width(), 16);
  EXPECT_EQ(small.Height(), 8);
  EXPECT_FALSE(platform::Resampled(platform::Image(), 16, 8).Valid());
}

TEST_F(PlatformTest, HalvedAveragesEachSquareOfFour) {
  platform::Canvas picture(5, 3);  // an odd last column and row are dropped
  picture.FillRect(0, 0, 5, 3, 0x000000);
  picture.FillRect(0, 0, 1, 1, 0xFF0000);   // one red pixel of the first square
  picture.FillRect(2, 0, 2, 2, 0x204060);   // the whole second square
  picture.FillRect(0, 1, 1, 1, 0x00FF00, 128);
  // 5 by 3 becomes 2 by 1: the fifth column and third row have no partner.
  platform::Image half = platform::Halved(picture.Pixels());
  ASSERT_TRUE(half.Valid());
  EXPECT_EQ(half.Width(), 2);
  EXPECT_EQ(half.Height(), 1);
  uint32_t first = half.PixelAt(0, 0);
  EXPECT_EQ(first >> 24, 0xFFu) << "opaque in, opaque out";
  // 255 / 4 = 63.75 must round to 64, which is 0x40; cutting would give 0x3F.
  EXPECT_EQ((first >> 16) & 0xFF, 0x40u);  // 255 / 4, rounded
  EXPECT_EQ((first >> 8) & 0xFF, 0x20u);   // 128 over black, a quarter of it
  // Four equal pixels must average to exactly their own colour.
  EXPECT_EQ(half.PixelAt(1, 0), 0xFF204060u);
  // A width of 1 halves to 0, so there is no picture to return.
  EXPECT_FALSE(platform::Halved(platform::Image::Blank(1, 4)).Valid());
}

TEST_F(PlatformTest, LinesAndRectanglesAtOnceGiveThePixelsOfOneByOne) {
  // Lines that neither cross nor touch, rectangles that do not overlap.
  const std::vector<int> lines = {3, 4, 40, 9, 10, 30, 10, 14, 50, 50, 20, 35, 5, 60, 60, 60};
  // Four numbers per rectangle: x, y, width, height. Overlaps would blend twice when drawn one by
  // one at opacity 90, but perhaps once when drawn together.
  const std::vector<int> rects = {2, 2, 10, 3, 30, 40, 7, 7, 50, 5, 1, 1};
  platform::Canvas one(64, 64), all(64, 64);
  for (platform::Canvas* c : {&one, &all}) c->FillRect(0, 0, 64, 64, 0x101820);
  for (size_t i = 0; i < lines.size(); i += 4) one.Line(lines[i], lines[i + 1], lines[i + 2], lines[i + 3], 0xE0C040);
  for (size_t i = 0; i < rects.size(); i += 4) one.FillRect(rects[i], rects[i + 1], rects[i + 2], rects[i + 3], 0x40A0E0, 90);
  // Lines go before rectangles, as on the other canvas. The order counts because the first
  // rectangle covers the start of the first line at 3,4, and a translucent fill depends on what
  // lies beneath.
  all.Segments(lines, 0xE0C040);
  all.FillRects(rects, 0x40A0E0, 90);
  // The line ends may be smoothed a little differently (a lone straight
  // line takes a rasteriser of its own): the same pixels within a few steps.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int shift : {16, 8, 0})
        ASSERT_NEAR(int((all.PixelAt(x, y) >> shift) & 0xFF), int((one.PixelAt(x, y) >> shift) & 0xFF), 24)
            << "at " << x << "," << y;
}

TEST_F(PlatformTest, ImageLoaderReadsAwayFromTheCaller) {
  platform::Canvas picture(80, 40);
  picture.FillRect(0, 0, 80, 40, 0x3070B0);
  ASSERT_TRUE(platform::SavePng(picture.Pixels(), Path("wide.png")));
  platform::WriteWholeFile(Path("broken.png"), "not a picture");
  platform::ImageLoader loader;
  loader.Request("a", Path("wide.png"), 20, 10);
  loader.Request("a", Path("wide.png"), 20, 10);  // asked for once
  loader.Request("b", Path("broken.png"), 20, 10);
  loader.Request("c", Path("missing.png"), 20, 10);
  // Loading runs apart from the caller, so taking results without this wait could return only some
  // of them.
  loader.WaitUntilIdle();
  EXPECT_FALSE(loader.Busy());
  std::vector<platform::ImageLoader::Loaded> loaded = loader.TakeLoaded();
  // Four requests give three results. Failed loads are delivered too, as invalid images, so a
  // caller can tell them from loads still under way.
  ASSERT_EQ(loaded.size(), 3u);
  // Results are sorted by key so that the checks do not depend on the order in which loads finish.
  std::sort(loaded.begin(), loaded.end(), [](const auto& p, const auto& q) { return p.key < q.key; });
  EXPECT_EQ(loaded[0].key, "a");
  ASSERT_TRUE(loaded[0].image.Valid());
  EXPECT_EQ(loaded[0].image.Width(), 20);
  EXPECT_EQ(loaded[0].image.PixelAt(10, 5) & 0xFFFFFF, 0x3070B0u);
  EXPECT_FALSE(loaded[1].image.Valid()) << "a file that is no picture";
  EXPECT_FALSE(loaded[2].image.Valid()) << "a missing file";
  // Results are handed over once; a second call finds nothing.
  EXPECT_TRUE(loader.TakeLoaded().empty());
  // Once taken, a key can be asked for again (a preview that failed, say).
  loader.Request("c", Path("wide.png"), 8, 4);
  loader.WaitUntilIdle();
  loaded = loader.TakeLoaded();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].image.Height(), 4);
}

TEST_F(PlatformTest, InstanceLockIsExclusive) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned. An unset
  // and an empty variable both become "" and are both restored as unset.
  std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  // Puts the lock file in the test folder, away from the user's real runtime folder.
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  {
    // Both locks live in one process and must still exclude each other. POSIX fcntl record locks
    // belong to the process and would let the second one through.
    platform::InstanceLock first("Skyvane.Test"), second("Skyvane.Test");
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    first.Release();
    EXPECT_TRUE(second.Acquire());
  }
  // The file remains after both locks are gone, so its presence does not mean that the lock is
  // held.
  EXPECT_TRUE(platform::FileExists(Path("Skyvane.Test.lock")));
  if (saved.empty())
    unsetenv("XDG_RUNTIME_DIR");
  else
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(PlatformTest, FolderHelpers) {
  // ParentFolder takes and returns a closing slash; FolderOf returns none, and gives an empty
  // string for a bare file name.
  EXPECT_EQ(platform::ParentFolder("/opt/skyvane/bin/"), "/opt/skyvane/");
  EXPECT_EQ(platform::ParentFolder("/opt/"), "/");
  EXPECT_EQ(platform::FolderOf("/data/images/a.png"), "/data/images");
  EXPECT_EQ(platform::FolderOf("a.png"), "");
  platform::WriteWholeFile(Path("m1"), "1");
  platform::WriteWholeFile(Path("m3"), "3");
  EXPECT_TRUE(platform::MoveWithoutReplacing(Path("m1"), Path("m2")));
  // A plain rename would silently replace m2. The refusal is what keeps an existing file's
  // content, here "1".
  EXPECT_FALSE(platform::MoveWithoutReplacing(Path("m3"), Path("m2")));
  EXPECT_EQ(platform::ReadWholeFile(Path("m2")).value_or(""), "1");
}

}  // namespace
}  // namespace skyvane::testing
