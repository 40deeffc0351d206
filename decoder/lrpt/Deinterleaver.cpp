#include "lrpt/Deinterleaver.h"

#include <algorithm>
#include <iomanip>
#include <vector>

namespace decoder::protocol::lrpt {

namespace {

constexpr size_t kGroup = 80;
constexpr size_t kMarker = 8;
constexpr size_t kData = kGroup - kMarker;
constexpr size_t kRepeats = 4;  // later groups that must repeat the marker
constexpr size_t kConfirmGroups = 32;  // later groups that tell the marker from its neighbours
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

// How many of the `groups` groups after the one at q (as far as the stream
// reaches) repeat the hard byte at q.
size_t agreement(const int8_t* soft, size_t length, size_t q, size_t groups) {
    const uint8_t h = hardByte(soft, q);
    size_t count = 0;
    for (size_t d = 1; d <= groups && q + kGroup * d + kMarker <= length; ++d)
        count += hardByte(soft, q + kGroup * d) == h ? 1 : 0;
    return count;
}

bool repeats(const int8_t* soft, size_t length, size_t q) { return agreement(soft, length, q, kRepeats) == kRepeats; }

// The marker: the first offset i in 0..79 from p whose hard byte repeats in
// the next four groups. Offsets whose last comparison would reach past the
// buffer are not tried. Data values just before the marker that happen to
// repeat as well make the offsets before it repeat too, a little less
// often: of the repeating offsets among the first and the seven after it,
// the one repeated in most of the next 32 groups is taken (the first on
// equal counts).
bool findMarker(const int8_t* soft, size_t length, size_t p, size_t& at, uint8_t& marker) {
    for (size_t i = 0; i < kGroup; ++i) {
        const size_t q = p + i;
        if (q + kRepeats * kGroup + kMarker > length) return false;
        if (!repeats(soft, length, q)) continue;
        at = q;
        size_t best = agreement(soft, length, q, kConfirmGroups);
        for (size_t c = q + 1; c < q + kMarker && c + kRepeats * kGroup + kMarker <= length; ++c) {
            const size_t a = repeats(soft, length, c) ? agreement(soft, length, c, kConfirmGroups) : 0;
            if (a > best) {
                best = a;
                at = c;
            }
        }
        marker = hardByte(soft, at);
        return true;
    }
    return false;
}

// Appends the data values of the group at m to out, each pair's two values
// exchanged when asked.
int8_t* copyData(const int8_t* group, int8_t* out, bool exchangePairs) {
    const int8_t* data = group + kMarker;
    if (!exchangePairs) return std::copy(data, data + kData, out);
    for (size_t k = 0; k < kData; k += 2) {
        *out++ = data[k + 1];
        *out++ = data[k];
    }
    return out;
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

size_t deinterleave(const int8_t* in, size_t length, int8_t* out, std::ostream& console, bool exchangePairs) {
    int8_t* next = out;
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
            next = copyData(in + m, next, exchangePairs);
            m += kGroup;
        }
        progress(console, m, length, "% Sync lost at ");
        p = m;
    }
    console << '\n';
    const size_t count = static_cast<size_t>(next - out);
    permute(out, count);
    return count;
}

}  // namespace decoder::protocol::lrpt
