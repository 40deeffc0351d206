#pragma once
// One run of lrpt-synth: picture, pass, channel coding and every output
// file, with the manifest describing them.

#include <nlohmann/json.hpp>

#include "Options.h"

namespace synth {

// Generates everything the options ask for and returns the manifest (also
// written as NAME.json). Throws on a failure.
nlohmann::json synthesise(const SynthOptions& options);

}  // namespace synth
