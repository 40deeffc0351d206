#pragma once
// Removes the interleaving of the newer satellites' symbol streams: groups of
// 80 soft values (an 8-value marker learned by repetition, then 72 data
// values) are stripped of their markers, and the convolutional interleaver
// of 36 branches is undone.

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace decoder::protocol::lrpt {

// Deinterleaves the `length` values at `in` into `out` (room for `length`
// values, not overlapping `in`) and returns how many it wrote. Each value's
// branch of the interleaver is fixed by its place in the stream, so the
// values must come in the order they were sent: with `exchangePairs` the two
// values of every pair of a group (pairs counted from its marker) change
// places, for a stream whose two components arrive the other way round.
// Progress goes to `console`, which is left in fixed notation with 2
// decimals once a marker was found.
size_t deinterleave(const int8_t* in, size_t length, int8_t* out, std::ostream& console, bool exchangePairs = false);

}  // namespace decoder::protocol::lrpt
