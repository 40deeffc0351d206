#pragma once
// The NORAD orbit model: SGP4 for near-Earth orbits (period under 225
// minutes) and SDP4 with solar-lunar and resonance terms beyond, with the
// WGS-72 constants.

#include "orbit/DeepSpace.h"
#include "orbit/EciState.h"
#include "orbit/ElementSet.h"
#include "orbit/TimePoint.h"
#include "orbit/TleReader.h"

// The element set in the model's units, with the Brouwer mean motion and semi-major axis.
struct PreparedElements {
    double meanAnomaly = 0.0;    // rad
    double raan = 0.0;           // rad
    double argPerigee = 0.0;     // rad
    double eccentricity = 0.0;
    double inclination = 0.0;    // rad
    double meanMotion = 0.0;     // n0 as given, rad/min
    double bstar = 0.0;          // per Earth radius
    double semiMajorAxis = 0.0;  // a″, Earth radii
    double brouwerMeanMotion = 0.0;  // n″, rad/min
    double perigeeHeightKm = 0.0;
    double periodMinutes = 0.0;
    TimePoint epoch;

    static PreparedElements from(const ElementSet& elements);
};

class Sgp4Propagator {
public:
    // Raises SatelliteException for elements out of range (eccentricity,
    // inclination, and a mean motion that is not positive).
    explicit Sgp4Propagator(const ElementSet& elements);
    // Parses the record first (TleException on malformed lines).
    explicit Sgp4Propagator(const TleRecord& record);

    // The state at t, before or after the epoch. Raises SatelliteException when
    // the model breaks down and DecayedException below the Earth's surface; the
    // propagator stays usable afterwards. Moves the deep-space resonance integrator.
    EciState positionAt(TimePoint t);

    const PreparedElements& elements() const { return m_el; }
    bool isDeepSpace() const { return m_deepSpace; }
    bool usesSimpleModel() const { return m_simpleModel; }
    // Atmospheric density parameter s of the drag terms, Earth radii from the centre.
    double densityParameter() const { return m_s; }
    DeepSpaceTerms::Resonance resonance() const { return m_deep.resonance(); }

private:
    // Functions of the inclination, recomputed in deep space from the perturbed one.
    struct InclinationTerms {
        double sinI, cosI, x3thm1, x1mth2, x7thm1;
        double xlcof;  // long-period coefficient of the mean longitude
        double aycof;  // long-period coefficient of the y component
        static InclinationTerms of(double inclination);
    };
    // The mean elements at tsince after secular and periodic terms, ready for the periodics.
    struct Osculating {
        double a, e, inclination, argPerigee, node, meanLongitude;
        InclinationTerms terms;
    };

    void initialise();
    Osculating secularNearEarth(double tsince) const;
    Osculating secularDeepSpace(double tsince);
    EciState stateFrom(const Osculating& mean, TimePoint time) const;

    PreparedElements m_el;
    bool m_deepSpace = false;
    bool m_simpleModel = false;
    InclinationTerms m_terms{};
    double m_s = 0.0;
    // Near-Earth coefficients.
    double m_eta = 0.0, m_c1 = 0.0, m_c4 = 0.0, m_c5 = 0.0, m_d2 = 0.0, m_d3 = 0.0, m_d4 = 0.0;
    double m_mdot = 0.0, m_argpdot = 0.0, m_nodedot = 0.0, m_nodecf = 0.0;
    double m_t2cof = 0.0, m_t3cof = 0.0, m_t4cof = 0.0, m_t5cof = 0.0;
    double m_omgcof = 0.0, m_xmcof = 0.0, m_delmo = 0.0, m_sinmo = 0.0;
    DeepSpaceTerms m_deep;
};
