#include "tests/StationTestSupport.h"

#include "platform/InstanceLock.h"

#include <cstdlib>
#include <fstream>

namespace skyvane::testing {
namespace {

class PlatformTest : public StationTest {};

platform::Image TestPicture() { return platform::RenderGradient(64, 32, 0x1050A0, 0xE0C020, 0); }

TEST_F(PlatformTest, PngRoundTripIsExactAndOpaque) {
  platform::Image picture = TestPicture();
  ASSERT_TRUE(platform::SavePng(picture, Path("a.png")));
  platform::Image back = platform::LoadImageFile(Path("a.png"));
  ASSERT_TRUE(back.Valid());
  ASSERT_EQ(back.Width(), 64);
  ASSERT_EQ(back.Height(), 32);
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
  for (int shift : {16, 8, 0}) EXPECT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 6);
  EXPECT_EQ(a >> 24, 0xFFu);
}

TEST_F(PlatformTest, BrokenImagesLoadAsInvalid) {
  platform::WriteWholeFile(Path("text.png"), "not an image");
  ASSERT_TRUE(platform::SavePng(TestPicture(), Path("whole.png")));
  std::string png = platform::ReadWholeFile(Path("whole.png")).value_or("");
  platform::WriteWholeFile(Path("cut.png"), png.substr(0, png.size() / 2));
  for (const char* name : {"text.png", "cut.png", "missing.png"})
    EXPECT_FALSE(platform::LoadImageFile(Path(name)).Valid()) << name;
}

TEST_F(PlatformTest, SavesReplaceTheTargetWholeOrNotAtAll) {
  // A picture that another process may be reading is replaced in one step:
  // a reader that opened the earlier file goes on reading it unchanged.
  platform::WriteWholeFile(Path("old.png"), "an earlier file");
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
  EXPECT_FALSE(platform::SavePng(TestPicture(), Path("no-such-folder/a.png")));
}

TEST_F(PlatformTest, ResampleMakesTheRequestedSize) {
  platform::Image small = platform::Resampled(TestPicture(), 16, 8);
  EXPECT_EQ(small.Width(), 16);
  EXPECT_EQ(small.Height(), 8);
  EXPECT_FALSE(platform::Resampled(platform::Image(), 16, 8).Valid());
}

TEST_F(PlatformTest, InstanceLockIsExclusive) {
  std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  {
    platform::InstanceLock first("Skyvane.Test"), second("Skyvane.Test");
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    first.Release();
    EXPECT_TRUE(second.Acquire());
  }
  EXPECT_TRUE(platform::FileExists(Path("Skyvane.Test.lock")));
  if (saved.empty())
    unsetenv("XDG_RUNTIME_DIR");
  else
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(PlatformTest, FolderHelpers) {
  EXPECT_EQ(platform::ParentFolder("/opt/skyvane/bin/"), "/opt/skyvane/");
  EXPECT_EQ(platform::ParentFolder("/opt/"), "/");
  EXPECT_EQ(platform::FolderOf("/data/images/a.png"), "/data/images");
  EXPECT_EQ(platform::FolderOf("a.png"), "");
  platform::WriteWholeFile(Path("m1"), "1");
  platform::WriteWholeFile(Path("m3"), "3");
  EXPECT_TRUE(platform::MoveWithoutReplacing(Path("m1"), Path("m2")));
  EXPECT_FALSE(platform::MoveWithoutReplacing(Path("m3"), Path("m2")));
  EXPECT_EQ(platform::ReadWholeFile(Path("m2")).value_or(""), "1");
}

}  // namespace
}  // namespace skyvane::testing
