#pragma once
// An output folder with the files of earlier passes: .dat files with chosen
// modification times and small product BMPs.

#include <utime.h>

#include <ctime>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "MeteorElements.h"
#include "TestSupport.h"
#include "imageproc/SatelliteSettings.h"
#include "orbit/TimePoint.h"

namespace fixtures {

inline const std::string& kTleLines = testsupport::kMeteorTleFile;

constexpr std::time_t kNow = 1'700'000'000;

// The settings sections of the tests: "M2-3" is in the TLE file, others not.
inline SatelliteSettings satelliteSection(const std::string& name) {
    SatelliteSettings s;
    if (name == "M2-3") s.satNameInTle = "METEOR-M2 3";
    return s;
}

class PassFolder {
public:
    PassFolder() { testsupport::writeText(tlePath(), kTleLines); }

    std::string folder() const { return m_dir.path().string() + "/"; }
    std::string tlePath() const { return m_dir.file("weather.tle"); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    // A pass whose .dat was written `age` seconds before kNow, with one BMP
    // per suffix ("_221.bmp" …), each of one grey level.
    void addPass(const std::string& base, std::time_t age, const std::vector<std::string>& suffixes,
                 const std::string& satellite = "M2-3", const std::string& datText = "",
                 cv::Size size = {160, 120}, uint8_t level = 120) {
        const TimePoint start(2023, 5, 7, 9, 3, 12);
        const std::string text = datText.empty() ? satellite + "\n" + std::to_string(start.ticks()) + "\n" +
                                                       std::to_string(int64_t{size.height} * 154'000) + "\n"
                                                 : datText;
        setDat(base + ".dat", text, age);
        for (const std::string& suffix : suffixes) {
            cv::imwrite(m_dir.file(base + suffix), cv::Mat(size, CV_8UC3, cv::Scalar::all(level)));
        }
    }

    void setDat(const std::string& name, const std::string& text, std::time_t age) {
        testsupport::writeText(m_dir.file(name), text);
        const utimbuf times{kNow - age, kNow - age};
        ::utime(m_dir.file(name).c_str(), &times);
    }

private:
    testsupport::TempDir m_dir;
};

inline const std::vector<std::string> kDayPass = {"_221.bmp", "_125.bmp", "_64.bmp", "_65.bmp", "_68.bmp"};
inline const std::vector<std::string> kNightPass = {"_67.bmp", "_68.bmp"};

}  // namespace fixtures
