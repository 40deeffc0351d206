// skyvane-render: draws one full frame of a page from a state document into
// a PNG, without a window.
//
//   skyvane-render --state FILE --page N --output FILE.png
//                  [--size WxH] [--dpi D] [--now UTC] [--shutting-down]
//                  [--mouse X,Y] [--context-menu X,Y]
//                  [--spectrum FRAMES] [--tab N] [--about]
//
// FRAMES is a file of 2120-byte spectrum frames, fed to the waterfall in
// order; --tab picks the dashboard receiver tab; --about draws the About
// window instead of the main canvas.
#include "app/Application.h"
#include "app/Main.h"
#include "core/Bridge.h"
#include "core/Ipc.h"
#include "core/Model.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "views/About.h"
#include "views/Controls.h"
#include "views/Dashboard.h"
#include "views/SkyvaneDashboard.h"
#include "views/Spectrum.h"
#include "views/Theme.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace skyvane;

namespace {

// Returns the exit code for a wrong command line, 2, so that main can leave with it directly;
// failures to read or write give 1.
int Usage() {
  fprintf(stderr,
          "usage: skyvane-render --state FILE --page N --output FILE.png [--size WxH] [--dpi D]\n"
          "                      [--now UTC] [--shutting-down] [--mouse X,Y] [--context-menu X,Y]\n"
          "                      [--spectrum FRAMES] [--tab N] [--about]\n");
  return 2;
}

// Reads two whole numbers around one separator: "1668x944" with 'x' stops at the x and gives 1668
// and 944. Text left over after the second number makes it fail. The outputs may already be
// changed by then, so callers give up on false.
bool Pair(const char* text, char separator, int& a, int& b) {
  char* end = nullptr;
  a = int(strtol(text, &end, 10));
  if (!end || *end != separator) return false;
  b = int(strtol(end + 1, &end, 10));
  return end && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string statePath, output, spectrumPath;
  bool aboutWindow = false;
  int page = 0, width = 1668, height = 944, dpi = 96;
  bool menu = false, mouse = false;
  int mouseX = 0, mouseY = 0, menuX = 0, menuY = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Null when the option is the last argument. The two switches without a value are handled
    // before this is checked, so they may stand at the end.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--shutting-down") {
      program.shuttingDown = true;
      continue;
    }
    if (arg == "--about") {
      aboutWindow = true;
      continue;
    }
    if (!value) return Usage();
    // Steps over the value, so the loop does not read it as the next option.
    ++i;
    if (arg == "--state") statePath = value;
    else if (arg == "--page") page = atoi(value);
    else if (arg == "--output") output = value;
    else if (arg == "--spectrum") spectrumPath = value;
    else if (arg == "--tab") program.dashboardReceiverTab = atoi(value);
    else if (arg == "--dpi") dpi = atoi(value);
    else if (arg == "--now") platform::FixUtcSeconds(atoll(value));
    else if (arg == "--size") { if (!Pair(value, 'x', width, height)) return Usage(); }
    else if (arg == "--mouse") { if (!Pair(value, ',', mouseX, mouseY)) return Usage(); mouse = true; }
    else if (arg == "--context-menu") { if (!Pair(value, ',', menuX, menuY)) return Usage(); menu = true; }
    else return Usage();
  }
  if (output.empty() || page < 0 || page > 8 || dpi < 48) return Usage();

  program.executableFolder = platform::ExecutableFolder();
  program.installFolder = FindInstallationFolder(program.executableFolder);
  // Falls back to the program's own folder when the folder found does not hold the logo.
  if (!platform::FileExists(program.installFolder + "Assets/logo.png")) program.installFolder = program.executableFolder;
  if (!statePath.empty()) {
    auto text = platform::ReadWholeFile(statePath);
    // Parsing runs with exceptions off, so broken JSON arrives as a discarded value and is left to
    // AdoptStateDocument to refuse.
    if (!text || !AdoptStateDocument(Json::parse(*text, nullptr, false))) {
      fprintf(stderr, "skyvane-render: %s is not a state document\n", statePath.c_str());
      return 1;
    }
  }

  // The canvas is in device pixels, while the ui size set below stays logical: 1668 at 144 dpi
  // gives 1668 * 144 / 96 = 2502. Multiplying first keeps the fraction that an early integer
  // division would lose.
  platform::Canvas canvas(width * dpi / 96, height * dpi / 96);
  LoadFonts(canvas, dpi, dpi);
  LoadShellImages();
  program.canvas = &canvas;
  program.currentPage = page;
  ui.canvasW = width;
  ui.canvasH = height;
  if (menu) {
    ui.contextMenuOpen = true;
    ContextMenuPosition(menuX, menuY, width, height, ui.contextMenuX, ui.contextMenuY);
  }
  if (!spectrumPath.empty()) {
    // Has to come before the frames are published, because starting the reader forgets any frame
    // taken earlier.
    StartSpectrumReader();
    std::string frames = platform::ReadWholeFile(spectrumPath).value_or("");
    // Only whole frames are fed: with 2120 bytes each, a file of 5000 bytes gives two and the last
    // 760 bytes are ignored. A file that cannot be read gives none.
    for (size_t at = 0; at + ipc::spectrum_frame::kFrameBytes <= frames.size(); at += ipc::spectrum_frame::kFrameBytes)
      PublishSpectrumFrame(reinterpret_cast<const unsigned char*>(frames.data() + at),
                           ipc::spectrum_frame::kFrameBytes);
  }
  DrawFullFrame();  // lays out the hit areas the mouse is tested against
  if (page == 0) {
    WaitForThumbnails();  // read away from the frame: the picture shows them
    DrawFullFrame();
  }
  if (mouse) {
    ui.mouseX = mouseX;
    ui.mouseY = mouseY;
    // The hit test uses the areas left by the frame before, in logical pixels; one more frame is
    // needed to show the hover.
    controls.hoverId = HitTest(mouseX, mouseY);
    DrawFullFrame();
  }
  if (aboutWindow) {
    OpenAboutWindow();
    if (mouse) {
      platform::InputEvent move;
      // Window events carry device pixels, so the logical mouse position is scaled here: 100 at
      // 144 dpi becomes 150.
      move.x = ScaleX(mouseX), move.y = ScaleY(mouseY);
      HandleAboutEvent(move);
    }
  }
  // The main canvas is also the fallback when the About window has no canvas of its own.
  const platform::Image& pixels = aboutWindow && about.canvas ? about.canvas->Pixels() : canvas.Pixels();
  // Runs with or without --spectrum, so it has to accept a reader that was never started.
  StopSpectrumReader();
  if (!platform::SavePng(pixels, output)) {
    fprintf(stderr, "skyvane-render: cannot write %s\n", output.c_str());
    return 1;
  }
  printf("%s: page %d, %dx%d at %d dpi, %lld ms\n", output.c_str(), page, width, height, dpi,
         (long long)program.counters.fullWorstMs);
  return 0;
}
