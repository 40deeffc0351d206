#pragma once

namespace skyvane::platform {

// The source position the crash report names: the unit and line of the last
// top-level step entered. Cheap enough to update on every step.
void MarkPosition(const char* unit, int line);

// Installs handlers for invalid memory access, arithmetic and illegal
// instruction faults and for std::terminate. On a fault "crashPath" is
// created or truncated and receives one CR LF line
// "<description> line=<n> file=<unit>"; the process then ends with code 1.
void InstallCrashHandler(const char* crashPath);

}  // namespace skyvane::platform

#define SKYVANE_MARK() ::skyvane::platform::MarkPosition(kUnit, __LINE__)
