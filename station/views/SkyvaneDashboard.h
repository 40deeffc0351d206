#pragma once
// The window shell: title bar, clocks, status chips, window buttons, the
// sidebar with the nine pages, the drop-down lists and the shell images.
#include "platform/Image.h"

#include <cstdint>
#include <string>

namespace skyvane {

struct ShellImages {
  platform::Image logo, headerLogo, watermark;
};
extern ShellImages& shellImages;  // in the station context, app/Station.h

inline constexpr int kPageCount = 9;

std::string PageName(int page);
uint32_t PageGlyph(int page);

// The chrome's column widths for a canvas width.
struct ChromeWidths {
  int brand, rest, clock, chip;
};
// Narrowest chip: its name and status start 52 units in, and the longest
// status ("Indisponible") needs 90 more.
inline constexpr int kChipMinimum = 150;
ChromeWidths ChromeWidthsFor(int W);

struct ChipState {
  std::string name, status;
  uint32_t colour;
};
// The three header chips (Internet, SDR, decoder) for a chip width.
ChipState InternetChip();
ChipState ReceiverChip(int chipWidth);
ChipState DecoderChip(int chipWidth);

// The version line of the sidebar ("v0.3.0  ·  Linux x64").
std::string VersionLine();

void LoadShellImages();
void DrawChrome(int W, int H);
void DrawDropDownLists();

}  // namespace skyvane
