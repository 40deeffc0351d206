#pragma once
// Start-up, main loop, shutdown and the program-wide values they own.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace skyvane {

namespace platform {
class Canvas;
class Window;
}  // namespace platform

struct FrameCounters {
  int64_t fullFrames = 0, fullTotalMs = 0, fullWorstMs = 0;
  int64_t spectrumFrames = 0, spectrumTotalMs = 0, spectrumWorstMs = 0;
};

struct Program {
  std::string installFolder = "./";  // ends in "/"
  std::string executableFolder = "./";
  pid_t workerPid = -1;
  bool shuttingDown = false;
  bool quit = false;
  bool redrawNeeded = true;
  int64_t lastPollMs = 0;
  int currentPage = 0;
  int spectrumLayoutPage = -1;
  bool spectrumLiveAtLayout = false;
  int dashboardReceiverTab = 0;
  FrameCounters counters;
  platform::Canvas* canvas = nullptr;  // the main canvas
  platform::Window* window = nullptr;  // none off-screen
};
extern Program& program;  // in the station context, core/Station.h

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
