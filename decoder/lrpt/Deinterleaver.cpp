#include "lrpt/Deinterleaver.h"

#include <iomanip>
#include <vector>

namespace decoder::protocol::lrpt {

namespace {

constexpr size_t kGroup = 80;
constexpr size_t kMarker = 8;
constexpr size_t kData = kGroup - kMarker;
constexpr size_t kRepeats = 4;  // later groups that must repeat the marker
constexpr size_t kSearchStep = 240;
constexpr size_t kMaxGroupSkip = 128;  // groups looked ahead for the marker
constexpr int64_t kBranches = 36;
constexpr int64_t kBranchDelay = 73728;
constexpr int64_t kTotalDelay = 1398784;

// Bit k is 1 when the value at q + k is negative; q + 8 <= length.
uint8_t hardByte(const int8_t* soft, size_t q) {
    unsigned v = 0;
    for (unsigned k = 0; k < 8; ++k) v |= static_cast<unsigned>(soft[q + k] < 0) << k;
    return static_cast<uint8_t>(v);
}

void progress(std::ostream& console, size_t position, size_t length, const char* what) {
    console << std::fixed << std::setprecision(2) << static_cast<float>(position) / static_cast<float>(length) * 100.0f
            << what << position << "\t\t\t\r" << std::flush;
}

// First offset i in 0..79 from p whose marker repeats in the next four
// groups. Offsets whose last comparison would reach past the buffer are not
// tried.
bool findMarker(const int8_t* soft, size_t length, size_t p, size_t& at, uint8_t& marker) {
    for (size_t i = 0; i < kGroup; ++i) {
        const size_t q = p + i;
        if (q + kRepeats * kGroup + kMarker > length) return false;
        const uint8_t h = hardByte(soft, q);
        bool repeats = true;
        for (size_t d = 1; d <= kRepeats && repeats; ++d) repeats = hardByte(soft, q + kGroup * d) == h;
        if (repeats) {
            at = q;
            marker = h;
            return true;
        }
    }
    return false;
}

// Undoes the convolutional interleaver: value j moves to
// j + 1398784 - 73728 (j mod 36); places nothing lands on become 0.
void permute(int8_t* soft, size_t count) {
    const std::vector<int8_t> copy(soft, soft + count);
    std::fill(soft, soft + count, 0);
    for (size_t j = 0; j < count; ++j) {
        const int64_t pos =
            static_cast<int64_t>(j) + kTotalDelay - kBranchDelay * (static_cast<int64_t>(j) % kBranches);
        if (pos >= 0 && pos < static_cast<int64_t>(count)) soft[pos] = copy[j];
    }
}

}  // namespace

size_t deinterleave(int8_t* soft, size_t length, std::ostream& console) {
    const std::vector<int8_t> input(soft, soft + length);
    const int8_t* in = input.data();
    size_t out = 0;
    size_t p = 0;
    while (length > kRepeats * kGroup && p < length - kRepeats * kGroup) {
        size_t m;
        uint8_t marker;
        if (!findMarker(in, length, p, m, marker)) {
            p += kSearchStep;
            continue;
        }
        progress(console, p, length, "% Found sync at ");
        while (m + kGroup < length) {
            bool found = false;
            for (size_t d = 0; d < kMaxGroupSkip && m + kGroup * d + kGroup < length; ++d) {
                if (hardByte(in, m + kGroup * d) == marker) {
                    found = true;
                    break;
                }
            }
            if (!found) break;
            std::copy(in + m + kMarker, in + m + kGroup, soft + out);
            out += kData;
            m += kGroup;
        }
        progress(console, m, length, "% Sync lost at ");
        p = m;
    }
    console << '\n';
    permute(soft, out);
    return out;
}

}  // namespace decoder::protocol::lrpt
