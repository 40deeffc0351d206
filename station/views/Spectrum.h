#pragma once
// The live spectrum: a reader thread that picks up the worker's spectrum
// frame file and keeps the waterfall history, the frame the window shows,
// and the drawing of trace, waterfall and colour bar into a laid-out panel
// with its own cheap repaint.
#include "platform/Canvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skyvane {

inline constexpr int kWaterfallWidth = 512;
inline constexpr int kWaterfallRows = 220;

// The fields of one spectrum frame.
struct SpectrumFrame {
  int64_t sequence = 0;
  int64_t stream = 0;
  double time = 0, centre = 0, sampleRate = 0, power = 0, noise = 0, clipping = 0;
  std::array<float, kWaterfallWidth> bins{};
};

// Reads a frame from raw bytes; false unless there are exactly 2120 bytes,
// the magic matches and the sequence number is above 0.
bool ParseSpectrumFrame(const unsigned char* bytes, size_t size, SpectrumFrame& frame);
// The 2120 bytes of a frame (the worker's layout); used by tests and tools.
std::vector<unsigned char> EncodeSpectrumFrame(const SpectrumFrame& frame);

// The waterfall colour scale for t in 0-1 (clamped, NaN counts as 0), 0xRRGGBB.
platform::Rgb SpectrumColour(double t);

// The reader side's history: noise-floor estimate and the 512 x 220 rows,
// newest first, as 0x00RRGGBB words.
class WaterfallHistory {
 public:
  WaterfallHistory();
  // Adds one new frame: a new stream identifier clears the rows and restarts
  // the floor; the rows move down and the frame becomes row 0.
  void Add(const SpectrumFrame& frame, bool newStream);
  double Floor() const { return floor_; }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 private:
  double floor_ = 0;
  std::vector<uint32_t> pixels_;
};

void StartSpectrumReader();
// What the reader does with the bytes it read: a valid frame that differs
// from the last one (sequence or stream) joins the waterfall and becomes
// the latest frame. True when it did.
bool PublishSpectrumFrame(const unsigned char* bytes, size_t size);
void StopSpectrumReader();
bool SpectrumReaderRunning();
// Takes the newest frame from the reader; true when a new one was taken.
bool TakeSpectrum();
// The frame taken last (all zero before the first).
const SpectrumFrame& TakenSpectrum();
// A taken frame at most 2 s old (and not more than 1 s ahead).
bool SpectrumLive();
// Highest bin of the taken frame (dBFS), at least -160.
double SpectrumPeak();
// The waterfall image, invalid before the first frame.
const platform::Image& WaterfallImage();

void LayoutSpectrum(int x, int y, int w, int h, int waterfallY, int waterfallH, int span);
void DrawSpectrum();
void RedrawSpectrumOnly();
// True while a panel background of the current layout is kept.
bool SpectrumPanelReady();

// dB label of a spectrum grid: tiny font, ending 7 units left of x,
// centred on y.
void ScaleLabel(std::string_view text, int x, int y, platform::Rgb colour);
// Frequency tick label: small font at y, centred on centreX but kept within
// left ... left + width.
void AxisLabel(std::string_view text, int centreX, int y, int left, int width, platform::Rgb colour);
// Left edge of an axis label of a given width.
int AxisLabelX(int textWidth, int centreX, int left, int width);

}  // namespace skyvane
