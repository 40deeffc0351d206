// Frame decoding throughput: the Viterbi kernels, the sync search over noise
// and a whole 10-minute pass (72 000 symbols/s) from softbits to frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "lrpt/ConvolutionalCode.h"
#include "lrpt/Correlation.h"
#include "lrpt/Derandomiser.h"
#include "lrpt/FrameDecoder.h"
#include "lrpt/ReedSolomon.h"
#include "lrpt/Viterbi.h"

using namespace decoder::protocol::lrpt;

namespace {

// Times frame decoding at three levels: one Viterbi block per kernel, the correlation search per
// kernel, and FrameDecoder over whole buffers. encodedPass supplies valid frames by running random
// data through ParityEncoder, the derandomiser and the convolutional encoder, then adding noise;
// noise supplies a buffer with no frames at all. Inputs come from fixed seeds and are built
// outside the timed loops, so kernels are compared on identical data. Kernels the processor lacks
// are reported as skipped.
constexpr size_t kPassSoftValues = 10 * 60 * 72000 * 2;  // 86.4 million

// Systematic encoder of the frame code, for building test passes: parity =
// data * x^32 mod g(x), g having the 32 roots alpha^(11 j), j = 112..143.
class ParityEncoder {
public:
    ParityEncoder() {
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            m_exp[i] = static_cast<uint8_t>(x);
            m_log[x] = i;
            // Multiplies by x in GF(256) and reduces on overflow: 0x80 shifts to 0x100, and XOR
            // with 0x187 leaves 0x87. The 255 steps visit every nonzero element once, which makes
            // the two tables inverses.
            x = (x << 1) ^ ((x & 0x80) ? 0x187 : 0);
        }
        m_gen.assign(33, 0);
        m_gen[0] = 1;  // coefficients, highest power first
        for (int j = 112; j < 144; ++j) {
            // Exponents wrap at 255, the order of the field's nonzero elements: j = 112 gives 1232
            // % 255 = 212.
            const uint8_t root = m_exp[(11 * j) % 255];
            std::vector<uint8_t> next(33, 0);
            // Multiplies the polynomial by (X + root): the coefficient kept in place is the X
            // term, the one moved along is the root term. Each pass raises the degree by one, so
            // index 32 is filled only by the last pass and i < 32 misses nothing.
            for (int i = 0; i < 32; ++i) {
                next[i] ^= m_gen[i];
                next[i + 1] ^= mul(m_gen[i], root);
            }
            m_gen = next;
        }
    }
    void encode(const uint8_t* data, uint8_t* parity) const {
        std::vector<uint8_t> rem(32, 0);
        for (int i = 0; i < 223; ++i) {
            // Long division done as a shift register: the feedback byte is the quotient term, and
            // rem holds the remainder, highest power first.
            const uint8_t feedback = data[i] ^ rem[0];
            std::rotate(rem.begin(), rem.begin() + 1, rem.end());
            // The rotation brought the old leading byte round to the end; it is already in the
            // feedback and must be cleared.
            rem[31] = 0;
            // Starts at m_gen[1] because the leading coefficient is 1 and its term cancels with
            // the byte shifted out.
            for (int k = 0; k < 32; ++k) rem[k] ^= mul(feedback, m_gen[k + 1]);
        }
        std::copy(rem.begin(), rem.end(), parity);
    }

private:
    // Zero has no logarithm, so it is handled apart; m_log[0] is never read.
    uint8_t mul(uint8_t a, uint8_t b) const { return (a && b) ? m_exp[(m_log[a] + m_log[b]) % 255] : 0; }
    uint8_t m_exp[255]{};
    int m_log[256]{};
    std::vector<uint8_t> m_gen;
};

// Random frames (signalling byte 0), randomised, encoded and written as soft
// values with Gaussian noise; the on-air convention 1 -> positive.
std::vector<int8_t> encodedPass(size_t softValues, double sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    const ParityEncoder rs;
    // Only whole frames are written; soft values left over at the end of the buffer stay 0.
    const size_t frames = softValues / FrameDecoder::kBlockSoftValues;
    std::vector<uint8_t> bytes(frames * 1024);
    for (size_t f = 0; f < frames; ++f) {
        uint8_t* frame = &bytes[f * 1024];
        // The sync marker. With four codewords of 255 bytes behind it, the frame comes to 1024
        // bytes.
        frame[0] = 0x1A, frame[1] = 0xCF, frame[2] = 0xFC, frame[3] = 0x1D;
        for (int i = 0; i < 4; ++i) {
            uint8_t data[223], parity[32];
            for (auto& d : data) d = static_cast<uint8_t>(rng());
            // Must come before encode, so that the parity covers the changed byte. Codeword 1,
            // byte 1 lands at 4 + 1 + 4 * 1 = 9.
            if (i == 1) data[1] = 0;  // frame byte 9
            rs.encode(data, parity);
            // Interleaves the codewords byte by byte: codeword i takes every fourth byte from 4 +
            // i. The last parity byte, i = 3 and k = 31, goes to 1023.
            for (int k = 0; k < 223; ++k) frame[4 + i + 4 * k] = data[k];
            for (int k = 0; k < 32; ++k) frame[4 + i + 4 * (223 + k)] = parity[k];
        }
        // Starts after the sync marker, which has to stay recognisable, and runs after the parity
        // is in place, so parity bytes are randomised too.
        derandomise(frame + 4, 1020);
    }
    const std::vector<uint8_t> code = convolutionalEncode(bytes.data(), bytes.size());
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<int8_t> soft(softValues, 0);
    for (size_t i = 0; i < frames * FrameDecoder::kBlockSoftValues; ++i) {
        // Bits are taken most significant first: i = 10 reads bit 5 of code[1].
        const double v = ((code[i / 8] >> (7 - i % 8)) & 1u) ? 70.0 : -70.0;
        // Clamping comes before the narrowing, where 130 would wrap to -126 and turn a strong 1
        // into a strong 0.
        soft[i] = static_cast<int8_t>(std::clamp(std::lround(v + noise(rng)), -126L, 126L));
    }
    return soft;
}

std::vector<int8_t> noise(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 50.0);
    std::vector<int8_t> soft(count);
    for (auto& v : soft) v = static_cast<int8_t>(std::clamp(std::lround(n(rng)), -127L, 127L));
    return soft;
}

void viterbi(benchmark::State& state, ViterbiDecoder::Kernel kernel) {
    if (!ViterbiDecoder::supported(kernel)) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    const auto block = encodedPass(FrameDecoder::kBlockSoftValues, 30.0, 1);
    std::vector<uint8_t> soft(block.size());
    // Maps signed values to unsigned ones with the order reversed: +70 becomes 57 and -70 becomes
    // 197. The clamp to ±126 in encodedPass keeps results within 1 to 253.
    std::transform(block.begin(), block.end(), soft.begin(), [](int8_t s) { return static_cast<uint8_t>(127 - s); });
    ViterbiDecoder decoder(kernel);
    std::vector<uint8_t> out(1024);
    for (auto _ : state) {
        decoder.decodeSoft(soft.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8186);  // decoded bits
}
BENCHMARK_CAPTURE(viterbi, scalar, ViterbiDecoder::Kernel::Scalar);
BENCHMARK_CAPTURE(viterbi, avx2, ViterbiDecoder::Kernel::Avx2);
BENCHMARK_CAPTURE(viterbi, avx512, ViterbiDecoder::Kernel::Avx512);

void syncSearchOverNoise(benchmark::State& state, bool oqpsk, Correlation::Kernel kernel) {
    if (!Correlation::supported(kernel)) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    // The buffer holds no frames, so each hit counted below is a false one.
    const auto soft = noise(size_t{1} << 24, 2);
    const Correlation correlation(0xB00D9794, 0xFCA2B63D, oqpsk);
    size_t hits = 0;
    for (auto _ : state) {
        correlation.search(
            soft.data(), soft.size(),
            [&](const Correlation::CorellationResult&, uint16_t) {
                ++hits;
                return size_t{0};
            },
            kernel);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (soft.size() - 64)));  // positions
    // hits adds up over all iterations, so dividing gives the count for one pass over the buffer.
    state.counters["false_hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(syncSearchOverNoise, qpsk_scalar, false, Correlation::Kernel::Scalar);
BENCHMARK_CAPTURE(syncSearchOverNoise, qpsk_popcnt, false, Correlation::Kernel::Popcnt);
BENCHMARK_CAPTURE(syncSearchOverNoise, qpsk_avx512, false, Correlation::Kernel::Avx512);
BENCHMARK_CAPTURE(syncSearchOverNoise, oqpsk_scalar, true, Correlation::Kernel::Scalar);
BENCHMARK_CAPTURE(syncSearchOverNoise, oqpsk_popcnt, true, Correlation::Kernel::Popcnt);
BENCHMARK_CAPTURE(syncSearchOverNoise, oqpsk_avx512, true, Correlation::Kernel::Avx512);

void decodeWholeBuffer(benchmark::State& state, std::vector<int8_t>& soft) {
    std::ostringstream console;
    uint32_t frames = 0;
    for (auto _ : state) {
        // A new decoder per iteration keeps state from the previous one out of the measurement.
        FrameDecoder decoder(false, false, false);
        // Empties the text of the previous iteration, so the stream does not keep growing.
        console.str({});
        decoder.setConsole(console);
        frames =
            decoder.decode(soft.data(), soft.size(), [](const uint8_t* f, size_t) { benchmark::DoNotOptimize(f); });
    }
    // The count from the last iteration, not a sum.
    state.counters["frames"] = frames;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * soft.size()));
}

void tenMinutePass(benchmark::State& state) {
    // Static, so repeated calls reuse the 86.4 million values instead of encoding the pass again.
    static std::vector<int8_t> soft = encodedPass(kPassSoftValues, 35.0, 3);
    decodeWholeBuffer(state, soft);
}
BENCHMARK(tenMinutePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void tenMinutesOfNoise(benchmark::State& state) {
    static std::vector<int8_t> soft = noise(kPassSoftValues, 4);
    decodeWholeBuffer(state, soft);
}
BENCHMARK(tenMinutesOfNoise)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
