/*
 * Draws the frame around every page: title bar with brand, clocks and status chips, the sidebar,
 * and the dashboard's two drop-down lists. ChromeWidthsFor divides the title bar first, and
 * DrawChrome then moves one x from left to right through those widths. Status is read from the
 * bridge on each draw, with nothing cached here except the logo images that LoadShellImages
 * prepares. Whatever can be clicked is drawn and registered as a hit area in the same step, so the
 * two must be moved together.
 */
#include "views/SkyvaneDashboard.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "core/Program.h"
#include "views/Controls.h"
#include "views/SatelliteMap.h"
#include "views/Theme.h"

#include <cmath>
#include <sys/utsname.h>

namespace skyvane {

namespace {

// Names and icon of one sidebar entry.
struct Page {
  const char* french;
  const char* english;
  uint32_t glyph;
};
// The position is the page number used throughout, for instance 0 in DrawDropDownLists and 8 in
// the timezone picker, so reordering rows changes what those tests mean. A row short of kPageCount
// would leave null names.
constexpr Page kPages[kPageCount] = {
    {"Tableau de bord", "Dashboard", 0xE80F},
    {"Carte des satellites", "Satellite Map", 0xE774},
    {"Prochains passages", "Upcoming Passes", 0xE787},
    {"Récepteur SDR", "SDR Receiver", 0xE93E},
    {"Réception auto.", "Auto Reception", 0xE753},
    {"Images météo", "Weather Images", 0xE91B},
    {"Catalogue satellites", "Satellite Catalog", 0xE81E},
    {"Historique", "History", 0xE823},
    {"Paramètres", "Settings", 0xE713},
};

constexpr const char* kClockMask = "%dd/%mm/%yyyy  %hh:%ii:%ss";
constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kGood = 0x73EF5D;

// The last word of the name takes the accent colour and any words before it the main colour; a
// single word is all accent.
void DrawBrand(int brand) {
  if (shellImages.headerLogo.Valid()) DrawImageAt(shellImages.headerLogo, 18, 5);
  const std::string name = "Skyvane";
  auto space = name.rfind(' ');
  if (space == std::string::npos) {
    DrawLabel(name, 81, 5, kAccent, kTitleFont, 0);
  } else {
    // The head keeps its trailing blank, so its measured width already includes the gap before the
    // last word.
    std::string head = name.substr(0, space + 1), last = name.substr(space + 1);
    DrawLabel(head, 81, 5, kMain, kTitleFont, brand - 86);
    DrawLabel(last, 81 + TextWidth(head, kTitleFont), 5, kAccent, kTitleFont, 0);
  }
  // A narrow title bar gives the brand less room than the full subtitle needs.
  std::string subtitle = Tr("Réception et traitement des satellites météo", "Satellite Weather Reception & Processing");
  // The text starts at 82, so a limit of brand - 90 ends it 8 short of the first divider.
  if (TextWidth(subtitle, kBodyFont) > brand - 90) subtitle = Tr("Réception satellites météo", "Weather Satellite Reception");
  DrawLabel(subtitle, 82, 36, kSecondary, kBodyFont, brand - 90);
}

// The instant is shown as given; a local clock needs its offset added by the caller.
void DrawClock(int x, int clock, uint32_t glyph, const std::string& label, int64_t instant) {
  DrawGlyph(glyph, x + 17, 19, kSecondary, false);
  DrawLabel(label, x + 54, 8, kSecondary, kBodyFont, clock - 60);
  DrawLabel(FormatInstant(instant, kClockMask), x + 54, 29, kMain, kHeadingFont, clock - 60);
}

void DrawPageButtons() {
  for (int n = 0; n < kPageCount; ++n) {
    // Nine buttons at a step of 47 put the last at 466 to 511. The About and Help links at 513 and
    // 560 carry on the same step, so a further page would collide with them.
    int y = 90 + 47 * n;
    if (n == program.currentPage) {
      GradientRoundRect(7, y, 201, 45, 0x1A2D3D, 0x0E1822, 6);
      FillRoundRectAlpha(7, y, 201, 45, 0xFF8B14, 38, 6);
      StrokeRoundRect(7, y, 201, 45, 0x8A6446, 6);
      FillRoundRect(7, y + 5, 4, 35, kAccent, 2);
    } else if (controls.hoverId == n) {
      FillRoundRect(7, y, 201, 45, 0x17212A, 6);
    }
    DrawGlyph(PageGlyph(n), 23, y + 11, n == program.currentPage ? kAccent : kMain, false);
    DrawLabel(PageName(n), 65, y + 13, kMain, kTextFont, 135);
    // The hit id is the page number itself, so action ids must stay clear of 0 to kPageCount - 1.
    AddHitArea(n, 7, y, 201, 45);
  }
}

void DrawSidebarLink(int id, int y, uint32_t glyph, const char* label, const char* tooltip) {
  if (controls.hoverId == id) FillRoundRect(7, y, 201, 45, 0x202A34, 6);
  DrawGlyph(glyph, 23, y + 11, kMain, false);
  DrawLabel(label, 65, y + 13, kMain, kTextFont, 135);
  AddHitArea(id, 7, y, 201, 45, tooltip);
}

}  // namespace

std::string PageName(int page) {
  if (page < 0 || page >= kPageCount) return "";
  return Tr(kPages[page].french, kPages[page].english);
}

uint32_t PageGlyph(int page) { return page < 0 || page >= kPageCount ? 0xE80F : kPages[page].glyph; }

// At W = 1600 the brand gets 392, which leaves 983 after the fixed 225 on the right; each clock
// takes 258 and each chip (983 - 516) / 3 = 155. The brand reaches its cap of 407 at a width of
// about 1661.
ChromeWidths ChromeWidthsFor(int W) {
  ChromeWidths c{};
  c.brand = int(std::lround(std::min(407.0, 0.245 * W)));
  c.rest = W - c.brand - 110 - 115;
  c.clock = int(std::lround(c.rest * 0.525 / 2));
  c.chip = (c.rest - 2 * c.clock) / 3;
  // Narrow windows: the chips keep room for their longest status and the
  // brand gives up what they need.
  if (c.chip < kChipMinimum) {
    // Three chips each lack the same amount, so a shortfall of 5 takes 15 from the brand and adds
    // 15 to rest. The clocks keep the width computed above.
    c.brand -= 3 * (kChipMinimum - c.chip);
    c.rest = W - c.brand - 110 - 115;
    c.chip = kChipMinimum;
  }
  return c;
}

// The worker's text is matched as it stands, in French whatever the display language. Green needs
// a fresh state; an old "HTTPS OK" falls back to unchecked, while offline is reported even from an
// old state.
ChipState InternetChip() {
  bool fresh = StateFresh();
  std::string internet = TextAt(bridge.root(), ipc::state::kInternet);
  ChipState chip{"Internet", Tr("Non vérifié", "Unchecked"), kSecondary};
  if (fresh && internet == "HTTPS OK") chip.colour = kGood, chip.status = Tr("En ligne", "Online");
  if (internet.find("Hors ligne") != std::string::npos) chip.status = Tr("Hors ligne", "Offline");
  return chip;
}

ChipState ReceiverChip(int chipWidth) {
  std::string disconnected = Tr("Non connecté", "Disconnected");
  // The 55 is the same allowance DrawChrome takes off for icon and margin, so the test measures
  // the room the label really gets. The short word reads the same in both languages.
  if (TextWidth(disconnected, kHeadingFont) > chipWidth - 55) disconnected = "Absent";
  ChipState chip{"SDR", disconnected, kSecondary};
  if (StateFresh() && CountOf(ArrayAt(bridge.root(), ipc::state::kDevices)) > 0)
    chip.colour = kGood, chip.status = Tr("Connecté", "Connected");
  return chip;
}

ChipState DecoderChip(int chipWidth) {
  ChipState chip{chipWidth >= 145 ? "Drovix" : "Meteor", Tr("Indisponible", "Unavailable"), kSecondary};
  if (StateFresh() && FlagAt(Member(bridge.root(), ipc::state::kDecoder), ipc::decoder::kAvailable))
    chip.colour = kGood, chip.status = Tr("Disponible", "Ready");
  // Replaces only the text: the colour still tells whether a fresh state reports the decoder as
  // available.
  if (FlagAt(bridge.root(), ipc::state::kDecoding)) chip.status = Tr("Décodage", "Decoding");
  return chip;
}

// A failed uname is treated like x86_64 and shown as "x64"; other machines keep their own name,
// such as "aarch64".
std::string VersionLine() {
  utsname info{};
  std::string machine = uname(&info) == 0 ? info.machine : "";
  if (machine == "x86_64" || machine.empty()) machine = "x64";
  return "v0.3.0  \xC2\xB7  Linux " + machine;
}

// The copies are resampled once with the scale in force now, so a later change of scale needs
// another call.
void LoadShellImages() {
  LoadCountryOutlines();
  BuildMapBase();
  shellImages.logo = platform::LoadImageFile(program.installFolder + "Assets/logo.png");
  if (shellImages.logo.Valid()) {
    shellImages.headerLogo = platform::Resampled(shellImages.logo, ScaleX(51), ScaleY(51));
    shellImages.watermark = platform::Resampled(shellImages.logo, ScaleX(192), ScaleY(192));
  } else {
    // Drops copies from an earlier load; DrawBrand and DrawChrome skip images that are not valid.
    shellImages.headerLogo = shellImages.watermark = platform::Image();
  }
}

void DrawChrome(int W, int H) {
  ChromeWidths widths = ChromeWidthsFor(W);
  JsonRef root = bridge.root();

  GradientRoundRect(0, 0, W, 64, 0x0F1921, 0x080D12, 0);
  DrawLine(0, 63, W, 63, 0x263644);
  DrawBrand(widths.brand);

  int x = widths.brand;
  DrawLine(x, 7, x, 55, 0x526576);
  // The label comes from the configuration but the offset from the worker's state, so the two can
  // differ briefly after a timezone change.
  DrawClock(x, widths.clock, 0xE823, TextAt(bridge.config, ipc::config::kTimezone, Tr("Heure locale", "Local Time")),
            UtcNow() + RoundToInteger(NumberAt(root, ipc::state::kTimezoneOffset)));
  x += widths.clock;
  DrawLine(x, 7, x, 55, 0x334555);
  DrawClock(x, widths.clock, 0xE774, "UTC", UtcNow());
  x += widths.clock;
  DrawLine(x, 7, x, 55, 0x526576);

  const ChipState chips[3] = {InternetChip(), ReceiverChip(widths.chip), DecoderChip(widths.chip)};
  // Same order as the chips above; the loop pairs them by index.
  const uint32_t glyphs[3] = {0xE701, 0xE88E, 0xE81E};
  for (int k = 0; k < 3; ++k) {
    DrawGlyph(glyphs[k], x + (k == 0 ? 18 : 17), 19, chips[k].colour, false);
    DrawLabel(chips[k].name, x + 52, 8, kMain, kBodyFont, widths.chip - 55);
    DrawLabel(chips[k].status, x + 52, 29, chips[k].colour, kHeadingFont, widths.chip - 55);
    x += widths.chip;
    DrawLine(x, 7, x, 55, 0x334555);
  }

  DrawButton(Action::kOpenSettings, Tr("Paramètres", "Settings"), W - 216, 13, 97, 36, false, true);

  DrawGlyph(0xE921, W - 99, 24, kMain, true);
  // The three window buttons share edges at W - 74 and W - 38 and the last reaches W, so no gap
  // between them misses a click.
  AddHitArea(Action::kMinimize, W - 110, 0, 36, 63, Tr("Réduire", "Minimize"));
  DrawGlyph(0xE922, W - 62, 24, kMain, true);
  AddHitArea(Action::kMaximize, W - 74, 0, 36, 63, Tr("Agrandir / restaurer", "Maximize / restore"));
  // Filled before the glyph, which would otherwise be covered.
  if (controls.hoverId == Action::kClose) FillRoundRect(W - 38, 0, 38, 63, 0xC83428, 0);
  DrawGlyph(0xE8BB, W - 26, 24, kMain, true);
  AddHitArea(Action::kClose, W - 38, 0, 38, 63, Tr("Fermer", "Close"));

  GradientRoundRect(0, 75, 210, H - 75, 0x0F1820, 0x090F16, 10);
  DrawLine(209, 84, 209, H, 0x233140);
  DrawPageButtons();
  DrawSidebarLink(Action::kAbout, 513, 0xE946, Tr("À propos", "About"),
                  Tr("À propos du logiciel (F1)", "About this application (F1)"));
  DrawSidebarLink(Action::kHelp, 560, 0xE897, Tr("Aide", "Help"),
                  Tr("Ouvrir l'aide hors ligne (F2)", "Open offline help (F2)"));

  if (shellImages.watermark.Valid() && H > 780) DrawImageAt(shellImages.watermark, 9, H - 235, 110);
  DrawGlyph(0xE782, 21, H - 31, kSecondary, true);
  DrawLabel(VersionLine(), 54, H - 29, kSecondary, kSmallFont, 150);
}

// Both lists belong to the dashboard, so an open flag left set draws nothing on other pages. What
// they cover must be painted before this call.
void DrawDropDownLists() {
  if (program.currentPage != 0) return;
  if (ui.sampleRateListOpen) {
    int x = ui.sampleRateListX, y = ui.sampleRateListY;
    GradientRoundRect(x, y, 164, 145, 0x1D2933, 0x0A1117, 5);
    StrokeRoundRect(x, y, 164, 145, 0x415465, 5);
    // The box of 145 holds five rows of 27, the fifth ending at y + 137; a sixth would run out of
    // it. The id offset is the index into kSampleRates.
    for (int i = 0; i < int(std::size(ipc::values::kSampleRates)); ++i) {
      DrawLabel(Fixed(double(ipc::values::kSampleRates[i]) / 1000000.0, 3) + " MS/s", x + 12, y + 27 * i + 8, kMain,
                kBodyFont, 0);
      AddHitArea(Action::kSampleRateChoice + i, x + 2, y + 27 * i + 2, 160, 27);
    }
  }
  if (ui.hoursListOpen) {
    int W = ui.canvasW;
    GradientRoundRect(W - 189, 115, 169, 95, 0x1D2933, 0x0A1117, 5);
    StrokeRoundRect(W - 189, 115, 169, 95, 0x415465, 5);
    // The order is fixed by the ids: kHoursChoice + 0, 1 and 2 stand for these rows.
    const char* rows[3] = {"24 h", "48 h", Tr("7 jours", "7 days")};
    for (int i = 0; i < 3; ++i) {
      DrawLabel(rows[i], W - 172, 124 + 29 * i, kMain, kBodyFont, 0);
      AddHitArea(Action::kHoursChoice + i, W - 186, 118 + 29 * i, 161, 29);
    }
  }
}

}  // namespace skyvane
