// Placeholder until the frame decoder lands: it finds no frame.
#include "lrpt/FrameDecoder.h"

FrameDecoder::FrameDecoder(bool deinterleave, bool oqpsk, bool differential)
    : m_deinterleave(deinterleave), m_oqpsk(oqpsk), m_differential(differential) {}

uint32_t FrameDecoder::decode(int8_t*, size_t, const FrameCallback&) { return 0; }
