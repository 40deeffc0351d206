#include <exception>
#include <iostream>

#include "frontend/Run.h"

int main(int argc, char** argv) {
    try {
        return runDrovix(argc, argv);
    } catch (const std::exception& e) {
        // A fault outside the decoding guard ends the run with its message, not an abort.
        std::cout << e.what() << std::endl;
        return 1;
    }
}
