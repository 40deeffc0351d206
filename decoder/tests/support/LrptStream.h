#pragma once
// Hand-made LRPT input for the decoder tests: a small JPEG-style encoder of
// MSU-MR segments, CCSDS packets and the transfer frames that carry them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lrpt/msumr/Codec.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    void put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (m_fill == 0) m_bytes.push_back(0);
            if ((value >> i) & 1) m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_fill);
            m_fill = (m_fill + 1) & 7;
        }
    }
    // Pads the last byte (with 1 bits, as JPEG does) and returns the bytes.
    Bytes finish(bool padWithOnes = true) {
        while (m_fill != 0) put(padWithOnes ? 1 : 0, 1);
        return m_bytes;
    }

private:
    Bytes m_bytes;
    unsigned m_fill = 0;
};

// One 8x8 block as quantised coefficients in zigzag order.
using Block = std::array<int, 64>;

inline Block flatBlock(int dc) {
    Block b{};
    b[0] = dc;
    return b;
}

// Entropy-codes blocks with the luminance tables of baseline JPEG.
class SegmentEncoder {
public:
    SegmentEncoder() {
        using namespace decoder::protocol::lrpt::msumr;
        for (const HuffmanCode& c : canonicalCodes(luminanceDcSpec())) m_dc[c.symbol] = c;
        for (const HuffmanCode& c : canonicalCodes(luminanceAcSpec())) m_ac[c.symbol] = c;
    }

    static unsigned category(int value) {
        unsigned size = 0;
        for (int magnitude = std::abs(value); magnitude > 0; magnitude >>= 1) ++size;
        return size;
    }
    static uint32_t valueBits(int value, unsigned size) {
        return static_cast<uint32_t>(value >= 0 ? value : value + (1 << size) - 1);
    }

    void encodeBlocks(BitWriter& out, const std::vector<Block>& blocks) const {
        int predictor = 0;
        for (const Block& b : blocks) {
            const int diff = b[0] - predictor;
            predictor = b[0];
            const unsigned dcSize = category(diff);
            out.put(m_dc[dcSize].code, m_dc[dcSize].length);
            out.put(valueBits(diff, dcSize), dcSize);
            int run = 0;
            for (int m = 1; m < 64; ++m) {
                if (b[m] == 0) {
                    ++run;
                    continue;
                }
                for (; run > 15; run -= 16) out.put(m_ac[0xF0].code, m_ac[0xF0].length);
                const unsigned size = category(b[m]);
                const auto& code = m_ac[(run << 4) | size];
                out.put(code.code, code.length);
                out.put(valueBits(b[m], size), size);
                run = 0;
            }
            if (run > 0) out.put(m_ac[0x00].code, m_ac[0x00].length);
        }
    }

    // A complete segment: 14-byte header (MCU number, quality) and coded data.
    Bytes segment(uint8_t mcu, uint8_t quality, const std::vector<Block>& blocks) const {
        Bytes s = header(mcu, quality);
        BitWriter bits;
        encodeBlocks(bits, blocks);
        const Bytes data = bits.finish();
        s.insert(s.end(), data.begin(), data.end());
        return s;
    }

    static Bytes header(uint8_t mcu, uint8_t quality) {
        Bytes s(14, 0);
        s[8] = mcu;
        s[11] = 0xFF;
        s[12] = 0xF0;
        s[13] = quality;
        return s;
    }

private:
    std::array<decoder::protocol::lrpt::msumr::HuffmanCode, 256> m_dc{};
    std::array<decoder::protocol::lrpt::msumr::HuffmanCode, 256> m_ac{};
};

// A CCSDS source packet around a data field.
inline Bytes packet(uint16_t apid, uint16_t sequenceCount, const Bytes& data) {
    Bytes p(6 + data.size());
    p[0] = static_cast<uint8_t>((apid >> 8) & 7);
    p[1] = static_cast<uint8_t>(apid);
    p[2] = static_cast<uint8_t>(0xC0 | ((sequenceCount >> 8) & 0x3F));
    p[3] = static_cast<uint8_t>(sequenceCount);
    p[4] = static_cast<uint8_t>((data.size() - 1) >> 8);
    p[5] = static_cast<uint8_t>(data.size() - 1);
    std::copy(data.begin(), data.end(), p.begin() + 6);
    return p;
}

// A telemetry packet (APID 70) with onboard time and satellite number.
inline Bytes telemetryPacket(uint16_t sequenceCount, int hour, int minute, int second, int fraction, int satellite) {
    Bytes data(30, 0);
    data[22 - 6] = static_cast<uint8_t>(hour);
    data[23 - 6] = static_cast<uint8_t>(minute);
    data[24 - 6] = static_cast<uint8_t>(second);
    data[25 - 6] = static_cast<uint8_t>(fraction);
    data[26 - 6] = static_cast<uint8_t>(satellite << 4);
    return packet(70, sequenceCount, data);
}

// One 1024-byte CADU of virtual channel 5 with the given data zone.
inline Bytes cadu(uint32_t counter, uint16_t firstHeaderPointer, const Bytes& zone, uint8_t virtualChannel = 5) {
    Bytes f(1024, 0);
    f[0] = 0x1A, f[1] = 0xCF, f[2] = 0xFC, f[3] = 0x1D;
    f[4] = 0x40;
    f[5] = virtualChannel & 0x3F;
    f[6] = static_cast<uint8_t>(counter >> 16);
    f[7] = static_cast<uint8_t>(counter >> 8);
    f[8] = static_cast<uint8_t>(counter);
    f[12] = static_cast<uint8_t>((firstHeaderPointer >> 8) & 7);
    f[13] = static_cast<uint8_t>(firstHeaderPointer);
    for (size_t i = 0; i < zone.size() && i < 882; ++i) f[14 + i] = zone[i];
    return f;
}

// Cuts a stream of packets into consecutive frames, each with the pointer to
// the first packet header that starts in it (2047 when none does). Bytes
// left in the last frame are filled with an idle packet when room allows.
class FrameStream {
public:
    explicit FrameStream(uint32_t firstCounter = 1) : m_counter(firstCounter) {}

    void add(const Bytes& p) {
        m_starts.push_back(m_stream.size());
        m_stream.insert(m_stream.end(), p.begin(), p.end());
    }

    std::vector<Bytes> frames() const {
        std::vector<Bytes> out;
        uint32_t counter = m_counter;
        size_t next = 0;
        for (size_t offset = 0; offset < m_stream.size(); offset += 882) {
            while (next < m_starts.size() && m_starts[next] < offset) ++next;
            uint16_t pointer = 2047;
            if (next < m_starts.size() && m_starts[next] < offset + 882)
                pointer = static_cast<uint16_t>(m_starts[next] - offset);
            const size_t end = std::min(m_stream.size(), offset + 882);
            Bytes zone(m_stream.begin() + offset, m_stream.begin() + end);
            out.push_back(cadu(counter++ & 0xFFFFFF, pointer, zone));
        }
        return out;
    }

private:
    uint32_t m_counter;
    Bytes m_stream;
    std::vector<size_t> m_starts;
};

// A pass of flat 8x8 blocks: every line carries 14 segments of each of the
// three channels in turn, then one telemetry packet, with consecutive
// sequence counts. At quality 50 a flat block of DC d decodes to 128 + 2d.
// An APID of 0 leaves its slot of the line empty (its counts are skipped).
class FlatPass {
public:
    using ValueFn = int (*)(uint16_t apid, int line, int block);  // even values 2 .. 254

    FlatPass(std::array<uint16_t, 3> apids, ValueFn value, uint16_t firstCount = 0)
        : m_apids(apids), m_value(value), m_count(firstCount) {}

    void addLine(FrameStream& stream, int line, int hour = 12, int minute = 0, int second = 0, int fraction = 0) {
        for (uint16_t apid : m_apids) {
            if (apid == 0) {
                m_count = (m_count + 14) & 0x3FFF;
                continue;
            }
            for (int mcu = 0; mcu < 196; mcu += 14) {
                std::vector<Block> blocks;
                for (int b = 0; b < 14; ++b) blocks.push_back(flatBlock((m_value(apid, line, mcu + b) - 128) / 2));
                stream.add(packet(apid, next(), m_encoder.segment(static_cast<uint8_t>(mcu), 50, blocks)));
            }
        }
        stream.add(telemetryPacket(next(), hour, minute, second, fraction, 3));
    }

private:
    uint16_t next() {
        const uint16_t c = m_count;
        m_count = (m_count + 1) & 0x3FFF;
        return c;
    }

    std::array<uint16_t, 3> m_apids;
    ValueFn m_value;
    uint16_t m_count;
    SegmentEncoder m_encoder;
};

}  // namespace testsupport
