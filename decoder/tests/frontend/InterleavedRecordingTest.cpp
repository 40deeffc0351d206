// The 80 000 symbols/s format on 8-bit recordings of the project's signal
// generator, from the WAV file to frames: OQPSK, interleaved, differential.
// The deinterleaver needs the soft values in the order they were sent, and
// the carrier loop may lock at any quarter turn, which moves the delayed
// component to the other place of each pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "dsp/Demodulator.h"
#include "frontend/SoftbitWriter.h"
#include "lrpt/FrameDecoder.h"

namespace {

using testsupport::TempDir;

struct Recording {
    const char* late;  // the component sent half a symbol late
    int phaseDeg;      // carrier phase at the first sample
    int offsetHz;
    int seed;
};

struct Decoded {
    size_t sent = 0;
    size_t delivered = 0;
    size_t unknown = 0;        // delivered but not sent
};

Decoded decodeRecording(const Recording& r) {
    TempDir dir;
    const std::string base = dir.file("pass");
    const auto made = testsupport::run(
        testsupport::synthPath() + " --output '" + base + "' --write cadu,wav --lines 4 --bits 8 --samplerate 160000" +
        " --lead-in 0.1 --mode oqpsk --interleave --diff --esn0 8 --late " + r.late + " --carrier-phase " +
        std::to_string(r.phaseDeg) + " --carrier-offset " + std::to_string(r.offsetHz) + " --seed " +
        std::to_string(r.seed));
    EXPECT_EQ(made.status, 0) << made.err;

    Wavreader wav;
    EXPECT_TRUE(wav.open(base + ".wav"));
    Demodulator demodulator(true, 80000.0f, 50.0f, 64, true, false);
    std::ostringstream console;
    demodulator.setConsole(console);
    std::vector<int8_t> soft;
    demodulator.run(wav, [&](const std::complex<float>& symbol, float) {
        const auto record = frontend::softbitRecord(symbol);
        soft.insert(soft.end(), record.begin(), record.end());
    });

    const std::vector<uint8_t> cadu = testsupport::readBytes(base + ".cadu");
    std::set<std::string> sent;
    for (size_t at = 0; at + 1024 <= cadu.size(); at += 1024)
        sent.emplace(reinterpret_cast<const char*>(cadu.data() + at), 1024);
    Decoded d;
    d.sent = sent.size();
    FrameDecoder decoder(true, true, true);
    decoder.setConsole(console);
    decoder.decode(soft.data(), soft.size(), [&](const uint8_t* frame, size_t length) {
        ++(sent.count(std::string(reinterpret_cast<const char*>(frame), length)) ? d.delivered : d.unknown);
    });
    return d;
}

// On the air the in-phase component is the late one; a recording with I and
// Q exchanged, or a transmitter the other way round, has the quadrature
// late. Where the loop locks depends on the phase, the offset and the noise:
// over these recordings it locks in several of the quarter turns for either
// component late (the soft values each quarter gives are covered one by one
// by the deinterleaver's tests). Each recording must give its frames.
TEST(InterleavedRecording, DecodesWhereverTheLoopLocksAndWhicheverComponentIsLate) {
    if (!std::filesystem::exists(testsupport::synthPath())) {
        GTEST_SKIP() << "lrpt-synth not built";
    }
    const Recording recordings[] = {
        {"i", 0, 0, 1},     {"i", 90, 0, 2}, {"i", 180, 0, 3}, {"i", 270, 0, 4}, {"i", 270, 700, 4},
        {"q", 0, 0, 5},     {"q", 90, 0, 6}, {"q", 180, 0, 7}, {"q", 270, 0, 8}, {"q", 180, -2500, 7},
    };
    for (const Recording& r : recordings) {
        SCOPED_TRACE(testing::Message() << r.late << " late, " << r.phaseDeg << "°, " << r.offsetHz << " Hz");
        const Decoded d = decodeRecording(r);
        ASSERT_GT(d.sent, 30u);
        EXPECT_EQ(d.unknown, 0u);
        EXPECT_GE(d.delivered + 1, d.sent) << d.delivered << " of " << d.sent;
    }
}

}  // namespace
