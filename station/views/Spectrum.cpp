/*
 * Polls the spectrum frame file on a background thread, builds the waterfall from it, and paints
 * trace and waterfall on the main thread. Bytes go from ReadOnce through PublishSpectrumFrame into
 * the mutex-guarded Shared; TakeSpectrum then copies them into the main thread's Shown, which the
 * drawing code reads without a lock. A full frame calls LayoutSpectrum once the panel's backdrop
 * is painted and before DrawSpectrum, because it saves those pixels. RedrawSpectrumOnly later
 * restores them and draws the newest trace over them, which avoids repainting the whole window.
 */
#include "views/Spectrum.h"

#include "core/Actions.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "core/Model.h"
#include "core/Program.h"
#include "platform/Clock.h"
#include "platform/CrashHandler.h"
#include "views/About.h"
#include "views/Controls.h"
#include "views/FrameProfile.h"
#include "views/Theme.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace skyvane {
namespace {
constexpr const char* kUnit = "Spectrum";
namespace layout = ipc::spectrum_frame;

constexpr int kReaderPeriodMs = 15;
constexpr Rgb kTraceStrong = 0xFF1818, kTrace = 0xFFD840, kCentreMarker = 0xFF941F;

// Copies through memcpy because a field may sit at an offset that is not aligned for T, where a
// pointer cast would be undefined behaviour.
template <typename T>
T ReadLittle(const unsigned char* bytes, int offset) {
  T value;
  memcpy(&value, bytes + offset, sizeof value);  // the station is little-endian
  return value;
}

template <typename T>
void WriteLittle(std::vector<unsigned char>& bytes, int offset, T value) {
  memcpy(bytes.data() + offset, &value, sizeof value);
}

// The state the reader thread shares with the main thread: only touched
// with the mutex held.
struct Shared {
  std::mutex mutex;
  int64_t lastSequence = 0, lastStream = 0;  // of the last frame published
  std::array<unsigned char, layout::kFrameBytes> latest{};
  // Goes up by one per published frame and starts again at 0 with each Shared; TakeSpectrum
  // compares it with its own copy to see whether anything is new.
  int64_t counter = 0;
  WaterfallHistory history;
};

// The main thread creates and destroys shared and sets path while no reader thread runs, so
// neither needs a lock of its own; stop is atomic because both threads use it at once.
struct Reader {
  std::unique_ptr<Shared> shared;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::string path;
};
Reader reader;

// Main-thread view of the spectrum.
struct Shown {
  SpectrumFrame frame;
  int64_t counter = 0;
  std::vector<uint32_t> waterfall;
  platform::Image image;
  // The panel laid out by the last full frame.
  int x = 0, y = 0, w = 0, h = 0, waterfallY = 0, waterfallH = 0, span = 100;
  platform::Image background;
};
// Belongs to the main thread alone, hence no mutex; the reader's data gets here by copy in
// TakeSpectrum.
Shown shown;

// One reader cycle: read the file, publish the frame when it is new.
void ReadOnce() {
  unsigned char bytes[layout::kFrameBytes];
  FILE* file = fopen(reader.path.c_str(), "rb");
  if (!file) return;
  size_t got = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  // A short read needs no handling here: got is then below the frame size and the parser refuses
  // it, so the next cycle tries again.
  PublishSpectrumFrame(bytes, got);
}

// The stop flag is looked at once per cycle, so a stop request waits for at most one read and one
// sleep.
void ReaderLoop() {
  while (!reader.stop.load()) {
    ReadOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(kReaderPeriodMs));
  }
}

// Maps a level to a y position, with 0 at the top edge and -span at the bottom; levels outside
// that range stick to the nearer edge. With top 100, height 200 and span 100, a level of -50 gives
// 100 + 200 * 50 / 100 = 200.
int PointY(double value, int top, int height, int span) {
  double depth = std::clamp(-value, 0.0, double(span));
  // NaN passes through clamp unchanged, and rounding it to an integer would give an unspecified
  // result, so it is drawn at the bottom edge.
  if (std::isnan(value)) depth = span;
  return top + int(std::lround(height * depth / span));
}

bool TooltipShown() {
  if (ui.contextMenuOpen || !InRange(controls.hoverId, 0, Action::kTooltipLast)) return false;
  const HitArea* area = FindHitArea(controls.hoverId);
  return area && !area->text.empty();
}

}  // namespace

bool ParseSpectrumFrame(const unsigned char* bytes, size_t size, SpectrumFrame& frame) {
  // The size is tested first, so the magic comparison and all the reads below stay inside the
  // buffer.
  if (size != size_t(layout::kFrameBytes) || memcmp(bytes + layout::kMagicOffset, layout::kMagic, 8) != 0) return false;
  // This is stored before it is checked, so a refused frame can still have changed the caller's
  // sequence; use the result only when true is returned.
  frame.sequence = ReadLittle<int64_t>(bytes, layout::kSequenceOffset);
  if (frame.sequence <= 0) return false;
  frame.stream = ReadLittle<int64_t>(bytes, layout::kStreamOffset);
  frame.time = ReadLittle<double>(bytes, layout::kTimeOffset);
  frame.centre = ReadLittle<double>(bytes, layout::kCentreOffset);
  frame.sampleRate = ReadLittle<double>(bytes, layout::kSampleRateOffset);
  frame.power = ReadLittle<double>(bytes, layout::kPowerOffset);
  frame.noise = ReadLittle<double>(bytes, layout::kNoiseOffset);
  frame.clipping = ReadLittle<double>(bytes, layout::kClippingOffset);
  for (int i = 0; i < layout::kBins; ++i) frame.bins[size_t(i)] = ReadLittle<float>(bytes, layout::kBinsOffset + 4 * i);
  return true;
}

std::vector<unsigned char> EncodeSpectrumFrame(const SpectrumFrame& frame) {
  // Starting from zeros gives any bytes that no field covers a fixed value.
  std::vector<unsigned char> bytes(size_t(layout::kFrameBytes), 0);
  memcpy(bytes.data() + layout::kMagicOffset, layout::kMagic, 8);
  WriteLittle(bytes, layout::kSequenceOffset, frame.sequence);
  WriteLittle(bytes, layout::kStreamOffset, frame.stream);
  WriteLittle(bytes, layout::kTimeOffset, frame.time);
  WriteLittle(bytes, layout::kCentreOffset, frame.centre);
  WriteLittle(bytes, layout::kSampleRateOffset, frame.sampleRate);
  WriteLittle(bytes, layout::kPowerOffset, frame.power);
  WriteLittle(bytes, layout::kNoiseOffset, frame.noise);
  WriteLittle(bytes, layout::kClippingOffset, frame.clipping);
  for (int i = 0; i < layout::kBins; ++i) WriteLittle(bytes, layout::kBinsOffset + 4 * i, frame.bins[size_t(i)]);
  return bytes;
}

// Blends linearly between six colours placed at 0, 0.25, 0.5, 0.65, 0.8 and 1; each branch starts
// at the colour where the one before ended, so change both sides of a boundary together. For t =
// 0.125, u is 0.5 and the channels are 6.5, 19 and 92.5, which round to 0x07135D.
platform::Rgb SpectrumColour(double t) {
  if (std::isnan(t)) t = 0;
  t = std::clamp(t, 0.0, 1.0);
  double r, g, b;
  if (t < 0.25) {
    double u = t / 0.25;
    r = 3 + 7 * u, g = 8 + 22 * u, b = 35 + 115 * u;
  } else if (t < 0.5) {
    double u = (t - 0.25) / 0.25;
    r = 10 + 30 * u, g = 30 + 205 * u, b = 150 + 105 * u;
  } else if (t < 0.65) {
    double u = (t - 0.5) / 0.15;
    r = 40 + 215 * u, g = 235 + 20 * u, b = 255;
  } else if (t < 0.8) {
    double u = (t - 0.65) / 0.15;
    r = 255, g = 255 - 20 * u, b = 255 - 235 * u;
  } else {
    double u = (t - 0.8) / 0.2;
    r = 255, g = 235 - 211 * u, b = 20 - 12 * u;
  }
  auto channel = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

WaterfallHistory::WaterfallHistory() : pixels_(size_t(kWaterfallWidth) * kWaterfallRows, 0) {}

void WaterfallHistory::Add(const SpectrumFrame& frame, bool newStream) {
  if (newStream) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    // The floor sits 4 below the reported noise, so with a settled floor a bin at noise level gets
    // t = 4 / 20 = 0.2, still in the dark blues.
    floor_ = frame.noise - 4;
  } else {
    // Slow smoothing keeps the colours from flickering with the noise estimate: a floor of -100
    // and a noise of -80 give 0.95 * -100 + 0.05 * -84 = -99.2.
    floor_ = 0.95 * floor_ + 0.05 * (frame.noise - 4);
  }
  // Source and destination overlap, so this has to be memmove; the oldest row drops off the end
  // and row 0 is free to be overwritten.
  std::memmove(pixels_.data() + kWaterfallWidth, pixels_.data(),
               sizeof(uint32_t) * size_t(kWaterfallWidth) * (kWaterfallRows - 1));
  for (int i = 0; i < kWaterfallWidth; ++i)
    pixels_[size_t(i)] = SpectrumColour((double(frame.bins[size_t(i)]) - floor_) / 20.0);
}

// Parsing happens before the lock is taken, which keeps the time the main thread may find it held
// short. It returns false when no reader has been started.
bool PublishSpectrumFrame(const unsigned char* bytes, size_t size) {
  SpectrumFrame frame;
  if (!reader.shared || !ParseSpectrumFrame(bytes, size, frame)) return false;
  Shared& s = *reader.shared;
  std::lock_guard<std::mutex> lock(s.mutex);
  // The file is polled on a timer, so the same frame can be read repeatedly; without this test
  // each read would add another identical waterfall row.
  if (frame.sequence == s.lastSequence && frame.stream == s.lastStream) return false;
  // Must come before lastStream is updated below, otherwise a change of stream would go unnoticed
  // and the old rows would stay.
  s.history.Add(frame, frame.stream != s.lastStream);
  memcpy(s.latest.data(), bytes, s.latest.size());
  ++s.counter;
  s.lastSequence = frame.sequence;
  s.lastStream = frame.stream;
  return true;
}

void StartSpectrumReader() {
  // A second start while the thread runs does nothing; assigning to a joinable std::thread would
  // terminate the program.
  if (reader.thread.joinable()) return;
  reader.shared = std::make_unique<Shared>();
  // Resets the main thread's counter to 0 together with the new Shared, so the first published
  // frame counts as fresh.
  shown = Shown{};
  shown.waterfall.assign(size_t(kWaterfallWidth) * kWaterfallRows, 0);
  reader.path = program.installFolder + ipc::files::kSpectrumFile;
  reader.stop = false;
  reader.thread = std::thread(ReaderLoop);
}

void StopSpectrumReader() {
  reader.stop = true;
  // The thread must have ended before shared is released, since it uses that object without
  // checking for its removal.
  if (reader.thread.joinable()) reader.thread.join();
  reader.shared.reset();
  // The taken frame stays: the performance log reports it after the stop.
  SpectrumFrame last = shown.frame;
  shown = Shown{};
  shown.frame = last;
}

bool SpectrumReaderRunning() { return reader.thread.joinable(); }

bool TakeSpectrum() {
  if (!reader.shared) return false;
  Shared& s = *reader.shared;
  // The main thread does not wait for the reader: if the lock is taken, this returns false and a
  // later call picks the frame up. Frames published between two calls are skipped by the trace but
  // still have their rows in the waterfall.
  std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  bool fresh = s.counter != shown.counter;
  if (fresh) {
    ParseSpectrumFrame(s.latest.data(), s.latest.size(), shown.frame);
    shown.waterfall = s.history.Pixels();
    shown.counter = s.counter;
  }
  // Unlocks before the image is built, so the reader is not held up by the conversion.
  lock.unlock();
  if (fresh) shown.image = platform::ImageFromXrgb(shown.waterfall.data(), kWaterfallWidth, kWaterfallRows);
  return fresh;
}

const SpectrumFrame& TakenSpectrum() { return shown.frame; }

bool SpectrumLive() {
  // Sequence numbers of accepted frames start at 1, so 0 means that nothing has been taken yet.
  if (shown.frame.sequence < 1) return false;
  double age = platform::UtcSecondsFractional() - shown.frame.time;
  return age >= -1 && age < 2;
}

double SpectrumPeak() {
  double peak = -160;
  // With this argument order a NaN bin leaves the peak as it was.
  for (float v : shown.frame.bins) peak = std::max(peak, double(v));
  return peak;
}
const platform::Image& WaterfallImage() { return shown.image; }
bool SpectrumPanelReady() { return shown.background.Valid(); }

// Stores the panel's position and a copy of its pixels, from y down to the end of the waterfall.
// The colour bar is drawn to the right of that area, so partial repaints leave it alone.
void LayoutSpectrum(int x, int y, int w, int h, int waterfallY, int waterfallH, int span) {
  SKYVANE_MARK();
  TimedPart timed(FramePart::Spectrum);
  shown.background = platform::Image();
  shown.x = x, shown.y = y, shown.w = w, shown.h = h;
  shown.waterfallY = waterfallY, shown.waterfallH = waterfallH, shown.span = std::max(1, span);
  program.spectrumLayoutPage = program.currentPage;
  program.spectrumLiveAtLayout = SpectrumLive();
  if (theme.canvas) {
    int bottom = waterfallY + waterfallH;
    // The height is the difference of two scaled edges, not a scaled height, so the copy ends on
    // the same pixel as the waterfall image.
    shown.background = theme.canvas->Copy(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(bottom) - ScaleY(y));
  }
  for (int k = 0; k < 20; ++k) {
    // Each step ends where the next begins, so integer division leaves no gaps: for a height of
    // 110 the edges are 0, 5, 11, 16 and so on.
    int top = waterfallY + k * waterfallH / 20, next = waterfallY + (k + 1) * waterfallH / 20;
    GradientRoundRect(x + w + 4, top, 7, next - top, SpectrumColour(1 - k / 20.0), SpectrumColour(1 - (k + 1) / 20.0), 0);
  }
}

void DrawSpectrum() {
  SKYVANE_MARK();
  TimedPart timed(FramePart::Spectrum);
  const SpectrumFrame& f = shown.frame;
  const int x = shown.x, y = shown.y, w = shown.w, h = shown.h, span = shown.span;
  // The trace as joined runs of one colour, drawn a second time one unit
  // lower (held at the bottom edge) for a two-unit line.
  std::vector<int> upper, lower;
  Rgb runColour = kTrace;
  auto flush = [&] {
    if (theme.canvas) theme.canvas->Polyline(upper, runColour), theme.canvas->Polyline(lower, runColour);
    upper.clear(), lower.clear();
  };
  auto add = [&](int px, int py) {
    upper.insert(upper.end(), {ScaleX(px), ScaleY(py)});
    lower.insert(lower.end(), {ScaleX(px), ScaleY(std::min(py + 1, y + h))});
  };
  int previousX = 0, previousY = 0;
  for (int i = 0; i < kWaterfallWidth; ++i) {
    double v = f.bins[size_t(i)];
    // Dividing by 511 puts bin 0 on x and bin 511 on x + w - 1, the panel's last column.
    int px = x + i * (w - 1) / 511, py = PointY(v, y, h, span);
    if (i > 0) {
      // A segment takes the colour of its right-hand point, strong when that bin is at least 12
      // above the noise.
      Rgb colour = v >= f.noise + 12 ? kTraceStrong : kTrace;
      if (colour != runColour && !upper.empty()) {
        flush();
      }
      // A new run begins with the point that ended the one before; without it the trace would show
      // a gap at each colour change.
      if (upper.empty()) add(previousX, previousY);
      runColour = colour;
      add(px, py);
    }
    previousX = px, previousY = py;
  }
  flush();
  if (program.currentPage == 0) DrawLine(x + w / 2, y, x + w / 2, y + h, kCentreMarker);
  if (shown.image.Valid() && theme.canvas)
    theme.canvas->DrawImageScaled(shown.image, ScaleX(x), ScaleY(shown.waterfallY), ScaleX(w),
                                  ScaleY(shown.waterfallY + shown.waterfallH) - ScaleY(shown.waterfallY));
}

void RedrawSpectrumOnly() {
  SKYVANE_MARK();
  // The saved pixels belong to the page that was laid out, so on another page they would be
  // painted over foreign content.
  if (!shown.background.Valid() || !program.canvas || program.spectrumLayoutPage != program.currentPage) return;
  // Menus, lists and the About window may lie over the panel and would be painted over; a spectrum
  // that is not live is left for a full frame to show.
  if (!SpectrumLive() || program.shuttingDown || ui.contextMenuOpen || ui.sampleRateListOpen || ui.hoursListOpen ||
      AboutWindowOpen())
    return;
  // A tooltip over the panel would be painted over; the next full frame
  // brings both back.
  if (TooltipShown()) return;
  int64_t start = platform::MonotonicMs();
  BeginDrawing(*program.canvas);
  program.canvas->DrawImage(shown.background, ScaleX(shown.x), ScaleY(shown.y));
  DrawSpectrum();
  EndDrawing();
  int64_t elapsed = platform::MonotonicMs() - start;
  FrameCounters& c = program.counters;
  ++c.spectrumFrames;
  c.spectrumTotalMs += elapsed;
  c.spectrumWorstMs = std::max(c.spectrumWorstMs, elapsed);
}

void ScaleLabel(std::string_view text, int x, int y, Rgb colour) {
  DrawLabel(text, x - 7 - TextWidth(text, kTinyFont), y - 8, colour, kTinyFont, 0);
}

// The left limit is applied last and therefore wins when the text is wider than the area. With
// width 60, centre 490, left 100 and area width 400, 460 is pulled back to 440 so that the label
// ends at 500.
int AxisLabelX(int textWidth, int centreX, int left, int width) {
  int lx = centreX - textWidth / 2;
  lx = std::min(lx, left + width - textWidth);
  return std::max(lx, left);
}

void AxisLabel(std::string_view text, int centreX, int y, int left, int width, Rgb colour) {
  DrawLabel(text, AxisLabelX(TextWidth(text, kSmallFont), centreX, left, width), y, colour, kSmallFont, 0);
}

}  // namespace skyvane
