#pragma once
// QPSK/OQPSK demodulator: IQ samples to one complex symbol per call.

#include <complex>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "dsp/WavReader.h"

// The chain, block by block of 8192 samples: gain control with DC removal,
// root-raised-cosine matched filter, carrier acquisition, Costas loop on
// every sample, polyphase symbol synchroniser. The acquisition estimates the
// carrier offset from the signal around each block and retunes the loop
// whenever it has strayed from it. One progress line per block goes to
// standard output.
class Demodulator {
public:
    using SymbolCallback = std::function<void(const std::complex<float>& symbol, float)>;

    static constexpr size_t BlockSize = 8192;
    static constexpr float RollOff = 0.6f;
    // The carrier offsets acquired and tracked, either way.
    static constexpr float MaxCarrierOffsetHz = 12500.0f;

    Demodulator(bool oqpsk, float symbolRate, float costasBandwidth, uint16_t rrcFilterOrder,
                bool waitForLock, bool brokenM2);

    // Demodulates the whole source; onSymbol receives every symbol that passes
    // the lock gate, in order, on this thread (its float argument is unused, 0).
    // Throws std::runtime_error when the source's sample rate and the symbol
    // rate give fewer than one sample per symbol.
    void run(dsp::IQSource& source, const SymbolCallback& onSymbol);

    // Where the progress lines go (standard output unless changed).
    void setConsole(std::ostream& console) { m_console = &console; }

    // Runs filtering, the carrier loop and symbol synchronisation on threads
    // of their own (default with more than one hardware thread). The symbols
    // and the console output are the same either way.
    void setPipelined(bool pipelined) { m_pipelined = pipelined; }

private:
    struct Block;
    struct Chain;
    void runPipelined(Chain& chain, std::vector<Block>& blocks, dsp::IQSource& source, const SymbolCallback& onSymbol);

    bool m_oqpsk;
    float m_symbolRate;
    float m_costasBandwidth;
    uint16_t m_rrcFilterOrder;
    bool m_waitForLock;
    bool m_brokenM2;
    std::ostream* m_console;
    bool m_pipelined;
};
