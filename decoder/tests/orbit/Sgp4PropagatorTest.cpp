/*
 * Exercises the orbit model from three sides: the limits it puts on elements at construction, the
 * branch it picks (near Earth or deep space, simple model or not, kind of resonance), and the
 * states or exceptions that positionAt gives. Made-up sets come from one builder, and two search
 * helpers tune them until they sit at a wanted period or perigee height. Resonance and breakdown
 * tests use fixed TLE records instead. Propagators are built inside the tests, so only constants
 * are shared and test order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orbit/OrbitExceptions.h"
#include "orbit/Sgp4Propagator.h"
#include "orbit/Wgs72.h"

namespace {

const TimePoint kEpoch(2023, 5, 7, 9, 3, 12);

// The remaining angles are fixed, so sets built here differ only by the arguments. With bstar at
// its default of 0 there is no drag unless a test asks for it.
ElementSet orbit(double revPerDay, double eccentricity, double inclinationDeg = 98.7, double bstar = 0.0) {
    ElementSet e;
    e.name = "TEST";
    e.epoch = kEpoch;
    e.meanMotionRevPerDay = revPerDay;
    e.eccentricity = eccentricity;
    e.inclinationDeg = inclinationDeg;
    e.raanDeg = 40.0;
    e.argPerigeeDeg = 70.0;
    e.meanAnomalyDeg = 10.0;
    e.bstar = bstar;
    return e;
}

double norm(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Sets of the public SGP4 verification file, by catalogue number.
const TleRecord kMolniya{"MOLNIYA 2-14",
                         "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                         "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"};
const TleRecord kItalsat{"ITALSAT 2", "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                         "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"};
const TleRecord kEutelsat{"EUTELSAT 1-F1",
                          "1 14128U 83058A   06176.02844893 -.00000158  00000-0  10000-3 0  9627",
                          "2 14128  11.4384  35.2134 0011562  26.4582 333.5652  0.98870114 46093"};
const TleRecord kNavstar{"NAVSTAR 53", "1 28129U 03058A   06175.57071136 -.00000104  00000-0  10000-3 0   459",
                         "2 28129  54.7298 324.8098 0048506 266.2640  93.1663  2.00562768 18443"};
// At 14.35 revolutions per day, a period of about 100 minutes, this is the one near-Earth record
// of the group.
const TleRecord kCbers{"CBERS 2", "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
                       "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"};
// Eccentricity 0.995 is below the 0.999 that construction accepts, so this set gets as far as
// propagation before it breaks down.
const TleRecord kNearParabolic{"", "1 33333U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
                               "2 33333  96.4736 157.9986 9950000 244.0492 110.6523  4.00004038 10708"};
// A mean motion of 0.00001 revolutions per day is tiny but still positive, so construction lets it
// through and the failure shows only in positionAt.
const TleRecord kStalled{"", "1 33334U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809",
                         "2 33334  68.4714 236.1303 5602877 123.7484 302.5767  0.00001000 67521"};

TEST(Sgp4Propagator, ElementLimitsAtConstruction) {
    struct Case {
        double e, inclinationDeg;
        const char* message;  // nullptr: accepted
    };
    // The rows bracket the upper eccentricity limit rather than pin it: 0.999 passes and 0.9995
    // fails. At the lower end exactly 0 passes, while -1e-7 is already refused.
    const Case cases[] = {
        {0.9995, 50.0, "Eccentricity out of range"},
        {0.999, 50.0, nullptr},
        {-1e-7, 50.0, "Eccentricity out of range"},
        {0.0, 0.0, nullptr},
        {0.1, 180.5, "Inclination out of range"},
        {0.1, -0.5, "Inclination out of range"},
        {0.1, 179.9, nullptr},
    };
    for (const double revPerDay : {14.2, 2.0}) {  // near Earth and deep space
        for (const auto& c : cases) {
            SCOPED_TRACE("e " + std::to_string(c.e) + ", i " + std::to_string(c.inclinationDeg) + ", n " +
                         std::to_string(revPerDay));
            try {
                Sgp4Propagator p(orbit(revPerDay, c.e, c.inclinationDeg));
                // Reached only when the constructor did not throw, so a message in the row means
                // that a refusal is missing.
                EXPECT_EQ(c.message, nullptr) << "accepted";
            } catch (const SatelliteException& ex) {
                // ASSERT returns from the whole test body, so an unexpected refusal also skips the
                // remaining rows.
                ASSERT_NE(c.message, nullptr) << ex.what();
                EXPECT_STREQ(ex.what(), c.message);
            }
        }
    }
}

TEST(Sgp4Propagator, MeanMotionThatIsNotPositiveIsRefused) {
    // The mean motion field may carry a sign; the model has no meaning for it.
    for (const double revPerDay : {0.0, -1.00272194, -14.2}) {
        try {
            // Eccentricity and inclination are in range here, which leaves the mean motion as the
            // only reason to refuse.
            Sgp4Propagator p(orbit(revPerDay, 0.001));
            ADD_FAILURE() << revPerDay << " accepted";
        } catch (const SatelliteException& ex) {
            EXPECT_STREQ(ex.what(), "Mean motion out of range");
        }
    }
}

TEST(Sgp4Propagator, CircularEquatorialOrbitsStayFinite) {
    // e = 0 and i = 0 are the divisions the model guards against. Near the
    // Earth the orbit stays in the equator; the Sun and the Moon tilt a
    // geostationary one a little.
    struct Case {
        double revPerDay;
        double maxAbsZKm;
    };
    // 1e-6 km is a millimetre, room for rounding only. The non-zero bstar in the next line keeps
    // the drag terms in play.
    for (const auto& c : {Case{14.2, 1e-6}, Case{1.0027, 50.0}}) {
        Sgp4Propagator p(orbit(c.revPerDay, 0.0, 0.0, 1e-4));
        for (const double hours : {0.0, 7.5, -13.0, 24.0}) {
            const EciState s = p.positionAt(kEpoch.addHours(hours));
            // A NaN or an infinity in one component carries through to the norm, so a single test
            // covers all three.
            EXPECT_TRUE(std::isfinite(norm(s.position())) && std::isfinite(norm(s.velocity())));
            EXPECT_LE(std::fabs(s.position().z), c.maxAbsZKm) << c.revPerDay << " at " << hours << " h";
        }
    }
}

// The mean motion whose Brouwer period comes closest to `minutes` from above and below.
std::pair<double, double> meanMotionsAroundPeriod(double minutes) {
    // These ends stand for periods of roughly 288 minutes (1440 / 5) and 180 minutes (1440 / 8).
    // The target must lie between them, or the search just runs into one end.
    double lo = 5.0, hi = 8.0;  // revolutions per day; the period falls as the mean motion grows
    // Bisection goes on until lo and hi are neighbouring doubles. The break below stops it if the
    // midpoint rounds onto an end, where it would make no more progress.
    while (std::nextafter(lo, hi) < hi) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi) break;
        (PreparedElements::from(orbit(mid, 0.01)).periodMinutes >= minutes ? lo : hi) = mid;
    }
    return {lo, hi};  // period(lo) ≥ minutes > period(hi)
}

TEST(Sgp4Propagator, DeepSpaceFromAPeriodOf225Minutes) {
    const auto [atOrAbove, below] = meanMotionsAroundPeriod(225.0);
    EXPECT_TRUE(Sgp4Propagator(orbit(atOrAbove, 0.01)).isDeepSpace());
    EXPECT_FALSE(Sgp4Propagator(orbit(below, 0.01)).isDeepSpace());
    // A mean motion whose period is 225 minutes to the last bit, when one exists nearby.
    double n = atOrAbove;
    // Lowering n lengthens the period, so the walk starts at the closest value from above and
    // moves away from the threshold one double at a time.
    for (int i = 0; i < 64; ++i, n = std::nextafter(n, 0.0)) {
        const Sgp4Propagator p(orbit(n, 0.01));
        if (p.elements().periodMinutes == 225.0) {
            EXPECT_TRUE(p.isDeepSpace());
            break;
        }
    }
    // The last two checks stand 0.01 minutes off the threshold, far beyond rounding, one on each
    // side.
    EXPECT_FALSE(Sgp4Propagator(orbit(meanMotionsAroundPeriod(224.99).second, 0.01)).isDeepSpace());
    EXPECT_TRUE(Sgp4Propagator(orbit(meanMotionsAroundPeriod(225.01).first, 0.01)).isDeepSpace());
}

// An element set of 15.5 revolutions per day (417 km when circular) with its
// perigee at `km` above the Earth radius.
ElementSet withPerigee(double km) {
    ElementSet e = orbit(15.5, 0.0);
    for (int i = 0; i < 50; ++i) {  // the Brouwer axis depends a little on e
        // Solves a(1 - e) = 1 + km / radius for e, with a in Earth radii, and repeats because a
        // shifts with e. For 300 km, a is about 1.0654 and the perigee radius 1.0470, so e settles
        // near 0.0172. Heights above the circular 417 km would make e negative, which the
        // propagator refuses.
        e.eccentricity = 1.0 - (1.0 + km / wgs72::kEarthRadiusKm) / PreparedElements::from(e).semiMajorAxis;
    }
    return e;
}

TEST(Sgp4Propagator, PerigeeHeightSelectsSimpleModelAndDensity) {
    struct Case {
        double perigeeKm;
        bool simple;
        double sStarKm;  // density parameter above the surface
    };
    // The density height stays at 78 km for a perigee of 157 km or more. Lower down it is the
    // perigee height less 78, so 150 gives 72 and 100 gives 22, but it stops at 20: 97 would give
    // 19. The simple model starts between 221 and 219 km, independently of that.
    const Case cases[] = {
        {300.0, false, 78.0}, {221.0, false, 78.0}, {219.0, true, 78.0}, {157.0, true, 78.0},
        {150.0, true, 72.0},  {100.0, true, 22.0},  {97.0, true, 20.0},  {90.0, true, 20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perigeeKm);
        const Sgp4Propagator p(withPerigee(c.perigeeKm));
        // Confirms that the search in withPerigee has converged. Otherwise a row could test the
        // wrong side of a branch.
        ASSERT_NEAR(p.elements().perigeeHeightKm, c.perigeeKm, 1e-6);
        ASSERT_FALSE(p.isDeepSpace());
        EXPECT_EQ(p.usesSimpleModel(), c.simple);
        // The parameter is a distance from the Earth's centre in Earth radii: 1.01223 is 78 km
        // above the surface.
        EXPECT_NEAR((p.densityParameter() - 1.0) * wgs72::kEarthRadiusKm, c.sStarKm, 1e-9);
    }
    // The real sets behind these branches are compared with the sgp4 package elsewhere.
    EXPECT_FALSE(Sgp4Propagator(kCbers).usesSimpleModel());
}

TEST(Sgp4Propagator, StateCarriesTheRequestedTime) {
    Sgp4Propagator near(kCbers);
    Sgp4Propagator deep(kMolniya);
    const TimePoint epoch = near.elements().epoch;
    // At the epoch the time must come back exactly; at the offsets below, one microsecond of
    // difference is allowed.
    EXPECT_EQ(near.positionAt(epoch).time(), epoch);
    EXPECT_EQ(deep.positionAt(deep.elements().epoch).time(), deep.elements().epoch);
    for (const int64_t us : {1LL, -1LL, 123'456'789LL, -86'399'999'999LL, 60'000'000LL, 7LL * 86'400'000'000LL}) {
        const TimePoint t = epoch + TimeInterval(us);
        EXPECT_LE(std::llabs((near.positionAt(t).time() - t).microseconds()), 1) << us;
    }
}

TEST(Sgp4Propagator, PerigeeBelowTheSurfaceRaisesDecayedWithThatState) {
    // The semi-major axis is about 7270 km, so perigee lies near 0.85 × 7270 = 6180 km, under the
    // surface but above the 5000 km checked below. Construction accepts such a set; only a time
    // spent below the surface raises the exception.
    ElementSet e = orbit(14.0, 0.15);
    e.meanAnomalyDeg = 0.0;  // at perigee at epoch
    e.argPerigeeDeg = 0.0;
    Sgp4Propagator p(e);
    try {
        p.positionAt(kEpoch);
        FAIL() << "no DecayedException";
    } catch (const DecayedException& ex) {
        EXPECT_STREQ(ex.what(), "Satellite decayed");
        EXPECT_EQ(ex.time(), kEpoch);
        EXPECT_LT(norm(ex.position()), wgs72::kEarthRadiusKm);
        EXPECT_GT(norm(ex.position()), 5000.0);
        EXPECT_GT(norm(ex.velocity()), 7.0);
    }
    // Half a revolution later the satellite is near apogee, above the surface again.
    const EciState apogee = p.positionAt(kEpoch + TimeInterval(static_cast<int64_t>(0.5 * 86'400e6 / 14.0)));
    // The propagator that has just thrown answers this call, so a decayed time does not spoil
    // later ones. Apogee is near 1.15 × 7270 = 8360 km, against a bound of about 7650.
    EXPECT_GT(norm(apogee.position()), wgs72::kEarthRadiusKm * 1.2);
    // Binding to the base class shows that the exception derives from std::exception and that
    // what() works through it. The reference keeps the temporary alive.
    const std::exception& asStd = DecayedException(apogee);
    EXPECT_STREQ(asStd.what(), "Satellite decayed");
}

TEST(Sgp4Propagator, BreakdownsRaiseSatelliteExceptions) {
    struct Case {
        TleRecord tle;
        double minutes;
        const char* message;
    };
    const Case cases[] = {
        {kStalled, 0.0, "Error: (e <= -0.001)"},
        {kNearParabolic, 100.0, "Error: (elsq >= 1.0)"},
    };
    for (const auto& c : cases) {
        // Construction stays outside the try block, so an exception from it fails the test instead
        // of passing for the expected breakdown.
        Sgp4Propagator p(c.tle);
        const TimePoint t = p.elements().epoch + TimeInterval(static_cast<int64_t>(c.minutes * 60e6));
        try {
            p.positionAt(t);
            ADD_FAILURE() << "no exception, expected " << c.message;
        } catch (const SatelliteException& ex) {
            EXPECT_STREQ(ex.what(), c.message);
        }
    }
}

TEST(Sgp4Propagator, MalformedRecordRaisesTleException) {
    TleRecord bad = kCbers;
    // Works on a copy and drops the checksum digit, leaving 68 of the 69 columns.
    bad.line2.pop_back();
    EXPECT_THROW(Sgp4Propagator{bad}, TleException);
}

TEST(Sgp4Propagator, ResonanceKinds) {
    struct Case {
        TleRecord tle;
        DeepSpaceTerms::Resonance kind;
    };
    // The two OneDay sets lie on either side of one revolution per day, at 1.0078 and 0.9887.
    // Molniya and Navstar both make about two, and eccentricity separates them: 0.688 against
    // 0.005.
    const Case cases[] = {
        {kMolniya, DeepSpaceTerms::Resonance::HalfDay},
        {kItalsat, DeepSpaceTerms::Resonance::OneDay},
        {kEutelsat, DeepSpaceTerms::Resonance::OneDay},
        {kNavstar, DeepSpaceTerms::Resonance::None},  // half a day, but e < 0.5
    };
    for (const auto& c : cases) {
        const Sgp4Propagator p(c.tle);
        EXPECT_TRUE(p.isDeepSpace()) << c.tle.name;
        EXPECT_EQ(p.resonance(), c.kind) << c.tle.name;
    }
}

TEST(Sgp4Propagator, ResonantStateDoesNotDependOnEarlierCalls) {
    // The times jump back and forth across the epoch, and 3000 comes twice, once first and once
    // after other calls. 730 and -719 fall just beyond and just short of the 720-minute step with
    // which SGP4 integrates resonance.
    const double minutes[] = {3000.0, -2000.0, 1500.0, 730.0, 3000.0, -719.0, 10000.0, 5000.0, 0.0, -9000.0};
    for (const TleRecord& tle : {kMolniya, kItalsat}) {
        Sgp4Propagator shared(tle);
        for (const double m : minutes) {
            Sgp4Propagator fresh(tle);
            const TimePoint t = fresh.elements().epoch + TimeInterval(static_cast<int64_t>(m * 60e6));
            const EciState a = shared.positionAt(t);
            const EciState b = fresh.positionAt(t);
            // Compared bit for bit, without a tolerance: anything left over from an earlier call
            // would show even in the last digits.
            EXPECT_EQ(a.position().x, b.position().x) << tle.name << " at " << m;
            EXPECT_EQ(a.position().y, b.position().y);
            EXPECT_EQ(a.position().z, b.position().z);
            EXPECT_EQ(a.velocity().z, b.velocity().z);
        }
    }
}

}  // namespace
