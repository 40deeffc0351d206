/*
 * Simulates a whole pass from picture planes and a configuration. Lines become image and telemetry
 * packets in one byte stream, the stream is cut into frames, and the configured losses decide what
 * is transmitted, what is delivered and what picture to expect. The stages run in that order
 * because frames need a stream padded to a zone end, and the final replay needs the full packet
 * list. Decoded blocks are kept in a vector that shares its index with that list, so the replay
 * can find the pixels of each surviving packet.
 */
#include "ImagerPass.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "Packets.h"
#include "ReedSolomon.h"
#include "SegmentEncoder.h"

namespace synth {

namespace {

constexpr int64_t kMicrosecondsPerDay = 86'400'000'000LL;

// A negative segment in a drop entry matches the channel's whole line. Telemetry is looked up with
// segment -1, so only such an entry can drop it.
bool packetDropped(const PassConfig& config, int line, int apid, int segment) {
    return std::any_of(config.droppedPackets.begin(), config.droppedPackets.end(), [&](const PacketDrop& d) {
        return d.line == line && d.apid == apid && (d.segment < 0 || d.segment == segment);
    });
}

SegmentTime segmentTime(uint16_t day, int64_t us) {
    // The second remainder handles negative times, since C++ remainders keep the sign: -1 becomes
    // 86399999999, the last microsecond of a day.
    us = ((us % kMicrosecondsPerDay) + kMicrosecondsPerDay) % kMicrosecondsPerDay;
    return {day, static_cast<uint32_t>(us / 1000), static_cast<uint16_t>(us % 1000)};
}

// Runs before anything is built. The order of checks matters: once the channel list is known to be
// non-empty and the plane count equals it, planes[0] exists for the height comparison here and for
// buildPass.
void checkConfig(const std::vector<cv::Mat>& planes, const PassConfig& config) {
    if (config.apids.empty() || config.apids.size() > 3)
        throw std::invalid_argument("1 to 3 channels per line (the line carries 43 sequence counts)");
    std::set<int> unique(config.apids.begin(), config.apids.end());
    if (unique.size() != config.apids.size()) throw std::invalid_argument("a channel is listed twice");
    for (int apid : config.apids)
        if (apid < 64 || apid > 69) throw std::invalid_argument("channel APIDs are 64..69");
    if (planes.size() != config.apids.size()) throw std::invalid_argument("one picture plane per channel");
    for (const auto& p : planes)
        if (p.type() != CV_8UC1 || p.cols != kLineWidth || p.rows % 8 != 0 || p.rows != planes[0].rows)
            throw std::invalid_argument("planes must be 8-bit, 1568 wide, of equal height in whole lines");
    if (config.quality < 1 || config.quality > 255) throw std::invalid_argument("quality must be 1..255");
}

// Decoded blocks of each image packet, by packet index, for the expected picture.
struct SegmentPixels {
    int mcu = 0;
    std::array<PixelBlock, kBlocksPerSegment> blocks{};
};
using PixelsByPacket = std::vector<std::optional<SegmentPixels>>;

// Rounds down to a whole frame: a line due 2.7 frames into the pass starts from frame 2. buildPass
// multiplies the result by the zone size to get a stream offset.
long lineStartFrame(const PassConfig& config, int line) {
    return static_cast<long>(std::floor(line * (kLinePeriodUs / 1e6) * config.framesPerSecond));
}

// The 43 sequence counts of one line: 14 per channel slot, then telemetry.
void appendLine(const std::vector<cv::Mat>& planes, const PassConfig& config, const SegmentEncoder& encoder, int line,
                Pass& pass, PixelsByPacket& pixels) {
    LineRecord record;
    record.line = line;
    record.onboardTimeUs = config.startUs + line * kLinePeriodUs;
    record.sent = !config.droppedLines.count(line);
    // Counts advance by 43 for each line whether or not it is sent, so a dropped line leaves a gap
    // in the numbering and later lines keep their place.
    const uint32_t lineFirstCount = config.firstSequenceCount + static_cast<uint32_t>(line) * kPacketsPerLine;
    auto append = [&](const std::vector<uint8_t>& packet, PacketRecord r) {
        // Must be read before the append, while the stream size is still the offset of the packet
        // about to be added. Only the line's first packet sets it.
        if (record.firstFrame < 0) record.firstFrame = static_cast<long>(pass.stream.size() / kDataZoneSize);
        pass.stream.append(packet, r);
        // Keeps the two indexes aligned, also covering idle packets that filling added since the
        // last append. Packets without pixels keep an empty entry.
        pixels.resize(pass.stream.packets().size());
    };
    if (!record.sent) {
        // A dropped line is still recorded, because receive() looks lines up by their number.
        pass.lines.push_back(record);
        return;
    }

    const SegmentTime time = segmentTime(config.segmentDay, record.onboardTimeUs);
    for (size_t slot = 0; slot < config.apids.size(); ++slot) {
        const int apid = config.apids[slot];
        const uint8_t* strip = planes[slot].ptr<uint8_t>(line * 8);
        for (int seg = 0; seg < kSegmentsPerLine; ++seg) {
            if (packetDropped(config, line, apid, seg)) continue;
            const int mcu = seg * kBlocksPerSegment;
            const EncodedSegment encoded = encoder.encode(strip, mcu, time);
            PacketRecord r;
            r.apid = static_cast<uint16_t>(apid);
            // The count comes from the position in the line, not from the packets sent, so a
            // skipped segment leaves a gap. With a line starting at 100, segment 3 of slot 1 gets
            // 100 + 14 + 3 = 117.
            r.sequenceCount = static_cast<uint16_t>((lineFirstCount + slot * kSegmentsPerLine + seg) % kSequenceCountModulo);
            r.line = line;
            r.segment = seg;
            const auto packet = makePacket(r.apid, r.sequenceCount, encoded.bytes);
            append(packet, r);
            // Relies on append() having just grown the vector, so the last entry is this packet's.
            pixels.back() = SegmentPixels{mcu, encoded.decoded};
            ++pass.stats.segments;
            pass.stats.adjustedBlocks += encoded.adjustedBlocks;
            pass.stats.residualTies += encoded.residualTies;
            pass.stats.imageBytes += packet.size();
        }
    }
    if (!packetDropped(config, line, kTelemetryApid, -1)) {
        PacketRecord r;
        r.apid = kTelemetryApid;
        // Telemetry takes the last of the line's 43 counts even when fewer than three channels
        // fill the ones before it.
        r.sequenceCount = static_cast<uint16_t>((lineFirstCount + kPacketsPerLine - 1) % kSequenceCountModulo);
        r.line = line;
        append(makeTelemetryPacket(r.sequenceCount, {record.onboardTimeUs}, config.satellite), r);
    }
    pass.lines.push_back(record);
}

void buildFrames(const PassConfig& config, Pass& pass) {
    const auto pointers = firstHeaderPointers(pass.stream);
    for (size_t k = 0; k < pointers.size(); ++k) {
        FrameHeader h;
        h.spacecraftId = config.spacecraftId;
        h.counter = static_cast<uint32_t>((config.firstFrameCounter + k) % kFrameCounterModulo);
        h.firstHeaderPointer = pointers[k];
        pass.imageFrames.push_back(buildFrame(h, pass.stream.bytes().data() + k * kDataZoneSize));
    }

    // On the air: dropped frames left out, fill frames between, errors made.
    // Delivered: what Reed-Solomon decoding gives back.
    const std::vector<uint8_t> fillZone(kDataZoneSize, 0x55);
    // Fill frames count on their own virtual channel, so inserting them leaves no gap in the image
    // frame counter.
    uint32_t fillCounter = 0;
    auto sendFill = [&] {
        FrameHeader h;
        h.spacecraftId = config.spacecraftId;
        h.virtualChannel = kFillVirtualChannel;
        h.counter = fillCounter++;
        pass.transmitted.push_back(buildFrame(h, fillZone.data()));
        pass.delivered.push_back(pass.transmitted.back());
        ++pass.stats.fillFramesSent;
    };
    for (int k = 0; k < config.preambleFrames; ++k) sendFill();
    for (size_t k = 0; k < pass.imageFrames.size(); ++k) {
        const long index = static_cast<long>(k);
        if (!config.droppedFrames.count(index)) {
            Frame sent = pass.imageFrames[k];
            const bool corrupted = config.corruptedFrames.count(index) > 0;
            if (corrupted) corruptFrame(sent, config.corruptBytes);
            pass.transmitted.push_back(sent);
            ++pass.stats.imageFramesSent;
            // Reed-Solomon corrects up to half as many byte errors per codeword as there are check
            // bytes. Within that limit the intact frame is delivered, since only the copy was
            // corrupted.
            if (!corrupted || config.corruptBytes <= kRsCheckBytes / 2) pass.delivered.push_back(pass.imageFrames[k]);
            else ++pass.stats.uncorrectableFrames;
        }
        // The interval counts dropped image frames too: with 4, fill follows indexes 3, 7 and so
        // on, whether or not those frames were sent.
        if (config.fillFrameInterval > 0 && (k + 1) % config.fillFrameInterval == 0) sendFill();
    }
}

// Frames whose packets never reach the packet layer.
bool frameLost(const PassConfig& config, long frame) {
    // Must use the same correction limit as buildFrames, or the expected picture would disagree
    // with the delivered frames.
    return config.droppedFrames.count(frame) ||
           (config.corruptedFrames.count(frame) && config.corruptBytes > kRsCheckBytes / 2);
}

// What arrives: packets without a byte in a dropped frame, in stream order.
void receive(const PassConfig& config, PixelsByPacket& pixels, Pass& pass) {
    const auto& packets = pass.stream.packets();
    pixels.resize(packets.size());  // idle packets added since have none
    for (size_t p = 0; p < packets.size(); ++p) {
        const auto& r = packets[p];
        const long firstZone = static_cast<long>(r.offset / kDataZoneSize);
        // Uses the packet's last byte, so one that ends exactly at a zone boundary does not depend
        // on the next frame. With 100-byte zones, offset 90 and size 10 end at byte 99, still in
        // zone 0.
        const long lastZone = static_cast<long>((r.offset + r.size - 1) / kDataZoneSize);
        bool lost = false;
        for (long zone = firstZone; zone <= lastZone && !lost; ++zone) lost = frameLost(config, zone);
        if (lost) {
            if (r.apid != kIdleApid) ++pass.stats.lostPackets;
            continue;
        }
        if (r.apid == kTelemetryApid) {
            // Stream order matters here, because the expected image pairs this time with the row
            // of the last segment placed.
            pass.expected.telemetry(telemetryMicroseconds({pass.lines[r.line].onboardTimeUs}));
        } else if (pixels[p]) {
            pass.expected.placeSegment(r.apid, r.sequenceCount, pixels[p]->mcu, pixels[p]->blocks);
        }
    }
}

}  // namespace

void corruptFrame(Frame& frame, int count) {
    if (count < 0 || count > kRsDataBytes) throw std::invalid_argument("byte errors per codeword must be 0..223");
    for (int i = 0; i < kCorruptedCodewords; ++i)
        for (int e = 0; e < count; ++e) {
            // With count at most 223 the positions are all different, so no byte is flipped twice
            // and restored; 3 errors fall at 0, 74 and 148. A count of 0 never reaches the
            // division.
            const int k = e * kRsDataBytes / count;  // spread over the data part
            // Skips the frame's first four bytes, then picks byte k of interleaved codeword i. XOR
            // with a non-zero value guarantees that the byte changes.
            frame[4 + i + kRsInterleave * k] ^= 0x5A;
        }
}

Pass buildPass(const std::vector<cv::Mat>& planes, const PassConfig& config) {
    checkConfig(planes, config);
    Pass pass;
    PixelsByPacket pixels;
    const SegmentEncoder encoder(config.quality);
    const int lines = planes[0].rows / 8;
    const bool paced = config.framesPerSecond > 0;
    for (int line = 0; line < lines; ++line) {
        if (paced) pass.stream.fillTo(static_cast<size_t>(lineStartFrame(config, line)) * kDataZoneSize);
        appendLine(planes, config, encoder, line, pass, pixels);
    }
    // Pads after the last line as well, so that it also lasts its full period.
    if (paced) pass.stream.fillTo(static_cast<size_t>(lineStartFrame(config, lines)) * kDataZoneSize);
    pass.stream.fillToZoneEnd();
    buildFrames(config, pass);
    receive(config, pixels, pass);
    return pass;
}

}  // namespace synth
