/*
 * These tests follow a spectrum frame from its bytes to the screen: parsing, the noise floor and
 * colours of the waterfall, the file reader, the age check and the drawing. A frame is taken when
 * its sequence or its stream differs from the last one, and a new stream starts the waterfall
 * over. Drawing has two paths, a full frame that lays the panel out and a cheaper one that
 * repaints only the panel, and program counters tell which ran. The reader works on its own
 * thread, so file tests wait with a time limit.
 */
#include "tests/PanelTestSupport.h"

#include <cmath>
#include <functional>

namespace skyvane::testing {
namespace {

class SpectrumTest : public PanelTest {
 protected:
  // Drops the alpha byte so that a waterfall pixel can be compared with a plain colour. Any column
  // will do for flat frames, whose bins are all equal.
  static uint32_t Row(const platform::Image& image, int row, int x = 100) { return image.PixelAt(x, row) & 0xFFFFFF; }
};

TEST_F(SpectrumTest, OnlyWellFormedFramesAreRead) {
  SpectrumFrame frame = FlatFrame(7, 3, -60);
  auto good = EncodeSpectrumFrame(frame);
  SpectrumFrame read;
  ASSERT_TRUE(ParseSpectrumFrame(good.data(), good.size(), read));
  EXPECT_EQ(read.sequence, 7);
  EXPECT_EQ(read.stream, 3);
  EXPECT_DOUBLE_EQ(read.centre, 137900000);
  EXPECT_DOUBLE_EQ(read.clipping, 0.0012);
  EXPECT_FLOAT_EQ(read.bins[511], -60);

  // Changes one bit in each of the eight leading bytes in turn, so a check of only part of the
  // magic would be noticed.
  for (size_t at = 0; at < 8; ++at) {
    auto foreign = good;
    foreign[at] ^= 0x20;
    EXPECT_FALSE(ParseSpectrumFrame(foreign.data(), foreign.size(), read)) << "magic byte " << at;
  }
  EXPECT_FALSE(ParseSpectrumFrame(good.data(), good.size() - 1, read));
  // Sequence numbers have to be positive; zero is refused like a negative one.
  for (int64_t sequence : {0, -5}) {
    auto bytes = EncodeSpectrumFrame(FlatFrame(sequence, 3, -60));
    EXPECT_FALSE(ParseSpectrumFrame(bytes.data(), bytes.size(), read)) << sequence;
  }
}

// Colours are interpolated between knees and clamped at both ends, and NAN counts as the bottom.
// Half way between 0 and 0.25, red is (3 + 10) / 2 = 6.5, rounded to 7, which gives the 0x07 of
// the last case.
TEST_F(SpectrumTest, ColourScaleEndsAndKnees) {
  struct Case {
    double t;
    Rgb colour;
  } cases[] = {
      {0, 0x030823},     {-3, 0x030823},   {NAN, 0x030823}, {0.25, 0x0A1E96}, {0.5, 0x28EBFF},
      {0.65, 0xFFFFFF},  {0.8, 0xFFEB14},  {1, 0xFF1808},   {7, 0xFF1808},    {0.125, 0x07135D},
  };
  for (const auto& c : cases) EXPECT_EQ(SpectrumColour(c.t), c.colour) << c.t;
}

TEST_F(SpectrumTest, FloorStartsAtZeroAndFollowsTheNoise) {
  WaterfallHistory history;
  SpectrumFrame f = FlatFrame(1, 0, -60, -70);
  history.Add(f, false);
  // The floor aims at the reported noise less 4 dB, here -74, and covers 5 % of the remaining
  // distance with each frame. From 0 the first step gives -3.7; after 60 frames 0.95^60 of the
  // distance is left.
  EXPECT_NEAR(history.Floor(), 0.05 * -74, 1e-9);
  for (int n = 2; n <= 60; ++n) history.Add(f, false);
  EXPECT_NEAR(history.Floor(), -74 * (1 - std::pow(0.95, 60)), 1e-9);

  // A new stream starts from the reported noise at once and clears the rows.
  history.Add(FlatFrame(61, 9, -54, -70), true);
  EXPECT_DOUBLE_EQ(history.Floor(), -74);
  // The level -54 is 20 dB above the floor of -74, the full span of the scale, so it gets the top
  // colour.
  EXPECT_EQ(history.Pixels()[0], SpectrumColour(20.0 / 20));
  EXPECT_EQ(history.Pixels()[kWaterfallWidth], 0u);
}

TEST_F(SpectrumTest, RowsMoveDownNewestFirst) {
  // Levels 4, 8 and 12 dB above a floor fixed by the first frame of stream 2.
  ASSERT_TRUE(Feed(FlatFrame(1, 2, -70, -70)));
  ASSERT_TRUE(Feed(FlatFrame(2, 2, -66, -70)));
  ASSERT_TRUE(Feed(FlatFrame(3, 2, -62, -70)));
  const platform::Image& image = WaterfallImage();
  ASSERT_TRUE(image.Valid());
  EXPECT_EQ(image.Width(), 512);
  EXPECT_EQ(image.Height(), 220);
  double floor2 = -74, floor3 = 0.95 * floor2 + 0.05 * -74;  // unchanged noise keeps it at -74
  EXPECT_EQ(Row(image, 0), SpectrumColour((-62 - floor3) / 20));
  EXPECT_EQ(Row(image, 1), SpectrumColour((-66 - floor2) / 20));
  EXPECT_EQ(Row(image, 2), SpectrumColour((-70 + 74) / 20.0));
  EXPECT_EQ(Row(image, 3), 0u);
  EXPECT_EQ(Row(image, 219), 0u);
}

TEST_F(SpectrumTest, ReaderTakesNewFramesFromTheFile) {
  WriteSpectrumFile(EncodeSpectrumFrame(FlatFrame(5, 1, -60)));
  ASSERT_TRUE(TakeWithin(2000));
  EXPECT_EQ(TakenSpectrum().sequence, 5);
  // The file still holds sequence 5 of stream 1, so reading it again must not add another row.
  EXPECT_FALSE(TakeWithin(60)) << "the same frame again is not new";

  // Same sequence, other stream: taken, and the waterfall starts over.
  WriteSpectrumFile(EncodeSpectrumFrame(FlatFrame(5, 2, -60)));
  ASSERT_TRUE(TakeWithin(2000));
  EXPECT_EQ(TakenSpectrum().stream, 2);
  EXPECT_NE(Row(WaterfallImage(), 0), 0u);
  EXPECT_EQ(Row(WaterfallImage(), 1), 0u);

  // Short and foreign files are never shown.
  auto shortFrame = EncodeSpectrumFrame(FlatFrame(6, 2, -60));
  shortFrame.pop_back();
  WriteSpectrumFile(shortFrame);
  EXPECT_FALSE(TakeWithin(80));
  auto foreign = EncodeSpectrumFrame(FlatFrame(7, 2, -60));
  foreign[7] = 'X';
  WriteSpectrumFile(foreign);
  EXPECT_FALSE(TakeWithin(80));
  // Rejected files leave the last good frame in place.
  EXPECT_EQ(TakenSpectrum().sequence, 5);
}

TEST_F(SpectrumTest, LivenessFollowsTheFrameAge) {
  struct Case {
    double offset;  // frame time - now, seconds
    // A frame is live while it is less than 2 s old and at most 1 s ahead of the clock: exactly -2
    // is already too old, exactly 1 still counts.
    bool live;
  } cases[] = {{-3, false}, {-2, false}, {-1.9, true}, {0, true}, {0.5, true}, {1, true}, {1.5, false}};
  int64_t sequence = 1;
  for (const auto& c : cases) {
    SpectrumFrame f = FlatFrame(sequence++, 1, -60);
    f.time = kNow + c.offset;
    ASSERT_TRUE(Feed(f));
    EXPECT_EQ(SpectrumLive(), c.live) << c.offset;
  }
  // Starting the reader forgets the frame taken before, so liveness cannot carry over from an
  // earlier run.
  StartSpectrumReader();
  EXPECT_FALSE(SpectrumLive()) << "nothing taken yet";
}

TEST_F(SpectrumTest, TraceStaysInsideThePanel) {
  SpectrumFrame f = FlatFrame(1, 1, -60, -70);
  for (int i = 0; i < 256; ++i) f.bins[size_t(i)] = 12;      // above 0 dBFS
  for (int i = 256; i < 512; ++i) f.bins[size_t(i)] = -150;  // below the span
  ASSERT_TRUE(Feed(f));
  program.currentPage = 3;
  DrawOnly([] {
    // The trace rectangle is 512 wide for 512 bins, one pixel each from x = 100. So x = 150 falls
    // in the strong half and x = 500 in the weak one.
    LayoutSpectrum(100, 100, 512, 200, 320, 100, 100);
    DrawSpectrum();
  });
  // Strong bins (noise + 12 dB or more) are red, the others yellow.
  EXPECT_EQ(canvas_->PixelAt(150, 100), 0xFF1818u);
  EXPECT_EQ(canvas_->PixelAt(150, 101), 0xFF1818u);
  EXPECT_EQ(canvas_->PixelAt(500, 300), 0xFFD840u);
  EXPECT_EQ(canvas_->PixelAt(150, 99), 0u);
  EXPECT_EQ(canvas_->PixelAt(500, 301), 0u);
  EXPECT_EQ(canvas_->PixelAt(500, 200), 0u);
  // Clamping concerns the drawing only; the peak still reports the true level.
  EXPECT_DOUBLE_EQ(SpectrumPeak(), 12);
  // Waterfall stretched into its rectangle; the colour bar beside it is hot on top.
  EXPECT_NE(canvas_->PixelAt(300, 320), 0u);
  EXPECT_EQ(canvas_->PixelAt(300, 421), 0u);
  Rgb hot = canvas_->PixelAt(619, 320), cold = canvas_->PixelAt(619, 418);
  EXPECT_EQ(hot >> 16, 0xFFu);
  EXPECT_LT(hot & 0xFF, 0x30u);
  EXPECT_GT(cold & 0xFF, cold >> 16);
  EXPECT_EQ(canvas_->PixelAt(619, 319), 0u);
}

TEST_F(SpectrumTest, PartialRedrawOnlyOverItsOwnLayout) {
  ASSERT_TRUE(Feed(FlatFrame(1, 1, -60)));
  program.currentPage = 3;
  // The partial redraw relies on the positions left by the last layout, so the page and the live
  // state at that time are remembered with it.
  DrawOnly([] { LayoutSpectrum(100, 100, 512, 200, 320, 100, 100); });
  EXPECT_EQ(program.spectrumLayoutPage, 3);
  EXPECT_TRUE(program.spectrumLiveAtLayout);

  struct Case {
    const char* what;
    std::function<void()> change;
    bool redraws;
  } cases[] = {
      {"plain", [] {}, true},
      {"context menu", [] { ui.contextMenuOpen = true; }, false},
      {"sample-rate list", [] { ui.sampleRateListOpen = true; }, false},
      {"other page", [] { program.currentPage = 2; }, false},
      {"shutting down", [] { program.shuttingDown = true; }, false},
      {"about open", [] { OpenAboutWindow(); }, false},
  };
  for (const auto& c : cases) {
    // Undoes the previous case first, so that each change alone decides whether the panel may be
    // painted over.
    ui.contextMenuOpen = ui.sampleRateListOpen = program.shuttingDown = false;
    program.currentPage = 3;
    CloseAboutWindow();
    c.change();
    int64_t before = program.counters.spectrumFrames;
    RedrawSpectrumOnly();
    EXPECT_EQ(program.counters.spectrumFrames - before, c.redraws ? 1 : 0) << c.what;
  }
}

TEST_F(SpectrumTest, TickRepaintsThePanelAloneWhileLive) {
  ASSERT_TRUE(LoadState(BasicState()));
  program.currentPage = 3;
  // Starts from a fresh poll time and no pending redraw, so the full frames counted below come
  // from the spectrum and not from other work of Tick().
  program.lastPollMs = platform::MonotonicMs();
  program.redrawNeeded = false;
  Frame();
  EXPECT_TRUE(Drawn("No active IQ stream"));

  // Ticks until the reader thread has seen the file and the tick drew it
  // (bounded: 2 s).
  auto tickUntil = [this](auto drawn) {
    // The condition is tested before each wait, so ticking stops at the first frame that satisfies
    // it and the exact counts below hold.
    for (int waited = 0; waited < 2000 && !drawn(); waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Tick();
    }
  };

  // The first live frame needs a full frame to lay the panel out.
  int64_t full = program.counters.fullFrames;
  WriteSpectrumFile(EncodeSpectrumFrame(FlatFrame(1, 1, -60)));
  tickUntil([&] { return program.counters.fullFrames > full; });
  EXPECT_EQ(program.counters.fullFrames, full + 1);
  EXPECT_EQ(program.spectrumLayoutPage, 3);

  // The next ones only repaint the panel.
  WriteSpectrumFile(EncodeSpectrumFrame(FlatFrame(2, 1, -58)));
  tickUntil([&] { return program.counters.spectrumFrames > 0; });
  EXPECT_EQ(program.counters.fullFrames, full + 1);
  EXPECT_EQ(program.counters.spectrumFrames, 1);

  // Liveness lost: a full frame shows the idle state again.
  platform::FixUtcSeconds(kNow + 5);
  Tick();
  EXPECT_EQ(program.counters.fullFrames, full + 2);

  Json log = Json::parse(PerformanceLogText());
  EXPECT_EQ(log["spectrum_sequence"], 2);
  EXPECT_DOUBLE_EQ(log["spectrum_time"].get<double>(), double(kNow));
  EXPECT_EQ(log["spectrum_frames"], 1);
}

}  // namespace
}  // namespace skyvane::testing
