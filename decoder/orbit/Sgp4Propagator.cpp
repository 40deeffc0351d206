/*
 * Propagates one element set to an inertial position and velocity with the SGP4 model, or with
 * SDP4 for long periods. Construction converts the units, recovers the Brouwer mean motion,
 * rejects unusable elements and computes the time-independent coefficients once. positionAt then
 * applies drift and drag through the near-Earth or the deep-space path, and stateFrom adds
 * periodic terms, solves Kepler's equation and builds the vectors. Lengths stay in Earth radii and
 * times in minutes until the final scaling. The deep-space path moves the integrator inside
 * m_deep, so its calls change the object.
 */
#include "orbit/Sgp4Propagator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orbit/OrbitExceptions.h"
#include "orbit/SiderealTime.h"
#include "orbit/Wgs72.h"

namespace {

using namespace wgs72;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kDeepSpacePeriodMinutes = 225.0;
constexpr double kSimpleModelPerigeeKm = 220.0;
constexpr double kMicrosPerMinute = 60'000'000.0;

}  // namespace

// Doesn't validate: a zero or negative mean motion gives an infinite or NaN semi-major axis here,
// which initialise() then rejects.
PreparedElements PreparedElements::from(const ElementSet& es) {
    PreparedElements p;
    p.meanAnomaly = es.meanAnomalyDeg * kDegToRad;
    p.raan = es.raanDeg * kDegToRad;
    p.argPerigee = es.argPerigeeDeg * kDegToRad;
    p.eccentricity = es.eccentricity;
    p.inclination = es.inclinationDeg * kDegToRad;
    // Revolutions per day to radians per minute: 15 becomes about 0.06545.
    p.meanMotion = es.meanMotionRevPerDay * kTwoPi / kMinutesPerDay;
    p.bstar = es.bstar;
    p.epoch = es.epoch;

    // Recover the Brouwer mean motion and semi-major axis from the Kozai mean motion.
    const double cosi = std::cos(p.inclination);
    const double x3thm1 = 3.0 * cosi * cosi - 1.0;
    const double beta02 = 1.0 - p.eccentricity * p.eccentricity;
    const double beta03 = beta02 * std::sqrt(beta02);
    const double a1 = std::pow(kKe / p.meanMotion, kTwoThirds);
    const double del1 = 1.5 * kK2 * x3thm1 / (beta03 * a1 * a1);
    // a1 is the first guess from Kepler's third law. The series in del1 corrects it for the
    // Earth's oblateness, and del0 repeats the correction at the better axis a0.
    const double a0 = a1 * (1.0 - del1 / 3.0 - del1 * del1 - 134.0 / 81.0 * del1 * del1 * del1);
    const double del0 = 1.5 * kK2 * x3thm1 / (beta03 * a0 * a0);
    p.brouwerMeanMotion = p.meanMotion / (1.0 + del0);
    p.semiMajorAxis = a0 / (1.0 - del0);
    // The axis is in Earth radii, so subtracting 1 leaves the height: an axis of 1.05 with
    // eccentricity 0.01 gives 0.0395 radii, about 252 km.
    p.perigeeHeightKm = (p.semiMajorAxis * (1.0 - p.eccentricity) - 1.0) * kEarthRadiusKm;
    p.periodMinutes = kTwoPi / p.brouwerMeanMotion;
    return p;
}

// Gathers what depends on the inclination alone. Near-Earth orbits use one set from initialise();
// secularDeepSpace needs a fresh set per call, because the periodic terms change the inclination.
Sgp4Propagator::InclinationTerms Sgp4Propagator::InclinationTerms::of(double inclination) {
    InclinationTerms t{};
    t.sinI = std::sin(inclination);
    t.cosI = std::cos(inclination);
    const double theta2 = t.cosI * t.cosI;
    t.x3thm1 = 3.0 * theta2 - 1.0;
    t.x1mth2 = 1.0 - theta2;
    t.x7thm1 = 7.0 * theta2 - 1.0;
    double onePlusCos = 1.0 + t.cosI;
    // Keeps xlcof finite at an inclination of 180°, where 1 + cos i reaches zero.
    if (std::fabs(onePlusCos) <= 1.5e-12) onePlusCos = 1.5e-12;
    t.xlcof = 0.125 * kA30OverK2 * t.sinI * (3.0 + 5.0 * t.cosI) / onePlusCos;
    t.aycof = 0.25 * kA30OverK2 * t.sinI;
    return t;
}

// Parsing runs first and raises TleException; the range checks in initialise() raise
// SatelliteException, so a caller can tell a malformed line from unusable elements.
Sgp4Propagator::Sgp4Propagator(const TleRecord& record) : Sgp4Propagator(ElementSet(record)) {}

Sgp4Propagator::Sgp4Propagator(const ElementSet& elements) : m_el(PreparedElements::from(elements)) {
    initialise();
}

void Sgp4Propagator::initialise() {
    const PreparedElements& el = m_el;
    // The upper limit keeps 1 − e² away from zero; several coefficients below divide by it.
    if (el.eccentricity < 0.0 || el.eccentricity > 0.999) {
        throw SatelliteException("Eccentricity out of range");
    }
    if (el.inclination < 0.0 || el.inclination > kPi) {
        throw SatelliteException("Inclination out of range");
    }
    // A mean motion that is not positive (a signed field of a malformed set)
    // would otherwise propagate into positions that are not numbers.
    if (!(el.meanMotion > 0.0) || !std::isfinite(el.semiMajorAxis) || !(el.brouwerMeanMotion > 0.0)) {
        throw SatelliteException("Mean motion out of range");
    }

    m_terms = InclinationTerms::of(el.inclination);
    // 225 minutes corresponds to 6.4 revolutions per day, so an orbit with 6 takes the deep-space
    // path.
    m_deepSpace = el.periodMinutes >= kDeepSpacePeriodMinutes;
    // With a low perigee the higher-order drag terms are left out, both here and in
    // secularNearEarth; the two must test the same flag.
    m_simpleModel = !m_deepSpace && el.perigeeHeightKm < kSimpleModelPerigeeKm;

    // Atmosphere: below 156 km the density parameter follows the perigee.
    double s = kDensityS;
    double qoms4 = kQoms4;
    if (el.perigeeHeightKm < 156.0) {
        // The two branches meet at 98 km, where both give 20. A perigee of 130 km gives 52.
        const double sStar = el.perigeeHeightKm < 98.0 ? 20.0 : el.perigeeHeightKm - 78.0;
        qoms4 = std::pow((120.0 - sStar) / kEarthRadiusKm, 4);
        s = sStar / kEarthRadiusKm + 1.0;
    }
    m_s = s;

    const double e0 = el.eccentricity;
    const double aodp = el.semiMajorAxis;
    const double xnodp = el.brouwerMeanMotion;
    const double cosio = m_terms.cosI, sinio = m_terms.sinI;
    const double theta2 = cosio * cosio;
    const double x3thm1 = m_terms.x3thm1;
    const double betao2 = 1.0 - e0 * e0;
    const double betao = std::sqrt(betao2);

    const double pinvsq = 1.0 / (aodp * aodp * betao2 * betao2);
    const double tsi = 1.0 / (aodp - s);
    m_eta = aodp * e0 * tsi;
    const double etasq = m_eta * m_eta;
    const double eeta = e0 * m_eta;
    // m_eta exceeds 1 when the perigee radius is below s; the absolute value keeps the power of
    // 3.5 real.
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qoms4 * std::pow(tsi, 4);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double c2 = coef1 * xnodp *
                      (aodp * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                       0.75 * kK2 * tsi / psisq * x3thm1 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    // A zero bstar makes m_c1 zero, and with it m_nodecf, m_t2cof and the higher drag
    // coefficients, so the orbit doesn't shrink.
    m_c1 = el.bstar * c2;
    m_c4 = 2.0 * xnodp * coef1 * aodp * betao2 *
           (m_eta * (2.0 + 0.5 * etasq) + e0 * (0.5 + 2.0 * etasq) -
            2.0 * kK2 * tsi / (aodp * psisq) *
                (-3.0 * x3thm1 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * m_terms.x1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) *
                     std::cos(2.0 * el.argPerigee)));

    const double theta4 = theta2 * theta2;
    const double temp1 = 3.0 * kK2 * pinvsq * xnodp;
    const double temp2 = temp1 * kK2 * pinvsq;
    const double temp3 = 1.25 * kK4 * pinvsq * pinvsq * xnodp;
    // This rate includes the mean motion itself; the perigee and node rates below are pure drift.
    m_mdot = xnodp + 0.5 * temp1 * betao * x3thm1 +
             0.0625 * temp2 * betao * (13.0 - 78.0 * theta2 + 137.0 * theta4);
    // Zero at cos² i = 1/5, an inclination near 63.4°, where the leading drift of the perigee
    // vanishes.
    const double x1m5th = 1.0 - 5.0 * theta2;
    m_argpdot = -0.5 * temp1 * x1m5th + 0.0625 * temp2 * (7.0 - 114.0 * theta2 + 395.0 * theta4) +
                temp3 * (3.0 - 36.0 * theta2 + 49.0 * theta4);
    const double xhdot1 = -temp1 * cosio;
    m_nodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * theta2) + 2.0 * temp3 * (3.0 - 7.0 * theta2)) * cosio;
    m_nodecf = 3.5 * betao2 * xhdot1 * m_c1;
    m_t2cof = 1.5 * m_c1;

    if (m_deepSpace) {
        DeepSpaceInputs in;
        in.epochJulianDate = julianDate(el.epoch);
        in.epochSiderealAngle = greenwichSiderealAngle(el.epoch);
        // The values follow the field order of MeanElements; all are doubles, so a swap would
        // compile unnoticed.
        in.epochElements = {el.meanAnomaly, el.argPerigee, el.raan, e0, el.inclination, xnodp};
        in.semiMajorAxis = aodp;
        in.meanAnomalyRate = m_mdot;
        in.argPerigeeRate = m_argpdot;
        in.nodeRate = m_nodedot;
        m_deep = DeepSpaceTerms(in);
        // secularDeepSpace reads none of the coefficients below, so they keep their initial
        // values.
        return;
    }

    // c3 and m_xmcof divide by the eccentricity, so for nearly circular orbits both terms are
    // dropped.
    const double c3 = e0 > 1e-4 ? coef * tsi * kA30OverK2 * xnodp * sinio / e0 : 0.0;
    m_xmcof = e0 > 1e-4 ? -kTwoThirds * coef * el.bstar / eeta : 0.0;
    m_omgcof = el.bstar * c3 * std::cos(el.argPerigee);
    m_c5 = 2.0 * coef1 * aodp * betao2 * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    // This and m_sinmo are values at epoch. secularNearEarth subtracts them, so its corrections
    // start from zero at tsince = 0.
    m_delmo = std::pow(1.0 + m_eta * std::cos(el.meanAnomaly), 3);
    m_sinmo = std::sin(el.meanAnomaly);
    if (!m_simpleModel) {
        const double c1sq = m_c1 * m_c1;
        // m_d2, m_d3 and m_d4 grow as the second, third and fourth power of m_c1 and multiply the
        // same powers of time.
        m_d2 = 4.0 * aodp * tsi * c1sq;
        const double temp = m_d2 * tsi * m_c1 / 3.0;
        m_d3 = (17.0 * aodp + s) * temp;
        m_d4 = 0.5 * temp * aodp * tsi * (221.0 * aodp + 31.0 * s) * m_c1;
        m_t3cof = m_d2 + 2.0 * c1sq;
        m_t4cof = 0.25 * (3.0 * m_d3 + m_c1 * (12.0 * m_d2 + 10.0 * c1sq));
        m_t5cof = 0.2 * (3.0 * m_d4 + 12.0 * m_c1 * m_d3 + 6.0 * m_d2 * m_d2 +
                         15.0 * c1sq * (2.0 * m_d2 + c1sq));
    }
}

// Depends only on tsince and the prepared coefficients, so times can be asked for in any order.
Sgp4Propagator::Osculating Sgp4Propagator::secularNearEarth(double tsince) const {
    const PreparedElements& el = m_el;
    const double xmdf = el.meanAnomaly + m_mdot * tsince;
    const double omgadf = el.argPerigee + m_argpdot * tsince;
    const double xnoddf = el.raan + m_nodedot * tsince;
    const double tsq = tsince * tsince;
    double omega = omgadf;
    double xmp = xmdf;
    double tempa = 1.0 - m_c1 * tsince;
    double tempe = el.bstar * m_c4 * tsince;
    double templ = m_t2cof * tsq;
    if (!m_simpleModel) {
        const double delomg = m_omgcof * tsince;
        const double delm = m_xmcof * (std::pow(1.0 + m_eta * std::cos(xmdf), 3) - m_delmo);
        xmp = xmdf + delomg + delm;
        // The corrections added to the anomaly are taken from the perigee, so their sum, and hence
        // the mean longitude, doesn't change.
        omega = omgadf - delomg - delm;
        const double tcube = tsq * tsince;
        const double tfour = tsince * tcube;
        tempa -= m_d2 * tsq + m_d3 * tcube + m_d4 * tfour;
        // Needs the corrected anomaly xmp, so it must follow the adjustment above.
        tempe += el.bstar * m_c5 * (std::sin(xmp) - m_sinmo);
        templ += m_t3cof * tcube + tfour * (m_t4cof + tsince * m_t5cof);
    }
    Osculating o{};
    o.a = el.semiMajorAxis * tempa * tempa;
    o.e = el.eccentricity - tempe;
    o.inclination = el.inclination;
    o.argPerigee = omega;
    o.node = xnoddf + m_nodecf * tsq;
    o.meanLongitude = xmp + omega + o.node + el.brouwerMeanMotion * templ;
    o.terms = m_terms;
    return o;
}

// Not const, because applySecular moves the integrator.
Sgp4Propagator::Osculating Sgp4Propagator::secularDeepSpace(double tsince) {
    const PreparedElements& el = m_el;
    const double tsq = tsince * tsince;
    MeanElements m;
    m.meanAnomaly = el.meanAnomaly + m_mdot * tsince;
    m.argPerigee = el.argPerigee + m_argpdot * tsince;
    m.node = el.raan + m_nodedot * tsince + m_nodecf * tsq;
    m.eccentricity = el.eccentricity;
    m.inclination = el.inclination;
    m.meanMotion = el.brouwerMeanMotion;
    const double tempa = 1.0 - m_c1 * tsince;
    const double tempe = el.bstar * m_c4 * tsince;
    const double templ = m_t2cof * tsq;

    // With a resonance this replaces the mean motion and mean anomaly. The axis must therefore be
    // derived afterwards, and the drag term added to the anomaly afterwards, or it would be
    // overwritten.
    m_deep.applySecular(tsince, m);
    if (m.meanMotion <= 0.0) throw SatelliteException("Error: (xn <= 0.0)");
    Osculating o{};
    o.a = std::pow(kKe / m.meanMotion, kTwoThirds) * tempa * tempa;
    m.eccentricity -= tempe;
    m.meanAnomaly += el.brouwerMeanMotion * templ;
    m_deep.applyPeriodic(tsince, m);
    // The periodic terms can push a small inclination below zero. Flipping its sign while turning
    // node and perigee by opposite half turns describes the same orbit: −0.01 becomes 0.01 and the
    // mean longitude stays as it was.
    if (m.inclination < 0.0) {
        m.inclination = -m.inclination;
        m.node += kPi;
        m.argPerigee -= kPi;
    }
    o.e = m.eccentricity;
    o.inclination = m.inclination;
    o.argPerigee = m.argPerigee;
    o.node = m.node;
    o.meanLongitude = m.meanAnomaly + m.argPerigee + m.node;
    o.terms = InclinationTerms::of(m.inclination);
    return o;
}

// Raises SatelliteException when the elements leave the model's domain and DecayedException when
// the radius falls below one Earth radius. Times before the epoch give a negative tsince.
EciState Sgp4Propagator::positionAt(TimePoint t) {
    const int64_t elapsedMicros = (t - m_el.epoch).microseconds();
    const double tsince = static_cast<double>(elapsedMicros) / kMicrosPerMinute;
    Osculating o = m_deepSpace ? secularDeepSpace(tsince) : secularNearEarth(tsince);

    if (o.e <= -0.001) throw SatelliteException("Error: (e <= -0.001)");
    // Slightly negative eccentricities are accepted and raised to the lower limit; the upper one
    // keeps 1 − e² above zero in stateFrom.
    o.e = std::clamp(o.e, 1e-6, 0.999999);

    // The stamp goes through floating-point minutes and is truncated, so it need not equal t to
    // the microsecond.
    const TimePoint stamp =
        m_el.epoch + TimeInterval(static_cast<int64_t>(std::trunc(tsince * kMicrosPerMinute)));
    return stateFrom(o, stamp);
}

EciState Sgp4Propagator::stateFrom(const Osculating& o, TimePoint time) const {
    const InclinationTerms& it = o.terms;
    const double a = o.a;
    const double e = o.e;
    // Taken from the axis by Kepler's third law, so it already reflects drag.
    const double xn = kKe / std::pow(a, 1.5);

    // Long-period periodics.
    const double axn = e * std::cos(o.argPerigee);
    double temp = 1.0 / (a * (1.0 - e * e));
    // axn and ayn are the eccentricity's components along and across the node direction. Unlike
    // the perigee angle, they stay well defined for nearly circular orbits.
    const double ayn = e * std::sin(o.argPerigee) + temp * it.aycof;
    const double xlt = o.meanLongitude + temp * it.xlcof * axn;
    const double elsq = axn * axn + ayn * ayn;
    // Beyond this the orbit is no ellipse, and the square root of 1 − elsq below would fail.
    if (elsq >= 1.0) throw SatelliteException("Error: (elsq >= 1.0)");

    // Kepler's equation for E + ω, Newton–Raphson with a second-order correction.
    const double capu = std::fmod(xlt - o.node, kTwoPi);
    double epw = capu;
    // Limits only the first step, which can overshoot at high eccentricity: an elsq of 0.01 allows
    // 0.125 radians.
    const double maxFirstStep = 1.25 * std::sqrt(elsq);
    for (int i = 0; i < 10; ++i) {
        const double sinE = std::sin(epw), cosE = std::cos(epw);
        const double ecose = axn * cosE + ayn * sinE;
        const double esine = axn * sinE - ayn * cosE;
        const double f = capu - epw + esine;
        if (std::fabs(f) < 1e-12) break;
        const double fdot = 1.0 - ecose;
        double step = f / fdot;
        if (i == 0) {
            step = std::clamp(step, -maxFirstStep, maxFirstStep);
        } else {
            // The plain Newton step just computed enters the denominator as the second-order
            // correction.
            step = f / (fdot + 0.5 * esine * step);
        }
        epw += step;
    }
    // Evaluated again because the loop's values are local to it and may belong to the angle before
    // its last step.
    const double sinepw = std::sin(epw), cosepw = std::cos(epw);
    const double ecose = axn * cosepw + ayn * sinepw;
    const double esine = axn * sinepw - ayn * cosepw;

    // Short-period preliminaries.
    temp = 1.0 - elsq;
    const double pl = a * temp;
    if (pl < 0.0) throw SatelliteException("Error: (pl < 0.0)");
    const double r = a * (1.0 - ecose);
    const double invR = 1.0 / r;
    const double rdot = kKe * std::sqrt(a) * esine * invR;
    const double rfdot = kKe * std::sqrt(pl) * invR;
    const double aOverR = a * invR;
    const double betal = std::sqrt(temp);
    const double temp3 = 1.0 / (1.0 + betal);
    const double cosu = aOverR * (cosepw - axn + ayn * esine * temp3);
    const double sinu = aOverR * (sinepw - ayn - axn * esine * temp3);
    // atan2 picks the right quadrant from the two signs, which an arcsine or arccosine alone
    // couldn't.
    const double u = std::atan2(sinu, cosu);
    const double sin2u = 2.0 * sinu * cosu;
    const double cos2u = 2.0 * cosu * cosu - 1.0;
    const double invPl = 1.0 / pl;
    const double temp1 = kK2 * invPl;
    const double temp2 = temp1 * invPl;

    // Short-period periodics.
    const double rk = r * (1.0 - 1.5 * temp2 * betal * it.x3thm1) + 0.5 * temp1 * it.x1mth2 * cos2u;
    const double uk = u - 0.25 * temp2 * it.x7thm1 * sin2u;
    const double xnodek = o.node + 1.5 * temp2 * it.cosI * sin2u;
    const double xinck = o.inclination + 1.5 * temp2 * it.cosI * it.sinI * cos2u;
    const double rdotk = rdot - xn * temp1 * it.x1mth2 * sin2u;
    const double rfdotk = rfdot + xn * temp1 * (it.x1mth2 * cos2u + 1.5 * it.x3thm1);

    // Orientation vectors.
    const double sinuk = std::sin(uk), cosuk = std::cos(uk);
    const double sinik = std::sin(xinck), cosik = std::cos(xinck);
    const double sinnok = std::sin(xnodek), cosnok = std::cos(xnodek);
    const double xmx = -sinnok * cosik;
    const double xmy = cosnok * cosik;
    // unit points from the Earth's centre to the satellite; perp is at right angles to it in the
    // orbit plane, along the motion.
    const Vector3 unit{xmx * sinuk + cosnok * cosuk, xmy * sinuk + sinnok * cosuk, sinik * sinuk};
    const Vector3 perp{xmx * cosuk - cosnok * sinuk, xmy * cosuk - sinnok * sinuk, sinik * cosuk};

    const double km = kEarthRadiusKm;
    // Speeds are in Earth radii per minute: 0.07 becomes about 7.44 km/s.
    const double kmPerSecond = kEarthRadiusKm / 60.0;
    const Vector3 position{rk * unit.x * km, rk * unit.y * km, rk * unit.z * km};
    const Vector3 velocity{(rdotk * unit.x + rfdotk * perp.x) * kmPerSecond,
                           (rdotk * unit.y + rfdotk * perp.y) * kmPerSecond,
                           (rdotk * unit.z + rfdotk * perp.z) * kmPerSecond};
    const EciState state(time, position, velocity);
    // Tested only after the state is built, so that the exception can carry it. rk is in Earth
    // radii, so 1.0 is the equatorial radius.
    if (rk < 1.0) throw DecayedException(state);
    return state;
}
