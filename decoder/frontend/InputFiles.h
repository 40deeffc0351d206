#pragma once
// Names and reading of the files a run works on.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace frontend {

// The text after the last "." of the path, or the whole path without any
// ".": it chooses how the input is decoded (exact, case-sensitive).
std::string extensionOf(const std::string& path);

// The file beside path with the given extension: pass.wav gives pass.s. A
// file name without "." keeps its name and gains "." + extension, so the
// new file never lands elsewhere.
std::string siblingPath(const std::string& path, const std::string& extension);

// Opens an input file as bytes; throws "Opening input file failed" when it
// cannot be opened or is a folder.
std::ifstream openInput(const std::string& path);

// The rest of the file, whole (its size taken by seeking to the end).
std::vector<int8_t> readAll(std::ifstream& in);

}  // namespace frontend
