#pragma once
// The deep-space part of the orbit model (SDP4): secular and periodic
// perturbations by the Sun and the Moon, and the geopotential resonance of
// one-day and half-day orbits, integrated in 720-minute steps.

// The mean elements the deep-space terms act on, all in radians (mean motion in radians per minute).
struct MeanElements {
    double meanAnomaly = 0.0;
    double argPerigee = 0.0;
    double node = 0.0;
    double eccentricity = 0.0;
    double inclination = 0.0;
    double meanMotion = 0.0;
};

// What the deep-space initialisation needs from the prepared elements and the near-Earth rates.
struct DeepSpaceInputs {
    double epochJulianDate = 0.0;
    double epochSiderealAngle = 0.0;
    MeanElements epochElements;     // mean motion n″ (Brouwer)
    double semiMajorAxis = 0.0;     // a″, Earth radii
    double meanAnomalyRate = 0.0;   // near-Earth secular rates, radians per minute
    double argPerigeeRate = 0.0;
    double nodeRate = 0.0;
};

// Amplitudes of one body's periodic terms in e, i, M, ω and Ω.
struct LunarSolarPeriodics {
    double e2, e3, i2, i3, l2, l3, l4, gh2, gh3, gh4, h2, h3;
};

class DeepSpaceTerms {
public:
    enum class Resonance { None, OneDay, HalfDay };

    DeepSpaceTerms() = default;
    explicit DeepSpaceTerms(const DeepSpaceInputs& inputs);

    Resonance resonance() const { return m_resonance; }

    // Adds the solar-lunar secular drift and, with a resonance, replaces the mean
    // motion and mean anomaly by the integrated ones. Moves the integrator.
    void applySecular(double tsince, MeanElements& m);

    // Adds the solar-lunar periodic terms to e, i, ω, Ω and M.
    void applyPeriodic(double tsince, MeanElements& m) const;

private:
    struct Rates {
        double meanLongitude;  // dλ/dt
        double meanMotion;     // dn/dt
        double meanMotion2;    // d²n/dt²
    };

    void initialiseLunarSolar(const DeepSpaceInputs& in);
    void initialiseResonance(const DeepSpaceInputs& in);
    Rates resonanceRates() const;
    void restartIntegrator();

    DeepSpaceInputs m_in;

    // Solar-lunar secular rates of e, i, M, ω, Ω.
    double m_dedt = 0.0, m_didt = 0.0, m_dmdt = 0.0, m_domdt = 0.0, m_dnodt = 0.0;
    LunarSolarPeriodics m_solar{}, m_lunar{};
    double m_solarMeanAnomaly = 0.0;  // at epoch
    double m_lunarMeanAnomaly = 0.0;

    // Resonance coefficients.
    Resonance m_resonance = Resonance::None;
    double m_del1 = 0.0, m_del2 = 0.0, m_del3 = 0.0;  // one day
    double m_d2201 = 0.0, m_d2211 = 0.0, m_d3210 = 0.0, m_d3222 = 0.0, m_d4410 = 0.0;
    double m_d4422 = 0.0, m_d5220 = 0.0, m_d5232 = 0.0, m_d5421 = 0.0, m_d5433 = 0.0;
    double m_epochLongitude = 0.0;  // resonance mean longitude at epoch
    double m_xfact = 0.0;           // drift of the resonance longitude less the mean motion

    // Integrator state: time reached (minutes), mean motion and mean longitude there.
    double m_atime = 0.0;
    double m_xni = 0.0;
    double m_xli = 0.0;
};
