/*
 * Builds small WAV files in a temporary folder, opens them with the reader and checks what it
 * accepts, counts and delivers. The header cases cover acceptance and the announced sample count;
 * the later tests read payloads and compare the floats. A sample here is one complex value, so its
 * size in bytes is the channel count times the bytes per channel value. The announced total comes
 * from the header alone, while the read count follows what was really delivered.
 */
#include "dsp/WavReader.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WavFile.h"

namespace {

using dsptest::WavHeader;
using dsptest::wavBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// The sample count is compared only when the file is expected to open; rows that must fail carry 0
// as filler.
struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
    uint32_t totalSamples;
};

// A header with one field changed.
template <typename Change>
std::vector<uint8_t> header(Change change, std::vector<uint8_t> payload = {}) {
    // Fields the change leaves alone keep their defaults, which the cases rely on: two channels of
    // 16 bits, so 4 bytes a sample.
    WavHeader h;
    change(h);
    return wavBytes(h, payload);
}

// 16 bytes of a format chunk extended by 2, the "data" tag moved to 38.
std::vector<uint8_t> extendedFormatChunk() {
    std::vector<uint8_t> bytes = header([](WavHeader& h) { h.formatSize = 18; });
    // Offset 36 is where the data tag sits after a 16-byte format chunk. A reader that looks for
    // the tag there finds the two zeros instead, so this file is expected not to open.
    bytes.insert(bytes.begin() + 36, {0, 0});
    return bytes;
}

// Expected totals are the data size divided by channels × bits / 8, rounded down: 1003 / 4 gives
// 250, and 600 / (2 × 3) gives 100. Zero channels or four-bit samples would make that divisor
// zero, and both are refused.
std::vector<HeaderCase> headerCases() {
    return {
        {"the_2000000_byte_example",
         header([](WavHeader& h) {
             h.sampleRate = 288000;
             h.dataSize = 2000000;
         }),
         true, 500000},
        {"eight_bit", header([](WavHeader& h) { h.bits = 8, h.dataSize = 1000; }), true, 500},
        {"odd_data_size_rounds_down", header([](WavHeader& h) { h.dataSize = 1003; }), true, 250},
        {"one_channel_divides_by_one", header([](WavHeader& h) { h.channels = 1, h.dataSize = 1000; }), true, 500},
        {"24_bit_opens", header([](WavHeader& h) { h.bits = 24, h.dataSize = 600; }), true, 100},
        {"format_tag_is_not_checked", header([](WavHeader& h) { std::memcpy(h.format, "junk", 4); }), true, 0},
        {"wrong_riff", header([](WavHeader& h) { std::memcpy(h.riff, "RIFX", 4); }), false, 0},
        {"wrong_wave", header([](WavHeader& h) { std::memcpy(h.wave, "AVI ", 4); }), false, 0},
        {"wrong_data_tag", header([](WavHeader& h) { std::memcpy(h.data, "LIST", 4); }), false, 0},
        {"extended_format_chunk", extendedFormatChunk(), false, 0},
        {"zero_channels", header([](WavHeader& h) { h.channels = 0; }), false, 0},
        {"four_bit_samples", header([](WavHeader& h) { h.bits = 4; }), false, 0},
        {"shorter_than_a_header", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
        {"empty_file", {}, false, 0},
    };
}

TEST(WavreaderTest, HeaderCases) {
    TempDir dir;
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".wav");
        writeBytes(path, c.bytes);
        Wavreader reader;
        // A mismatch here ends the whole test, so the rows after it are not tried.
        ASSERT_EQ(reader.open(path), c.opens);
        if (c.opens) {
            EXPECT_EQ(reader.totalSamples(), c.totalSamples);
            EXPECT_EQ(reader.samplesRead(), 0u);
        }
    }
}

TEST(WavreaderTest, MissingFileDoesNotOpen) {
    TempDir dir;
    Wavreader reader;
    EXPECT_FALSE(reader.open(dir.file("absent.wav")));
    std::complex<float> buffer[4];
    // Reading after a failed open must deliver nothing rather than fail.
    EXPECT_EQ(reader.read(buffer, 4), 0u);
}

TEST(WavreaderTest, EightBitSamplesAreNotRecentred) {
    TempDir dir;
    // Six bytes make three pairs, the first byte of each going to the real part. The middle value
    // 128 stays 128.0 and is not shifted to 0.
    writeBytes(dir.file("a.wav"), header([](WavHeader& h) { h.bits = 8, h.dataSize = 6; }, {128, 128, 0, 255, 1, 2}));
    Wavreader reader;
    ASSERT_TRUE(reader.open(dir.file("a.wav")));
    EXPECT_EQ(reader.bitsPerSample(), 8);
    EXPECT_EQ(reader.sampleRate(), 144000u);
    std::complex<float> buffer[8];
    ASSERT_EQ(reader.read(buffer, 8), 3u);
    EXPECT_EQ(buffer[0], std::complex<float>(128.0f, 128.0f));
    EXPECT_EQ(buffer[1], std::complex<float>(0.0f, 255.0f));
    EXPECT_EQ(buffer[2], std::complex<float>(1.0f, 2.0f));
    // The end of the data is reported as 0, and this extra read leaves the count at 3.
    EXPECT_EQ(reader.read(buffer, 8), 0u);
    EXPECT_EQ(reader.samplesRead(), 3u);
}

TEST(WavreaderTest, SixteenBitSamplesAreSignedAndUnscaled) {
    TempDir dir;
    // Values are little-endian: 00 80 is 0x8000, or −32768, and FF 7F is 32767, so both ends of
    // the range are covered.
    const std::vector<uint8_t> payload = {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00};
    writeBytes(dir.file("a.wav"), header([](WavHeader& h) { h.dataSize = 8; }, payload));
    Wavreader reader;
    ASSERT_TRUE(reader.open(dir.file("a.wav")));
    std::complex<float> buffer[2];
    ASSERT_EQ(reader.read(buffer, 2), 2u);
    EXPECT_EQ(buffer[0], std::complex<float>(-32768.0f, 32767.0f));
    EXPECT_EQ(buffer[1], std::complex<float>(-1.0f, 1.0f));
}

TEST(WavreaderTest, ShortFileEndsEarlyWithoutThePartialSample) {
    TempDir dir;
    // The header announces 1000 samples; the file holds 3 and a half.
    std::vector<uint8_t> payload(14, 0);
    // Bytes 12 and 13 are the half sample left after three whole ones of 4 bytes.
    payload[12] = 7;
    writeBytes(dir.file("a.wav"), header([](WavHeader& h) { h.dataSize = 4000; }, payload));
    Wavreader reader;
    ASSERT_TRUE(reader.open(dir.file("a.wav")));
    std::complex<float> buffer[2];
    size_t total = 0;
    // With room for two, the calls return 2, 1 and then 0, which ends the loop.
    while (const size_t n = reader.read(buffer, 2)) {
        total += n;
    }
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(reader.samplesRead(), 3u);
    EXPECT_EQ(reader.totalSamples(), 1000u);
}

// Opening succeeds for 24 bits because the header is well formed; the sample size only matters to
// the read, which returns 0 although 12 / 6 = 2 samples are announced.
TEST(WavreaderTest, UnsupportedSampleSizeDeliversNothing) {
    TempDir dir;
    writeBytes(dir.file("a.wav"),
               header([](WavHeader& h) { h.bits = 24, h.dataSize = 12; }, std::vector<uint8_t>(12, 1)));
    Wavreader reader;
    ASSERT_TRUE(reader.open(dir.file("a.wav")));
    std::complex<float> buffer[4];
    EXPECT_EQ(reader.read(buffer, 4), 0u);
    EXPECT_EQ(reader.samplesRead(), 0u);
}

}  // namespace
