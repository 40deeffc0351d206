/*
 * Reads a pass information file and grades the result as read, unopened, malformed or implausible.
 * readPassInformation loads the bytes under a size limit and passes them as text to
 * parsePassInformation, which splits off three words, converts two of them and checks the range.
 * Callers must look at the status before using the pass.
 */
#include "imageproc/composite/PassInformation.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "imageproc/ByteFile.h"

namespace imaging {

namespace {

// Three short lines; anything longer is not a pass information file.
constexpr int64_t kMaxFileBytes = 4096;
// 7,200,000,000 microseconds, too many for 32 bits, hence the 64-bit first factor.
constexpr int64_t kMaxPassLengthUs = int64_t{2} * 3600 * 1'000'000;

std::optional<int64_t> decimal64(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno only on failure, so an ERANGE left from earlier would reject a good
    // number.
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    // The whole word must be the number: strtoll stops at a NUL inside it.
    if (errno == ERANGE || end != word.c_str() + word.size()) return std::nullopt;
    return static_cast<int64_t>(value);
}

}  // namespace

bool isPlausiblePass(TimePoint start, TimeInterval length) {
    static const TimePoint kEarliest(2000, 1, 1);
    static const TimePoint kLatest(2100, 1, 1);
    return start >= kEarliest && start <= kLatest && length.microseconds() >= 0 &&
           length.microseconds() <= kMaxPassLengthUs;
}

PassInformationFile parsePassInformation(const std::string& text) {
    std::istringstream in(text);
    PassInformationFile file;
    std::string start, length;
    in >> file.pass.satellite >> start >> length;
    // A word missing from the text stays empty, and decimal64 refuses an empty word, so a short
    // file ends up malformed.
    const std::optional<int64_t> startValue = decimal64(start);
    const std::optional<int64_t> lengthValue = decimal64(length);
    if (!startValue || !lengthValue) {
        file.status = PassInformationFile::Malformed;
        return file;
    }
    file.pass.start = TimePoint(*startValue);
    file.pass.length = TimeInterval(*lengthValue);
    file.status = isPlausiblePass(file.pass.start, file.pass.length) ? PassInformationFile::Read
                                                                      : PassInformationFile::Implausible;
    return file;
}

PassInformationFile readPassInformation(const std::string& path) {
    ByteFile bytes;
    const ByteFile::Status status = bytes.load(path, kMaxFileBytes);
    if (status == ByteFile::Status::Unopened) return {};
    if (status != ByteFile::Status::Read) return {PassInformationFile::Malformed, {}};
    std::string text;
    // Assigned with an explicit length, so a NUL byte does not cut the text short before decimal64
    // can reject it.
    if (bytes.size() > 0) text.assign(reinterpret_cast<const char*>(bytes.at(0)), static_cast<size_t>(bytes.size()));
    return parsePassInformation(text);
}

}  // namespace imaging
