// One run of drovix: command line and settings, the input decoded into
// frames, the pass time and the hand-over to imaging.
#include "frontend/Run.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "frontend/DecoderSettings.h"
#include "frontend/ImagingOptions.h"
#include "frontend/InputFiles.h"
#include "frontend/PassTime.h"
#include "frontend/WavDecoding.h"
#include "imageproc/Imaging.h"
#include "lrpt/Decoder.h"

namespace {

using decoder::protocol::lrpt::Decoder;

constexpr size_t kCaduSize = 1024;

// The one packet decoder and pixel store of the process.
Decoder& packetDecoder() {
    static Decoder decoder;
    return decoder;
}

// The folder of the running executable followed by "/resources/".
std::string resourcesFolderOfExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) {
        return "./resources/";
    }
    return (exe.parent_path() / "resources").string() + "/";
}

// Gives every whole 1024-byte block of a CADU file to the packet layer; a
// trailing partial block is ignored.
void readCaduFile(const std::string& path, Decoder& decoder, uint32_t& frameCount) {
    std::cout << "Input is a .cadu file, processing it..." << std::endl;
    std::ifstream in = frontend::openInput(path);
    uint8_t block[kCaduSize];
    while (in.read(reinterpret_cast<char*>(block), kCaduSize)) {
        decoder.processCadu(block);
        ++frameCount;
        std::cout << "Number of readed cadu: " << frameCount << "\t\t\r" << std::endl;
    }
    std::cout << std::endl;
}

// Leads the input to the packet layer by its extension; returns the number
// of frames that reached it. An error ends the decoding with its message.
uint32_t decodeInput(const DecoderSettings& settings, Decoder& decoder) {
    uint32_t frameCount = 0;
    try {
        const frontend::DecodingOptions options = frontend::DecodingOptions::of(settings);
        const frontend::FrameSink toPacketLayer = [&decoder](const uint8_t* frame) { decoder.processCadu(frame); };
        std::string input = settings.inputPath();
        if (frontend::extensionOf(input) == "wav") {
            if (frontend::overlapDemodulationAndDecoding()) {
                return frontend::demodulateAndDecode(input, options, toPacketLayer);
            }
            input = frontend::demodulateWav(input, options);
        }
        if (frontend::extensionOf(input) == "cadu") {
            readCaduFile(input, decoder, frameCount);
        } else {
            frameCount = frontend::decodeSoftbitFile(input, options, toPacketLayer);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return frameCount;
}

// The pass information file: satellite name, pass start and pass length in microseconds.
void writePassInformation(const std::string& path, const std::string& satellite, const frontend::PassTime& pass) {
    std::ofstream out(path);
    if (!out.is_open()) {
        return;
    }
    out << satellite << '\n' << pass.start.ticks() << '\n' << pass.length.microseconds() << '\n';
}

int runImagingOfPass(const DecoderSettings& settings, const Decoder& decoder) {
    const TimePoint passDate = settings.passDate();
    const SatelliteSettings satellite = settings.satelliteSettings(settings.satelliteName());
    const frontend::PassTime pass =
        frontend::computePassTime(passDate, decoder.firstRowTime(), decoder.endTime(), satellite.timeOffset);
    const std::string base = frontend::fileNameBase(pass.start);
    writePassInformation(settings.outputFolder() + base + ".dat", settings.satelliteName(), pass);
    return imaging::runImaging(decoder, pass.start, pass.length, base, frontend::imagingOptionsOf(settings, satellite),
                               std::cout);
}

}  // namespace

int runDrovix(int argc, const char* const* argv) {
    Decoder& decoder = packetDecoder();
    DecoderSettings& settings = DecoderSettings::instance();
    try {
        settings.parse(argc, argv);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return 1;
    }

    const std::string resources = resourcesFolderOfExecutable();
    settings.setResourcesFolder(resources);
    settings.load(resources + "settings.ini");

    if (settings.isHelpRequested()) {
        std::cout << settings.helpText() << std::endl;
        return 0;
    }
    if (settings.satelliteName().empty()) {
        std::cout << settings.helpText() << std::endl;
        std::cout << "Satellite name is not given in command line arguments!" << std::endl;
        return 1;
    }

    if (decodeInput(settings, decoder) == 0) {
        std::cout << "No data received, try to make composite images" << std::endl;
        // No pass of its own: the composites need no satellite section.
        imaging::makeComposites(frontend::imagingOptionsOf(settings, SatelliteSettings{}), std::cout);
        return 0;
    }
    return runImagingOfPass(settings, decoder);
}
