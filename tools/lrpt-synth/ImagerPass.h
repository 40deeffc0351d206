#pragma once
// A whole pass at the packet and frame level: every 8-row line becomes 14
// segments of each channel in turn and one telemetry packet (43 sequence
// counts per line, the counter shared by all of them), optionally paced to
// one line per 1.232 s of channel time with idle packets between; the
// packet stream is cut into frames of virtual channel 5. Also the losses
// asked for, and what a correct decoder reconstructs from what arrives.

#include <cstdint>
#include <opencv2/core.hpp>
#include <set>
#include <vector>

#include "ExpectedImage.h"
#include "TransferFrames.h"

namespace synth {

constexpr int64_t kLinePeriodUs = 1'232'000;  // onboard time between lines

struct PacketDrop {
    int line = 0;
    int apid = 0;      // 64..69, or 70 for the telemetry packet
    int segment = -1;  // 0..13; -1 = every segment of the APID in that line
};

struct PassConfig {
    std::vector<int> apids = {64, 65, 68};  // in the order they are sent
    int quality = 80;
    int64_t startUs = 0;        // onboard time of day of line 0
    int satellite = 3;
    uint16_t segmentDay = 0;    // day count in the segment headers
    double framesPerSecond = 0; // channel frame rate for pacing; 0 = lines back to back
    uint16_t firstSequenceCount = 0;
    uint32_t firstFrameCounter = 0;
    int spacecraftId = 0;
    std::set<int> droppedLines;
    std::vector<PacketDrop> droppedPackets;
    std::set<long> droppedFrames;  // indices of image-channel frames
    std::set<long> corruptedFrames;  // image-channel frames sent with byte errors
    int corruptBytes = 17;           // errors per corrupted codeword; more than 16 cannot be corrected
    int fillFrameInterval = 0;     // one fill-channel frame after every N image frames; 0 = none
    int preambleFrames = 0;        // fill-channel frames before the first image frame
};

struct LineRecord {
    int line = 0;
    int64_t onboardTimeUs = 0;
    long firstFrame = -1;  // image-channel frame holding the line's first packet, -1 if dropped
    bool sent = true;
};

struct PassStatistics {
    long segments = 0;
    long imageFramesSent = 0;
    long fillFramesSent = 0;
    long uncorrectableFrames = 0;
    long lostPackets = 0;     // packets with a byte in a dropped frame
    long adjustedBlocks = 0;  // a coefficient moved off a rounding tie
    long residualTies = 0;    // pixels left near a rounding boundary
    size_t imageBytes = 0;    // bytes of image packets
};

struct Pass {
    PacketStream stream;
    std::vector<Frame> imageFrames;   // every frame of virtual channel 5, in order
    std::vector<Frame> transmitted;   // what goes on the air: drops removed, fill frames added, errors made
    std::vector<Frame> delivered;     // what a decoder delivers corrected: the CADU file
    std::vector<LineRecord> lines;
    ExpectedImage expected;
    PassStatistics stats;
};

// Puts `count` byte errors into the data part of codewords 0 and 1 of a
// frame. Codewords 2 and 3 are left alone: a receiver that decodes each
// block from a zero tail already loses up to a byte of each of them at the
// block's end.
constexpr int kCorruptedCodewords = 2;
void corruptFrame(Frame& frame, int count);

// Builds the pass from one plane per APID of config.apids (kLineWidth wide,
// a multiple of 8 rows). Throws std::invalid_argument on a bad configuration.
Pass buildPass(const std::vector<cv::Mat>& planes, const PassConfig& config);

}  // namespace synth
