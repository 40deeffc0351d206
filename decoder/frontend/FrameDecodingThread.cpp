#include "frontend/FrameDecodingThread.h"

#include <iomanip>

namespace frontend {

FrameDecodingThread::FrameDecodingThread(FrameDecoder& decoder, std::function<void()> onStart,
                                         FrameDecoder::FrameCallback onFrame, std::ostream& console)
    : m_decoder(decoder),
      m_onStart(std::move(onStart)),
      m_onFrame(std::move(onFrame)),
      m_held(console.rdbuf()),
      m_console(&m_held) {
    // The status lines print the BER in the format of the console they will
    // join: by the time softbits exist, the demodulator has left it fixed.
    m_console.copyfmt(console);
    m_console << std::fixed << std::setprecision(2);
    m_decoder.setConsole(m_console);
    m_thread = std::thread([this] { work(); });
}

FrameDecodingThread::~FrameDecodingThread() {
    if (m_thread.joinable()) {
        m_pieces.cancel();
        m_thread.join();
    }
}

void FrameDecodingThread::push(std::vector<int8_t> piece) { m_pieces.push({std::move(piece), false}); }

uint32_t FrameDecodingThread::finish() {
    m_pieces.push({{}, true});
    m_thread.join();
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    return m_frames;
}

void FrameDecodingThread::work() {
    bool started = false;
    while (std::optional<Piece> piece = m_pieces.pop()) {
        if (m_failure) {
            if (piece->last) return;
            continue;  // the rest of the stream is dropped, as the failed decoding would
        }
        try {
            if (!started) {
                started = true;
                m_onStart();
                m_decoder.begin(m_onFrame);
            }
            if (piece->last) {
                m_frames = m_decoder.end();
                return;
            }
            m_decoder.push(piece->values.data(), piece->values.size());
        } catch (...) {
            m_failure = std::current_exception();
            if (piece->last) return;
        }
    }
}

}  // namespace frontend
