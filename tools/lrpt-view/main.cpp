// lrpt-view: renders what the MSU-MR imager sees on a pass, from the
// orbit (TLE), the time of the first row and the scan geometry, over an
// Earth picture. The result feeds lrpt-synth --picture, so that decoded
// and map-projected test passes have a known geography.

#include <cmath>
#include <cstdlib>
#include <future>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EarthPicture.h"
#include "imageproc/PassGeometry.h"
#include "orbit/OrbitLookup.h"

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

const char* const kUsage =
    "lrpt-view: renders the imager's view of a pass over an Earth picture.\n"
    "\n"
    "Usage: lrpt-view --tle FILE --name NAME --start YYYY-MM-DDTHH:MM:SS[.fff] --output FILE.png [options]\n"
    "\n"
    "  --tle FILE          TLE file with the satellite's entry\n"
    "  --name NAME         name of the entry (e.g. \"METEOR-M2 3\")\n"
    "  --start TIME        UTC time of row 0 (lrpt-synth --start takes it as onboard time, UTC+3)\n"
    "  --lines N           8-row image lines (default 40)\n"
    "  --earth FILE        equirectangular picture (default: a drawn 5-degree graticule)\n"
    "  --bounds S,W,N,E    latitude/longitude box of the picture in degrees (default -90,-180,90,180)\n"
    "  --scan-angle DEG    full scan angle (default 110.8)\n"
    "  --roll, --pitch, --yaw DEG   attitude (default 0)\n"
    "  --output FILE       the 1568-pixel-wide view (PNG, BMP or JPEG by extension)\n";

struct Options {
    std::string tle, name, start, earth, output;
    int lines = 40;
    view::GeoBounds bounds;
    double scanAngle = 110.8, roll = 0, pitch = 0, yaw = 0;
};

// Accepts the text only when std::stod consumed all of it: "12x" stops after 2 of 3 characters and
// is refused. Exceptions from std::stod end in the same message, which names the option.
double number(const std::string& option, const std::string& text) {
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) throw std::invalid_argument(option + ": '" + text + "' is not a number");
    return v;
}

view::GeoBounds bounds(const std::string& text) {
    std::vector<double> v;
    std::stringstream ss(text);
    for (std::string part; std::getline(ss, part, ',');) v.push_back(number("--bounds", part));
    // The strict order keeps the box's width and height above zero, and EarthPicture divides by
    // both. A box across the date line therefore needs an east value above 180, such as
    // -10,170,10,190.
    if (v.size() != 4 || v[0] >= v[2] || v[1] >= v[3]) throw std::invalid_argument("--bounds: want S,W,N,E");
    return {v[0], v[1], v[2], v[3]};
}

TimePoint timeOf(const std::string& text) {
    int y, mo, d, h, mi;
    double s;
    char sep;
    std::istringstream in(text);
    char dash1, dash2, colon1, colon2;
    if (!(in >> y >> dash1 >> mo >> dash2 >> d >> sep >> h >> colon1 >> mi >> colon2 >> s) || dash1 != '-' ||
        dash2 != '-' || (sep != 'T' && sep != ' ') || colon1 != ':' || colon2 != ':' || s < 0 || s >= 60)
        throw std::invalid_argument("--start: '" + text + "' is not YYYY-MM-DDTHH:MM:SS[.fff]");
    // Splits the seconds into whole seconds and microseconds: 5.25 becomes 5 and 250000.
    const int whole = static_cast<int>(s);
    return TimePoint(y, mo, d, h, mi, whole, static_cast<int>(std::lround((s - whole) * 1e6)));
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // Apart from help, each option takes exactly one value. It is consumed here without a look
        // at its first character, so negative numbers such as --roll -2 work.
        if (i + 1 >= argc) throw std::invalid_argument(a + ": value missing");
        const std::string v = argv[++i];
        if (a == "--tle") o.tle = v;
        else if (a == "--name") o.name = v;
        else if (a == "--start") o.start = v;
        else if (a == "--earth") o.earth = v;
        else if (a == "--output") o.output = v;
        else if (a == "--lines") o.lines = static_cast<int>(number(a, v));
        else if (a == "--bounds") o.bounds = bounds(v);
        else if (a == "--scan-angle") o.scanAngle = number(a, v);
        else if (a == "--roll") o.roll = number(a, v);
        else if (a == "--pitch") o.pitch = number(a, v);
        else if (a == "--yaw") o.yaw = number(a, v);
        else throw std::invalid_argument("unknown option " + a);
    }
    // Checked after the loop because the options may come in any order; an empty string stands for
    // one that was not given.
    if (o.tle.empty() || o.name.empty() || o.start.empty() || o.output.empty())
        throw std::invalid_argument("--tle, --name, --start and --output are required");
    if (o.lines < 1 || o.lines > 10000) throw std::invalid_argument("--lines: 1..10000");
    return o;
}

// Every pixel takes the colour of its ground point; rows are shared out
// over the processor's threads.
cv::Mat render(const imaging::PassGeometry& geometry, const view::EarthPicture& earth) {
    cv::Mat image(geometry.height(), geometry.width(), CV_8UC3);
    // hardware_concurrency may return 0 when the count is unknown, and at least one task is needed
    // to fill the image.
    const int tasks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::future<void>> work;
    for (int t = 0; t < tasks; ++t)
        work.push_back(std::async(std::launch::async, [&, t] {
            // Task t takes every tasks-th row from t on: with 4 tasks, task 1 renders rows 1, 5, 9
            // and so on. No two tasks write the same row, so the image needs no lock. t is
            // captured by value because the loop goes on changing it.
            for (int y = t; y < image.rows; y += tasks)
                for (int x = 0; x < image.cols; ++x) {
                    // The geometry answers in radians, while the picture lookup takes degrees.
                    const GeodeticPoint g = geometry.geodeticAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                    image.at<cv::Vec3b>(y, x) = earth.colourAt(g.latitude * kRadToDeg, g.longitude * kRadToDeg);
                }
        }));
    // get waits for a task and rethrows its exception here. If one throws, the destructors of the
    // remaining futures still wait for their tasks; work is declared after image, so it is
    // destroyed first and no task writes into a released image.
    for (auto& w : work) w.get();
    return image;
}

}  // namespace

// Reads the orbit and the picture before the slow rendering, so a wrong path fails early. Every
// failure caught here, from a bad option to an unwritable output, ends with status 2.
int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        const std::optional<TleRecord> record = lookUpOrbit(o.tle, o.name, std::cout);
        if (!record) throw std::runtime_error("no usable entry '" + o.name + "' in " + o.tle);
        cv::Mat picture;
        if (!o.earth.empty()) {
            picture = cv::imread(o.earth, cv::IMREAD_COLOR);
            // imread reports failure by an empty image, which EarthPicture would take as the
            // request for the graticule; without this check a mistyped path would yield a
            // plausible but wrong view.
            if (picture.empty()) throw std::runtime_error("cannot read picture '" + o.earth + "'");
        }
        // An image line is 8 pixel rows, so the default of 40 lines gives 320 rows.
        const int rows = o.lines * 8;
        // The pass duration is derived from the row count, multiplied in 64 bits, so that rows and
        // time span stay in step.
        const imaging::PassGeometry geometry(*record, timeOf(o.start),
                                             TimeInterval(int64_t{rows} * imaging::PassGeometry::kRowDurationUs),
                                             o.scanAngle, o.roll, o.pitch, o.yaw, 1568, rows);
        const cv::Mat view = render(geometry, view::EarthPicture(picture, o.bounds));
        if (!cv::imwrite(o.output, view)) throw std::runtime_error("cannot write '" + o.output + "'");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lrpt-view: " << e.what() << "\n";
        return 2;
    }
}
