#pragma once
// What the fuzz targets share: quiet console streams and scratch files for
// the readers that take a path.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <opencv2/core/utility.hpp>
#include <streambuf>
#include <string>

namespace fuzzsupport {

// Once per process: the decoder's progress and messages would cost more
// than the work itself, and the image library's threads would only make
// the runs slower and less repeatable.
inline void initialise() {
    struct Discard : std::streambuf {
        int overflow(int c) override { return c; }
    };
    static Discard discard;
    std::cout.rdbuf(&discard);
    std::cerr.rdbuf(&discard);
    cv::setNumThreads(0);
}

// A folder of this process's own, removed when it ends.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(scratchFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Writes the bytes to the file of that name in the scratch folder; returns its path.
inline std::string scratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = (scratchFolder() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// A resources folder whose shapefiles have the shipped names but only their
// first records, so that drawing the layers costs little.
inline std::string smallResourcesFolder() { return std::string(SKYVANE_SOURCE_DIR) + "/decoder/fuzz/resources/"; }

}  // namespace fuzzsupport
