#pragma once
// The command line of lrpt-synth.

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImagerPass.h"

namespace synth {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SynthOptions {
    std::string output;  // DIR/NAME, the base of every output file
    bool writeCadu = true, writeSoft = true, writeWav = true;
    bool help = false;

    // Imager
    int lines = 0;  // 0: from the picture (patterns: 16)
    std::vector<int> apids = {64, 65, 68};
    std::string pattern = "clouds";
    std::string picture;
    bool fullRange = false;
    int quality = 80;
    uint64_t seed = 1;
    int64_t startUs = 12LL * 3600 * 1000000;  // onboard time of line 0
    std::string startText = "12:00:00.000";
    int satellite = 3;
    int day = 0;

    // Packets and frames
    bool paced = true;
    int firstCount = 0;
    long firstFrameCounter = 0;
    int spacecraftId = 0;
    std::set<int> dropLines;
    std::vector<PacketDrop> dropPackets;
    std::set<long> dropFrames;
    std::set<long> corruptFrames;
    int corruptBytes = 17;
    int fillFrames = 0;
    double preamble = 0;  // seconds of fill frames before the first line

    // Channel coding
    bool differential = false;
    bool interleave = false;
    bool continuousCode = false;

    // Soft values and signal
    int rotation = 0;
    bool skewPairs = false;
    double esn0Db = NAN;  // NaN: no noise
    float amplitude = 80.0f;
    bool oqpsk = false;
    bool quadratureLate = false;  // OQPSK: Q, not I, is sent half a symbol late
    double symbolRate = 0;  // 0: 72000, or 80000 with --interleave
    double sampleRate = 0;  // 0: twice the symbol rate
    int bits = 8;
    double carrierOffsetHz = 0, carrierPhaseDeg = 0, clockPpm = 0;
    double dopplerHz = 0, dopplerTca = NAN, dopplerTau = 115;  // NaN: the middle of the signal
    double dcOffset = 0;
    double level = 0.25;     // WAV component rms as a fraction of full scale
    double leadIn = NAN;     // NaN: the default for the sample size
    double tail = 0.5;

    std::vector<std::string> arguments;  // as given, for the manifest
};

// Parses argv; throws UsageError with a message on a bad command line.
SynthOptions parseOptions(int argc, char** argv);

std::string helpText();

// "3,5-7" -> {3, 5, 6, 7}.
std::set<long> parseIndexList(const std::string& text);

// "HH:MM:SS.fff" -> microseconds of the day.
int64_t parseTimeOfDay(const std::string& text);

}  // namespace synth
