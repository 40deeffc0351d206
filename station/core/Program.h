#pragma once
// The program-wide values of a run: its folders, its worker, the page shown,
// the frame counters and the main canvas and window.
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
extern Program& program;  // in the station context, app/Station.h

}  // namespace skyvane
