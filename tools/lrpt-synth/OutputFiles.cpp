/*
 * Writes frames back to back and grey images as binary PGM, replacing whatever the file held
 * before.
 */
#include "OutputFiles.h"

#include <fstream>
#include <stdexcept>

namespace synth {

void writeCadu(const std::vector<Frame>& frames, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& f : frames) out.write(reinterpret_cast<const char*>(f.data()), f.size());
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writePgm(const std::vector<uint8_t>& pixels, int width, int height, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P5\n" << width << ' ' << height << "\n255\n";
    // The pixels are row-major without padding, and the vector must hold at least width * height
    // bytes.
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(width) * height);
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace synth
