/*
 * Works on paths as plain text and reads input as raw bytes. The stream from openInput can go to
 * readAll, which takes what lies between the current position and the end.
 */
#include "frontend/InputFiles.h"

#include <filesystem>
#include <stdexcept>

namespace frontend {

std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

std::string siblingPath(const std::string& path, const std::string& extension) {
    // A dot in a folder name must not count: in run.1/pass the dot is at 3 and nameStart is 6, so
    // the result is run.1/pass.s.
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path + "." + extension;
    }
    return path.substr(0, dot + 1) + extension;
}

std::ifstream openInput(const std::string& path) {
    std::error_code ec;
    std::ifstream in;
    // On Linux a folder can open like a file, so it is ruled out first; the stream then stays
    // closed and the throw below covers both cases.
    if (!std::filesystem::is_directory(path, ec)) {
        in.open(path, std::ios::binary);
    }
    if (!in.is_open()) {
        throw std::runtime_error("Opening input file failed");
    }
    return in;
}

std::vector<int8_t> readAll(std::ifstream& in) {
    const std::streamoff start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(start);
    std::vector<int8_t> data;
    // A failed tellg gives -1, so such a stream returns no bytes, as does one already at its end.
    if (start >= 0 && end > start) {
        data.resize(static_cast<size_t>(end - start));
        in.read(reinterpret_cast<char*>(data.data()), end - start);
        data.resize(static_cast<size_t>(in.gcount()));  // in case the file shrank meanwhile
    }
    return data;
}

}  // namespace frontend
