#include "lrpt/Deinterleaver.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <vector>

namespace decoder::protocol::lrpt {

namespace {

constexpr size_t kGroup = 80;
constexpr size_t kMarker = 8;
constexpr size_t kData = kGroup - kMarker;
constexpr size_t kRepeats = 4;  // later groups that must repeat the marker
constexpr size_t kConfirmGroups = 128;  // later groups that tell the marker from its neighbours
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

bool repeats(const int8_t* soft, size_t length, size_t q) {
    const uint8_t h = hardByte(soft, q);
    for (size_t d = 1; d <= kRepeats; ++d)
        if (q + kGroup * d + kMarker > length || hardByte(soft, q + kGroup * d) != h) return false;
    return true;
}

// The hard byte met most often at q and the same offset of the next groups
// (up to kConfirmGroups of them, as far as the stream reaches), and in how
// many of those groups.
struct Reading {
    uint8_t byte = 0;
    size_t count = 0;
};

Reading mostFrequentByte(const int8_t* soft, size_t length, size_t q) {
    std::array<uint16_t, 256> counts{};
    for (size_t d = 0; d <= kConfirmGroups && q + kGroup * d + kMarker <= length; ++d) ++counts[hardByte(soft, q + kGroup * d)];
    Reading r;
    for (size_t v = 0; v < counts.size(); ++v) {
        if (counts[v] > r.count) r = {static_cast<uint8_t>(v), counts[v]};
    }
    return r;
}

// The marker: found at the first offset i in 0..79 from p whose hard byte
// repeats in the next four groups (offsets whose last comparison would
// reach past the buffer are not tried). That offset may lie up to 7 values
// beside the marker, when the data values it takes in repeat by chance, or
// when noise broke one of the marker's repeats: of the offsets within 7 of
// it, the one whose most frequent hard byte over the next kConfirmGroups
// groups is met most often is the marker (the first found on equal counts),
// and that byte is its value.
bool findMarker(const int8_t* soft, size_t length, size_t p, size_t& at, uint8_t& marker) {
    for (size_t i = 0; i < kGroup; ++i) {
        const size_t q = p + i;
        if (q + kRepeats * kGroup + kMarker > length) return false;
        if (!repeats(soft, length, q)) continue;
        at = q;
        Reading best = mostFrequentByte(soft, length, q);
        for (size_t c = q >= kMarker - 1 ? q - (kMarker - 1) : 0; c < q + kMarker; ++c) {
            if (c == q || c + kRepeats * kGroup + kMarker > length) continue;
            const Reading r = mostFrequentByte(soft, length, c);
            if (r.count > best.count) {
                best = r;
                at = c;
            }
        }
        marker = best.byte;
        return true;
    }
    return false;
}

// The groups the copy passed over between losing the marker at `lost` and
// finding it again at `found`. A cycle slip of the carrier loop changes the
// marker's hard byte, a fade hides it; the groups go on being sent all the
// while, and the stream may have slipped by a value or two meanwhile. Each
// value's place in the output fixes its branch of the interleaver, so the
// groups after such a gap keep their places only when the missed ones are
// given as much room (as values of no information). Gaps longer than the
// interleaver's reach need no room: no frame spans them.
size_t missedGroups(size_t lost, size_t found) {
    if (found <= lost || found - lost > static_cast<size_t>(kTotalDelay)) return 0;
    return (found - lost + kGroup / 2) / kGroup;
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
    bool copied = false;  // some group was, and `lost` is where the copy stopped
    size_t lost = 0;
    while (length > kRepeats * kGroup && p < length - kRepeats * kGroup) {
        size_t m;
        uint8_t marker;
        if (!findMarker(in, length, p, m, marker)) {
            p += kSearchStep;
            continue;
        }
        progress(console, p, length, "% Found sync at ");
        if (copied) {
            next = std::fill_n(next, kData * missedGroups(lost, m), int8_t{0});
        }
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
            copied = true;
            m += kGroup;
        }
        progress(console, m, length, "% Sync lost at ");
        p = lost = m;
    }
    console << '\n';
    const size_t count = static_cast<size_t>(next - out);
    permute(out, count);
    return count;
}

}  // namespace decoder::protocol::lrpt
