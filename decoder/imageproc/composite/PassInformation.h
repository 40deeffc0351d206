#pragma once
// The pass information file (.dat) of a decoded pass, as the composites read
// it back: the satellite's settings section, the pass start and its length.

#include <string>

#include "orbit/TimePoint.h"

namespace imaging {

struct PassInformation {
    std::string satellite;
    TimePoint start;
    TimeInterval length;
};

// Starts and lengths a pass can have: from 2000 to 2100, up to two hours.
bool isPlausiblePass(TimePoint start, TimeInterval length);

struct PassInformationFile {
    enum Status { Read, Unopened, Malformed, Implausible };
    Status status = Unopened;
    PassInformation pass;  // when read
};

// Three words separated by white space: the satellite's section name and
// two decimal numbers of microseconds, the pass start (since 0001-01-01)
// and its length. Malformed when a number has anything but an optional sign
// and digits (an embedded NUL included) or does not fit 64 bits;
// implausible when the pass could not be a real one.
PassInformationFile parsePassInformation(const std::string& text);

// The same for the file at path, read only when it is a regular file of a
// few kilobytes at most (never a pipe or a device).
PassInformationFile readPassInformation(const std::string& path);

}  // namespace imaging
