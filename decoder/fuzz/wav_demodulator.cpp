// An IQ WAV recording read and demodulated into softbits, as drovix does
// with a .wav input: the header checks, the symbol rate check, then gain
// control, filter, carrier loop and symbol timing.
//
// Input: a WAV file. Bits of its byte-rate field (byte 28, which the reader
// ignores) choose the demodulator's options: bit 0 OQPSK, bit 1 broken M2,
// bit 2 wait for lock, bit 3 80 000 instead of 72 000 symbols/s.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "dsp/Demodulator.h"
#include "dsp/WavReader.h"
#include "frontend/SoftbitWriter.h"
#include "frontend/SymbolRate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = size > 28 ? data[28] : 0;
    const float symbolRate = (options & 8) != 0 ? 80000.0f : 72000.0f;
    Wavreader wav;
    if (!wav.open(fuzzsupport::scratchFile("pass.wav", data, size))) return 0;
    try {
        frontend::checkSymbolRate(wav.sampleRate(), symbolRate);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Demodulator demodulator((options & 1) != 0, symbolRate, 50.0f, 64, (options & 4) != 0, (options & 2) != 0);
    demodulator.setPipelined(false);
    std::ostringstream softbits;
    demodulator.run(wav, frontend::SoftbitWriter(softbits));
    return 0;
}
