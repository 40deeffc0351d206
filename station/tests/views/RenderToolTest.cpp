/*
 * Runs the skyvane-render program through the shell and judges it by its exit status and output
 * file: a valid state document must give a PNG of the requested size, and a broken one a failure
 * without a file.
 */
#include "tests/StationTestSupport.h"

#include <cstdlib>

namespace skyvane::testing {
namespace {

class RenderToolTest : public StationTest {};

TEST_F(RenderToolTest, DrawsAPageFromAFixtureIntoAPng) {
  std::string out = Path("settings.png");
  std::string command = std::string(SKYVANE_STAGE_DIR) + "/skyvane-render --state " + SKYVANE_SOURCE_DIR +
                        "/station/tests/fixtures/state-en.json --page 8 --now 1790000002 --size 1400x850 --output " +
                        out + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  platform::Image image = platform::LoadImageFile(out);
  ASSERT_TRUE(image.Valid());
  EXPECT_EQ(image.Width(), 1400);
  EXPECT_EQ(image.Height(), 850);
  // The current page's accent bar in the sidebar, and the orange save button.
  EXPECT_EQ(image.PixelAt(8, 90 + 47 * 8 + 20) & 0xFFFFFF, 0xFF941Fu);
  uint32_t save = image.PixelAt(1400 - 12 - 5, 131 + 30);
  EXPECT_GE((save >> 16) & 0xFF, 0xF0u);
  EXPECT_NEAR(double((save >> 8) & 0xFF), 0x8A, 8);
}

TEST_F(RenderToolTest, RefusesWhatIsNotAStateDocument) {
  // The text breaks off inside an array, so it cannot be parsed.
  platform::WriteWholeFile(Path("bad.json"), "[1, 2");
  std::string command = std::string(SKYVANE_STAGE_DIR) + "/skyvane-render --state " + Path("bad.json") +
                        " --page 0 --output " + Path("x.png") + " 2> /dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(platform::FileExists(Path("x.png")));
}

}  // namespace
}  // namespace skyvane::testing
