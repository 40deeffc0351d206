#pragma once
// Start-up, main loop and shutdown.
#include "core/Program.h"

#include <string>

namespace skyvane {

inline constexpr int kSidebarWidth = 210;
inline constexpr int kTitleBarHeight = 64;

// Installation folder for an executable folder: the folder itself when it
// holds "Runtime/service.py", else its parent.
std::string FindInstallationFolder(const std::string& executableFolder);
// "Data/logs/ui-performance.json"; failures are ignored.
void WritePerformanceLog();
// The performance log as a JSON text (pretty-printed).
std::string PerformanceLogText();
// One pass of the tick procedure.
void Tick();
// The whole program; returns the exit code.
int RunStation();

}  // namespace skyvane
