/*
 * Computes the deep-space part of the SDP4 orbit model: the pull of the Sun and Moon, and the
 * resonance of one-day and half-day orbits with the Earth's gravity field. Construction turns the
 * epoch elements into secular rates, periodic coefficients and resonance coefficients, in that
 * order, because the resonance setup reads the lunar-solar rates. After that, applySecular drifts
 * a set of elements to a time in minutes from epoch, and applyPeriodic adds the oscillating
 * lunar-solar terms to a set of elements. The resonance integrator keeps its position between
 * calls, so applySecular changes the object and calls to it on one object must not overlap, while
 * applyPeriodic leaves the object as it was.
 */
#include "orbit/DeepSpace.h"

#include <cmath>
#include <numbers>

#include "orbit/Wgs72.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;

// Sun and Moon.
constexpr double kSolarMeanMotion = 1.19459e-5;  // rad/min
constexpr double kSolarEccentricity = 0.01675;
constexpr double kLunarMeanMotion = 1.5835218e-4;
constexpr double kLunarEccentricity = 0.0549;
constexpr double kSolarPerturbation = 2.9864797e-6;
constexpr double kLunarPerturbation = 4.7968065e-7;
// Sine and cosine of a single angle, the tilt of the ecliptic to the equator. Their squares must
// sum to 1, so change them as a pair; the solar perigee values below are bound in the same way.
constexpr double kSinEcliptic = 0.39785416;
constexpr double kCosEcliptic = 0.91744867;
constexpr double kCosSolarPerigee = 0.1945905;
constexpr double kSinSolarPerigee = -0.98088458;

// Below this inclination (and above π less it) the node rate is not defined by the series.
constexpr double kNodeRateMinInclination = 0.052359877;
// Below this inclination the periodics are applied in Lyddane's form.
constexpr double kLyddaneInclination = 0.2;

// Geopotential resonance.
constexpr double kQ22 = 1.7891679e-6, kQ31 = 2.1460748e-6, kQ33 = 2.2123015e-7;
constexpr double kRoot22 = 1.7891679e-6, kRoot32 = 3.7393792e-7, kRoot44 = 7.3636953e-9;
constexpr double kRoot52 = 1.1428639e-7, kRoot54 = 2.1765803e-9;
// Phase angles in radians, subtracted from the resonant longitude: these three for the one-day
// case, the kG values for the half-day case.
constexpr double kFasx2 = 0.13130908, kFasx4 = 2.8843198, kFasx6 = 0.37448087;
constexpr double kG22 = 5.7686396, kG32 = 0.95240898, kG44 = 1.8014998, kG52 = 1.0508330,
                 kG54 = 4.4108898;
constexpr double kStep = 720.0;               // minutes
// Half of kStep squared, 720 * 720 / 2 = 259200, the second-order factor of a full step. It has to
// change together with kStep.
constexpr double kHalfStepSquared = 259'200.0;

// Using floor rather than truncation brings negative angles into range too: -1 becomes -1 + 2π,
// about 5.283.
double reduce2Pi(double angle) { return angle - kTwoPi * std::floor(angle / kTwoPi); }

// Orientation of a perturbing body's orbit and its strength.
struct Body {
    double cosg, sing;  // argument of perigee
    double cosi, sini;  // inclination to the equator
    // The angle is the satellite's node minus the body's, so swapping the two flips the sign of
    // sinh.
    double cosh, sinh;  // node relative to the satellite's node
    double perturbation;
    double meanMotion;
    double eccentricity;
};

// Secular rates (per minute) of e, i, M, ω-like and Ω-like terms caused by one body.
struct BodyTerms {
    // sgh and sh are not yet the rates of ω and Ω: initialiseLunarSolar still divides sh by sin i
    // and takes cos i times the result from sgh.
    double se, si, sl, sgh, sh;
};

// Returns the secular rates and, as a second result, fills p with the coefficients addPeriodics
// reads. The epoch eccentricity must be below 1 and the mean motion above 0, since both end up in
// divisors.
BodyTerms bodyTerms(const Body& b, const MeanElements& epoch, LunarSolarPeriodics& p) {
    const double eq = epoch.eccentricity;
    const double eqsq = eq * eq;
    const double bsq = 1.0 - eqsq;
    const double rteqsq = std::sqrt(bsq);
    const double siniq = std::sin(epoch.inclination), cosiq = std::cos(epoch.inclination);
    const double sinomo = std::sin(epoch.argPerigee), cosomo = std::cos(epoch.argPerigee);

    // a1 to a6 are the body's orbit axes seen from the satellite's orbit: a1 and a3 lie along the
    // satellite's node line, a2 and a4 across it in the orbit plane, a5 and a6 along the orbit
    // normal. a7 to a10 are the equatorial components that the tilt by the inclination starts
    // from.
    const double a1 = b.cosg * b.cosh + b.sing * b.cosi * b.sinh;
    const double a3 = -b.sing * b.cosh + b.cosg * b.cosi * b.sinh;
    const double a7 = -b.cosg * b.sinh + b.sing * b.cosi * b.cosh;
    const double a8 = b.sing * b.sini;
    const double a9 = b.sing * b.sinh + b.cosg * b.cosi * b.cosh;
    const double a10 = b.cosg * b.sini;
    const double a2 = cosiq * a7 + siniq * a8;
    const double a4 = cosiq * a9 + siniq * a10;
    const double a5 = -siniq * a7 + cosiq * a8;
    const double a6 = -siniq * a9 + cosiq * a10;

    // Turns the in-plane components by the argument of perigee: x1 and x2 point to the satellite's
    // perigee, x3 and x4 lie 90 degrees ahead of it.
    const double x1 = a1 * cosomo + a2 * sinomo;
    const double x2 = a3 * cosomo + a4 * sinomo;
    const double x3 = -a1 * sinomo + a2 * cosomo;
    const double x4 = -a3 * sinomo + a4 * cosomo;
    const double x5 = a5 * sinomo;
    const double x6 = a6 * sinomo;
    const double x7 = a5 * cosomo;
    const double x8 = a6 * cosomo;

    const double z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    const double z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    const double z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    double z1 = 3.0 * (a1 * a1 + a2 * a2) + z31 * eqsq;
    double z2 = 6.0 * (a1 * a3 + a2 * a4) + z32 * eqsq;
    double z3 = 3.0 * (a3 * a3 + a4 * a4) + z33 * eqsq;
    const double z11 = -6.0 * a1 * a5 + eqsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    const double z12 = -6.0 * (a1 * a6 + a3 * a5) +
                       eqsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    const double z13 = -6.0 * a3 * a6 + eqsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    const double z21 = 6.0 * a2 * a5 + eqsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    const double z22 = 6.0 * (a4 * a5 + a2 * a6) +
                       eqsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    const double z23 = 6.0 * a4 * a6 + eqsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // Second stage of z1 to z3, which reuses the values set above. With bsq = 1 - e², z1 comes to
    // 6(a1² + a2²) + (1 + e²) z31, so these lines must run once and after the first stage.
    z1 = z1 + z1 + bsq * z31;
    z2 = z2 + z2 + bsq * z32;
    z3 = z3 + z3 + bsq * z33;

    // The strength is divided by the satellite's mean motion, so a slower, higher orbit is
    // perturbed more.
    const double s3 = b.perturbation / epoch.meanMotion;
    const double s2 = -0.5 * s3 / rteqsq;
    const double s4 = s3 * rteqsq;
    // Proportional to the eccentricity, so a circular orbit gets neither a secular nor a periodic
    // change of e from this body.
    const double s1 = -15.0 * eq * s4;
    const double s5 = x1 * x3 + x2 * x4;
    const double s6 = x2 * x3 + x1 * x4;
    const double s7 = x2 * x4 - x1 * x3;

    BodyTerms t;
    const double zn = b.meanMotion;
    t.se = s1 * zn * s5;
    t.si = s2 * zn * (z11 + z13);
    t.sl = -zn * s3 * (z1 + z3 - 14.0 - 6.0 * eqsq);
    t.sgh = s4 * zn * (z31 + z33 - 6.0);
    t.sh = -zn * s2 * (z21 + z23);
    if (epoch.inclination < kNodeRateMinInclination ||
        epoch.inclination > kPi - kNodeRateMinInclination) {
        // The exact zero also serves as a signal: initialiseLunarSolar compares sh with 0.0 to
        // skip the division by sin i.
        t.sh = 0.0;
    }

    // Suffix 2 pairs with f2, 3 with f3 and 4 with the sine of the body's anomaly in addPeriodics.
    // The h pair still carries a factor sin i, which applyPeriodic deals with.
    p.e2 = 2.0 * s1 * s6;
    p.e3 = 2.0 * s1 * s7;
    p.i2 = 2.0 * s2 * z12;
    p.i3 = 2.0 * s2 * (z13 - z11);
    p.l2 = -2.0 * s3 * z2;
    p.l3 = -2.0 * s3 * (z3 - z1);
    p.l4 = -2.0 * s3 * (-21.0 - 9.0 * eqsq) * b.eccentricity;
    p.gh2 = 2.0 * s4 * z32;
    p.gh3 = 2.0 * s4 * (z33 - z31);
    p.gh4 = -18.0 * s4 * b.eccentricity;
    p.h2 = -2.0 * s2 * z22;
    p.h3 = -2.0 * s2 * (z23 - z21);
    return t;
}

// The solar and lunar periodic terms at tsince, summed: contributions to e, i, M, ω and Ω.
struct PeriodicSums {
    double e = 0.0, i = 0.0, l = 0.0, gh = 0.0, h = 0.0;
};

// Adds to sum rather than replacing it, so that the Sun and the Moon can be accumulated by two
// calls.
void addPeriodics(const LunarSolarPeriodics& p, double meanAnomaly, double eccentricity, PeriodicSums& sum) {
    // First-order equation of the centre: approximates the body's true anomaly from its mean
    // anomaly, which is enough for small eccentricities such as these two.
    const double zf = meanAnomaly + 2.0 * eccentricity * std::sin(meanAnomaly);
    const double sinzf = std::sin(zf);
    // f2 equals -cos(2 zf) / 4 and f3 equals -sin(2 zf) / 4, so both swing around zero twice per
    // revolution of the body.
    const double f2 = 0.5 * sinzf * sinzf - 0.25;
    const double f3 = -0.5 * sinzf * std::cos(zf);
    sum.e += p.e2 * f2 + p.e3 * f3;
    sum.i += p.i2 * f2 + p.i3 * f3;
    sum.l += p.l2 * f2 + p.l3 * f3 + p.l4 * sinzf;
    sum.gh += p.gh2 * f2 + p.gh3 * f3 + p.gh4 * sinzf;
    sum.h += p.h2 * f2 + p.h3 * f3;
}

}  // namespace

DeepSpaceTerms::DeepSpaceTerms(const DeepSpaceInputs& inputs) : m_in(inputs) {
    // Has to come first: initialiseResonance adds m_dmdt, m_domdt and m_dnodt into m_xfact. The
    // integrator restart comes last because it copies m_epochLongitude.
    initialiseLunarSolar(inputs);
    initialiseResonance(inputs);
    restartIntegrator();
}

void DeepSpaceTerms::initialiseLunarSolar(const DeepSpaceInputs& in) {
    const MeanElements& ep = in.epochElements;
    const double day = in.epochJulianDate - 2'415'020.0;  // days since 1900 January 0.5

    // The Moon's orbit at epoch.
    const double xnodce = reduce2Pi(4.5236020 - 9.2422029e-4 * day);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    // Cosine of the Moon's inclination to the equator, which varies with its node between about
    // 0.878 and 0.949 (28.6 to 18.3 degrees). zsinil therefore stays well above zero in the
    // divisions below.
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double c = 4.7199672 + 0.22997150 * day;
    const double gam = 5.8351514 + 0.0019443680 * day;
    // Mean longitude less longitude of perigee, both linear in the days since 1900, gives the
    // Moon's mean anomaly at epoch. applyPeriodic advances it per minute.
    m_lunarMeanAnomaly = reduce2Pi(c - gam);
    double zx = kSinEcliptic * stem / zsinil;
    const double zy = zcoshl * ctem + kCosEcliptic * zsinhl * stem;
    // zx changes meaning here: until now the sine argument for atan2, from here on the Moon's
    // argument of perigee measured from its node on the equator.
    zx = gam + std::atan2(zx, zy) - xnodce;
    m_solarMeanAnomaly = reduce2Pi(6.2565837 + 0.017201977 * day);

    const double sinq = std::sin(ep.node), cosq = std::cos(ep.node);
    // The Sun's node is the equinox, the zero of right ascension, so the relative node is just the
    // satellite's own node.
    const Body sun{kCosSolarPerigee, kSinSolarPerigee, kCosEcliptic, kSinEcliptic, cosq, sinq,
                   kSolarPerturbation, kSolarMeanMotion, kSolarEccentricity};
    // The relative node comes from the angle-difference formulas for cosine and sine, satellite's
    // node minus Moon's node, without computing the angle itself.
    const Body moon{std::cos(zx), std::sin(zx), zcosil, zsinil,
                    zcoshl * cosq + zsinhl * sinq, sinq * zcoshl - cosq * zsinhl,
                    kLunarPerturbation, kLunarMeanMotion, kLunarEccentricity};
    const BodyTerms s = bodyTerms(sun, ep, m_solar);
    const BodyTerms l = bodyTerms(moon, ep, m_lunar);

    const double siniq = std::sin(ep.inclination), cosiq = std::cos(ep.inclination);
    // The node terms are zero wherever sin i0 is (near) zero.
    const double nodeS = s.sh == 0.0 ? 0.0 : s.sh / siniq;
    const double nodeL = l.sh == 0.0 ? 0.0 : l.sh / siniq;
    m_dedt = s.se + l.se;
    m_didt = s.si + l.si;
    m_dmdt = s.sl + l.sl;
    // When the node moves, the point from which perigee is measured moves with it; the cos i terms
    // take that share out of the perigee rate.
    m_domdt = s.sgh - cosiq * nodeS + l.sgh - cosiq * nodeL;
    m_dnodt = nodeS + nodeL;
}

void DeepSpaceTerms::initialiseResonance(const DeepSpaceInputs& in) {
    const MeanElements& ep = in.epochElements;
    const double xnq = ep.meanMotion;
    const double eq = ep.eccentricity;
    const double eqsq = eq * eq;
    const double siniq = std::sin(ep.inclination), cosiq = std::cos(ep.inclination);
    const double cosq2 = cosiq * cosiq;
    const double aqnv = 1.0 / in.semiMajorAxis;
    const double thgr = in.epochSiderealAngle;
    const double thdt = wgs72::kEarthRotationRadPerMin;

    // In rad/min, these limits are periods of 1800 and 1200 minutes, or 0.8 to 1.2 revolutions a
    // day, with the limits themselves excluded. Eccentricity plays no part in this choice.
    if (xnq > 0.0034906585 && xnq < 0.0052359877) {
        m_resonance = Resonance::OneDay;
        const double g200 = 1.0 + eqsq * (-2.5 + 0.8125 * eqsq);
        const double g310 = 1.0 + 2.0 * eqsq;
        const double g300 = 1.0 + eqsq * (-6.0 + 6.60937 * eqsq);
        const double f220 = 0.75 * (1.0 + cosiq) * (1.0 + cosiq);
        const double f311 = 0.9375 * siniq * siniq * (1.0 + 3.0 * cosiq) - 0.75 * (1.0 + cosiq);
        const double f330 = 1.875 * std::pow(1.0 + cosiq, 3);
        const double del1 = 3.0 * xnq * xnq * aqnv * aqnv;
        m_del2 = 2.0 * del1 * f220 * g200 * kQ22;
        m_del3 = 3.0 * del1 * f330 * g300 * kQ33 * aqnv;
        m_del1 = del1 * f311 * g310 * kQ31 * aqnv;
        // The resonant longitude is measured against the rotating Earth, so it changes slowly for
        // a one-day orbit.
        m_epochLongitude = ep.meanAnomaly + ep.node + ep.argPerigee - thgr;
        const double bfact = in.meanAnomalyRate + in.argPerigeeRate + in.nodeRate - thdt + m_dmdt +
                             m_domdt + m_dnodt;
        // The epoch mean motion is taken out because resonanceRates adds the current one, m_xni,
        // back. At epoch the two cancel and the longitude rate is exactly bfact.
        m_xfact = bfact - xnq;
        return;
    }
    // The half-day case needs a period of roughly 680 to 761 minutes and an eccentricity of at
    // least 0.5. A 720-minute orbit (0.00873 rad/min) qualifies with e = 0.7 but not with e = 0.1.
    if (xnq < 0.00826 || xnq > 0.00924 || eq < 0.5) {
        m_resonance = Resonance::None;
        return;
    }

    m_resonance = Resonance::HalfDay;
    const double eoc = eq * eqsq;
    const double g201 = -0.306 - (eq - 0.64) * 0.440;
    double g211, g310, g322, g410, g422, g520, g533, g521, g532;
    if (eq <= 0.65) {
        g211 = 3.616 - 13.247 * eq + 16.290 * eqsq;
        g310 = -19.302 + 117.390 * eq - 228.419 * eqsq + 156.591 * eoc;
        g322 = -18.9068 + 109.7927 * eq - 214.6334 * eqsq + 146.5816 * eoc;
        g410 = -41.122 + 242.694 * eq - 471.094 * eqsq + 313.953 * eoc;
        g422 = -146.407 + 841.880 * eq - 1629.014 * eqsq + 1083.435 * eoc;
        g520 = -532.114 + 3017.977 * eq - 5740.0 * eqsq + 3708.276 * eoc;
    } else {
        g211 = -72.099 + 331.819 * eq - 508.738 * eqsq + 266.724 * eoc;
        g310 = -346.844 + 1582.851 * eq - 2415.925 * eqsq + 1246.113 * eoc;
        g322 = -342.585 + 1554.908 * eq - 2366.899 * eqsq + 1215.972 * eoc;
        g410 = -1052.797 + 4758.686 * eq - 7193.992 * eqsq + 3651.957 * eoc;
        g422 = -3581.69 + 16178.11 * eq - 24462.77 * eqsq + 12422.52 * eoc;
        // g520 has a further break at 0.715, and the three fits below switch at 0.7 instead of
        // 0.65. For e = 0.68, g211 to g422 use their upper fits, g520 the quadratic, and g533,
        // g521 and g532 their lower fits.
        g520 = eq <= 0.715 ? 1464.74 - 4664.75 * eq + 3763.64 * eqsq
                           : -5149.66 + 29936.92 * eq - 54087.36 * eqsq + 31324.56 * eoc;
    }
    if (eq < 0.7) {
        g533 = -919.2277 + 4988.61 * eq - 9064.77 * eqsq + 5542.21 * eoc;
        g521 = -822.71072 + 4568.6173 * eq - 8491.4146 * eqsq + 5337.524 * eoc;
        g532 = -853.666 + 4690.25 * eq - 8624.77 * eqsq + 5341.4 * eoc;
    } else {
        g533 = -37995.78 + 161616.52 * eq - 229838.2 * eqsq + 109377.94 * eoc;
        g521 = -51752.104 + 218913.95 * eq - 309468.16 * eqsq + 146349.42 * eoc;
        g532 = -40023.88 + 170470.89 * eq - 242699.48 * eqsq + 115605.82 * eoc;
    }

    const double sini2 = siniq * siniq;
    // Inclination factors. Apart from f220 they all contain sin i, so for an equatorial orbit just
    // the m_d2201 term survives.
    const double f220 = 0.75 * (1.0 + 2.0 * cosiq + cosq2);
    const double f221 = 1.5 * sini2;
    const double f321 = 1.875 * siniq * (1.0 - 2.0 * cosiq - 3.0 * cosq2);
    const double f322 = -1.875 * siniq * (1.0 + 2.0 * cosiq - 3.0 * cosq2);
    const double f441 = 35.0 * sini2 * f220;
    const double f442 = 39.3750 * sini2 * sini2;
    const double f522 = 9.84375 * siniq *
                        (sini2 * (1.0 - 2.0 * cosiq - 5.0 * cosq2) +
                         0.33333333 * (-2.0 + 4.0 * cosiq + 6.0 * cosq2));
    const double f523 = siniq * (4.92187512 * sini2 * (-2.0 - 4.0 * cosiq + 10.0 * cosq2) +
                                 6.56250012 * (1.0 + 2.0 * cosiq - 3.0 * cosq2));
    const double f542 =
        29.53125 * siniq * (2.0 - 8.0 * cosiq + cosq2 * (-12.0 + 8.0 * cosiq + 10.0 * cosq2));
    const double f543 =
        29.53125 * siniq * (-2.0 - 8.0 * cosiq + cosq2 * (12.0 + 8.0 * cosiq - 10.0 * cosq2));

    const double xno2 = xnq * xnq;
    const double ainv2 = aqnv * aqnv;
    double temp1 = 3.0 * xno2 * ainv2;
    double temp = temp1 * kRoot22;
    m_d2201 = temp * f220 * g201;
    m_d2211 = temp * f221 * g211;
    // temp1 gains one more factor 1/a at each such line, so the first digit of a coefficient's
    // name is its power of 1/a: squared for m_d22xx, fifth power for m_d52xx and m_d54xx. The
    // order of these blocks therefore matters.
    temp1 *= aqnv;
    temp = temp1 * kRoot32;
    m_d3210 = temp * f321 * g310;
    m_d3222 = temp * f322 * g322;
    temp1 *= aqnv;
    // The factor 2 belongs to the terms that resonanceRates evaluates at twice the longitude;
    // m_d5421 and m_d5433 get it as well.
    temp = 2.0 * temp1 * kRoot44;
    m_d4410 = temp * f441 * g410;
    m_d4422 = temp * f442 * g422;
    temp1 *= aqnv;
    temp = temp1 * kRoot52;
    m_d5220 = temp * f522 * g520;
    m_d5232 = temp * f523 * g532;
    temp = 2.0 * temp1 * kRoot54;
    m_d5421 = temp * f542 * g521;
    m_d5433 = temp * f543 * g533;

    // Perigee is left out here, unlike in the one-day case, because resonanceRates brings it in
    // separately as xomi. m_domdt is missing from the rate below for the same reason.
    m_epochLongitude = ep.meanAnomaly + 2.0 * ep.node - 2.0 * thgr;
    const double bfact = in.meanAnomalyRate + 2.0 * in.nodeRate - 2.0 * thdt + m_dmdt + 2.0 * m_dnodt;
    m_xfact = bfact - xnq;
}

void DeepSpaceTerms::restartIntegrator() {
    m_atime = 0.0;
    m_xni = m_in.epochElements.meanMotion;
    m_xli = m_epochLongitude;
}

// Evaluates the derivatives at the integrator's current point (m_atime, m_xli, m_xni) without
// moving it. Anything but OneDay is taken as HalfDay, so it must not be called when there is no
// resonance.
DeepSpaceTerms::Rates DeepSpaceTerms::resonanceRates() const {
    Rates r{};
    const double xli = m_xli;
    if (m_resonance == Resonance::OneDay) {
        r.meanMotion = m_del1 * std::sin(xli - kFasx2) + m_del2 * std::sin(2.0 * (xli - kFasx4)) +
                       m_del3 * std::sin(3.0 * (xli - kFasx6));
        r.meanMotion2 = m_del1 * std::cos(xli - kFasx2) +
                        2.0 * m_del2 * std::cos(2.0 * (xli - kFasx4)) +
                        3.0 * m_del3 * std::cos(3.0 * (xli - kFasx6));
    } else {
        const double xomi = m_in.epochElements.argPerigee + m_in.argPerigeeRate * m_atime;
        const double x2omi = xomi + xomi;
        const double x2li = xli + xli;
        r.meanMotion = m_d2201 * std::sin(x2omi + xli - kG22) + m_d2211 * std::sin(xli - kG22) +
                       m_d3210 * std::sin(xomi + xli - kG32) + m_d3222 * std::sin(-xomi + xli - kG32) +
                       m_d4410 * std::sin(x2omi + x2li - kG44) + m_d4422 * std::sin(x2li - kG44) +
                       m_d5220 * std::sin(xomi + xli - kG52) + m_d5232 * std::sin(-xomi + xli - kG52) +
                       m_d5421 * std::sin(xomi + x2li - kG54) + m_d5433 * std::sin(-xomi + x2li - kG54);
        // Derivative of the sum above with respect to longitude, hence the 2 on the terms in x2li.
        r.meanMotion2 =
            m_d2201 * std::cos(x2omi + xli - kG22) + m_d2211 * std::cos(xli - kG22) +
            m_d3210 * std::cos(xomi + xli - kG32) + m_d3222 * std::cos(-xomi + xli - kG32) +
            m_d5220 * std::cos(xomi + xli - kG52) + m_d5232 * std::cos(-xomi + xli - kG52) +
            2.0 * (m_d4410 * std::cos(x2omi + x2li - kG44) + m_d4422 * std::cos(x2li - kG44) +
                   m_d5421 * std::cos(xomi + x2li - kG54) + m_d5433 * std::cos(-xomi + x2li - kG54));
    }
    r.meanLongitude = m_xni + m_xfact;
    // Chain rule: the derivative by longitude times the longitude rate gives the second time
    // derivative of the mean motion. It needs the rate set on the line before.
    r.meanMotion2 *= r.meanLongitude;
    return r;
}

void DeepSpaceTerms::applySecular(double tsince, MeanElements& m) {
    // With a resonance this sum is overwritten at the end, where the mean anomaly is rebuilt from
    // the integrated longitude; m_dmdt then acts through m_xfact.
    m.meanAnomaly += m_dmdt * tsince;
    m.argPerigee += m_domdt * tsince;
    m.node += m_dnodt * tsince;
    m.eccentricity += m_dedt * tsince;
    m.inclination += m_didt * tsince;
    if (m_resonance == Resonance::None) return;

    // The integrator only ever moves away from the epoch, so a time nearer the
    // epoch than the one reached, or on the other side of it, starts again.
    if (std::fabs(tsince) < kStep || tsince * m_atime <= 0.0 || std::fabs(tsince) < std::fabs(m_atime)) {
        // After a call for 3000 minutes the integrator stands at 2880. A call for 3700 carries on
        // from there to 3600, while one for 2000 starts again from 0. Stops are whole steps from
        // epoch either way, so results do not depend on the order of the calls.
        restartIntegrator();
    }
    while (std::fabs(tsince - m_atime) >= kStep) {
        const double step = tsince > m_atime ? kStep : -kStep;
        // The rates are taken once, before either state variable moves; both updates are
        // second-order Taylor steps from the same point. The squared term keeps its sign when
        // stepping backwards.
        const Rates r = resonanceRates();
        m_xli += step * r.meanLongitude + kHalfStepSquared * r.meanMotion;
        m_xni += step * r.meanMotion + kHalfStepSquared * r.meanMotion2;
        m_atime += step;
    }
    const double ft = tsince - m_atime;
    const Rates r = resonanceRates();
    // The remainder, shorter than one step, goes into the output elements and not into the
    // integrator, which stays on its 720-minute grid.
    m.meanMotion = m_xni + r.meanMotion * ft + 0.5 * r.meanMotion2 * ft * ft;
    const double xl = m_xli + r.meanLongitude * ft + 0.5 * r.meanMotion * ft * ft;

    const double theta = reduce2Pi(m_in.epochSiderealAngle + wgs72::kEarthRotationRadPerMin * tsince);
    // Inverts the definition of m_epochLongitude for each case, using the node and perigee already
    // drifted above and the sidereal angle at tsince.
    m.meanAnomaly = m_resonance == Resonance::OneDay ? xl - m.node - m.argPerigee + theta
                                                     : xl + 2.0 * (theta - m.node);
}

void DeepSpaceTerms::applyPeriodic(double tsince, MeanElements& m) const {
    PeriodicSums p;
    addPeriodics(m_solar, m_solarMeanAnomaly + kSolarMeanMotion * tsince, kSolarEccentricity, p);
    addPeriodics(m_lunar, m_lunarMeanAnomaly + kLunarMeanMotion * tsince, kLunarEccentricity, p);

    m.inclination += p.i;
    m.eccentricity += p.e;
    // Taken after the periodic change, so the sines and the choice of form below both use the
    // perturbed inclination.
    const double sinis = std::sin(m.inclination), cosis = std::cos(m.inclination);

    if (m.inclination >= kLyddaneInclination) {
        // p.h is the node shift multiplied by sin i; dividing gives the shift itself.
        const double ph = p.h / sinis;
        m.argPerigee += p.gh - cosis * ph;
        m.node += ph;
        m.meanAnomaly += p.l;
        return;
    }

    // Lyddane's form avoids dividing by a small sin i: perturb the node vector instead.
    m.node = reduce2Pi(m.node);
    const double sinok = std::sin(m.node), cosok = std::cos(m.node);
    // alfdp and betdp are sin i sin Ω and sin i cos Ω with first-order changes in node and
    // inclination, which stay well defined as sin i goes to zero.
    const double alfdp = sinis * sinok + p.h * cosok + p.i * cosis * sinok;
    const double betdp = sinis * cosok - p.h * sinok + p.i * cosis * cosok;
    // The perturbed sum M + ω + Ω cos i, formed from the old node and the old mean anomaly, so it
    // has to be computed before either is overwritten.
    const double xls = m.meanAnomaly + m.argPerigee + cosis * m.node + p.l + p.gh - p.i * m.node * sinis;
    const double oldNode = m.node;
    m.node = std::atan2(alfdp, betdp);
    // atan2 answers in -π to π while the old node lies in 0 to 2π. An old node of 6.2 and a new
    // one of -0.07 differ by a full turn, so 2π is added, giving 6.21. Without this the perigee
    // below would jump by 2π cos i.
    if (std::fabs(oldNode - m.node) > kPi) {
        m.node += m.node < oldNode ? kTwoPi : -kTwoPi;
    }
    m.meanAnomaly += p.l;
    // Perigee takes what is left of the sum once the new mean anomaly and node are removed, so the
    // sum is kept even where node and perigee are poorly defined singly.
    m.argPerigee = xls - m.meanAnomaly - cosis * m.node;
}
