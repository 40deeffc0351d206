#pragma once
// Failures of the orbit code. Each carries the text it reports.

#include <stdexcept>
#include <string>

#include "orbit/EciState.h"

// A two-line element set that breaks the column format.
class TleException : public std::runtime_error {
public:
    explicit TleException(const std::string& message) : std::runtime_error(message) {}
};

// Elements the propagator cannot use, or a propagation that left the model's domain.
class SatelliteException : public std::runtime_error {
public:
    explicit SatelliteException(const std::string& message) : std::runtime_error(message) {}
};

// The propagated radius fell below the Earth's surface; carries the state found there.
class DecayedException : public std::runtime_error {
public:
    explicit DecayedException(const EciState& state)
        : std::runtime_error("Satellite decayed"), m_state(state) {}

    const EciState& state() const { return m_state; }
    TimePoint time() const { return m_state.time(); }
    const Vector3& position() const { return m_state.position(); }
    const Vector3& velocity() const { return m_state.velocity(); }

private:
    EciState m_state;
};
