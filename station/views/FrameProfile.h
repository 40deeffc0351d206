#pragma once
// Where a full frame's time goes, by part, for the frame benchmark. Off
// unless a measurement switches it on; then each part costs two clock reads.
// Parts are exclusive: a part started inside another (text inside the map,
// say) pauses the outer one, so the parts and the rest add up to the frame.
#include <array>
#include <cstdint>

namespace skyvane {

enum class FramePart {
  Map,       // the map's live layers: footprint, tracks, station, satellites, legend
  MapLayer,  // rebuilding the map's static layer (base image, graticule, outlines)
  Lists,     // pass, catalogue, history and timezone lists
  Spectrum,  // spectrum trace and waterfall
  Images,    // loading and drawing decoded images and thumbnails
  Text,      // text measurement and drawing
  Count
};
inline constexpr int kFramePartCount = int(FramePart::Count);

const char* FramePartName(FramePart part);

struct FrameProfile {
  bool enabled = false;
  std::array<int64_t, kFramePartCount> ns{};  // of the frame being drawn
  void Clear() { ns.fill(0); }
};
extern FrameProfile& frameProfile;  // in the station context, app/Station.h

// Charges the time of its scope to a part, the time of parts opened inside
// it excepted.
class TimedPart {
 public:
  explicit TimedPart(FramePart part);
  ~TimedPart();
  TimedPart(const TimedPart&) = delete;
  TimedPart& operator=(const TimedPart&) = delete;

 private:
  int part_;
  int outer_ = -1;  // the part this one paused, -1 none
  bool counting_ = false;
};

}  // namespace skyvane
