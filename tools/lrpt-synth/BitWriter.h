#pragma once
// Most-significant-bit-first bit packing into bytes.

#include <cstdint>
#include <vector>

namespace synth {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}

    // Appends the low `count` bits of `bits`, most significant first.
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_acc = static_cast<uint8_t>((m_acc << 1) | ((bits >> i) & 1u));
            if (++m_filled == 8) {
                m_out.push_back(m_acc);
                m_acc = 0;
                m_filled = 0;
            }
        }
    }

    // Completes the last byte with 1 bits.
    void padWithOnes() {
        while (m_filled != 0) put(1, 1);
    }

private:
    std::vector<uint8_t>& m_out;
    uint8_t m_acc = 0;
    int m_filled = 0;
};

}  // namespace synth
