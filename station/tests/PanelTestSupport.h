#pragma once
// Set-up shared by the tests of the spectrum, the receiver panels, the
// catalogue and history pages and the About window: a clean station with
// the spectrum reader running on the temporary installation, and helpers to
// publish spectrum frames and draw a single view.
#include "tests/StationTestSupport.h"
#include "views/About.h"
#include "views/AudioPanel.h"
#include "views/SDRPanel.h"
#include "views/Spectrum.h"

#include <chrono>
#include <thread>

namespace skyvane::testing {

class PanelTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    CloseAboutWindow();
    StartSpectrumReader();
  }
  void TearDown() override {
    StopSpectrumReader();
    CloseAboutWindow();
    StationTest::TearDown();
  }

  // A flat frame at `level` dBFS, stamped now.
  static SpectrumFrame FlatFrame(int64_t sequence, int64_t stream, float level, double noise = -70) {
    SpectrumFrame f;
    f.sequence = sequence;
    f.stream = stream;
    f.time = double(kNow);
    f.centre = 137900000;
    f.sampleRate = 1024000;
    f.power = -51.25;
    f.noise = noise;
    f.clipping = 0.0012;
    f.bins.fill(level);
    return f;
  }

  // Hands a frame to the reader side and takes it on the main side.
  bool Feed(const SpectrumFrame& frame) {
    auto bytes = EncodeSpectrumFrame(frame);
    if (!PublishSpectrumFrame(bytes.data(), bytes.size())) return false;
    return TakeSpectrum();
  }

  void WriteSpectrumFile(const std::vector<unsigned char>& bytes) {
    platform::WriteWholeFile(Path(ipc::files::kSpectrumFile), std::string(bytes.begin(), bytes.end()));
  }

  // Waits (a bounded time) for the reader thread to publish a new frame.
  static bool TakeWithin(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
      if (TakeSpectrum()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Draws one view on a cleared canvas with fresh hit areas and labels.
  template <typename Draw>
  void DrawOnly(Draw draw) {
    SyncFieldsFromConfig();
    labels_.clear();
    ClearHitAreas();
    BeginDrawing(*canvas_);
    canvas_->FillRect(0, 0, canvas_->Width(), canvas_->Height(), 0x000000);
    draw();
    EndDrawing();
  }

  bool HasArea(int id) const { return FindHitArea(id) != nullptr; }
  std::string Tip(int id) const {
    const HitArea* a = FindHitArea(id);
    return a ? a->text : "<missing>";
  }
};

}  // namespace skyvane::testing
