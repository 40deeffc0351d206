#include "ImagerPass.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "Packets.h"
#include "SegmentEncoder.h"

namespace synth {

namespace {

constexpr int64_t kMicrosecondsPerDay = 86'400'000'000LL;

bool packetDropped(const PassConfig& config, int line, int apid, int segment) {
    return std::any_of(config.droppedPackets.begin(), config.droppedPackets.end(), [&](const PacketDrop& d) {
        return d.line == line && d.apid == apid && (d.segment < 0 || d.segment == segment);
    });
}

SegmentTime segmentTime(uint16_t day, int64_t us) {
    us = ((us % kMicrosecondsPerDay) + kMicrosecondsPerDay) % kMicrosecondsPerDay;
    return {day, static_cast<uint32_t>(us / 1000), static_cast<uint16_t>(us % 1000)};
}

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

}  // namespace

Pass buildPass(const std::vector<cv::Mat>& planes, const PassConfig& config) {
    checkConfig(planes, config);
    Pass pass;
    const SegmentEncoder encoder(config.quality);
    const int lineCount = planes[0].rows / 8;
    std::map<size_t, std::array<PixelBlock, kBlocksPerSegment>> decodedByPacket;  // packet index -> blocks
    std::map<size_t, int> mcuByPacket;

    auto lineStartFrame = [&](int line) {
        return static_cast<long>(std::floor(line * (kLinePeriodUs / 1e6) * config.framesPerSecond));
    };

    for (int line = 0; line < lineCount; ++line) {
        if (config.framesPerSecond > 0) pass.stream.fillTo(static_cast<size_t>(lineStartFrame(line)) * kDataZoneSize);
        LineRecord record;
        record.line = line;
        record.onboardTimeUs = config.startUs + line * kLinePeriodUs;
        record.sent = !config.droppedLines.count(line);
        const uint32_t lineCount0 = config.firstSequenceCount + static_cast<uint32_t>(line) * kPacketsPerLine;
        const SegmentTime time = segmentTime(config.segmentDay, record.onboardTimeUs);
        bool first = true;
        auto appendPacket = [&](const std::vector<uint8_t>& packet, PacketRecord r) {
            if (first) {
                record.firstFrame = static_cast<long>(pass.stream.size() / kDataZoneSize);
                first = false;
            }
            pass.stream.append(packet, r);
        };

        for (size_t slot = 0; slot < config.apids.size() && record.sent; ++slot) {
            const int apid = config.apids[slot];
            const uint8_t* strip = planes[slot].ptr<uint8_t>(line * 8);
            for (int seg = 0; seg < kSegmentsPerLine; ++seg) {
                if (packetDropped(config, line, apid, seg)) continue;
                const int mcu = seg * kBlocksPerSegment;
                const EncodedSegment encoded = encoder.encode(strip, mcu, time);
                const auto count = static_cast<uint16_t>((lineCount0 + slot * kSegmentsPerLine + seg) % kSequenceCountModulo);
                PacketRecord r;
                r.apid = static_cast<uint16_t>(apid);
                r.sequenceCount = count;
                r.line = line;
                r.segment = seg;
                decodedByPacket[pass.stream.packets().size()] = encoded.decoded;
                mcuByPacket[pass.stream.packets().size()] = mcu;
                const auto packet = makePacket(r.apid, count, encoded.bytes);
                appendPacket(packet, r);
                ++pass.stats.segments;
                pass.stats.adjustedBlocks += encoded.adjustedBlocks;
                pass.stats.residualTies += encoded.residualTies;
                pass.stats.imageBytes += packet.size();
            }
        }
        if (record.sent && !packetDropped(config, line, kTelemetryApid, -1)) {
            const auto count = static_cast<uint16_t>((lineCount0 + kPacketsPerLine - 1) % kSequenceCountModulo);
            PacketRecord r;
            r.apid = kTelemetryApid;
            r.sequenceCount = count;
            r.line = line;
            appendPacket(makeTelemetryPacket(count, {record.onboardTimeUs}, config.satellite), r);
        }
        pass.lines.push_back(record);
    }
    if (config.framesPerSecond > 0) pass.stream.fillTo(static_cast<size_t>(lineStartFrame(lineCount)) * kDataZoneSize);
    pass.stream.fillToZoneEnd();

    // Frames of the image channel.
    const auto pointers = firstHeaderPointers(pass.stream);
    for (size_t k = 0; k < pointers.size(); ++k) {
        FrameHeader h;
        h.spacecraftId = config.spacecraftId;
        h.counter = static_cast<uint32_t>((config.firstFrameCounter + k) % kFrameCounterModulo);
        h.firstHeaderPointer = pointers[k];
        pass.imageFrames.push_back(buildFrame(h, pass.stream.bytes().data() + k * kDataZoneSize));
    }

    // On the air: dropped frames left out, fill frames between.
    std::vector<uint8_t> fillZone(kDataZoneSize, 0x55);
    uint32_t fillCounter = 0;
    for (size_t k = 0; k < pass.imageFrames.size(); ++k) {
        if (!config.droppedFrames.count(static_cast<long>(k))) pass.transmitted.push_back(pass.imageFrames[k]);
        if (config.fillFrameInterval > 0 && (k + 1) % config.fillFrameInterval == 0) {
            FrameHeader h;
            h.spacecraftId = config.spacecraftId;
            h.virtualChannel = kFillVirtualChannel;
            h.counter = fillCounter++;
            pass.transmitted.push_back(buildFrame(h, fillZone.data()));
        }
    }

    // What arrives: packets without a byte in a dropped frame, in stream order.
    const auto& packets = pass.stream.packets();
    for (size_t p = 0; p < packets.size(); ++p) {
        const auto& r = packets[p];
        const long firstZone = static_cast<long>(r.offset / kDataZoneSize);
        const long lastZone = static_cast<long>((r.offset + r.size - 1) / kDataZoneSize);
        const auto dropped = config.droppedFrames.lower_bound(firstZone);
        const bool lost = dropped != config.droppedFrames.end() && *dropped <= lastZone;
        if (lost) {
            if (r.apid != kIdleApid) ++pass.stats.lostPackets;
            continue;
        }
        if (r.apid == kTelemetryApid) {
            pass.expected.telemetry(telemetryMicroseconds({pass.lines[r.line].onboardTimeUs}));
        } else if (r.apid >= 64 && r.apid <= 69) {
            pass.expected.placeSegment(r.apid, r.sequenceCount, mcuByPacket[p], decodedByPacket[p]);
        }
    }
    return pass;
}

}  // namespace synth
