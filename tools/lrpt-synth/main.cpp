// lrpt-synth: synthetic LRPT recordings for the decoder's tests and the demo.

#include <iostream>

#include "Synthesis.h"

// Exit status 0 covers help and success, 2 a usage error and 1 any other standard exception, so a
// calling script can tell a bad command line from a failed run. The summary is printed only after
// synthesise has returned its manifest.
int main(int argc, char** argv) {
    try {
        const synth::SynthOptions options = synth::parseOptions(argc, argv);
        if (options.help) {
            std::cout << synth::helpText();
            return 0;
        }
        const auto manifest = synth::synthesise(options);
        std::cout << "lrpt-synth: " << manifest["lines"] << " lines, " << manifest["rows"] << " rows, "
                  << manifest["frames"]["transmitted"] << " frames, " << manifest["symbols"] << " symbols -> "
                  << options.output << ".*\n";
        return 0;
    } catch (const synth::UsageError& e) {
        std::cerr << "lrpt-synth: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "lrpt-synth: " << e.what() << "\n";
        return 1;
    }
}
