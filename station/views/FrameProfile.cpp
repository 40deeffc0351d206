#include "views/FrameProfile.h"

#include <chrono>

namespace skyvane {

namespace {
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The part being charged and since when.
int running = -1;
int64_t since = 0;

void Charge(int64_t now) {
  if (running >= 0) frameProfile.ns[size_t(running)] += now - since;
  since = now;
}
}  // namespace

const char* FramePartName(FramePart part) {
  switch (part) {
    case FramePart::Map: return "map";
    case FramePart::MapLayer: return "map static layer";
    case FramePart::Lists: return "lists";
    case FramePart::Spectrum: return "spectrum";
    case FramePart::Images: return "images";
    case FramePart::Text: return "text layout";
    case FramePart::Count: break;
  }
  return "";
}

TimedPart::TimedPart(FramePart part) : part_(int(part)) {
  // Inside a part of its own kind it only goes on charging that one.
  if (!frameProfile.enabled || running == part_) return;
  Charge(NowNs());
  outer_ = running;
  running = part_;
  counting_ = true;
}

TimedPart::~TimedPart() {
  if (!counting_) return;
  Charge(NowNs());
  running = outer_;
}

}  // namespace skyvane
