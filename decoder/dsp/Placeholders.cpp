// Placeholder until the demodulator lands: WAV files do not open.
#include "dsp/Demodulator.h"

bool Wavreader::open(const std::string&) { return false; }
size_t Wavreader::read(std::complex<float>*, size_t) { return 0; }

Demodulator::Demodulator(bool, float, float, uint16_t, bool, bool) {}
void Demodulator::run(DSP::IQSoruce&, const SymbolCallback&) {}
