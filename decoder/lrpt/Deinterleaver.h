#pragma once
// Removes the interleaving of the newer satellites' symbol streams: groups of
// 80 soft values (an 8-value marker learned by repetition, then 72 data
// values) are stripped of their markers, and the convolutional interleaver
// of 36 branches is undone.

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace decoder::protocol::lrpt {

// Deinterleaves `soft` in place and returns the new length. Progress goes to
// `console`, which is left in fixed notation with 2 decimals once a marker
// was found.
size_t deinterleave(int8_t* soft, size_t length, std::ostream& console);

}  // namespace decoder::protocol::lrpt
