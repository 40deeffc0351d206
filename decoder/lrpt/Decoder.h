#pragma once
// Transfer frames to packets: the one packet decoder of the program, which
// also holds the decoded pixels.

#include <cstdint>
#include <string>

#include "lrpt/msumr/Image.h"

namespace decoder::protocol::lrpt {

class Decoder : public msumr::Image {
public:
    void processCadu(const uint8_t* frame);  // one 1024-byte frame

    int64_t firstRowTime() const;  // microseconds since onboard midnight
    int64_t endTime() const;
    int satelliteId() const;
    static std::string satelliteName(int id);
};

}  // namespace decoder::protocol::lrpt
