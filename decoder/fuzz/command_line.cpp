// The command line: arguments paired into options, every accessor with its
// default and precedence, the pass date, and a symbol rate that passes the
// check driving the symbol synchroniser.
//
// Input: the arguments after the program name, separated by NUL bytes.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dsp/SymbolSync.h"
#include "frontend/CommandLine.h"
#include "frontend/PassTime.h"
#include "frontend/SymbolRate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"drovix"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() && words.size() < 64) words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());

    frontend::CommandLine line;
    try {
        line.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const std::runtime_error&) {
        return 0;  // no argument
    }
    (void)line.isHelpRequested();
    (void)line.satelliteName();
    (void)line.inputPath();
    (void)line.tlePath();
    (void)line.outputFolder();
    (void)line.imageFormat();
    (void)line.mode();
    (void)line.differential();
    (void)line.deinterleave();
    (void)line.brokenM2();
    (void)line.compositeMaxAge();
    std::ostringstream messages;
    (void)frontend::passDateFrom(line.passDateText(), TimePoint(2023, 5, 7, 9, 3, 12), messages);

    // The recordings' usual sample rates.
    const float symbolRate = line.symbolRate();
    for (const uint32_t sampleRate : {144000u, 288000u, 2400000u}) {
        try {
            frontend::checkSymbolRate(sampleRate, symbolRate);
        } catch (const std::runtime_error&) {
            continue;
        }
        SymbolSync sync(static_cast<float>(sampleRate) / symbolRate);
        const std::vector<std::complex<float>> samples(SymbolSync::MaxBlock, {0.5f, -0.5f});
        size_t symbols = 0;
        sync.process(samples.data(), samples.size(), [&](const std::complex<float>&) { ++symbols; });
    }
    return 0;
}
