#pragma once
// Finding a satellite's orbit for a run: the TLE file, the satellite's entry
// and a check that its elements can be propagated.

#include <optional>
#include <ostream>
#include <string>

#include "orbit/TleReader.h"

// Reads the file and returns the entry named `name` when it exists and its
// elements parse and pass the propagator's checks. Otherwise returns nothing;
// a malformed or unusable entry prints the exception's text to the console
// first (an unreadable file prints the reader's own line). Never throws for
// bad input.
std::optional<TleRecord> lookUpOrbit(const std::string& tlePath, const std::string& name, std::ostream& console);
