/*
 * Runs the synthesis from the command line options to the finished files. The options are copied
 * into the settings of each stage; the picture planes become a pass of frames, and the transmitted
 * frames are encoded into one stream of values. That stream, interleaved if asked for, feeds both
 * the softbit file and the recording, so the two carry the same signal. The manifest comes last
 * because it gathers what the earlier stages counted and returned.
 */
#include "Synthesis.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ChannelCoding.h"
#include "Modulator.h"
#include "OutputFiles.h"
#include "Picture.h"
#include "SegmentEncoder.h"
#include "SoftbitWriter.h"
#include "WavWriter.h"

namespace synth {

namespace {

constexpr double kSymbolsPerFrame = kFrameSize * 8;  // rate 1/2: 16 384 values, 8192 symbols

std::string timeText(int64_t us) {
    constexpr int64_t kDay = 86'400'000'000LL;
    // Times before 0 or past midnight wrap into the day: -1 prints as 23:59:59.999999.
    us = ((us % kDay) + kDay) % kDay;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06d", static_cast<int>(us / 3'600'000'000LL),
                  static_cast<int>(us / 60'000'000 % 60), static_cast<int>(us / 1'000'000 % 60),
                  static_cast<int>(us % 1'000'000));
    return text;
}

// The first 64 bits, optionally complemented, in hexadecimal.
std::string hex64(const Bits& bits, bool complement) {
    uint64_t v = 0;
    // The first bit ends up on top. The values must be 0 or 1 for the XOR to complement them, and
    // a stream of fewer than 64 leaves the upper bits 0.
    for (size_t k = 0; k < 64 && k < bits.size(); ++k) v = (v << 1) | (bits[k] ^ (complement ? 1 : 0));
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

// Needs the actual symbol rate: the 0 that stands for the default in SynthOptions would give a
// frame rate of 0 here, the same as dense packing.
PassConfig passConfig(const SynthOptions& o) {
    PassConfig c;
    c.apids = o.apids;
    c.quality = o.quality;
    c.startUs = o.startUs;
    c.satellite = o.satellite;
    c.segmentDay = static_cast<uint16_t>(o.day);
    // Interleaving sends kInterleaveGroup values for every kInterleaveData code values, so a frame
    // occupies more of the channel by that ratio.
    const double symbolsPerFrame = kSymbolsPerFrame * (o.interleave ? double(kInterleaveGroup) / kInterleaveData : 1.0);
    // Without interleaving, 72000 symbols per second make 72000 / 8192 = 8.79 frames per second; 0
    // stands for unpaced.
    c.framesPerSecond = o.paced ? o.symbolRate / symbolsPerFrame : 0.0;
    // Rounded to whole frames: 10 s at 72000 symbols per second is 87.9, so 88 frames. The
    // preamble depends on the symbol rate even when pacing is off.
    c.preambleFrames = static_cast<int>(std::lround(o.preamble * o.symbolRate / symbolsPerFrame));
    c.firstSequenceCount = static_cast<uint16_t>(o.firstCount);
    c.firstFrameCounter = static_cast<uint32_t>(o.firstFrameCounter);
    c.spacecraftId = o.spacecraftId;
    c.droppedLines = o.dropLines;
    c.droppedPackets = o.dropPackets;
    c.droppedFrames = o.dropFrames;
    c.corruptedFrames = o.corruptFrames;
    c.corruptBytes = o.corruptBytes;
    c.fillFrameInterval = o.fillFrames;
    return c;
}

// Records the settings as they are used. An unset esn0Db or dopplerTca is NaN, which JSON cannot
// express, so it becomes null: no noise, or the middle of the signal.
nlohmann::json parameters(const SynthOptions& o) {
    // Made an array explicitly, as a default json value is null and an empty list should read as
    // [].
    nlohmann::json drops = nlohmann::json::array();
    for (const auto& d : o.dropPackets) drops.push_back({{"line", d.line}, {"apid", d.apid}, {"segment", d.segment}});
    return {
        {"arguments", o.arguments},
        {"lines", o.lines},
        {"channels", o.apids},
        {"pattern", o.pattern},
        {"picture", o.picture},
        {"full_range", o.fullRange},
        {"quality", o.quality},
        {"seed", o.seed},
        {"start", o.startText},
        {"satellite", o.satellite},
        {"day", o.day},
        {"pacing", o.paced ? "real" : "dense"},
        {"first_count", o.firstCount},
        {"first_frame", o.firstFrameCounter},
        {"spacecraft", o.spacecraftId},
        {"drop_lines", o.dropLines},
        {"drop_packets", drops},
        {"drop_frames", o.dropFrames},
        {"corrupt_frames", o.corruptFrames},
        {"corrupt_bytes", o.corruptBytes},
        {"fill_frames", o.fillFrames},
        {"preamble_s", o.preamble},
        {"diff", o.differential},
        {"interleave", o.interleave},
        {"continuous_code", o.continuousCode},
        {"rotation", o.rotation},
        {"skew_pairs", o.skewPairs},
        {"esn0_db", std::isnan(o.esn0Db) ? nlohmann::json(nullptr) : nlohmann::json(o.esn0Db)},
        {"amplitude", o.amplitude},
        {"mode", o.oqpsk ? "oqpsk" : "qpsk"},
        {"late", o.quadratureLate ? "q" : "i"},
        {"symbolrate", o.symbolRate},
        {"samplerate", o.sampleRate},
        {"bits", o.bits},
        {"carrier_offset_hz", o.carrierOffsetHz},
        {"carrier_phase_deg", o.carrierPhaseDeg},
        {"doppler_hz", o.dopplerHz},
        {"doppler_tca_s", std::isnan(o.dopplerTca) ? nlohmann::json(nullptr) : nlohmann::json(o.dopplerTca)},
        {"doppler_tau_s", o.dopplerTau},
        {"clock_ppm", o.clockPpm},
        {"dc_offset", o.dcOffset},
        {"level", o.level},
        {"lead_in_s", o.leadIn},
        {"tail_s", o.tail},
    };
}

// The softbit file: the channel values with the requested amplitude, noise
// and rotation.
void writeSoftbitFile(const SynthOptions& o, const Bits& values) {
    SoftbitOptions soft;
    soft.amplitude = o.amplitude;
    // Es/N0 is in decibels of power, hence the 20 for an amplitude: 20 dB with amplitude 80 gives
    // a sigma of 8.
    soft.noiseSigma = std::isnan(o.esn0Db) ? 0.0 : o.amplitude / std::pow(10.0, o.esn0Db / 20.0);
    soft.rotation = o.rotation;
    soft.skewPairs = o.skewPairs;
    soft.seed = o.seed;
    writeSoftbits(values, soft, o.output + ".s");
}

// The IQ recording; returns its part of the manifest.
nlohmann::json writeRecording(const SynthOptions& o, const Bits& values) {
    // The symbol rate, sample rate and lead-in must hold their actual values by now. The default
    // time of closest approach divides by the symbol rate: 1440000 values at 72000 are 720000
    // symbols or 10 s, so it falls at 5 s.
    ModulatorOptions m;
    m.symbolRate = o.symbolRate;
    m.sampleRate = o.sampleRate;
    m.oqpsk = o.oqpsk;
    m.quadratureLate = o.quadratureLate;
    m.rotation = o.rotation;
    m.carrierOffsetHz = o.carrierOffsetHz;
    m.carrierPhaseDeg = o.carrierPhaseDeg;
    m.dopplerHz = o.dopplerHz;
    m.dopplerTauSeconds = o.dopplerTau;
    // The middle of the signal by default: symbols over the symbol rate.
    m.dopplerTcaSeconds = std::isnan(o.dopplerTca) ? static_cast<double>(values.size()) / 2.0 / o.symbolRate / 2.0
                                                   : o.dopplerTca;
    m.clockPpm = o.clockPpm;
    m.esn0Db = o.esn0Db;
    m.leadInSeconds = o.leadIn;
    m.tailSeconds = o.tail;
    m.seed = o.seed;
    Modulator modulator(values, m);
    // The requested level is the rms of signal and noise together.
    const double fullScale = o.bits == 8 ? 127.0 : 32767.0;
    const double sigma = modulator.noiseSigma();
    // Signal power 1 and noise power sigma squared add up. Level 0.25 with 8 bits gives a gain of
    // 31.75 without noise and 22.45 at sigma 1, so more noise makes the signal part smaller.
    const double gain = o.level * fullScale / std::sqrt(1.0 + sigma * sigma);
    // The cast drops any fraction of the sample rate in the WAV file, while the modulator works
    // with the full value.
    WavWriter writer(o.output + ".wav", static_cast<uint32_t>(o.sampleRate), o.bits, modulator.totalSamples(), gain,
                     o.dcOffset);
    // The modulator hands its samples over block by block, so the recording is not collected in
    // memory here.
    modulator.run([&](const float* iq, size_t n) { writer.write(iq, n); });
    writer.close();
    // The signal has an rms of 1 before scaling, so the gain is also its rms in sample counts. The
    // clip count is read after the last write, when it covers the whole recording.
    return {{"samples", modulator.totalSamples()},
            {"lead_in_samples", std::llround(o.leadIn * o.sampleRate)},
            {"noise_sigma_counts", sigma * gain},
            {"signal_rms_counts", gain},
            {"clipped_values", writer.clippedValues()}};
}

// One PGM per channel a decoder would have; returns APID -> path.
nlohmann::json writeExpectedPictures(const SynthOptions& o, const ExpectedImage& expected) {
    nlohmann::json paths = nlohmann::json::object();
    // Goes by the expected image and not by the requested APIDs, so a requested channel that is
    // absent from it gets no file and no entry.
    for (int apid = kFirstImageApid; apid < kFirstImageApid + kImageApids; ++apid) {
        if (!expected.hasChannel(apid)) continue;
        const std::string path = o.output + "_" + std::to_string(apid) + ".pgm";
        writePgm(expected.pixels(apid), kLineWidth, expected.rows(), path);
        paths[std::to_string(apid)] = path;
    }
    return paths;
}

}  // namespace

// Returns the same manifest that it writes to the .json file. The selected outputs are written one
// after the other, so an exception in a later step leaves the earlier files on disk.
nlohmann::json synthesise(const SynthOptions& o) {
    const auto folder = std::filesystem::path(o.output).parent_path();
    // An output name without a directory has an empty parent path, and nothing needs to be
    // created.
    if (!folder.empty()) std::filesystem::create_directories(folder);

    PictureRequest picture;
    picture.pattern = o.pattern;
    picture.file = o.picture;
    picture.lines = o.lines;
    picture.apids = o.apids;
    picture.fullRange = o.fullRange;
    picture.seed = o.seed;
    // Plane k belongs to APID k of the list, so both calls must get the same o.apids in the same
    // order.
    const Pass pass = buildPass(makeChannelPlanes(picture), passConfig(o));

    Bits values;
    // 16384 values per frame before interleaving, reserved at once to avoid repeated copying of a
    // long stream.
    values.reserve(pass.transmitted.size() * kSymbolsPerFrame * 2);
    // One encoder takes all frames in sending order, so any state it keeps passes from one frame
    // to the next.
    FrameEncoder encoder({o.differential, o.continuousCode});
    for (const auto& frame : pass.transmitted) encoder.encode(frame, values);
    // A 1 bit is sent as a positive value, which a receiver's correlator
    // reads as 0: it sees the complement of the code bits.
    const std::string encodedMarker = hex64(values, false);
    // Both words have to be taken before the interleaver replaces the stream, as they describe the
    // plain code bits at its start.
    const std::string correlatorWord = hex64(values, true);
    // Stays 0 in the manifest when interleaving is off.
    int64_t interleaveLead = 0;
    if (o.interleave) values = interleave(values, o.seed, &interleaveLead);

    nlohmann::json outputs;
    if (o.writeCadu) {
        // Holds the delivered frames, whereas the softbits and the recording are made from the
        // transmitted ones.
        writeCadu(pass.delivered, o.output + ".cadu");
        outputs["cadu"] = o.output + ".cadu";
    }
    if (o.writeSoft) {
        writeSoftbitFile(o, values);
        outputs["s"] = o.output + ".s";
    }
    // Stays null without a recording, and the manifest then has no "wav" entry.
    nlohmann::json wav;
    if (o.writeWav) {
        wav = writeRecording(o, values);
        outputs["wav"] = o.output + ".wav";
    }
    const auto& expected = pass.expected;
    outputs["pgm"] = writeExpectedPictures(o, expected);
    nlohmann::json decodedChannels = nlohmann::json::array();
    // JSON object keys are text, so the APIDs are turned back into numbers.
    for (const auto& item : outputs["pgm"].items()) decodedChannels.push_back(std::stoi(item.key()));

    nlohmann::json lineTimes = nlohmann::json::array();
    for (const auto& l : pass.lines)
        lineTimes.push_back({{"line", l.line}, {"onboard", timeText(l.onboardTimeUs)}, {"sent", l.sent},
                             {"first_frame", l.firstFrame}});


    // Counts come from the pass, settings from the options. The symbol and softbit counts are
    // taken after interleaving, at two values per symbol and one byte per value, and are given
    // even if no softbit file was asked for. Dropped frames are the image frames built less those
    // sent.
    nlohmann::json manifest = {
        {"generator", "lrpt-synth"},
        {"parameters", parameters(o)},
        {"outputs", outputs},
        {"lines", pass.lines.size()},
        {"rows", expected.rows()},
        {"channels", o.apids},
        {"decoded_channels", decodedChannels},
        {"frames",
         {{"image_channel", pass.imageFrames.size()},
          {"image_channel_sent", pass.stats.imageFramesSent},
          {"transmitted", pass.transmitted.size()},
          {"delivered", pass.delivered.size()},
          {"uncorrectable", pass.stats.uncorrectableFrames},
          {"dropped", static_cast<long>(pass.imageFrames.size()) - pass.stats.imageFramesSent},
          {"fill", pass.stats.fillFramesSent},
          {"first_counter", o.firstFrameCounter}}},
        {"packets",
         {{"segments", pass.stats.segments},
          {"lost", pass.stats.lostPackets},
          {"total", pass.stream.packets().size()},
          {"image_bytes", pass.stats.imageBytes}}},
        {"symbols", values.size() / 2},
        {"softbit_bytes", values.size()},
        {"encoded_marker", encodedMarker},
        {"correlator_word", correlatorWord},
        {"interleave_lead_values", interleaveLead},
        {"onboard",
         {{"start", timeText(o.startUs)},
          {"line_period_us", kLinePeriodUs},
          {"telemetry_received", expected.telemetryCount()},
          {"row_period_us", expected.rowPeriod()},
          {"first_row_time_us", expected.firstRowTime()},
          {"first_row_time", timeText(expected.firstRowTime())},
          {"end_time_us", expected.endTime()},
          {"end_time", timeText(expected.endTime())},
          {"satellite", o.satellite}}},
        {"line_times", lineTimes},
        {"image_coding",
         {{"quality", o.quality},
          {"quantisation", SegmentEncoder(o.quality).quantisation()},
          {"adjusted_blocks", pass.stats.adjustedBlocks},
          {"residual_rounding_ties", pass.stats.residualTies}}},
        {"drovix",
         {{"mode", o.oqpsk ? "oqpsk" : "qpsk"},
          {"symbolrate", o.symbolRate},
          {"diff", o.differential ? 1 : 0},
          {"int", o.interleave ? 1 : 0}}},
    };
    if (!wav.is_null()) manifest["wav"] = wav;

    std::ofstream json(o.output + ".json", std::ios::trunc);
    // dump throws if a string, such as a path or an argument, is not valid UTF-8.
    json << manifest.dump(2) << '\n';
    if (!json) throw std::runtime_error("cannot write " + o.output + ".json");
    return manifest;
}

}  // namespace synth
