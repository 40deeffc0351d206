// Placeholder until the packet layer lands: frames are accepted and ignored.
#include "lrpt/Decoder.h"

namespace decoder::protocol::lrpt {

void Decoder::processCadu(const uint8_t*) {}
int64_t Decoder::firstRowTime() const { return 0; }
int64_t Decoder::endTime() const { return 0; }
int Decoder::satelliteId() const { return 0; }
std::string Decoder::satelliteName(int) { return "METEOR M2"; }

namespace msumr {
void Image::decodeSegment(uint16_t, uint16_t, const uint8_t*, size_t) {}
bool Image::hasChannel(uint16_t) const { return false; }
cv::Mat Image::renderChannel(uint16_t, bool) const { return {}; }
cv::Mat Image::renderRgb(uint16_t, uint16_t, uint16_t, bool, bool, bool, bool) const { return {}; }
}  // namespace msumr

}  // namespace decoder::protocol::lrpt
