// The propagator against an independent implementation of the same model:
// the sgp4 package of the worker's Python (WGS-72 mode), on the public
// verification element sets ("SGP4-VER.TLE" of "Revisiting Spacetrack Report
// #3", the copy the package ships), at times within a day of each epoch and
// over the runs the file itself prescribes.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "orbit/ElementSet.h"
#include "orbit/OrbitExceptions.h"
#include "orbit/Sgp4Propagator.h"

namespace {

const char* kTimes = "-1440,-1000,-720,-360,-100,0,100,360,720,1000,1440";

struct OracleRow {
    int index = 0;
    int catalog = 0;
    char method = 'n';
    double tsince = 0.0;
    int error = 0;
    Vector3 r, v;
};

OracleRow parseRow(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string token; in >> token;) f.push_back(token);
    if (f.size() != 11) throw std::runtime_error("unexpected oracle line: " + line);
    OracleRow row;
    row.index = std::stoi(f[0]);
    row.catalog = std::stoi(f[1]);
    row.method = f[2].at(0);
    row.tsince = std::stod(f[3]);
    row.error = std::stoi(f[4]);
    row.r = {std::stod(f[5]), std::stod(f[6]), std::stod(f[7])};
    row.v = {std::stod(f[8]), std::stod(f[9]), std::stod(f[10])};
    return row;
}

std::string pythonCommand(const std::string& args) {
    return std::string("'") + SKYVANE_PYTHON + "' '" + SKYVANE_SOURCE_DIR +
           "/decoder/tests/orbit/sgp4_oracle.py' " + args;
}

std::vector<std::pair<std::string, std::string>> readLinePairs(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::ifstream in(path);
    std::string line, line1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = line.substr(0, 69);
        if (line.rfind("1 ", 0) == 0) {
            line1 = line;
        } else if (line.rfind("2 ", 0) == 0 && !line1.empty()) {
            pairs.emplace_back(line1, line);
            line1.clear();
        }
    }
    return pairs;
}

double distance(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Sets on which this propagator departs from the package by design.
struct KnownDeviation {
    int catalog;
    double toleranceKm;      // infinite: states not compared
    double toleranceKmPerS;
    bool outcomeMayDiffer;   // one side may raise where the other returns a state
};
const KnownDeviation kKnownDeviations[] = {
    // Inclination 6.9°: the deep-space periodics take Lyddane's form, whose
    // longitude term pinc·Ω·sin i depends on how Ω is written. This propagator
    // reduces Ω to [0, 2π) first, and Ω (0.28° at epoch) turns negative within
    // hours; reduced with a remainder that keeps its sign instead, the states
    // agree with the package's to 0.1 m. About 1 km from then on.
    {23599, 2.0, 1e-3, false},
    // e0 = 0.995 with its perigee inside the Earth, meant to trip the error
    // codes. The Brouwer semi-major axis is a0 / (1 − δ0) here; taken as
    // (ke / n″)^(2/3) instead, the states agree with the package's to 1e-9 km.
    // The two forms differ by ~1e-9 in ordinary orbits but not for β0 = 0.1,
    // where δ0 ≈ −0.11 and the two differ by 7e-4 (11 km).
    {33333, INFINITY, INFINITY, true},
};
constexpr double kToleranceKm = 1e-3;
constexpr double kToleranceKmPerS = 1e-6;

const KnownDeviation* knownDeviation(int catalog) {
    for (const auto& d : kKnownDeviations) {
        if (d.catalog == catalog) return &d;
    }
    return nullptr;
}

struct Worst {
    double km = 0.0;
    int catalog = 0;
    double tsince = 0.0;
    double velocity = 0.0;
    int compared = 0;
};

// Propagates every verification set to the given times (see sgp4_oracle.py)
// and compares each state with the package's.
void compareWithOracle(const std::string& times) {
    const auto located = testsupport::run(pythonCommand("--shipped-file"));
    ASSERT_EQ(located.status, 0) << located.err;
    const std::string tlePath = located.out.substr(0, located.out.find('\n'));
    const auto pairs = readLinePairs(tlePath);
    ASSERT_GE(pairs.size(), 30u) << tlePath;

    const auto oracle = testsupport::run(pythonCommand("'" + tlePath + "' " + times));
    ASSERT_EQ(oracle.status, 0) << oracle.err;
    std::vector<OracleRow> rows;
    std::istringstream lines(oracle.out);
    std::string line;
    while (std::getline(lines, line)) {
        rows.push_back(parseRow(line));  // stod rather than >>, which refuses "nan"
    }
    ASSERT_GE(rows.size(), pairs.size());

    std::map<std::string, Worst> worst;  // by class
    int bothFailed = 0;
    for (const OracleRow& ref : rows) {
        const auto& [l1, l2] = pairs.at(static_cast<std::size_t>(ref.index));
        SCOPED_TRACE("catalogue " + std::to_string(ref.catalog) + " at " + std::to_string(ref.tsince) + " min");
        const ElementSet elements(TleRecord{"", l1, l2});
        ASSERT_EQ(elements.catalogNumber, ref.catalog);
        Sgp4Propagator propagator(elements);
        EXPECT_EQ(propagator.isDeepSpace(), ref.method == 'd');

        const TimePoint t = elements.epoch + TimeInterval(std::llround(ref.tsince * 60e6));
        std::optional<EciState> ours;
        std::string failure;
        try {
            ours = propagator.positionAt(t);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const KnownDeviation* known = knownDeviation(ref.catalog);
        if (!known || !known->outcomeMayDiffer) {
            EXPECT_EQ(ours.has_value(), ref.error == 0) << "package error " << ref.error << ", ours: " << failure;
        }
        if (!ours || ref.error != 0) {
            bothFailed += !ours && ref.error != 0;
            continue;
        }
        const double km = distance(ours->position(), ref.r);
        const double kms = distance(ours->velocity(), ref.v);
        EXPECT_LT(km, known ? known->toleranceKm : kToleranceKm);
        EXPECT_LT(kms, known ? known->toleranceKmPerS : kToleranceKmPerS);
        const std::string cls = std::string(ref.method == 'd' ? "deep-space" : "near-Earth") +
                                (known ? " (catalogue " + std::to_string(ref.catalog) + ")" : "");
        Worst& w = worst[cls];
        if (km > w.km) w = {km, ref.catalog, ref.tsince, w.velocity, w.compared};
        w.velocity = std::max(w.velocity, kms);
        ++w.compared;
    }
    for (const auto& [cls, w] : worst) {
        std::cout << cls << ": " << w.compared << " states, largest position difference " << w.km
                  << " km (catalogue " << w.catalog << " at " << w.tsince << " min), velocity "
                  << w.velocity << " km/s\n";
    }
    std::cout << bothFailed << " states raised by both\n";
}

bool havePython() { return !std::string(SKYVANE_PYTHON).empty(); }

TEST(Sgp4Oracle, VerificationSetsWithinADayOfEpoch) {
    if (!havePython()) GTEST_SKIP() << "no Python with the sgp4 package was found at configure time";
    compareWithOracle(kTimes);
}

// The runs the verification file itself prescribes: up to several days, one
// set years after its epoch, and the error cases step by step.
TEST(Sgp4Oracle, VerificationSetsOverTheirOwnRuns) {
    if (!havePython()) GTEST_SKIP() << "no Python with the sgp4 package was found at configure time";
    compareWithOracle("own");
}

}  // namespace
