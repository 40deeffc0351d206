#pragma once
// Frame decoding on a thread of its own, fed with softbits piece by piece
// while they are still being demodulated. The frames reach the callback on
// that thread, in stream order; its console text is held until released.

#include <cstdint>
#include <exception>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "dsp/BlockQueue.h"
#include "frontend/HeldOutput.h"
#include "lrpt/FrameDecoder.h"

namespace frontend {

class FrameDecodingThread {
public:
    // onStart runs on the thread once the first piece or the end has come,
    // before any frame; the console text goes to `console` once released.
    FrameDecodingThread(FrameDecoder& decoder, std::function<void()> onStart, FrameDecoder::FrameCallback onFrame,
                        std::ostream& console);
    // Stops the thread when finish() was never reached (the stream failed).
    ~FrameDecodingThread();

    // The next piece of the stream.
    void push(std::vector<int8_t> piece);
    // Hands over the held console text; later text is printed as it comes.
    void releaseConsole() { m_held.release(); }
    // The end of the stream: waits for the rest to be decoded and returns the
    // frames delivered; an error raised on the thread is raised here.
    uint32_t finish();

private:
    void work();

    struct Piece {
        std::vector<int8_t> values;
        bool last = false;
    };
    FrameDecoder& m_decoder;
    std::function<void()> m_onStart;
    FrameDecoder::FrameCallback m_onFrame;
    HeldOutput m_held;
    std::ostream m_console;
    dsp::BlockQueue<Piece> m_pieces;
    uint32_t m_frames = 0;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

}  // namespace frontend
