/*
 * Turns window input into actions and draws the main window's frames. HandleCanvasEvent converts
 * the pointer position, finds the control under it and passes the event to the press, drag, wheel
 * or key handler; many of these end in RunAction, which changes the shared ui, settings, controls
 * and program state or sends a command to the worker. Input mostly just requests a redraw.
 * DrawFullFrame clears the hit areas and draws the page, then the layers above it, and the hit
 * areas of that frame are what the next event is tested against.
 */
#include "app/Application.h"

#include "app/Main.h"
#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Ipc.h"
#include "core/Opener.h"
#include "platform/Clock.h"
#include "platform/CrashHandler.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "views/About.h"
#include "views/AudioPanel.h"
#include "views/Catalog.h"
#include "views/Controls.h"
#include "views/Dashboard.h"
#include "views/FrameProfile.h"
#include "views/ImageViewer.h"
#include "views/Passes.h"
#include "views/SDRPanel.h"
#include "views/SatelliteMap.h"
#include "views/Settings.h"
#include "views/SkyvaneDashboard.h"
#include "views/Spectrum.h"
#include "views/Theme.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace skyvane {
namespace {
constexpr const char* kUnit = "Application";
constexpr int kRestartWidth = 230;  // the stale banner's restart button
constexpr Rgb kPanel = 0x202A34, kOutline = 0x44596A, kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F,
              kWarning = 0xF55958;

using platform::InputEvent;
using platform::Key;

// Blocks of ids with one control per entry of a value table.
constexpr size_t BlockSize(int first, int last) { return size_t(last - first + 1); }
// A choice is looked up as table[id - first id], so each block must be as long as its table.
// Adding a table entry without widening the block stops the build here instead of reading past the
// end.
static_assert(BlockSize(Action::kSampleRateChoice, Action::kSampleRateChoiceLast) ==
              std::size(ipc::values::kSampleRates));
static_assert(BlockSize(Action::kHoursChoice, Action::kHoursChoiceLast) == std::size(ipc::values::kPassWindows));
static_assert(BlockSize(Action::kPassWindowButton, Action::kPassWindowButtonLast) ==
              std::size(ipc::values::kPassWindows));
static_assert(BlockSize(Action::kDecoderSatellite, Action::kDecoderSatelliteLast) ==
              std::size(ipc::values::kDecoderSatellites));

// Element `index` of a state-document array.
JsonRef StateElement(const char* key, int index) { return ElementAt(ArrayAt(bridge.root(), key), index); }

// Writes the same text to the form field and to the setting, so that the two agree.
void SetPassWindow(int hours) {
  controls.fields.Set(ipc::config::kHours, std::to_string(hours), true);
  SendSetting(ipc::config::kHours, std::to_string(hours), true);
}

// Keeps the pass's id and satellite number rather than its place in the list, so the selection
// does not depend on the order of the next state document.
void SelectPass(JsonRef pass) {
  ui.selectedPassId = TextAt(pass, ipc::pass::kId);
  ui.selectedNorad = int(RoundToInteger(NumberAt(pass, ipc::pass::kNorad)));
}

// `slot` counts from the first thumbnail shown: with a scroll of 3, slot 1 is gallery entry 4.
// Nothing happens if the entry has no path or its folder is gone.
void OpenGalleryFolder(int slot) {
  JsonRef image = StateElement(ipc::state::kGallery, ui.galleryScroll + slot);
  std::string folder = platform::FolderOf(TextAt(image, ipc::gallery_entry::kPath));
  if (!folder.empty() && platform::IsFolder(folder)) OpenForOperator(folder);
}

void OpenHelp() {
  // installFolder must end with a separator, since the relative path is appended as it is.
  std::string help = program.installFolder + "Documentation/Aide.html";
  if (platform::FileExists(help))
    OpenForOperator(help);
  else
    Notice(Tr("Aide introuvable : Documentation/Aide.html", "Help missing: Documentation/Aide.html"));
}

void ToggleTimezonePicker() {
  settings.pickerOpen = !settings.pickerOpen;
  settings.pickerScroll = settings.pickerSelection = 0;
  controls.fields.SetText("timezone_search", "");
  settings.lastQuery.clear();
  // Sets the focus by hand so that typing goes to the search box. RunAction has already cleared
  // the old focus by then; clearing it later would undo this.
  controls.focused = "timezone_search";
  controls.caret = 0;
  controls.selectAll = false;
}

// `index` refers to the full list of time zones, not to the filtered matches. An entry that is
// missing or not a string is ignored and leaves the picker open.
void ChooseTimezone(int index) {
  JsonRef zone = StateElement(ipc::state::kTimezones, index);
  std::string name = zone && zone->is_string() ? zone->get<std::string>() : "";
  if (name.empty()) return;
  controls.fields.SetText(ipc::config::kTimezone, name);
  SendCommandText(ipc::action::kTimezone, ipc::param::kTimezone, name);
  settings.pickerOpen = false;
}

// Which window-system drag a press starts, or Client.
platform::HitRegion BorderAt(int x, int y) {
  using platform::HitRegion;
  const int W = ui.canvasW, H = ui.canvasH;
  // The resize bands are 5 units wide at the sides and bottom but 4 at the top, which leaves more
  // of the title bar for dragging.
  bool left = x < 5, right = x >= W - 5, bottom = y >= H - 5, top = y < 4;
  bool nearLeft = x < 8, nearRight = x >= W - 8, nearTop = y < 8, nearBottom = y >= H - 8;
  // Corners come before sides, because a corner point also lies in a side band. A corner needs one
  // true band and nearness to both edges: (3, 6) is top left although it is outside the top band,
  // while (6, 6) is in neither band and stays with the client.
  if ((left || top) && nearLeft && nearTop) return HitRegion::TopLeft;
  if ((right || top) && nearRight && nearTop) return HitRegion::TopRight;
  if ((left || bottom) && nearLeft && nearBottom) return HitRegion::BottomLeft;
  if ((right || bottom) && nearRight && nearBottom) return HitRegion::BottomRight;
  if (left) return HitRegion::Left;
  if (right) return HitRegion::Right;
  if (top) return HitRegion::Top;
  if (bottom) return HitRegion::Bottom;
  return HitRegion::Client;
}

void HandleLeftDown(int hover) {
  // HandleDrag measures movement from this point, so it is set before a drag mode is chosen.
  ui.dragOriginX = ui.mouseX;
  ui.dragOriginY = ui.mouseY;
  // Border and caption presses are answered by the window's hit test before
  // they reach the canvas (WindowHitTest); what arrives here is the rest.
  if (hover == Action::kGainSlider) {
    // The slider jumps to the pointer at once; releasing the button then ends the drag and calls
    // ApplyRadioSettings.
    ui.dragMode = DragMode::Gain;
    GainFromMouse(ui.mouseX);
  } else if (hover == Action::kVolumeSlider) {
    ui.dragMode = DragMode::Volume;
    VolumeFromMouse(ui.mouseX);
  } else if (InRange(hover, Action::kResizeColumn, Action::kResizeColumnLast)) {
    ui.dragMode = DragMode::Column;
    ui.dragColumn = hover - Action::kResizeColumn;
  } else if ((program.currentPage == 0 || program.currentPage == 1) && hover == -1 && InsideMap(ui.mouseX, ui.mouseY)) {
    ui.dragMode = DragMode::Map;
  } else if (program.currentPage == 5 && ui.mouseY > 206 && ui.mouseY < ui.canvasH - 130 && hover == -1) {
    ui.dragMode = DragMode::Image;
  } else {
    // A press on empty space arrives as -1, which matches no action but still clears the focus.
    RunAction(hover);
  }
}

// dx and dy are the movement since the last event, not since the press, because the origin is
// moved along at the end.
void HandleDrag() {
  int dx = ui.mouseX - ui.dragOriginX, dy = ui.mouseY - ui.dragOriginY;
  switch (ui.dragMode) {
    case DragMode::Column: {
      int& width = ui.columnWidths[size_t(ui.dragColumn)];
      // Keeps a column usable at both ends: a width of 380 dragged by 30 stops at 400.
      width = std::clamp(width + dx, 65, 400);
      break;
    }
    case DragMode::Map:
      // The map offset is kept in unzoomed units, so the map follows the pointer at any zoom: 20
      // units of movement at zoom 4 add 5. The image offset below is not divided by its zoom.
      ui.mapPanX += dx / ui.mapZoom;
      ui.mapPanY += dy / ui.mapZoom;
      break;
    case DragMode::Image:
      ui.imagePanX += dx;
      ui.imagePanY += dy;
      break;
    // Sliders use the pointer's absolute position, so repeated events add no rounding drift.
    case DragMode::Gain: GainFromMouse(ui.mouseX); break;
    case DragMode::Volume: VolumeFromMouse(ui.mouseX); break;
    case DragMode::None: break;
  }
  // Without this, each event would add the whole distance since the press again.
  ui.dragOriginX = ui.mouseX;
  ui.dragOriginY = ui.mouseY;
}

// The first match takes the wheel: an open picker before anything under it, then the volume
// slider, then the areas of the current page. A positive `d` moves lists towards their start and
// zooms in.
void HandleWheel(int d, int hover) {
  if (settings.pickerOpen) {
    int count = int(settings.matches.size());
    // Three rows per step. The inner max keeps the upper bound at 0 when the matches fit on one
    // screen, as std::clamp needs a low bound no higher than the high one.
    settings.pickerScroll = std::clamp(settings.pickerScroll - 3 * d, 0, std::max(0, count - kPickerRows));
    // The selection moves to the first visible row, so Enter cannot pick a row that was scrolled
    // away.
    settings.pickerSelection = settings.pickerScroll;
  } else if (hover == Action::kVolumeSlider) {
    StepVolume(d);
  } else if (program.currentPage == 0 && InsideImagesCard(ui.mouseX, ui.mouseY)) {
    int count = CountOf(ArrayAt(bridge.root(), ipc::state::kGallery));
    // The last entry may reach the first slot; an empty gallery gives a range of 0 to 0.
    ui.galleryScroll = std::clamp(ui.galleryScroll - d, 0, std::max(0, count - 1));
  } else if (program.currentPage == 1 || (program.currentPage == 0 && InsideMap(ui.mouseX, ui.mouseY))) {
    // Zoom is multiplied, so equal steps in and out cancel unless a limit is met: two steps in
    // give a factor of 1.3225.
    ui.mapZoom = std::clamp(ui.mapZoom * std::pow(1.15, d), 0.5, 12.0);
  } else if (program.currentPage == 5) {
    ui.imageZoom = std::clamp(ui.imageZoom * std::pow(1.15, d), 0.1, 10.0);
  } else if (program.currentPage == 8) {
    ui.pageScroll = std::clamp(ui.pageScroll - 40 * d, 0, 500);
  } else {
    ui.pageScroll = std::max(0, ui.pageScroll - 2 * d);
  }
}

// An open picker keeps Escape, Up, Down and Enter for itself. Other keys fall through to the
// function keys and the focused field, which is how the search text can be edited.
void HandleKey(const InputEvent& e) {
  if (settings.pickerOpen) {
    int count = int(settings.matches.size());
    if (e.key == Key::Escape) {
      settings.pickerOpen = false;
      ClearFocus();
      return;
    }
    if (e.key == Key::Up || e.key == Key::Down) {
      int& sel = settings.pickerSelection;
      sel = std::clamp(sel + (e.key == Key::Down ? 1 : -1), 0, std::max(0, count - 1));
      // Scrolls just far enough to show the selection: one row past the bottom moves the list by
      // one.
      if (sel < settings.pickerScroll) settings.pickerScroll = sel;
      if (sel >= settings.pickerScroll + kPickerRows) settings.pickerScroll = sel - kPickerRows + 1;
      return;
    }
    if (e.key == Key::Enter) {
      // Checks the selection again, since the matches may have become fewer. Each match holds an
      // index into the full list, which is what ChooseTimezone expects.
      if (count > 0 && settings.pickerSelection < count)
        RunAction(Action::kTimezoneChoice + settings.matches[size_t(settings.pickerSelection)]);
      return;
    }
  }
  if (e.key == Key::F1) return RunAction(Action::kAbout);
  if (e.key == Key::F2) return RunAction(Action::kHelp);
  if (e.key == Key::F12) {
    TakeScreenshot();
    // The saved picture was drawn without a notice; this second frame shows the one that reports
    // the result.
    DrawFullFrame();
    return;
  }
  // Copied before the edit, so Enter is judged by the field that had the focus when the key
  // arrived, even if the edit changes it.
  std::string focused = controls.focused;
  EditFocusedField(e.control, e.key, e.letter, "");
  if (e.key == Key::Enter && program.currentPage == 0 && (focused == "tune_mhz" || focused == ipc::config::kPpm))
    ApplyRadioSettings();
  if (e.key == Key::Enter && program.currentPage == 3 && focused == ipc::config::kReplayFile) ApplyReplayFile();
}

}  // namespace

// The dashboard starts right below the title bar and ends 12 units above the bottom. Other pages
// start at 131, under the page title, and end at H - 33, which leaves 9 units above the 24-unit
// status bar.
Rect ContentRect(int page, int W, int H) {
  if (page == 0) return {220, 76, W - 230, H - 88};
  return {222, 131, W - 234, H - 164};
}

void ContextMenuPosition(int mouseX, int mouseY, int W, int H, int& x, int& y) {
  // Holds the 240 by 95 menu inside the canvas, with at least 10 units free at the right and 15 at
  // the bottom. A change to its size in DrawTooltipOrMenu must be made here too.
  x = std::min(mouseX, W - 250);
  y = std::min(mouseY, H - 110);
}

Rect NoticeRect(int W, int H) {
  // Bottom right, unless that covers a control: then just above the
  // highest control it would cover, as long as it stays below the title bar.
  Rect r{W - 575, H - 64, 560, 43};
  // Each round moves the box up by more than 6 units, because a covered control starts above the
  // box's lower edge, so the loop ends. With H = 800 the box starts at y 736; a control at y 740
  // moves it to 740 - 6 - 43 = 691.
  for (;;) {
    const HitArea* covered = nullptr;
    for (const HitArea& a : controls.hitAreas)
      if (a.x < r.x + r.w && r.x < a.x + a.w && a.y < r.y + r.h && r.y < a.y + a.h && (!covered || a.y < covered->y))
        covered = &a;
    if (!covered) return r;
    int above = covered->y - 6 - r.h;
    // No free place below the title bar: the notice goes back to the corner and covers what is
    // there.
    if (above < kTitleBarHeight + 10) return {W - 575, H - 64, 560, 43};
    r.y = above;
  }
}

Rect TooltipRect(int textWidth, int mouseX, int mouseY, int W, int H) {
  int width = std::min(500, textWidth + 22);
  // Starts 100 units left of the pointer, then is pulled in from the right edge: with W = 1280, a
  // 200-unit tip and the pointer at 1200, x is 1070 instead of 1100. The outer max comes last, so
  // the left limit of 215 wins in a narrow window.
  int x = std::max(215, std::min(W - width - 10, mouseX - 100));
  int y = std::min(mouseY + 25, H - 130);
  return {x, y, width, 30};
}

// Drops the scroll, focus and open lists, which belong to the page being left. The page number is
// not checked; DrawPage draws nothing for one it does not know.
void ShowPage(int page) {
  ui.pageScroll = 0;
  program.currentPage = page;
  ClearFocus();
  ui.contextMenuOpen = ui.sampleRateListOpen = ui.hoursListOpen = false;
  settings.pickerOpen = false;
}

// Carries out the action of a control id, whether it comes from a press, a key or another handler.
// Blocks of ids are handled first, as offset from the block's first id, and single ids in the
// switch; an unknown id does no more than clear the focus.
void RunAction(int id) {
  SKYVANE_MARK();
  // Fields are handled before the general ClearFocus, since a press on one must end with the focus
  // set. The area's text is the name of the field.
  if (InRange(id, Action::kField, Action::kFieldLast)) {
    ClearFocus();
    const HitArea* area = nullptr;
    // The search does not stop at the first hit, so the last area with this id counts.
    for (const auto& a : controls.hitAreas)
      if (a.id == id) area = &a;
    if (area) FocusField(area->text);
    return;
  }
  ClearFocus();
  JsonRef config = bridge.config;
  // The page ids are the page numbers themselves, so the id is passed on unchanged.
  if (InRange(id, Action::kDashboardPage, Action::kSettingsPage)) return ShowPage(id);
  if (InRange(id, Action::kTimezoneChoice, Action::kTimezoneChoiceLast))
    return ChooseTimezone(id - Action::kTimezoneChoice);
  if (InRange(id, Action::kDashboardPass, Action::kDashboardPassLast))
    return SelectPass(StateElement(ipc::state::kPasses, id - Action::kDashboardPass));
  // Rows here go through PassesRowPass, not straight into the state list as the dashboard's rows
  // do.
  if (InRange(id, Action::kPassesRow, Action::kPassesRowLast))
    return SelectPass(PassesRowPass(id - Action::kPassesRow));
  if (InRange(id, Action::kMapSatellite, Action::kMapSatelliteLast)) {
    ui.selectedNorad = int(RoundToInteger(
        NumberAt(StateElement(ipc::state::kPositions, id - Action::kMapSatellite), ipc::position::kNorad)));
    return;
  }
  if (InRange(id, Action::kCatalogEntry, Action::kCatalogEntryLast)) {
    ui.selectedNorad = int(RoundToInteger(
        NumberAt(StateElement(ipc::state::kCatalog, id - Action::kCatalogEntry), ipc::catalog_entry::kNorad)));
    return;
  }
  if (InRange(id, Action::kOpenThumbnail, Action::kOpenThumbnailLast)) {
    ui.galleryIndex = ui.galleryScroll + (id - Action::kOpenThumbnail);
    return ShowPage(5);
  }
  if (InRange(id, Action::kOpenThumbnailFolder, Action::kOpenThumbnailFolderLast))
    return OpenGalleryFolder(id - Action::kOpenThumbnailFolder);
  if (InRange(id, Action::kSortColumn, Action::kSortColumnLast)) {
    int column = id - Action::kSortColumn;
    // Compare before sortColumn is overwritten: a second press on the same column reverses the
    // order, and a new column starts ascending.
    ui.sortDescending = column == ui.sortColumn ? !ui.sortDescending : false;
    ui.sortColumn = column;
    return;
  }
  if (InRange(id, Action::kReceiverTab, Action::kReceiverTabLast)) {
    program.dashboardReceiverTab = id - Action::kReceiverTab;
    ui.sampleRateListOpen = false;
    return;
  }
  if (InRange(id, Action::kMapLayer, Action::kMapLayerLast)) {
    bool& shown = ui.mapLayers[size_t(id - Action::kMapLayer)];
    shown = !shown;
    return;
  }
  if (InRange(id, Action::kSampleRateChoice, Action::kSampleRateChoiceLast)) {
    // This only fills the field; no setting is sent here, unlike the choice of a pass window
    // below.
    controls.fields.Set(ipc::config::kSampleRate,
                        std::to_string(ipc::values::kSampleRates[id - Action::kSampleRateChoice]), true);
    ui.sampleRateListOpen = false;
    return;
  }
  if (InRange(id, Action::kHoursChoice, Action::kHoursChoiceLast)) {
    SetPassWindow(int(ipc::values::kPassWindows[id - Action::kHoursChoice]));
    ui.hoursListOpen = false;
    return;
  }
  if (InRange(id, Action::kPassWindowButton, Action::kPassWindowButtonLast))
    return SetPassWindow(int(ipc::values::kPassWindows[id - Action::kPassWindowButton]));
  if (InRange(id, Action::kDecoderSatellite, Action::kDecoderSatelliteLast)) {
    // The choice also becomes the selected satellite, which the map card and kConfirmProfile use.
    ui.selectedNorad = int(ipc::values::kDecoderSatellites[id - Action::kDecoderSatellite]);
    SendSetting(ipc::config::kDecoderSatellite, std::to_string(ui.selectedNorad), true);
    return;
  }
  switch (id) {
    case Action::kRefresh: SendCommand(ipc::action::kRefresh); break;
    case Action::kOpenSettings: ShowPage(8); break;
    case Action::kOpenMap: ShowPage(1); break;
    case Action::kCompatibleOnly: ui.compatibleOnly = !ui.compatibleOnly; break;
    case Action::kQueuePass: SendCommandText(ipc::action::kQueue, ipc::param::kId, ui.selectedPassId); break;
    case Action::kRadioProfile: ShowPage(4); break;
    case Action::kScanReceiver: SendCommand(ipc::action::kScan); break;
    case Action::kToggleAgc:
      // Toggles send the opposite of the value in the bridge's config instead of flipping a local
      // copy, so the config stays the one source of the current state.
      SendSetting(ipc::config::kAgc, FlagAt(config, ipc::config::kAgc) ? "0" : "1", false, true);
      break;
    case Action::kApplyReceiver:
    case Action::kSaveSettings:
    case Action::kApplyProfile: SaveSettingsForm(); break;
    case Action::kMonitor: SendCommand(ipc::action::kMonitor); break;
    case Action::kRecord: SendCommand(ipc::action::kCapture); break;
    case Action::kStopCapture: SendCommand(ipc::action::kStop); break;
    case Action::kUseReplayFile: ApplyReplayFile(); break;
    // Uses the same limits as the wheel: 0.6 / 1.25 is 0.48 and becomes 0.5.
    case Action::kZoomOut: ui.mapZoom = std::max(0.5, ui.mapZoom / 1.25); break;
    case Action::kZoomIn: ui.mapZoom = std::min(12.0, ui.mapZoom * 1.25); break;
    case Action::kResetMap: ui.mapZoom = 1, ui.mapPanX = ui.mapPanY = 0; break;
    case Action::kToggleLanguage:
      // Any language other than the first switches to the first, so an unknown value also leads
      // back to a known one.
      SendSetting(ipc::config::kLanguage, model.language != ipc::values::kLanguages[0] ? ipc::values::kLanguages[0]
                                                                                       : ipc::values::kLanguages[1]);
      break;
    case Action::kToggleUtc:
      SendSetting(ipc::config::kUseUtc, FlagAt(config, ipc::config::kUseUtc) ? "0" : "1", false, true);
      break;
    case Action::kToggleKeepIq:
      SendSetting(ipc::config::kKeepIq, FlagAt(config, ipc::config::kKeepIq) ? "0" : "1", false, true);
      break;
    case Action::kReadGps: SendCommand(ipc::action::kGps); break;
    case Action::kBackupSettings: BackupSettings(); break;
    case Action::kRestoreSettings: RestoreSettings(); break;
    case Action::kToggleAuto:
      SendCommandFlag(ipc::action::kAuto, ipc::param::kEnabled, !FlagAt(config, ipc::config::kAuto));
      break;
    case Action::kSwitchProfile:
      // Swaps the two profiles in the form field alone; kApplyProfile saves the form.
      controls.fields.SetText(ipc::config::kPipeline,
                              controls.fields.Text(ipc::config::kPipeline) == ipc::values::kProfiles[0]
                                  ? ipc::values::kProfiles[1]
                                  : ipc::values::kProfiles[0]);
      break;
    case Action::kConfirmProfile: SendCommandNumber(ipc::action::kVerify, ipc::param::kNorad, ui.selectedNorad); break;
    case Action::kClearQueue: SendCommand(ipc::action::kClearQueue); break;
    case Action::kPreviousImage: ui.galleryIndex = std::max(0, ui.galleryIndex - 1); break;
    case Action::kNextImage: ui.galleryIndex += 1; break;
    case Action::kExportPng: ExportImage(ExportFormat::Png); break;
    case Action::kExportJpeg: ExportImage(ExportFormat::Jpeg); break;
    case Action::kCompareImage: ToggleCompareImage(); break;
    case Action::kDecodeFile:
      SendCommandText(ipc::action::kDecode, ipc::param::kPath, controls.fields.Text("iq_path"));
      break;
    case Action::kDecodeLast: SendCommand(ipc::action::kDecodeLast); break;
    case Action::kApplyDecoderDate:
      SendSetting(ipc::config::kDecoderDate, controls.fields.Text(ipc::config::kDecoderDate));
      break;
    case Action::kApplyRadio: ApplyRadioSettings(); break;
    case Action::kToggleMute: ToggleAudioMute(); break;
    case Action::kAbout: OpenAboutWindow(); break;
    case Action::kMenuStopCapture:
      SendCommand(ipc::action::kStop);
      ui.contextMenuOpen = false;
      break;
    case Action::kMenuRefresh:
      SendCommand(ipc::action::kRefresh);
      ui.contextMenuOpen = false;
      break;
    case Action::kStepTuning:
      // Adds 0.025 to the number at the start of the text and writes four decimals: 137.1 becomes
      // 137.1250. The radio is not changed until the settings are applied.
      controls.fields.SetText("tune_mhz", Fixed(LeadingNumber(controls.fields.Text("tune_mhz")) + 0.025, 4));
      break;
    case Action::kSampleRateList:
      // The two lists exclude each other, so opening one closes the other.
      ui.sampleRateListOpen = !ui.sampleRateListOpen;
      ui.hoursListOpen = false;
      break;
    case Action::kHoursList:
      ui.hoursListOpen = !ui.hoursListOpen;
      ui.sampleRateListOpen = false;
      break;
    case Action::kStopToChangeNotice:
      Notice(Tr("Arrêter l'acquisition pour modifier les réglages radio.", "Stop acquisition to change radio settings."));
      break;
    case Action::kAgcHoldsGainNotice:
      Notice(Tr("Désactiver AGC pour régler le gain manuel.", "Disable AGC to adjust manual gain."));
      break;
    case Action::kBiasTeeNotice:
      Notice(Tr("La commande Bias-T n'est pas prise en charge.", "Bias-T control is not supported."));
      break;
    case Action::kDcRemovalNotice:
      Notice(Tr("Suppression DC : traitement automatique du spectre, toujours actif.",
                "DC removal: automatic spectrum processing, always active."));
      break;
    case Action::kTimezonePicker: ToggleTimezonePicker(); break;
    case Action::kClosePicker: settings.pickerOpen = false; break;
    case Action::kImagesHeader: ShowPage(5); break;
    case Action::kMinimize:
      if (program.window) program.window->Minimize();
      break;
    case Action::kMaximize:
      if (program.window) program.window->IsMaximized() ? program.window->Restore() : program.window->Maximize();
      break;
    // Posts a request rather than closing here, so the window is not torn down in the middle of
    // this call.
    case Action::kClose: platform::PostCloseRequest(); break;
    case Action::kHelp: OpenHelp(); break;
    case Action::kRestartWorker: RestartWorker(); break;
    default: break;
  }
}

// Entry point for canvas input. The pointer position and hover are updated even during shutdown,
// but no event is acted on after that.
void HandleCanvasEvent(const InputEvent& e) {
  SKYVANE_MARK();
  ui.mouseX = UnscaleX(e.x);
  ui.mouseY = UnscaleY(e.y);
  int previousHover = controls.hoverId;
  controls.hoverId = HitTest(ui.mouseX, ui.mouseY);
  if (program.shuttingDown) return;
  // A move that stays on the same control changes nothing visible, so it returns without asking
  // for a redraw.
  if (e.kind == InputEvent::Kind::MouseMove && ui.dragMode == DragMode::None && controls.hoverId == previousHover)
    return;
  int hover = controls.hoverId;
  switch (e.kind) {
    case InputEvent::Kind::LeftDown: HandleLeftDown(hover); break;
    case InputEvent::Kind::LeftUp:
      // The mode is read before it is reset: the end of a gain or volume drag applies the value,
      // while map, image and column drags have nothing to send.
      if (ui.dragMode == DragMode::Gain) ApplyRadioSettings();
      if (ui.dragMode == DragMode::Volume) SendAudioState();
      ui.dragMode = DragMode::None;
      break;
    case InputEvent::Kind::LeftDoubleClick:
      // Only the caption and the dashboard's pass rows give a double click
      // its own meaning; elsewhere it is a second press, so that quick
      // clicks on buttons all count.
      if (ui.mouseY < kTitleBarHeight && hover == -1) {
        RunAction(Action::kMaximize);
      } else if (InRange(hover, Action::kDashboardPass, Action::kDashboardPassLast)) {
        // Selects the pass again before opening the passes page, so the page does not depend on
        // the first press having done so.
        RunAction(hover);
        ShowPage(2);
      } else {
        HandleLeftDown(hover);
      }
      break;
    case InputEvent::Kind::MouseMove:
      if (ui.dragMode != DragMode::None) HandleDrag();
      break;
    case InputEvent::Kind::Wheel: HandleWheel(e.wheel, hover); break;
    case InputEvent::Kind::RightDown:
      ui.contextMenuOpen = !ui.contextMenuOpen;
      ContextMenuPosition(ui.mouseX, ui.mouseY, ui.canvasW, ui.canvasH, ui.contextMenuX, ui.contextMenuY);
      break;
    case InputEvent::Kind::Text:
      // Leaves out control characters, since Enter and similar keys are handled as key events. The
      // unsigned cast matters for UTF-8: an accented letter starting with byte 0xC3 is 195, but
      // would be negative as a signed char and be dropped.
      if (!e.text.empty() && static_cast<unsigned char>(e.text[0]) >= 32) EditFocusedField(false, Key::None, 0, e.text);
      break;
    case InputEvent::Kind::KeyDown: HandleKey(e); break;
  }
  program.redrawNeeded = true;
}

// Tells the window system what a point in device pixels belongs to. Anything but Client lets it
// move or resize the window itself, so such presses do not reach HandleLeftDown.
platform::HitRegion WindowHitTest(int deviceX, int deviceY) {
  using platform::HitRegion;
  if (program.shuttingDown) return HitRegion::Client;
  int x = UnscaleX(deviceX), y = UnscaleY(deviceY);
  bool maximized = program.window && program.window->IsMaximized();
  // A maximized window has no borders to drag, so its outermost pixels belong to the controls.
  if (!maximized) {
    HitRegion border = BorderAt(x, y);
    if (border != HitRegion::Client) return border;
  }
  // Only the free part of the title bar moves the window; its buttons must stay Client to receive
  // presses.
  if (y < kTitleBarHeight && HitTest(x, y) == -1) return HitRegion::Caption;
  return HitRegion::Client;
}

// Takes the first path and ignores the rest. The path is only put in the field; decoding starts
// with kDecodeFile.
void HandleDroppedFiles(const std::vector<std::string>& paths) {
  SyncFieldsFromConfig();
  if (!paths.empty()) controls.fields.SetText("iq_path", paths.front());
  ShowPage(7);
  DrawFullFrame();
}

void TakeScreenshot() {
  SKYVANE_MARK();
  WritePerformanceLog();
  // The empty notice and the cleared hover keep an old message and a tooltip out of the picture.
  // Both must come before the frame is drawn, and the pixels are read after it.
  Notice("");
  controls.hoverId = -1;
  DrawFullFrame();
  if (!program.canvas) return;
  std::string folder = program.installFolder + "Build";
  platform::MakeFolders(folder);
  if (platform::SavePng(program.canvas->Pixels(), folder + "/Interface-0.3.png"))
    Notice(Tr("Capture enregistrée : Build/Interface-0.3.png", "Screenshot saved: Build/Interface-0.3.png"));
}

namespace {

void DrawStatusBar(int W, int H) {
  FillRoundRect(210, H - 24, W - 210, 24, 0x151D25, 0);
  DrawLabel(TextAt(bridge.root(), ipc::state::kStatus, Tr("Initialisation…", "Starting…")), 228, H - 20, kSecondary,
            kSmallFont, 350);
  DrawLabel(std::string(Tr("Station : ", "Station: ")) + Fixed(NumberAt(bridge.config, ipc::config::kLatitude), 4) +
                " / " + Fixed(NumberAt(bridge.config, ipc::config::kLongitude), 4),
            W - 440, H - 20, kSecondary, kSmallFont, 420);
}

void DrawSelectedSatelliteCard(const Rect& content) {
  JsonRef positions = ArrayAt(bridge.root(), ipc::state::kPositions);
  for (int i = 0; i < CountOf(positions); ++i) {
    JsonRef p = ElementAt(positions, i);
    // The position is found by satellite number, not by index. If the selected satellite has no
    // position, no card is drawn and its space stays empty.
    if (RoundToInteger(NumberAt(p, ipc::position::kNorad)) != ui.selectedNorad) continue;
    // The card fills the last 104 units of the content. DrawPage gives the map h - 120, which
    // leaves a gap of 16.
    int y = content.y + content.h - 104;
    DrawPanel(content.x, y, content.w, 104);
    DrawLabel(TextAt(p, ipc::position::kName), content.x + 18, y + 14, kAccent, kTitleFont, 0);
    // The bytes C2 B0 are the degree sign in UTF-8.
    std::string line = "AZ " + Fixed(NumberAt(p, ipc::position::kAzimuth), 1) + "\xC2\xB0   EL " +
                       Fixed(NumberAt(p, ipc::position::kElevation), 1) + "\xC2\xB0   " +
                       Fixed(NumberAt(p, ipc::position::kDistance), 0) + " km   ALT " +
                       Fixed(NumberAt(p, ipc::position::kAltitude), 0) + " km   " +
                       Fixed(NumberAt(p, ipc::position::kSpeed), 2) + " km/s";
    DrawLabel(line, content.x + 18, y + 55, kMain, kBodyFont, 0);
    return;
  }
}

void DrawPage(int page, const Rect& content) {
  const int x = content.x, y = content.y, w = content.w, h = content.h;
  switch (page) {
    case 0: DrawDashboard(x, y, w, h); break;
    case 1:
      DrawSatelliteMap(x, y, w, h - 120);
      DrawSelectedSatelliteCard(content);
      break;
    case 2: DrawPassesPage(x, y, w, h); break;
    case 3: DrawReceiverPage(x, y, w, h); break;
    case 4: DrawSchedulerPage(x, y, w, h); break;
    case 5: {
      // The braces give the timer a scope of its own, so it measures just the image viewer.
      TimedPart timed(FramePart::Images);
      DrawImageViewer(x, y, w, h);
      break;
    }
    case 6: DrawCatalogPage(x, y, w, h); break;
    case 7: DrawHistoryPage(x, y, w, h); break;
    case 8: DrawSettingsPage(x, y, w, h); break;
    default: break;  // pages drawn by views still to come
  }
}

void DrawWorkerState(int W, int H, const Rect& content) {
  // A notice appears only while the worker's state is fresh; otherwise the banner below takes its
  // place.
  if (StateFresh()) {
    // A notice is last drawn at an age of 5999 ms and is gone at 6000.
    if (!model.notice.empty() && platform::MonotonicMs() - model.noticeMs <= 5999) {
      Rect r = NoticeRect(W, H);
      FillRoundRect(r.x, r.y, r.w, r.h, kPanel, 6);
      StrokeRoundRect(r.x, r.y, r.w, r.h, kOutline, 6);
      // Notices often end in a file's path: its name stays readable.
      DrawPathLabel(model.notice, r.x + 17, r.y + 11, kAccent, kBodyFont, 530);
    }
    return;
  }
  // From x 235 to the right edge of the content.
  const int width = content.x + content.w - 235;
  // With W = 1280 the dashboard's content ends at 1270, so the banner is 1035 wide. The button
  // then starts at 1036 and ends 4 units before the banner's edge, and the text gets 1035 - 30 -
  // 230 = 775 units.
  FillRoundRect(235, H - 86, width, 43, kPanel, 6);
  DrawLabel(Tr("Moteur indisponible ou démarrage en cours — consulter Data/logs/service.log",
               "Worker unavailable or starting — see Data/logs/service.log"),
            250, H - 76, kWarning, kBodyFont, width - 30 - kRestartWidth);
  bool restarting = bridge.restartPending;
  DrawActionButton(Action::kRestartWorker,
                   restarting ? Tr("Redémarrage…", "Restarting…") : Tr("Redémarrer le service", "Restart the worker"),
                   235 + width - kRestartWidth - 4, H - 83, kRestartWidth, false, !restarting);
}

void DrawTooltipOrMenu(int W, int H) {
  if (!ui.contextMenuOpen) {
    int hover = controls.hoverId;
    // Ids outside 0 to kTooltipLast show no tip, which includes -1 for no control. An open context
    // menu replaces the tip altogether.
    const HitArea* area = InRange(hover, 0, Action::kTooltipLast) ? FindHitArea(hover) : nullptr;
    if (!area || area->text.empty()) return;
    Rect r = TooltipRect(TextWidth(area->text, kBodyFont), ui.mouseX, ui.mouseY, W, H);
    FillRoundRect(r.x, r.y, r.w, r.h, kPanel, 4);
    DrawLabel(area->text, r.x + 10, r.y + 7, kMain, kBodyFont, r.w - 20);
    return;
  }
  int x = ui.contextMenuX, y = ui.contextMenuY;
  FillRoundRect(x, y, 240, 95, kPanel, 6);
  DrawButton(Action::kMenuStopCapture, Tr("Arrêter la capture", "Stop capture"), x + 6, y + 6, 228, 36, false, true);
  DrawButton(Action::kMenuRefresh, Tr("Actualiser les données", "Refresh source data"), x + 6, y + 50, 228, 36, false,
             true);
}

void DrawShutdownOverlay(int W, int H) {
  FillRoundRect(220, H / 2 - 60, W - 240, 120, kPanel, 10);
  DrawLabel(Tr("Fermeture propre en cours", "Finishing safely"), 250, H / 2 - 40, kAccent, kTitleFont, 0);
  DrawLabel(Tr("L'acquisition et le décodage doivent fermer leurs fichiers avant de quitter.",
               "Acquisition and decoder must close their files before exit."),
            250, H / 2 + 8, kMain, kBodyFont, W - 280);
}

}  // namespace

// Draws one complete frame from back to front, so the order of the calls decides what covers what.
// The data is brought up to date first, and the size is stored for the input handlers, which use
// it until the next frame.
void DrawFullFrame() {
  SKYVANE_MARK();
  if (!program.canvas) return;
  platform::Canvas& canvas = *program.canvas;
  const int W = UnscaleX(canvas.Width()), H = UnscaleY(canvas.Height());
  int64_t start = platform::MonotonicMs();
  // Cleared before the drawing, so a redraw requested while the frame is being made is not lost.
  program.redrawNeeded = false;
  program.spectrumLayoutPage = -1;
  ui.canvasW = W;
  ui.canvasH = H;

  SyncFieldsFromConfig();
  {
    TimedPart timed(FramePart::Images);
    SyncViewerImage();
  }
  TakeSpectrum();
  const int page = program.currentPage;
  if (page == 0) PrepareThumbnails();
  Rect content = ContentRect(page, W, H);
  // Done before the Ready check: if the canvas cannot be drawn on, no controls of an earlier frame
  // stay behind to be pressed.
  ClearHitAreas();
  if (!canvas.Ready()) return;
  BeginDrawing(canvas);

  GradientRoundRect(0, 0, W, H, 0x0B1117, 0x070B10, 0);
  DrawChrome(W, H);
  if (page != 0) {
    DrawLabel(PageName(page), 222, 85, kMain, kTitleFont, 0);
    DrawActionButton(Action::kRefresh, Tr("Actualiser les données", "Refresh source data"), W - 235, 79, 220, false,
                     true);
  }
  DrawPage(page, content);
  if (page != 0) DrawStatusBar(W, H);
  // Must follow the page, because NoticeRect avoids the hit areas already present in this frame.
  DrawWorkerState(W, H, content);
  // Lists and the picker come after the page and the notice, so that they cover both.
  DrawDropDownLists();
  DrawTimezonePicker();
  // Tooltips and the menu over everything else, the picker included.
  DrawTooltipOrMenu(W, H);
  // Last of all, so that the closing message lies above even an open menu.
  if (program.shuttingDown) DrawShutdownOverlay(W, H);
  EndDrawing();

  // The time covers preparation as well as drawing. Frames that returned early are not counted, so
  // the average is fullTotalMs over finished frames.
  int64_t elapsed = platform::MonotonicMs() - start;
  FrameCounters& c = program.counters;
  ++c.fullFrames;
  c.fullTotalMs += elapsed;
  c.fullWorstMs = std::max(c.fullWorstMs, elapsed);
}

}  // namespace skyvane
