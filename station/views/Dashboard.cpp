/*
 * Paints the dashboard page: map, upcoming passes, figures, receiver and decoded images, each in a
 * rectangle computed by LayoutDashboard. The cards read the bridge's JSON state anew at each
 * drawing and keep no copy of it. Drawing is not free of side effects: it adds hit areas, renews
 * ui.selectedPassId, clamps ui.galleryScroll and stores the place of the images card for
 * InsideImagesCard. Pictures take a separate path: PrepareThumbnails asks the loader for them,
 * CollectThumbnails moves finished ones into dashboard.thumbnails, and the image rows draw only
 * what is there. DrawDashboard requests no pictures itself, so PrepareThumbnails has to be called
 * apart from it.
 */
#include "views/Dashboard.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Ipc.h"
#include "views/Controls.h"
#include "views/DashboardReceiverCard.h"
#include "views/FrameProfile.h"
#include "views/ImageViewer.h"
#include "views/SatelliteMap.h"
#include "views/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace skyvane {

namespace {

constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kGood = 0x73EF5D, kBlue = 0x4DB5EA;
constexpr const char* kDash = "\xE2\x80\x94";
constexpr const char* kDegree = "\xC2\xB0";

int Round(double v) { return int(RoundToInteger(v)); }
// Turns negative once the pass has begun; the callers here pass only upcoming ones.
int64_t SecondsUntil(JsonRef pass) { return RoundToInteger(NumberAt(pass, ipc::pass::kAos) - double(UtcNow())); }
// A pass already in progress no longer counts, since its AOS lies in the past.
bool Upcoming(JsonRef pass) {
  return FlagAt(pass, ipc::pass::kCompatible) && NumberAt(pass, ipc::pass::kAos) >= double(UtcNow());
}

// ---- Upcoming passes ----

struct Badge {
  std::string text;
  Rgb colour;
};

// The order matters: a pass that is both queued and eligible shows as queued.
Badge StatusBadge(JsonRef pass) {
  if (FlagAt(pass, ipc::pass::kQueued)) return {Tr("Programmé", "Queued"), kBlue};
  if (FlagAt(pass, ipc::pass::kEligible)) return {Tr("Confirmé", "Confirmed"), kGood};
  return {Tr("À vérifier", "Unverified"), kSecondary};
}

// The text gets cw - 12 units, which matches the 12 units of room that PassColumnNeeds adds for
// this column.
void DrawStatusBadge(const Badge& badge, int cx, int r, int cw) {
  FillRoundRect(cx + 1, r + 5, cw - 5, 19, 0x2A333B, 5);
  DrawLabel(badge.text, cx + 7, r + 6, badge.colour, kSmallFont, cw - 12);
}

// Any configured value other than the second and third window reads as 24 hours.
std::string WindowLabel() {
  long long hours = RoundToInteger(NumberAt(bridge.config, ipc::config::kHours));
  if (hours == ipc::values::kPassWindows[1]) return Tr("48 prochaines h", "Next 48 hours");
  if (hours == ipc::values::kPassWindows[2]) return Tr("7 prochains jours", "Next 7 days");
  return Tr("24 prochaines h", "Next 24 hours");
}

// One listed pass of the card: its index in "passes" and its cell texts.
struct PassLine {
  // Position in the full "passes" array, not among the listed lines; the two differ as soon as a
  // pass is skipped.
  int index;
  JsonRef pass;
  std::string cells[5];
  Badge badge;
  std::string countdown;
};

// The limit applies to the passes kept, not to those examined, so skipped ones do not cost a row.
// A limit of zero or less, from a very low card, gives an empty list.
std::vector<PassLine> UpcomingLines(int limit) {
  JsonRef passes = ArrayAt(bridge.root(), ipc::state::kPasses);
  // The frequency comes from the configuration, not from the pass, so each line shows the same
  // one: 137100000 Hz becomes 137.100 in MHz.
  std::string frequency = Fixed(NumberAt(bridge.config, ipc::config::kFrequency) / 1000000.0, 3);
  std::vector<PassLine> lines;
  for (int index = 0; index < CountOf(passes) && int(lines.size()) < limit; ++index) {
    JsonRef pass = ElementAt(passes, index);
    if (!Upcoming(pass)) continue;
    int64_t aos = RoundToInteger(NumberAt(pass, ipc::pass::kAos)),
            los = RoundToInteger(NumberAt(pass, ipc::pass::kLos));
    lines.push_back(
        {index,
         pass,
         {TextAt(pass, ipc::pass::kName), StationTime(aos, false).substr(0, 8), StationTime(los, false).substr(0, 8),
          Fixed(NumberAt(pass, ipc::pass::kMaximum), 1) + kDegree, frequency},
         StatusBadge(pass),
         Duration(SecondsUntil(pass))});
  }
  return lines;
}

using PassTitles = std::array<const char*, 7>;

// The order is that of the columns: the first five belong to PassLine::cells, then come the badge
// and the countdown.
PassTitles FullPassTitles() {
  return {"Satellite", "AOS", "LOS", Tr("Élév.", "Max El."), Tr("Fréq. profil", "Profile freq."),
          Tr("Émetteur", "Transmitter"), Tr("Décompte", "Countdown")};
}

// The titles of a narrow card, where the full ones leave the cells too
// little room.
PassTitles ShortPassTitles() {
  PassTitles titles = FullPassTitles();
  titles[4] = Tr("Fréq.", "Freq.");
  titles[6] = Tr("Dans", "In");
  return titles;
}

// What each column needs: its title and every cell, with 8 units of room
// (the badge text 12, since its box has margins of its own).
std::array<int, 7> PassColumnNeeds(const PassTitles& titles, const std::vector<PassLine>& lines) {
  std::array<int, 7> need{};
  // Starting from the titles gives every column a sensible width even when no pass is listed.
  for (int i = 0; i < 7; ++i) need[size_t(i)] = TextWidth(titles[size_t(i)], kSmallFont) + 8;
  for (const PassLine& line : lines) {
    for (int i = 0; i < 5; ++i) need[size_t(i)] = std::max(need[size_t(i)], TextWidth(line.cells[i], kSmallFont) + 8);
    need[5] = std::max(need[5], TextWidth(line.badge.text, kSmallFont) + 12);
    need[6] = std::max(need[6], TextWidth(line.countdown, kSmallFont) + 8);
  }
  return need;
}

int Sum(const std::array<int, 7>& values) {
  int total = 0;
  for (int v : values) total += v;
  return total;
}

// Column widths: each column gets what its title and cells need, and the
// room left over is shared out as the proportions of a wide card; when
// even the needs do not fit, the proportions alone decide.
std::array<int, 7> PassColumnWidths(int w, const std::array<int, 7>& need) {
  // The six shares add up to 0.85 and the last column takes the rest. With 100 units to spare, the
  // first column gets its need plus 19 and the last one its need plus 15.
  static constexpr double kShares[6] = {0.19, 0.13, 0.13, 0.09, 0.16, 0.15};
  const int room = w - 18, needed = Sum(need);
  std::array<int, 7> widths{};
  int used = 0;
  for (int i = 0; i < 6; ++i) {
    widths[size_t(i)] = needed <= room ? need[size_t(i)] + Round((room - needed) * kShares[i]) : Round(w * kShares[i]);
    used += widths[size_t(i)];
  }
  // Taking the remainder instead of a rounded share makes the seven widths add up to exactly the
  // room. When the needs do not fit a card 400 wide, the first six take 340 of the 382 units and
  // 42 are left.
  widths[6] = room - used;
  return widths;
}

void DrawPassesCard(int x, int y, int w, int h) {
  TimedPart timed(FramePart::Lists);
  // Whole rows of 31 units, after 80 units for the header, titles and footer: a card 300 high
  // lists (300 - 80) / 31 = 7 passes.
  const int rowLimit = (h - 80) / 31;
  DrawSectionCard(x, y, w, h, Tr("Prochains passages", "Upcoming Passes"), 0xE787);
  JsonRef selected = FindPass(ui.selectedPassId);
  // A selection that has vanished from the state or whose pass has begun is dropped here, before
  // the rows are drawn, so that the first listed row can take its place in the same drawing. The
  // test for a missing pass comes first, so its AOS is not read.
  if (!selected || NumberAt(selected, ipc::pass::kAos) < double(UtcNow())) ui.selectedPassId.clear();

  DrawLabel(WindowLabel(), x + w - 157, y + 10, kMain, kBodyFont, 133);
  DrawGlyph(0xE70D, x + w - 23, y + 11, kMain, true);
  AddHitArea(Action::kHoursList, x + w - 170, y + 1, 165, 34);

  std::vector<PassLine> lines = UpcomingLines(rowLimit);
  PassTitles titles = FullPassTitles();
  std::array<int, 7> need = PassColumnNeeds(titles, lines);
  // Shorter titles are tried before any cell has to be cut, and the needs are measured again
  // because the titles count towards them.
  if (Sum(need) > w - 18) {
    titles = ShortPassTitles();
    need = PassColumnNeeds(titles, lines);
  }
  std::array<int, 7> widths = PassColumnWidths(w, need);
  int columns[7];
  // Each column starts where the one before it ends, so the titles, cells and badges below share
  // the same left edges.
  for (int i = 0, cx = x + 12; i < 7; cx += widths[size_t(i)], ++i) columns[i] = cx;

  FillRoundRect(x + 9, y + 42, w - 18, 24, 0x151D25, 4);
  for (int i = 0; i < 7; ++i)
    DrawLabel(titles[size_t(i)], columns[i] + 4, y + 46, kMain, kSmallFont, widths[size_t(i)] - 4);

  int listed = 0;
  for (const PassLine& line : lines) {
    int r = y + 70 + listed * 31;
    std::string id = TextAt(line.pass, ipc::pass::kId);
    // Only the first row can meet an empty selection; filling it before the comparison below
    // highlights that row at once.
    if (ui.selectedPassId.empty()) ui.selectedPassId = id;
    if (id == ui.selectedPassId) {
      GradientRoundRect(x + 8, r - 1, w - 16, 29, 0x1D2B35, 0x111C25, 5);
      StrokeRoundRect(x + 8, r - 1, w - 16, 29, kAccent, 5);
    } else if (listed % 2 == 1) {
      FillRoundRect(x + 9, r, w - 18, 28, 0x161E27, 4);
    }
    for (int i = 0; i < 5; ++i)
      DrawLabel(line.cells[i], columns[i] + 4, r + 6, kMain, kSmallFont, widths[size_t(i)] - 6);
    DrawStatusBadge(line.badge, columns[5], r, widths[5]);
    DrawLabel(line.countdown, columns[6] + 4, r + 6, kMain, kSmallFont, widths[6] - 6);
    // The id carries the index in the full "passes" array, so a click leads to the right pass even
    // when earlier ones were left out of the list.
    AddHitArea(Action::kDashboardPass + line.index, x + 8, r - 1, w - 16, 29,
               StationTime(RoundToInteger(NumberAt(line.pass, ipc::pass::kAos)), true));
    ++listed;
  }
  if (listed == 0)
    DrawLabel(Tr("Calcul des passages…", "Calculating passes…"), x + 22, y + 100, kSecondary, kBodyFont, w - 40);
  DrawLabel(std::string(Tr("Heures ", "Times ")) + Tr("de station / UTC selon réglage", "follow station / UTC preference"),
            x + 15, y + h - 20, kSecondary, kSmallFont, w - 30);
}

// ---- Figures ----

struct Tile {
  int x, y, w, h;
  int right() const { return x + w; }
};

void DrawTileFrame(const Tile& t, uint32_t glyph, Rgb glyphColour, const char* title) {
  GradientRoundRect(t.x, t.y, t.w, t.h, 0x1B242C, 0x0E141B, 6);
  StrokeRoundRect(t.x, t.y, t.w, t.h, 0x314351, 6);
  DrawGlyph(glyph, t.x + 13, t.y + 13, glyphColour, false);
  DrawLabel(title, t.x + 48, t.y + 5, kMain, kBodyFont, t.w - 60);
}

// dy is the height of the value line within the tile, so the dash stands about where the figure
// would.
void DrawMissingValue(const Tile& t, int dy) { DrawLabel(kDash, t.x + 48, t.y + dy, kSecondary, kValueFont, 0); }

void DrawNextPassTile(const Tile& t) {
  DrawTileFrame(t, 0xE787, kAccent, Tr("Prochain passage", "Next Pass"));
  // Drawn over the plain outline of DrawTileFrame to set this tile apart from the others.
  StrokeRoundRect(t.x, t.y, t.w, t.h, kAccent, 6);
  JsonRef next = NextPass();
  if (!next) return DrawMissingValue(t, 31);
  // The name starts at 48 and may take w - 120 units, so it ends 5 units before the elevation
  // column at right() - 67. Tiles under 260 units use the smaller font to show more of it.
  DrawLabel(TextAt(next, ipc::pass::kName), t.x + 48, t.y + 28, kAccent, t.w >= 260 ? kValueFont : kHeadingFont,
            t.w - 120);
  DrawLabel(std::string(Tr("dans ", "in ")) + Duration(SecondsUntil(next)), t.x + 48, t.y + 57, kMain, kHeadingFont,
            t.w - 60);
  DrawLabel(Tr("Élév. max", "Max El."), t.right() - 67, t.y + 29, kSecondary, kSmallFont, 64);
  DrawLabel(Fixed(NumberAt(next, ipc::pass::kMaximum), 1) + kDegree, t.right() - 67, t.y + 48, kMain, kHeadingFont, 64);
}

void DrawReceiverTile(const Tile& t) {
  JsonRef devices = ArrayAt(bridge.root(), ipc::state::kDevices);
  Rgb colour = CountOf(devices) > 0 ? kGood : kSecondary;
  DrawTileFrame(t, 0xE93E, colour, Tr("Récepteur actif", "Active Receiver"));
  // The configured device is an index into the detected devices. The colour above depends only on
  // whether the list has entries, while the name depends on this entry.
  JsonRef device = ElementAt(devices, int(RoundToInteger(NumberAt(bridge.config, ipc::config::kDevice))));
  DrawLabel(TextAt(device, ipc::device::kModel, Tr("Aucune clé détectée", "No receiver detected")), t.x + 48, t.y + 31,
            colour, kHeadingFont, t.w - 60);
  DrawLabel(std::string(Tr("Profil : ", "Profile: ")) +
                Fixed(NumberAt(bridge.config, ipc::config::kFrequency) / 1000000.0, 4) + " MHz",
            t.x + 48, t.y + 59, kMain, kSmallFont, t.w - 60);
}

void DrawImagesTile(const Tile& t) {
  DrawTileFrame(t, 0xE91B, kGood, Tr("Images décodées", "Decoded Images"));
  DrawLabel(std::to_string(CountOf(ArrayAt(bridge.root(), ipc::state::kGallery))), t.x + 48, t.y + 27, kMain,
            kValueFont, t.w - 60);
  JsonRef stats = Member(bridge.root(), ipc::state::kStats);
  std::string today = "+";  // appended rather than "+" + text, which GCC 12 misreads as an overlap
  today += Integer(NumberAt(stats, ipc::stats::kImagesToday));
  today += Tr(" aujourd'hui", " today");
  DrawLabel(today, t.x + 48, t.y + 58, kGood, kBodyFont, t.w - 60);
}

void DrawStorageTile(const Tile& t) {
  DrawTileFrame(t, 0xE8B7, kMain, Tr("Disque de stockage", "Storage Used"));
  double used = NumberAt(bridge.root(), ipc::state::kStorageUsedBytes),
         total = NumberAt(bridge.root(), ipc::state::kStorageTotalBytes);
  // Without a known total there is nothing to divide by, so the tile shows a dash instead of a
  // share.
  if (total <= 0) return DrawMissingValue(t, 31);
  constexpr double kGibibyte = 1073741824.0;
  double ratio = used / total;
  DrawLabel(Fixed(used / kGibibyte, 1) + " / " + Fixed(total / kGibibyte, 0) + " Gio", t.x + 48, t.y + 32, kMain,
            kHeadingFont, t.w - 60);
  // The bar starts at 44 and ends 63 units before the right edge, 5 short of the percentage. In a
  // tile 207 wide it is 100 units long, so 50 of 200 GiB fills 25.
  int bar = t.w - 107;
  FillRoundRect(t.x + 44, t.y + 65, bar, 9, 0x414B54, 4);
  // The clamp keeps the filled part inside the bar even if the state reports more used than total
  // bytes.
  FillRoundRect(t.x + 44, t.y + 65, std::clamp(Round(bar * ratio), 0, bar), 9, kAccent, 4);
  DrawLabel(Fixed(ratio * 100, 1) + " %", t.right() - 58, t.y + 58, kMain, kBodyFont, 54);
}

void DrawSuccessTile(const Tile& t) {
  DrawTileFrame(t, 0xE73E, kGood, Tr("Décodages réussis", "Decode Success Rate"));
  JsonRef rate = Member(Member(bridge.root(), ipc::state::kStats), ipc::stats::kSuccessRate30d);
  // A missing or non-numeric rate shows as a dash, which keeps "no figure" apart from a true rate
  // of 0.
  if (rate && rate->is_number())
    DrawLabel(Fixed(rate->get<double>(), 1) + " %", t.x + 48, t.y + 27, kGood, kValueFont, t.w - 60);
  else
    DrawMissingValue(t, 27);
  DrawLabel(Tr("30 derniers jours", "Last 30 days"), t.x + 48, t.y + 60, kSecondary, kSmallFont, t.w - 60);
}

void DrawFiguresCard(int x, int y, int w) {
  DrawSectionCard(x, y, w, 128, Tr("Tableau de bord", "Dashboard"), 0xE9D9);
  static constexpr double kShares[5] = {0.21, 0.225, 0.18, 0.195, 0.19};
  void (*const draw[5])(const Tile&) = {DrawNextPassTile, DrawReceiverTile, DrawImagesTile, DrawStorageTile,
                                        DrawSuccessTile};
  int tx = x + 10;
  for (int k = 0; k < 5; ++k) {
    // The 60 units are two outer margins and four gaps of 10, and the shares add up to 1. A card
    // 1060 wide gives tiles of 210, 225, 180, 195 and 190, the last one ending 10 units before the
    // edge.
    Tile tile{tx, y + 34, Round((w - 60) * kShares[k]), 84};
    draw[k](tile);
    tx += tile.w + 10;
  }
}

// ---- Images ----

std::string FileName(const std::string& path) {
  // Both separators are accepted, so paths in Windows and in POSIX form work; a path without
  // either is returned whole.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DrawEmptyGallery(int x, int y, int w, int h) {
  GradientRoundRect(x + 12, y + 49, w - 24, h - 63, 0x111A21, 0x0C1218, 6);
  StrokeRoundRect(x + 12, y + 49, w - 24, h - 63, 0x263440, 6);
  DrawGlyph(0xE91B, x + w / 2 - 13, y + h / 2 - 39, kSecondary, false);
  DrawLabel(Tr("Aucune image décodée", "No decoded images yet"), x + w / 2 - 100, y + h / 2 + 3, kMain, kHeadingFont,
            240);
  DrawLabel(Tr("Les images de vos réceptions apparaîtront ici.", "Images from your receptions will appear here."),
            x + 25, y + h / 2 + 35, kSecondary, kBodyFont, w - 50);
  // Leads to the history page, so an empty gallery still offers a way to get a first image.
  DrawButton(Action::kHistoryPage, Tr("Importer et décoder un fichier IQ", "Import and decode an IQ file"), x + 28,
             y + h - 69, w - 56, 32, false, true);
}

void DrawImageRow(JsonRef image, int slot, int x, int ry, int w, int rh, int tw) {
  GradientRoundRect(x + 12, ry, w - 31, rh - 5, 0x1B2630, 0x0D141A, 5);
  StrokeRoundRect(x + 12, ry, w - 31, rh - 5, 0x2A3742, 5);
  // The lookup uses the same ThumbnailFile key as PrepareThumbnails. A picture not loaded yet
  // simply leaves its frame empty until a later drawing finds it.
  auto cached = dashboard.thumbnails.find(ThumbnailFile(image));
  if (cached != dashboard.thumbnails.end() && cached->second.Valid()) {
    TimedPart timed(FramePart::Images);
    DrawImageStretched(cached->second, x + 17, ry + 5, tw, rh - 15);
  }
  StrokeRoundRect(x + 17, ry + 5, tw, rh - 15, kAccent, 3);
  int tx = x + tw + 32;
  DrawLabel(GalleryTitle(image), tx, ry + 8, kMain, kHeadingFont, w - tw - 165);
  DrawLabel(StationTime(RoundToInteger(NumberAt(image, ipc::gallery_entry::kTime)), true), tx, ry + 32, kSecondary,
            kBodyFont, w - tw - 60);
  // The size and file name end before the first icon button; when both do
  // not fit, the file name alone is shown (the viewer gives the size).
  const int room = w - tw - 160;
  std::string name = FileName(TextAt(image, ipc::gallery_entry::kPath));
  std::string detail = Integer(NumberAt(image, ipc::gallery_entry::kWidth)) + " \xC3\x97 " +
                       Integer(NumberAt(image, ipc::gallery_entry::kHeight)) + " \xC2\xB7 " + name;
  // The text starts at tw + 32 and has w - tw - 160 units, so it stops 4 units before the first
  // button at w - 124.
  DrawLabel(TextWidth(detail, kSmallFont) <= room ? detail : name, tx, ry + 57, kSecondary, kSmallFont, room);
  // The button ids carry the visible row, not the gallery index; which image is meant also depends
  // on ui.galleryScroll.
  DrawIconButton(Action::kOpenThumbnail + slot, 0xE91B, x + w - 124, ry + 51, 28, true,
                 Tr("Ouvrir l'image", "Open image"));
  DrawIconButton(Action::kOpenThumbnailFolder + slot, 0xE8DA, x + w - 88, ry + 51, 28, true,
                 Tr("Ouvrir le dossier", "Open folder"));
  // DrawIconButton adds no hit area for a disabled button, so the id -1 never enters the table.
  DrawIconButton(-1, 0xE74D, x + w - 52, ry + 51, 28, false, Tr("Suppression indisponible", "Deletion unavailable"));
}

void DrawImagesCard(int x, int y, int w, int h) {
  JsonRef gallery = ArrayAt(bridge.root(), ipc::state::kGallery);
  int count = CountOf(gallery);
  // Sized so that three rows fill the space between the header and the bottom margin, up to 98
  // units each. A card 310 high gives (310 - 55) / 3 = 85, and three rows from 47 end at 302, just
  // at the margin of 8.
  int rh = Round(std::min(98.0, (h - 55) / 3.0));
  int tw = Round(std::min(120, rh + 22));
  // Stored before the return for an empty gallery, so InsideImagesCard knows the card in either
  // case.
  dashboard.imagesCard = {x, y, w, h};

  DrawSectionCard(x, y, w, h, Tr("Images météo décodées", "Decoded Weather Images"), 0xE91B);
  DrawLabel(Tr("Vue : récentes", "View: latest"), x + w - 139, y + 10, kMain, kBodyFont, 112);
  DrawGlyph(0xE70D, x + w - 23, y + 11, kMain, true);
  AddHitArea(Action::kImagesHeader, x + w - 150, y + 1, 144, 34);
  // Returning here also protects the clamp below, whose upper bound would be -1 for an empty
  // gallery, under its lower bound of 0.
  if (count == 0) return DrawEmptyGallery(x, y, w, h);

  int& s = ui.galleryScroll;
  // Works on the shared offset itself, so a scroll position left beyond the end, for example after
  // the gallery shrank, is corrected for good.
  s = std::clamp(s, 0, count - 1);
  int ry = y + 47;
  // Up to four rows are tried, but a row that would not fit whole is left out together with those
  // after it.
  for (int i = s; i <= std::min(count - 1, s + 3) && ry + rh <= y + h - 8; ++i, ry += rh)
    DrawImageRow(ElementAt(gallery, i), i - s, x, ry, w, rh, tw);
  if (count > 3) {
    FillRoundRect(x + w - 12, y + 48, 5, h - 61, 0x24303A, 2);
    // The thumb's travel is in proportion to s / count. In a card 390 high with 10 images and s =
    // 5, it stands 300 * 5 / 10 = 150 units below the top of the track. As s stays under count, it
    // does not leave the track.
    FillRoundRect(x + w - 12, y + 48 + (h - 90) * s / count, 5, 27, 0x556B7D, 2);
  }
}

}  // namespace

// Two columns with a gap of 12, and the full-width figures row of 128 between two gaps of 11,
// hence the 150 taken from the height. For 1212 by 900 the left column is 703 wide and the right
// one 497; the top row would be 368 high but is held at 365, and 385 remain for the bottom row.
DashboardLayout LayoutDashboard(int x, int y, int w, int h) {
  int left = Round((w - 12) * 0.586);
  int rightX = x + left + 12, rightW = w - left - 12;
  int top = Round(std::max(270.0, std::min(365.0, (h - 150) * 0.49)));
  int yb = y + top + 11 + 128 + 11, bottom = y + h - yb;
  return {{x, y, left, top},
          {rightX, y, rightW, top},
          {x, y + top + 11, w, 128},
          {x, yb, left, bottom},
          {rightX, yb, rightW, bottom}};
}

// Takes the first upcoming entry in list order without comparing times, so it relies on the bridge
// listing passes by AOS. Null when there is none.
JsonRef NextPass() {
  JsonRef passes = ArrayAt(bridge.root(), ipc::state::kPasses);
  for (int i = 0; i < CountOf(passes); ++i)
    if (Upcoming(ElementAt(passes, i))) return ElementAt(passes, i);
  return nullptr;
}

// The result also serves as the key of the thumbnail cache, so requesting and drawing must both go
// through here. It is empty when the entry names neither file.
std::string ThumbnailFile(JsonRef image) {
  std::string thumbnail = TextAt(image, ipc::gallery_entry::kThumbnail);
  return thumbnail.empty() ? TextAt(image, ipc::gallery_entry::kPreview) : thumbnail;
}

void PrepareThumbnails() {
  TimedPart timed(FramePart::Images);
  // Collecting first puts finished pictures into the cache, so the loop below does not ask for
  // them again.
  CollectThumbnails();
  JsonRef gallery = ArrayAt(bridge.root(), ipc::state::kGallery);
  // Clamps a copy and leaves the shared offset alone. With an empty gallery s is 0 and the last
  // index -1, so the loop does not run.
  int count = CountOf(gallery), s = std::clamp(ui.galleryScroll, 0, std::max(0, count - 1));
  // Reaches one entry past the four rows that can be drawn, so the next picture is already on its
  // way when the list scrolls by one.
  for (int i = s; i <= std::min(count - 1, s + 4); ++i) {
    std::string file = ThumbnailFile(ElementAt(gallery, i));
    if (file.empty() || dashboard.thumbnails.count(file)) continue;
    if (!dashboard.loader) dashboard.loader = std::make_shared<platform::ImageLoader>();
    // A picture that could not be read is asked for again at a later frame.
    dashboard.loader->Request(file, ResolveImagePath(file), ScaleX(120), ScaleY(88));
  }
}

// Returns true when the loader delivered anything, even if only unreadable pictures, which are not
// stored.
bool CollectThumbnails() {
  if (!dashboard.loader) return false;
  std::vector<platform::ImageLoader::Loaded> loaded = dashboard.loader->TakeLoaded();
  for (auto& l : loaded)
    if (l.image.Valid()) dashboard.thumbnails[l.key] = std::move(l.image);
  // The whole cache is emptied rather than its oldest entries; PrepareThumbnails then requests the
  // entries around the scroll position again.
  if (dashboard.thumbnails.size() > kThumbnailLimit) dashboard.thumbnails.clear();
  return !loaded.empty();
}

// Blocks until the loader has nothing left to do. It only waits for what PrepareThumbnails has
// already requested.
void WaitForThumbnails() {
  if (dashboard.loader) dashboard.loader->WaitUntilIdle();
  CollectThumbnails();
}

bool InsideImagesCard(int x, int y) {
  const Rect& r = dashboard.imagesCard;
  // A width of zero means the card has no place yet, so no point lies inside it.
  return r.w > 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void DrawDashboard(int x, int y, int w, int h) {
  DashboardLayout layout = LayoutDashboard(x, y, w, h);
  const Rect& m = layout.map;
  DrawSectionCard(m.x, m.y, m.w, m.h, Tr("Carte des satellites", "Satellite Map"), 0xE826);
  DrawSatelliteMap(m.x + 2, m.y + 37, m.w - 4, m.h - 39);
  // The area covers the title strip only: it ends at 34, above the map that starts at 37, so it
  // does not take clicks meant for the map.
  AddHitArea(Action::kOpenMap, m.x + 9, m.y + 2, m.w - 20, 32, Tr("Ouvrir la carte", "Open satellite map"));
  DrawPassesCard(layout.passes.x, layout.passes.y, layout.passes.w, layout.passes.h);
  DrawFiguresCard(layout.figures.x, layout.figures.y, layout.figures.w);
  DrawDashboardReceiverCard(layout.receiver.x, layout.receiver.y, layout.receiver.w, layout.receiver.h);
  DrawImagesCard(layout.images.x, layout.images.y, layout.images.w, layout.images.h);
}

}  // namespace skyvane
