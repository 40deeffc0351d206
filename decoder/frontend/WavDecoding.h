#pragma once
// The softbit half of a run: a WAV recording demodulated into the softbit
// file beside it, softbits decoded into frames stored in the CADU file beside
// them. Demodulation and frame decoding can run one after the other or
// overlapped on two threads; both give the same files, frames and console text.

#include <cstdint>
#include <functional>
#include <string>

class DecoderSettings;

namespace frontend {

struct DecodingOptions {
    // Demodulator
    bool oqpsk = false;
    float symbolRate = 72000.0f;
    float costasBandwidth = 50.0f;
    uint16_t rrcFilterOrder = 64;
    bool waitForLock = true;
    bool brokenM2 = false;
    // Frame decoder
    bool deinterleave = false;
    bool differential = false;

    static DecodingOptions of(const DecoderSettings& settings);
};

// Receives every corrected 1024-byte frame, in stream order.
using FrameSink = std::function<void(const uint8_t* frame)>;

// Demodulates the recording into the softbit file beside it; returns that
// file's path. Throws the run's messages when a file cannot be opened.
std::string demodulateWav(const std::string& wavPath, const DecodingOptions& options);

// Decodes a whole softbit file into frames, each given to the sink and then
// appended to the CADU file beside the input; returns the frames delivered.
uint32_t decodeSoftbitFile(const std::string& path, const DecodingOptions& options, const FrameSink& onFrame);

// Both at once: frames are decoded, and given to the sink on a second
// thread, while the demodulator runs. The frame decoder's console text
// follows the demodulator's, as one after the other would print it.
uint32_t demodulateAndDecode(const std::string& wavPath, const DecodingOptions& options, const FrameSink& onFrame);

// Whether overlapping pays: more than one hardware thread.
bool overlapDemodulationAndDecoding();

}  // namespace frontend
