// From the CADU file of a paced 10-minute pass (490 lines = 3920 rows of
// channels 1, 2 and 5, dense detail of about 100 bits per block) to every
// BMP and the filled product queue, stage by stage: packet layer alone,
// segment decoding (Huffman + IDCT) with it, the IDCT alone, rendering, the
// operations the products are made of, the products, and the whole road
// from the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

#include "../decoder/tests/support/LrptStream.h"
#include "imageproc/ImageOps.h"
#include "imageproc/ImageWriter.h"
#include "imageproc/Products.h"
#include "lrpt/Decoder.h"

using decoder::protocol::lrpt::Decoder;
using namespace testsupport;

namespace {

constexpr int kLines = 490;
// 72 kbit/s carry about 8.8 frames per second: a line every 1.232 s is
// about 10.8 frames, the rest of them idle packets.
constexpr double kFramesPerLine = 10.84;

// Cloud-like content: a smooth field for DC, a few AC terms of decreasing size.
std::vector<Block> segmentBlocks(std::mt19937& random, uint16_t apid, int line, int mcu) {
    std::vector<Block> blocks;
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int b = 0; b < 14; ++b) {
        const double x = (mcu + b) / 196.0, y = line / 490.0;
        const double field = 0.5 + 0.3 * std::sin(9 * x + 4 * y + apid) * std::cos(5 * y - 3 * x);
        Block block{};
        block[0] = static_cast<int>((field * 200 + 28 - 128) / 8 * 2);  // quality 80: DC step 6.4/8
        for (int m = 1; m < 64; ++m)
            if (random() % 4 == 0) block[m] = static_cast<int>(noise(random) * 12.0f / (1 + m / 4));
        blocks.push_back(block);
    }
    return blocks;
}

std::vector<uint8_t> makePassCadus() {
    SegmentEncoder encoder;
    std::mt19937 random(1);
    FrameStream stream;
    uint16_t count = 0;
    size_t bytes = 0, imageBytes = 0;
    for (int line = 0; line < kLines; ++line) {
        for (uint16_t apid : {64, 65, 68})
            for (int mcu = 0; mcu < 196; mcu += 14) {
                const Bytes p = packet(apid, count++ & 0x3FFF,
                                       encoder.segment(static_cast<uint8_t>(mcu), 80, segmentBlocks(random, apid, line, mcu)));
                bytes += p.size();
                imageBytes += p.size();
                stream.add(p);
            }
        const int ms = static_cast<int>(line * 1232);
        const Bytes tm = telemetryPacket(count++ & 0x3FFF, 12 + ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                                         ms % 1000 / 4, 3);
        bytes += tm.size();
        stream.add(tm);
        // Idle packets up to the paced frame count.
        while (bytes < static_cast<size_t>((line + 1) * kFramesPerLine * 882)) {
            const Bytes idle = packet(2047, 0, Bytes(800, 0x55));
            bytes += idle.size();
            stream.add(idle);
        }
    }
    std::printf("pass: %d lines, %.0f image bits per block, %zu frames\n", kLines,
                imageBytes * 8.0 / (kLines * 3 * 196), bytes / 882 + 1);
    std::vector<uint8_t> all;
    for (const Bytes& f : stream.frames()) all.insert(all.end(), f.begin(), f.end());
    return all;
}

// SKYVANE_BENCH_CADU names a CADU file to use instead (for example a
// 490-line pass of lrpt-synth).
const std::vector<uint8_t>& passCadus() {
    static const std::vector<uint8_t> cadus = [] {
        if (const char* path = std::getenv("SKYVANE_BENCH_CADU")) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::printf("pass: %s, %zu frames\n", path, bytes.size() / 1024);
            return bytes;
        }
        return makePassCadus();
    }();
    return cadus;
}

std::string scratchFolder() {
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("skyvane-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "pass.cadu", std::ios::binary)
            .write(reinterpret_cast<const char*>(passCadus().data()), static_cast<std::streamsize>(passCadus().size()));
        return path.string();
    }();
    return folder;
}

void decodeAll(Decoder& d, const std::vector<uint8_t>& cadus) {
    for (size_t offset = 0; offset + 1024 <= cadus.size(); offset += 1024) d.processCadu(cadus.data() + offset);
}

// The frame and packet layer with packets dropped on arrival.
class PacketsOnly : public Decoder {
protected:
    void handlePacket(const uint8_t* packet, size_t) override { benchmark::DoNotOptimize(packet[0]); }
};

void BM_PacketLayer(benchmark::State& state) {
    const auto& cadus = passCadus();
    for (auto _ : state) {
        PacketsOnly d;
        decodeAll(d, cadus);
    }
    state.counters["frames"] = static_cast<double>(cadus.size() / 1024);
}
BENCHMARK(BM_PacketLayer)->Unit(benchmark::kMillisecond);

void BM_PacketsAndSegments(benchmark::State& state) {
    const auto& cadus = passCadus();
    for (auto _ : state) {
        Decoder d;
        decodeAll(d, cadus);
        benchmark::DoNotOptimize(d.rows());
    }
    Decoder d;
    decodeAll(d, cadus);
    state.counters["rows"] = d.rows();
}
BENCHMARK(BM_PacketsAndSegments)->Unit(benchmark::kMillisecond);

void BM_InverseDctOfThePass(benchmark::State& state) {
    decoder::protocol::lrpt::msumr::InverseDct idct;
    float in[64], out[64];
    std::mt19937 random(2);
    for (float& v : in) v = static_cast<float>(static_cast<int>(random() % 200) - 100);
    const int blocks = kLines * 196 * 3;
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            in[0] = static_cast<float>(b & 255);
            idct.transform(in, out);
            benchmark::DoNotOptimize(out[0]);
        }
    }
}
BENCHMARK(BM_InverseDctOfThePass)->Unit(benchmark::kMillisecond);

const Decoder& decodedPass() {
    static const Decoder& d = [] () -> const Decoder& {
        static Decoder decoder;
        decodeAll(decoder, passCadus());
        return decoder;
    }();
    return d;
}

void BM_RenderChannelWithFill(benchmark::State& state) {
    const Decoder& d = decodedPass();
    for (auto _ : state) benchmark::DoNotOptimize(d.renderChannel(68, true).data);
}
BENCHMARK(BM_RenderChannelWithFill)->Unit(benchmark::kMillisecond);

// The operations the products are made of, on product 221 or, where the
// products use it so, on the channel 5 image.
template <typename Op>
void timeOperation(benchmark::State& state, Op op, bool channel5 = false) {
    const cv::Mat image = channel5 ? decodedPass().renderChannel(68, false) : decodedPass().renderRgb(65, 65, 64, false);
    for (auto _ : state) benchmark::DoNotOptimize(op(image).data);
}
void BM_Sharpen(benchmark::State& state) { timeOperation(state, imaging::sharpen); }
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FillMask(benchmark::State& state) { timeOperation(state, imaging::fillMask); }
BENCHMARK(BM_FillMask)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Enhance68(benchmark::State& state) { timeOperation(state, imaging::enhance68, true); }
BENCHMARK(BM_Enhance68)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SaveBmp(benchmark::State& state) {
    const std::string folder = scratchFolder();
    timeOperation(state, [&](const cv::Mat& image) {
        imaging::saveImage(folder + "/save.bmp", image, imaging::WriterOptions{}, std::cout);
        return image;
    });
}
BENCHMARK(BM_SaveBmp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The products of a run with the default settings, written into the scratch folder.
imaging::ProductOptions productOptions() {
    imaging::ProductOptions options;
    options.outputFolder = scratchFolder() + "/";
    options.resourcesFolder =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "decoder" / "resources").string() + "/";
    return options;
}

void BM_Products(benchmark::State& state) {
    const imaging::ProductOptions options = productOptions();
    const Decoder& d = decodedPass();
    for (auto _ : state) {
        const auto queue = imaging::buildProducts(d, "bench", options, std::cout);
        benchmark::DoNotOptimize(queue->size());
    }
}
BENCHMARK(BM_Products)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole road: read the CADU file in 1024-byte blocks, decode, products.
void BM_CaduFileToProducts(benchmark::State& state) {
    const std::string folder = scratchFolder();
    const imaging::ProductOptions options = productOptions();
    for (auto _ : state) {
        Decoder d;
        std::ifstream in(folder + "/pass.cadu", std::ios::binary);
        uint8_t frame[1024];
        while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) d.processCadu(frame);
        const auto queue = imaging::buildProducts(d, "bench", options, std::cout);
        benchmark::DoNotOptimize(queue->size());
    }
}
BENCHMARK(BM_CaduFileToProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
namespace {
void BM_RenderChannel(benchmark::State& state) {
    const Decoder& d = decodedPass();
    for (auto _ : state) benchmark::DoNotOptimize(d.renderChannel(68, false).data);
}
BENCHMARK(BM_RenderChannel)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
