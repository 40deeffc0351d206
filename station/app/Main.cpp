/*
 * Brings the station up, runs it and takes it down again. RunStation prepares the folders, the
 * instance lock, the fonts and the window, then hands over to RunMainLoop, which routes window
 * events, calls Tick at intervals and presents the canvas once something has been drawn. Tick
 * polls the worker and the spectrum, then picks a full frame, a spectrum-only redraw or nothing.
 * They all share the program record: redrawNeeded asks for a full frame, shuttingDown begins the
 * exit and quit ends the loop.
 */
#include "app/Main.h"

#include "app/Application.h"
#include "core/Bridge.h"
#include "core/Ipc.h"
#include "core/Model.h"
#include "core/Opener.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/CrashHandler.h"
#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "views/About.h"
#include "views/Dashboard.h"
#include "views/SkyvaneDashboard.h"
#include "views/Spectrum.h"
#include "views/Theme.h"

#include <algorithm>
#include <unistd.h>

namespace skyvane {
namespace {
constexpr const char* kUnit = "Main";
constexpr int kWindowWidth = 1668, kWindowHeight = 944, kMinimumWidth = 1360, kMinimumHeight = 840;
constexpr int kTickMs = 33, kEventWaitMs = 10;

// The canvas follows the window but never goes below the minimum size: a
// window shrunk for a moment (until it is grown back) shows its top left.
void ResizeCanvasToWindow(platform::Window& window, platform::Canvas& canvas) {
  int w = 0, h = 0;
  window.ClientSize(w, h);
  // A zero width or height leaves the canvas as it was. Both sides of the comparison are device
  // pixels: at a scale of 1, a 1000 x 900 window gets a 1360 x 900 canvas.
  if (w > 0 && h > 0) canvas.Resize(std::max(w, ScaleX(kMinimumWidth)), std::max(h, ScaleY(kMinimumHeight)));
}

// Only begins the exit; RunMainLoop goes on until the worker's process has ended. A second request
// returns at once, so the shutdown command is sent once.
void HandleCloseRequest() {
  if (program.shuttingDown) return;
  CloseAboutWindow();
  program.shuttingDown = true;
  SendCommand(ipc::action::kShutdown);
  DrawFullFrame();
}

void HandleAboutWindowEvent(const platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEvent::Kind::CloseRequest: CloseAboutWindow(); break;
    case platform::WindowEvent::Kind::Canvas: HandleAboutEvent(event.input); break;
    case platform::WindowEvent::Kind::PointerLeft: HandleAboutPointerLeft(); break;
    case platform::WindowEvent::Kind::Resized: PresentAbout(); break;
    default: break;
  }
}

void RunMainLoop(platform::Window& window, platform::Canvas& canvas) {
  int64_t lastTick = platform::MonotonicMs();
  // No frame count is -1, so the first pass presents whatever has been drawn before the loop.
  int64_t presented = -1;
  while (!program.quit) {
    platform::WindowEvent event = window.WaitEvent(kEventWaitMs);
    if (event.window != 0 && event.window == AboutWindowId()) {
      HandleAboutWindowEvent(event);
      // Blanked so that the switch below ignores it; otherwise closing the About window would shut
      // down the whole station.
      event.kind = platform::WindowEvent::Kind::None;
    }
    switch (event.kind) {
      case platform::WindowEvent::Kind::CloseRequest: HandleCloseRequest(); break;
      case platform::WindowEvent::Kind::Resized:
        ResizeCanvasToWindow(window, canvas);
        program.redrawNeeded = true;
        break;
      case platform::WindowEvent::Kind::Canvas: HandleCanvasEvent(event.input); break;
      case platform::WindowEvent::Kind::FilesDropped: HandleDroppedFiles(event.files); break;
      case platform::WindowEvent::Kind::PointerLeft:
      case platform::WindowEvent::Kind::None: break;
    }
    int64_t now = platform::MonotonicMs();
    // The age is tested once per pass, so ticks come at 33 ms or later: with passes 10 ms apart,
    // at 40 ms. A late tick is not made up for, since lastTick takes the current time.
    if (now - lastTick >= kTickMs) {
      lastTick = now;
      Tick();
    }
    // The sum moves whichever kind of frame was drawn, by an event or by the tick, and several
    // draws in one pass cost a single Present.
    int64_t drawn = program.counters.fullFrames + program.counters.spectrumFrames;
    if (drawn != presented) {
      presented = drawn;
      window.Present(canvas);
    }
    // Tested after presenting, so the frame drawn by the close request is shown before the loop
    // ends. A negative pid means there is no worker to wait for.
    if (program.shuttingDown && (program.workerPid < 0 || !platform::ProcessRunning(program.workerPid)))
      program.quit = true;
  }
}

}  // namespace

// The script's path is appended without a separator, so the folder passed in must end with one.
std::string FindInstallationFolder(const std::string& executableFolder) {
  if (platform::FileExists(executableFolder + ipc::files::kServiceScript)) return executableFolder;
  return platform::ParentFolder(executableFolder);
}

std::string PerformanceLogText() {
  const FrameCounters& c = program.counters;
  // The means divide by at least 1, so a run without frames logs 0: 300 ms over 40 frames gives
  // 7.5, 0 ms over none gives 0.
  Json log = {
      {"full_frames", c.fullFrames},
      {"full_mean_ms", double(c.fullTotalMs) / double(std::max<int64_t>(1, c.fullFrames))},
      {"full_worst_ms", c.fullWorstMs},
      {"spectrum_frames", c.spectrumFrames},
      {"spectrum_mean_ms", double(c.spectrumTotalMs) / double(std::max<int64_t>(1, c.spectrumFrames))},
      {"spectrum_worst_ms", c.spectrumWorstMs},
      {"spectrum_sequence", TakenSpectrum().sequence},
      {"spectrum_time", TakenSpectrum().time},
      {"spectrum_packet_bytes", ipc::spectrum_frame::kFrameBytes},
      {"gradient_cache_bytes", theme.gradientBytes},
  };
  return log.dump(2);
}

void WritePerformanceLog() {
  platform::MakeFolders(program.installFolder + "Data/logs");
  platform::WriteWholeFile(program.installFolder + "Data/logs/ui-performance.json", PerformanceLogText());
}

void Tick() {
  SKYVANE_MARK();
  WatchWorker();
  // Taken on every tick, even when no spectrum is on screen; only the drawing below depends on the
  // page.
  bool taken = TakeSpectrum();
  int64_t now = platform::MonotonicMs();
  const int page = program.currentPage;
  bool spectrumShown = page == 3 || (page == 0 && program.dashboardReceiverTab == 0);
  // The redraw is asked for even when the poll loads nothing, so the whole window is refreshed
  // about once a second.
  if (now - program.lastPollMs > 999) {
    PollState();
    program.redrawNeeded = true;
    program.lastPollMs = now;
  }
  bool live = SpectrumLive();
  // A spectrum-only redraw relies on the layout left by a full frame. When that layout belongs to
  // another page, or was made while the spectrum's live state was different, a full frame has to
  // come first.
  if (spectrumShown && taken && live && program.spectrumLayoutPage != page) program.redrawNeeded = true;
  if (spectrumShown && program.spectrumLayoutPage == page && live != program.spectrumLiveAtLayout)
    program.redrawNeeded = true;
  ReportFailedOpenings();
  if (page == 0 && CollectThumbnails()) program.redrawNeeded = true;
  if (program.redrawNeeded)
    DrawFullFrame();
  else if (taken && spectrumShown)
    RedrawSpectrumOnly();
}

int RunStation() {
  program.executableFolder = platform::ExecutableFolder();
  std::string crashPath = program.executableFolder + "crash.txt";
  platform::InstallCrashHandler(crashPath.c_str());
  SKYVANE_MARK();

  program.installFolder = FindInstallationFolder(program.executableFolder);
  if (chdir(program.installFolder.c_str()) != 0) {
    // Every path below is absolute; a failed change of folder is harmless.
  }

  platform::InstanceLock lock("Skyvane.Native.01");
  // A second instance leaves here with code 0, before it can start another worker or touch the
  // command folder.
  if (!lock.Acquire()) return 0;

  platform::MakeFolders(program.installFolder + ipc::files::kIpcFolder);
  platform::MakeFolders(program.installFolder + ipc::files::kCommandFolder);

  // The window system comes up first so that its DPI can size the fonts.
  bool windowSystem = platform::StartWindowSystem();
  int dpi = platform::DesktopDpi();
  // A placeholder size: loading fonts takes a canvas, but the real size is known only once the
  // window exists.
  platform::Canvas canvas(1, 1);
  LoadFonts(canvas, dpi, dpi);
  LoadShellImages();

  platform::Window window;
  SKYVANE_MARK();
  // If the window system or the window fails, the run skips to the clean-up below and still
  // returns 0.
  bool created = windowSystem && window.Create("Skyvane", ScaleX(kWindowWidth), ScaleY(kWindowHeight),
                                               ScaleX(kMinimumWidth), ScaleY(kMinimumHeight));
  if (created) {
    SKYVANE_MARK();
    // These point at locals of this function, so they are cleared below before the locals go out
    // of scope.
    program.window = &window;
    program.canvas = &canvas;
    window.SetHitTest(WindowHitTest);
    ResizeCanvasToWindow(window, canvas);
    window.Maximize();
    ResizeCanvasToWindow(window, canvas);
    StartSpectrumReader();
    LaunchWorker();
    // Polled before the first frame so that it can already show a state document left on disk;
    // Tick polls again a second later.
    PollState();
    program.lastPollMs = platform::MonotonicMs();
    window.Show();
    DrawFullFrame();
    window.Present(canvas);
    RunMainLoop(window, canvas);
  }

  SKYVANE_MARK();
  CloseAboutWindow();
  StopSpectrumReader();
  WritePerformanceLog();
  FlushGradientCache();
  program.workerPid = -1;
  // Drops the document together with the config pointer into it, so neither outlives the other.
  bridge = BridgeState{};
  program.window = nullptr;
  program.canvas = nullptr;
  lock.Release();
  platform::StopWindowSystem();
  return 0;
}

}  // namespace skyvane
