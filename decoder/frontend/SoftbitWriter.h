#pragma once
// Demodulated symbols to the softbit file: two signed bytes per symbol,
// quadrature first, each component scaled by 127 and clamped.

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace frontend {

std::array<int8_t, 2> softbitRecord(const std::complex<float>& symbol);

class SoftbitWriter {
public:
    explicit SoftbitWriter(std::ostream& out) : m_out(out) {}
    // The demodulator's symbol callback; the second value is not stored.
    void operator()(const std::complex<float>& symbol, float) const;

private:
    std::ostream& m_out;
};

// The same records gathered into pieces: each full piece is written to the
// file with one call and then handed on; flush() ends the last piece.
class SoftbitPieces {
public:
    static constexpr size_t PieceBytes = 1 << 16;
    using PieceSink = std::function<void(std::vector<int8_t>&& piece)>;

    SoftbitPieces(std::ostream& out, PieceSink sink) : m_out(out), m_sink(std::move(sink)) { m_piece.reserve(PieceBytes); }

    void operator()(const std::complex<float>& symbol, float) {
        const std::array<int8_t, 2> record = softbitRecord(symbol);
        m_piece.insert(m_piece.end(), record.begin(), record.end());
        if (m_piece.size() >= PieceBytes) {
            flush();
        }
    }
    void flush();

private:
    std::ostream& m_out;
    PieceSink m_sink;
    std::vector<int8_t> m_piece;
};

}  // namespace frontend
