/*
 * Turns a recording into softbits and softbits into frames, by two routes. demodulateWav followed
 * by decodeSoftbitFile passes the data through the softbit file, while demodulateAndDecode writes
 * the same file but also hands each piece to a frame decoder on a second thread. Both routes build
 * their demodulator and frame decoder from DecodingOptions with the same helpers, and name their
 * output after the input path.
 */
#include "frontend/WavDecoding.h"

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dsp/Demodulator.h"
#include "dsp/WavReader.h"
#include "frontend/DecoderSettings.h"
#include "frontend/FrameDecodingThread.h"
#include "frontend/InputFiles.h"
#include "frontend/SoftbitWriter.h"
#include "frontend/SymbolRate.h"
#include "lrpt/FrameDecoder.h"

namespace frontend {

namespace {

constexpr size_t kCaduSize = 1024;

std::ofstream createSoftbitFile(const std::string& path) {
    std::ofstream softbits(path, std::ios::binary | std::ios::trunc);
    if (!softbits.is_open()) {
        throw std::runtime_error("Creating output .S file failed, demodulating aborted");
    }
    return softbits;
}

// Opens the recording and checks that it can be demodulated at the chosen
// symbol rate, before any softbit is written.
void openWav(Wavreader& wav, const std::string& path, const DecodingOptions& options) {
    if (!wav.open(path)) {
        throw std::runtime_error("Opening .wav file failed, demodulating aborted");
    }
    checkSymbolRate(wav.sampleRate(), options.symbolRate);
}

Demodulator demodulatorOf(const DecodingOptions& o) {
    return Demodulator(o.oqpsk, o.symbolRate, o.costasBandwidth, o.rrcFilterOrder, o.waitForLock, o.brokenM2);
}

FrameDecoder frameDecoderOf(const DecodingOptions& o) { return FrameDecoder(o.deinterleave, o.oqpsk, o.differential); }

// Each whole frame to the sink, then to the CADU file (which may not have
// opened: the frames are then simply not stored).
FrameDecoder::FrameCallback storingFrames(const FrameSink& onFrame, std::ofstream& cadu) {
    // Sink and stream are captured by reference and must outlive the callback. The stream may
    // still be closed at this point: demodulateAndDecode opens it later.
    return [&onFrame, &cadu](const uint8_t* frame, size_t length) {
        if (length != kCaduSize) {
            return;
        }
        onFrame(frame);
        cadu.write(reinterpret_cast<const char*>(frame), static_cast<std::streamsize>(length));
    };
}

std::ofstream createCaduFile(const std::string& softbitPath) {
    return std::ofstream(siblingPath(softbitPath, "cadu"), std::ios::binary | std::ios::trunc);
}

}  // namespace

DecodingOptions DecodingOptions::of(const DecoderSettings& s) {
    DecodingOptions o;
    o.oqpsk = s.mode() == "oqpsk";
    o.symbolRate = s.symbolRate();
    o.costasBandwidth = static_cast<float>(s.costasBandwidth());
    o.rrcFilterOrder = static_cast<uint16_t>(s.rrcFilterOrder());
    o.waitForLock = s.waitForLock();
    o.brokenM2 = s.brokenM2();
    o.deinterleave = s.deinterleave();
    o.differential = s.differential();
    return o;
}

std::string demodulateWav(const std::string& wavPath, const DecodingOptions& options) {
    std::cout << "Input is a .wav file, processing it..." << std::endl;
    const std::string softbitPath = siblingPath(wavPath, "s");
    // Created before the recording is opened, so a softbit file that cannot be written is reported
    // first.
    std::ofstream softbits = createSoftbitFile(softbitPath);
    Wavreader wav;
    openWav(wav, wavPath, options);
    demodulatorOf(options).run(wav, SoftbitWriter(softbits));
    softbits.flush();
    // Closed before the path is returned, since the caller goes on to read this file and needs all
    // of its bytes there.
    softbits.close();
    return softbitPath;
}

uint32_t decodeSoftbitFile(const std::string& path, const DecodingOptions& options, const FrameSink& onFrame) {
    // Opening the input first means that a missing softbit file throws before a CADU file is
    // created or an old one emptied.
    std::ifstream in = openInput(path);
    std::ofstream cadu = createCaduFile(path);
    std::vector<int8_t> softbits = readAll(in);
    return frameDecoderOf(options).decode(softbits.data(), softbits.size(), storingFrames(onFrame, cadu));
}

uint32_t demodulateAndDecode(const std::string& wavPath, const DecodingOptions& options, const FrameSink& onFrame) {
    std::cout << "Input is a .wav file, processing it..." << std::endl;
    const std::string softbitPath = siblingPath(wavPath, "s");
    std::ofstream softbits = createSoftbitFile(softbitPath);
    Wavreader wav;
    openWav(wav, wavPath, options);
    Demodulator demodulator = demodulatorOf(options);

    // The CADU file is created when decoding starts, as after a separate
    // demodulation: not at all when the demodulator fails before any softbit.
    std::ofstream cadu;
    // cadu and frameDecoder are declared before frames, so they are destroyed after it, even when
    // the demodulator throws.
    FrameDecoder frameDecoder = frameDecoderOf(options);
    FrameDecodingThread frames(
        frameDecoder, [&] { cadu = createCaduFile(softbitPath); }, storingFrames(onFrame, cadu), std::cout);
    // A full piece is 65536 bytes, or 32768 symbols, and is already written to the softbit file
    // when it is moved on to the decoder.
    SoftbitPieces pieces(softbits, [&](std::vector<int8_t>&& piece) { frames.push(std::move(piece)); });
    // The lambda refers to pieces rather than passing it by value: a copy would gather bytes that
    // the flush below never sees.
    demodulator.run(wav, [&](const std::complex<float>& symbol, float unused) { pieces(symbol, unused); });
    // Sends on the last, partly filled piece. It has to come before finish, or the symbols after
    // the last full piece would not be decoded.
    pieces.flush();
    softbits.flush();
    softbits.close();
    // Comes after the demodulator has ended, which keeps the frame decoder's text behind its own.
    frames.releaseConsole();
    return frames.finish();
}

// hardware_concurrency may return 0 when the number is unknown; the two steps then run one after
// the other.
bool overlapDemodulationAndDecoding() { return std::thread::hardware_concurrency() > 1; }

}  // namespace frontend
