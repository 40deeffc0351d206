#pragma once
// The imager's view: one 8-bit plane of 1568 columns per channel, either a
// built-in test pattern or a picture file.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace synth {

struct PictureRequest {
    std::string pattern = "clouds";  // used when `file` is empty
    std::string file;                // PNG/JPEG/BMP read through OpenCV
    int lines = 0;                   // 8-row lines; 0 = from the picture's height (patterns: 16)
    std::vector<int> apids;          // one plane per APID
    bool fullRange = false;          // keep 0..255 instead of mapping into 16..240
    uint64_t seed = 1;
};

// The built-in pattern names, for the help text.
std::vector<std::string> patternNames();

// One CV_8UC1 plane of kLineWidth x (lines * 8) per requested APID. A picture
// is resized to 1568 columns (aspect kept), cropped or repeated vertically to
// the line count; its red, green and blue planes feed the first three
// channels in turn (a grey picture feeds all). Throws std::runtime_error on a
// picture that cannot be read or an unknown pattern.
std::vector<cv::Mat> makeChannelPlanes(const PictureRequest& request);

}  // namespace synth
