/*
 * Turns symbols into pairs of signed bytes and writes them, one pair at a time in SoftbitWriter or
 * gathered in SoftbitPieces. Both use softbitRecord, so the bytes are the same.
 */
#include "frontend/SoftbitWriter.h"

#include <cmath>

namespace frontend {

namespace {

int8_t softValue(float component) {
    float t = component * 127.0f;
    // Limits come before the cast: 1.5 scales to 190.5 and is stored as 127, while -0.5 gives -63.
    if (t < -128.0f) t = -128.0f;
    if (t > 127.0f) t = 127.0f;
    if (std::isnan(t)) t = 0.0f;  // keeps the conversion defined
    return static_cast<int8_t>(t);  // truncates toward zero
}

}  // namespace

std::array<int8_t, 2> softbitRecord(const std::complex<float>& symbol) {
    return {softValue(symbol.imag()), softValue(symbol.real())};
}

void SoftbitWriter::operator()(const std::complex<float>& symbol, float) const {
    const std::array<int8_t, 2> record = softbitRecord(symbol);
    m_out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

void SoftbitPieces::flush() {
    if (m_piece.empty()) {
        return;
    }
    m_out.write(reinterpret_cast<const char*>(m_piece.data()), static_cast<std::streamsize>(m_piece.size()));
    // The file write comes first because the sink may take the buffer, which is then replaced by a
    // fresh one.
    m_sink(std::move(m_piece));
    m_piece = {};
    m_piece.reserve(PieceBytes);
}

}  // namespace frontend
