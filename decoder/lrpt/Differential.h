#pragma once
// Undoes differential (NRZ-M style) coding of a bit stream.

#include <cstddef>
#include <cstdint>

namespace decoder::protocol::lrpt {

// Every bit, most significant bit of byte 0 first, becomes itself XOR the
// bit before it in the coded stream; the bit before the first is 0.
void differentialDecode(uint8_t* data, size_t length);

}  // namespace decoder::protocol::lrpt
