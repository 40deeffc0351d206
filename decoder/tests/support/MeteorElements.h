#pragma once
// The Meteor-M2 elements of 7 May 2023 that the geometry, projection and
// composite tests fly (the demo's tools/lrpt-view/meteor-m2-3.tle holds the
// same set).

#include <string>

namespace testsupport {

inline constexpr const char* kMeteorLine1 = "1 40069U 14037A   23127.37547419  .00000072  00000-0  51646-4 0  9996";
inline constexpr const char* kMeteorLine2 = "2 40069  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567";

// The set as a TLE file with the entry "METEOR-M2 3".
inline const std::string kMeteorTleFile = std::string("METEOR-M2 3\n") + kMeteorLine1 + "\n" + kMeteorLine2 + "\n";

}  // namespace testsupport
