// The recordings: WAV header and sample format, the modulation as a
// receiver's matched filter sees it (symbol timing, which component leads in
// OQPSK, carrier and clock offsets), the noise level for a requested Es/N0,
// and the rotations of the softbit file.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <nlohmann/json.hpp>
#include <set>

#include "Synthesis.h"
#include "TestSupport.h"

using namespace synth;
using testsupport::TempDir;

namespace {

nlohmann::json generate(const TempDir& dir, const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"lrpt-synth", "--output", dir.file(name), "--lines", "1", "--pacing", "dense"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return synthesise(parseOptions(static_cast<int>(argv.size()), argv.data()));
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

struct Wav {
    uint32_t rate = 0;
    int bits = 0;
    std::vector<std::complex<double>> samples;  // centred, in counts
};

Wav readWav(const std::string& path) {
    const auto b = testsupport::readBytes(path);
    Wav w;
    EXPECT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);  // PCM
    EXPECT_EQ(le16(b, 22), 2);  // channels
    w.rate = le32(b, 24);
    w.bits = le16(b, 34);
    EXPECT_EQ(le32(b, 28), w.rate * 2 * w.bits / 8);
    EXPECT_EQ(le16(b, 32), 2 * w.bits / 8);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    if (w.bits == 8) {
        for (size_t k = 44; k + 1 < b.size(); k += 2) w.samples.emplace_back(b[k] - 128.0, b[k + 1] - 128.0);
    } else {
        for (size_t k = 44; k + 3 < b.size(); k += 4)
            w.samples.emplace_back(static_cast<int16_t>(le16(b, k)), static_cast<int16_t>(le16(b, k + 2)));
    }
    return w;
}

// Root-raised-cosine taps (roll-off 0.6, T = sps samples), an odd count.
std::vector<double> rrcTaps(double sps) {
    const double a = 0.6;
    std::vector<double> h;
    for (int i = -32; i <= 32; ++i) {
        const double t = i / sps;
        double v;
        if (i == 0) v = 1 + a * (4 / M_PI - 1);
        else if (std::abs(std::abs(t) - 1 / (4 * a)) < 1e-9)
            v = a / std::sqrt(2.0) * ((1 + 2 / M_PI) * std::sin(M_PI / (4 * a)) + (1 - 2 / M_PI) * std::cos(M_PI / (4 * a)));
        else v = (std::sin(M_PI * t * (1 - a)) + 4 * a * t * std::cos(M_PI * t * (1 + a))) / (M_PI * t * (1 - 16 * a * a * t * t));
        h.push_back(v);
    }
    return h;
}

std::complex<double> matched(const std::vector<std::complex<double>>& x, const std::vector<double>& h, long centre) {
    std::complex<double> s = 0;
    const long half = static_cast<long>(h.size() / 2);
    for (long k = -half; k <= half; ++k) {
        const long n = centre + k;
        if (n >= 0 && n < static_cast<long>(x.size())) s += h[k + half] * x[n];
    }
    return s;
}

}  // namespace

TEST(SynthRecording, MatchedFilterRecoversTheSoftbitSymbols) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double sps, carrierHz, phaseDeg, ppm, dc;
        bool oqpsk;
    };
    const Case cases[] = {
        {"qpsk 16-bit", {"--bits", "16"}, 4, 0, 0, 0, 0, false},
        {"oqpsk 16-bit", {"--bits", "16", "--mode", "oqpsk"}, 4, 0, 0, 0, 0, true},
        {"carrier offset and phase", {"--bits", "16", "--carrier-offset", "1500", "--carrier-phase", "30"}, 4, 1500, 30, 0, 0, false},
        {"8-bit with clock offset and DC", {"--clock-ppm", "150", "--dc-offset", "3", "--lead-in", "0.1"}, 4, 0, 0, 150, 3, false},
        {"80k oqpsk at 2 samples per symbol", {"--bits", "16", "--mode", "oqpsk", "--symbolrate", "80000", "--samplerate", "160000"}, 2, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--write", "s,wav"});
        const double symbolRate = c.sps == 2 ? 80000 : 72000;
        if (c.sps == 4) args.insert(args.end(), {"--samplerate", std::to_string(static_cast<int>(4 * symbolRate))});
        const auto manifest = generate(dir, "r", args);
        const Wav wav = readWav(dir.file("r.wav"));
        ASSERT_EQ(wav.rate, static_cast<uint32_t>(c.sps * symbolRate));
        ASSERT_EQ(wav.samples.size(), manifest["wav"]["samples"].get<size_t>());
        const auto soft = testsupport::readBytes(dir.file("r.s"));
        const long lead = manifest["wav"]["lead_in_samples"];
        const double stretch = 1 + c.ppm * 1e-6;
        const double omega = 2 * M_PI * c.carrierHz / (wav.rate * stretch);

        std::vector<std::complex<double>> x(wav.samples.size());
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = (wav.samples[n] - std::complex<double>(c.dc, c.dc)) *
                   std::polar(1.0, -(omega * static_cast<double>(n) + c.phaseDeg * M_PI / 180));
        const auto h = rrcTaps(c.sps);
        const size_t symbols = soft.size() / 2;
        size_t wrong = 0;
        double weakest = 1e9, sum = 0;
        for (size_t k = 0; k < symbols; ++k) {
            // Symbol k is centred 8 symbols (the pulse span) after the signal
            // starts; the in-phase component half a symbol later in OQPSK.
            const double centreQ = (k + 8.0) * c.sps * stretch;
            const double centreI = (k + 8.0 + (c.oqpsk ? 0.5 : 0.0)) * c.sps * stretch;
            const double q = matched(x, h, lead + std::lround(centreQ)).imag();
            const double i = matched(x, h, lead + std::lround(centreI)).real();
            const int8_t sq = static_cast<int8_t>(soft[2 * k]), si = static_cast<int8_t>(soft[2 * k + 1]);
            wrong += (q > 0) != (sq > 0);
            wrong += (i > 0) != (si > 0);
            weakest = std::min({weakest, std::abs(q), std::abs(i)});
            sum += std::abs(q) + std::abs(i);
        }
        EXPECT_EQ(wrong, 0u);
        // An open eye: no symbol much below the average (small interference).
        EXPECT_GT(weakest, 0.5 * sum / (2 * symbols));
    }
}

TEST(SynthRecording, SilentLeadInIsCentredAndNoiseMatchesTheRequestedEsN0) {
    TempDir dir;
    const auto clean = generate(dir, "clean", {"--write", "wav", "--bits", "16", "--lead-in", "0.2"});
    const Wav c = readWav(dir.file("clean.wav"));
    const long lead = clean["wav"]["lead_in_samples"];
    ASSERT_EQ(lead, 28800);
    for (long n = 0; n < lead; ++n) ASSERT_EQ(c.samples[n], std::complex<double>(0, 0)) << n;
    // Signal power over the middle of the recording.
    double power = 0;
    const size_t tail = static_cast<size_t>(clean["parameters"]["tail_s"].get<double>() * c.rate);
    for (size_t n = c.samples.size() - tail; n < c.samples.size(); ++n) ASSERT_EQ(c.samples[n], std::complex<double>(0, 0));
    const size_t from = lead + 20000, to = c.samples.size() - tail - 20000;
    for (size_t n = from; n < to; ++n) power += std::norm(c.samples[n]);
    power /= static_cast<double>(to - from);

    struct Case { const char* option; double value; double esn0; };
    const Case cases[] = {{"--esn0", 10, 10}, {"--ebn0", 3, 3 + 10 * std::log10(2.0)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.option);
        // The same gain as the clean recording: no noise in the scaling, so
        // compare through the manifest's signal level.
        const auto noisy = generate(dir, "noisy", {"--write", "wav", "--bits", "16", "--lead-in", "0.2", k.option,
                                                   std::to_string(k.value)});
        const Wav w = readWav(dir.file("noisy.wav"));
        double noise = 0;
        for (long n = 0; n < lead; ++n) noise += std::norm(w.samples[n]);
        noise /= static_cast<double>(lead);  // 2 sigma^2
        const double signalScale = noisy["wav"]["signal_rms_counts"].get<double>() / clean["wav"]["signal_rms_counts"].get<double>();
        const double es = power * signalScale * signalScale * 2.0;  // 2 samples per symbol
        EXPECT_NEAR(10 * std::log10(es / noise), k.esn0, 0.15);
    }
}

TEST(SynthSoftbits, RotationsAndSkewActOnThePairs) {
    TempDir dir;
    generate(dir, "base", {"--write", "s"});
    const auto base = testsupport::readBytes(dir.file("base.s"));
    // Pair (A = quadrature, B = in-phase) after rotation k, in terms of the
    // unrotated pair: quarter turns counter-clockwise, I and Q exchanged first
    // from 4 on.
    struct Case { int rotation; int aFrom, aSign, bFrom, bSign; };  // from: 0 = A, 1 = B
    const Case cases[] = {{0, 0, 1, 1, 1},  {1, 1, 1, 0, -1}, {2, 0, -1, 1, -1}, {3, 1, -1, 0, 1},
                          {4, 1, 1, 0, 1},  {5, 0, 1, 1, -1}, {6, 1, -1, 0, -1}, {7, 0, -1, 1, 1}};
    for (const auto& c : cases) {
        generate(dir, "rot", {"--write", "s", "--rotation", std::to_string(c.rotation)});
        const auto rot = testsupport::readBytes(dir.file("rot.s"));
        ASSERT_EQ(rot.size(), base.size());
        size_t mismatches = 0;
        for (size_t k = 0; k < base.size(); k += 2) {
            const int src[2] = {static_cast<int8_t>(base[k]), static_cast<int8_t>(base[k + 1])};
            mismatches += static_cast<int8_t>(rot[k]) != c.aSign * src[c.aFrom];
            mismatches += static_cast<int8_t>(rot[k + 1]) != c.bSign * src[c.bFrom];
        }
        EXPECT_EQ(mismatches, 0u) << "rotation " << c.rotation;
    }

    generate(dir, "skew", {"--write", "s", "--skew-pairs"});
    const auto skew = testsupport::readBytes(dir.file("skew.s"));
    EXPECT_EQ(skew[1], 0);
    for (size_t k = 2; k < base.size(); k += 2) {
        ASSERT_EQ(skew[k], base[k]) << k;
        ASSERT_EQ(skew[k + 1], base[k - 1]) << k;
    }
    // Magnitudes stay well below 127 without noise.
    for (uint8_t b : base) ASSERT_EQ(std::abs(static_cast<int8_t>(b)), 80);
}

TEST(SynthSoftbits, NoiseHasTheRequestedSigma) {
    TempDir dir;
    // A small amplitude keeps the noisy values clear of the clamp at +-127.
    generate(dir, "clean", {"--write", "s", "--amplitude", "40"});
    generate(dir, "noisy", {"--write", "s", "--amplitude", "40", "--esn0", "9"});
    const auto a = testsupport::readBytes(dir.file("clean.s"));
    const auto b = testsupport::readBytes(dir.file("noisy.s"));
    double var = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        const double d = static_cast<int8_t>(b[k]) - static_cast<int8_t>(a[k]);
        var += d * d;
    }
    var /= static_cast<double>(a.size());
    EXPECT_NEAR(std::sqrt(var), 40 / std::pow(10.0, 9 / 20.0), 0.2);
}

namespace {

// The receiver's 16 correlation patterns of a sync word, as bits in pair
// order (A, B), and the correction each one implies.
std::vector<std::array<int, 64>> syncPatterns(uint64_t w) {
    std::array<int, 64> base{};
    for (int k = 0; k < 64; ++k) base[k] = static_cast<int>((w >> (63 - k)) & 1);
    std::vector<std::array<int, 64>> patterns;
    for (int p = 0; p < 8; ++p) {
        std::array<int, 64> q = base;
        if (p >= 4)
            for (int k = 0; k < 64; k += 2) std::swap(q[k], q[k + 1]);
        for (int k = 0; k < 64; k += 2) {
            const int m = p & 3;  // 1: invert B, 2: invert both, 3: invert A
            if (m == 2 || m == 3) q[k] ^= 1;
            if (m == 1 || m == 2) q[k + 1] ^= 1;
        }
        patterns.push_back(q);
    }
    for (int p = 0; p < 8; ++p) {
        std::array<int, 64> q = patterns[p];
        for (int k = 62; k >= 2; k -= 2) q[k + 1] = q[k - 1];
        q[1] = 0;
        patterns.push_back(q);
    }
    return patterns;
}

int hitPattern(const std::vector<uint8_t>& soft, uint64_t w) {
    const auto patterns = syncPatterns(w);
    for (size_t p = 0; p < patterns.size(); ++p) {
        int matches = 0;
        for (int k = 0; k < 64; ++k) matches += (soft[k] >= 127) == patterns[p][k];
        if (matches >= 54) return static_cast<int>(p);
    }
    return -1;
}

// The correction for a hit pattern, applied to the pairs. For the delayed
// patterns the second value is advanced by one pair first and the pair
// corrected afterwards: a pattern of 12..15 is an exchanged pair whose second
// value came late, so advancing the second value after the exchange would
// move the wrong component.
std::vector<int> correct(const std::vector<uint8_t>& soft, int pattern) {
    std::vector<int> v(soft.size());
    for (size_t k = 0; k < soft.size(); ++k) v[k] = static_cast<int8_t>(soft[k]);
    if (pattern >= 8) {
        for (size_t k = 1; k + 2 < v.size(); k += 2) v[k] = v[k + 2];
        v[v.size() - 1] = 0;
    }
    const int p = pattern % 8;
    for (size_t k = 0; k + 1 < v.size(); k += 2) {
        int a = v[k], b = v[k + 1];
        if (p >= 4) std::swap(a, b);
        const int m = p & 3;
        // Table: 1 keep A invert B, 2 invert both, 3 invert A keep B; for 4..7
        // the pair is exchanged first: 5 = (invert B, keep A) and so on.
        if (p < 4) {
            if (m == 2 || m == 3) a = -a;
            if (m == 1 || m == 2) b = -b;
        } else {
            if (m == 1 || m == 2) a = -a;
            if (m == 2 || m == 3) b = -b;
        }
        v[k] = a;
        v[k + 1] = b;
    }
    return v;
}

}  // namespace

TEST(SynthSoftbits, EveryRotationIsFoundAndUndoneByTheSyncPatterns) {
    TempDir dir;
    generate(dir, "base", {"--write", "s"});
    const auto base = testsupport::readBytes(dir.file("base.s"));
    const uint64_t w = 0xFCA2B63DB00D9794ull;
    ASSERT_EQ(hitPattern(base, w), 0);
    std::set<int> seen;
    for (int rotation = 0; rotation < 8; ++rotation) {
        for (bool skew : {false, true}) {
            std::vector<std::string> args = {"--write", "s", "--rotation", std::to_string(rotation)};
            if (skew) args.push_back("--skew-pairs");
            generate(dir, "rot", args);
            const auto rot = testsupport::readBytes(dir.file("rot.s"));
            const int pattern = hitPattern(rot, w);
            ASSERT_GE(pattern, 0) << "rotation " << rotation << " skew " << skew;
            EXPECT_EQ(pattern >= 8, skew);
            seen.insert(pattern);
            const auto fixed = correct(rot, pattern);
            size_t wrong = 0;
            for (size_t k = 0; k + 2 < base.size(); ++k) wrong += fixed[k] != static_cast<int8_t>(base[k]);
            EXPECT_EQ(wrong, 0u) << "rotation " << rotation << " skew " << skew << " pattern " << pattern;
        }
    }
    EXPECT_EQ(seen.size(), 16u) << "each rotation, skewed or not, meets its own pattern";
}
