/*
 * Draws the pass list page and the reception scheduler page from the worker's state and the
 * configuration. On the list page BuildPassesList filters and sorts the passes into rows, DrawRows
 * paints the visible part and registers an action numbered by row, and PassesRowPass turns a row
 * number back into a pass. The detail card shows the pass whose id is in ui.selectedPassId. The
 * rows point into the state document, so they are rebuilt when the page is drawn and must not be
 * used once that document is replaced. The scheduler page works without them.
 */
#include "views/Passes.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "views/Controls.h"
#include "views/FrameProfile.h"
#include "views/Theme.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace skyvane {
namespace {

constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kBlue = 0x4DB5EA, kPanelFill = 0x202A34,
              kEvenRow = 0x151D25;
constexpr int kRowPitch = 43;
constexpr int kColumnCount = 8;

std::vector<PassRow> rows;

std::string Lower(std::string text) {
  // The cast matters: bytes of accented UTF-8 letters are negative where char is signed, and
  // tolower is undefined for such values.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The numeric sort key of a column; the name column sorts by text instead.
double SortKey(JsonRef pass, int column) {
  switch (column) {
    case 2: return NumberAt(pass, ipc::pass::kDuration);
    case 3: return NumberAt(pass, ipc::pass::kMaximum);
    case 4: return NumberAt(pass, ipc::pass::kAzStart);
    case 5: return NumberAt(pass, ipc::pass::kAzEnd);
    default: return NumberAt(pass, ipc::pass::kAos);  // start, frequency, reception
  }
}

std::string Degrees(double value, int decimals) { return Fixed(value, decimals) + "\xC2\xB0"; }

std::string CellText(const PassRow& row, int column) {
  JsonRef p = row.pass;
  switch (column) {
    case 0: return row.name;
    // The zone is the same on every row: the detail card and the clocks name it.
    case 1: return StationClock(RoundToInteger(NumberAt(p, ipc::pass::kAos)), true);
    case 2: return Duration(RoundToInteger(NumberAt(p, ipc::pass::kDuration)));
    case 3: return Degrees(NumberAt(p, ipc::pass::kMaximum), 1);
    case 4: return Degrees(NumberAt(p, ipc::pass::kAzStart), 0);
    case 5: return Degrees(NumberAt(p, ipc::pass::kAzEnd), 0);
    // Comes from the configuration, so it is the same on every row: 137900000 gives "137.9000*".
    // The star refers to the "verify profile" note on the detail card.
    case 6: return Fixed(NumberAt(bridge.config, ipc::config::kFrequency) / 1000000.0, 4) + "*";
    default: return PassStatusText(p);
  }
}

const char* HeaderText(int column) {
  switch (column) {
    case 0: return "Satellite";
    case 1: return Tr("Début", "Start");
    case 2: return Tr("Durée", "Duration");
    case 3: return Tr("Élév. max", "Max elev.");
    case 4: return "AOS az.";
    case 5: return "LOS az.";
    case 6: return Tr("Fréquence", "Frequency");
    default: return Tr("Réception", "Reception");
  }
}

void DrawControlsRow(int x, int y, int w) {
  DrawInputBox(Action::kPassSearchField, "search", x, y, 250, 36, true);
  // The hint lies inside the box, so it gives way as soon as the field has the focus or holds
  // text.
  if (controls.fields.Text("search").empty() && controls.focused != "search")
    DrawLabel(Tr("Rechercher un satellite", "Search satellite"), x + 7, y + 9, kSecondary, kBodyFont, 235);
  DrawActionButton(Action::kCompatibleOnly, Tr("Meteor compatibles", "Compatible Meteor"), x + 280, y + 29, 230,
                   ui.compatibleOnly, true);
  // The number added to the action, 0 to 2, tells which of the three windows was chosen.
  DrawActionButton(Action::kPassWindowButton, "24 h", x + w - 280, y + 24, 72, false, true);
  DrawActionButton(Action::kPassWindowButton + 1, "48 h", x + w - 200, y + 24, 72, false, true);
  DrawActionButton(Action::kPassWindowButton + 2, "7 j", x + w - 120, y + 24, 72, false, true);
}

void DrawHeader(const std::vector<ColumnSpan>& columns, int x, int headerY, int w) {
  FillRoundRect(x, headerY, w, 35, kPanelFill, 4);
  const char* resizeTip = Tr("Glisser : largeur de colonne", "Drag: column width");
  for (int i = 0; i < kColumnCount; ++i) {
    const ColumnSpan& c = columns[size_t(i)];
    // A column squeezed to 20 units or less has no room for text. DrawRows uses the same limit, so
    // header and cells vanish together.
    if (c.w <= 20) continue;
    DrawLabel(HeaderText(i), c.x + 10, headerY + 8, kSecondary, kBodyFont, c.w - 15);
    AddHitArea(Action::kSortColumn + i, c.x, headerY, c.w, 35);
    // Straddles the column's right edge, with 4 units on either side.
    AddHitArea(Action::kResizeColumn + i, c.x + c.w - 4, headerY, 8, 35, resizeTip);
  }
}

void DrawRows(const std::vector<ColumnSpan>& columns, int x, int firstRowY, int w, int h) {
  int count = int(rows.size());
  // The 320 units cover what lies above the rows and the detail card below. With h = 750, 430 / 43
  // gives 10 rows: the tenth ends at y + 549 and the card starts at y + 570. A low page still gets
  // one row.
  int visible = std::max(1, int(std::lround((h - 320) / double(kRowPitch))));
  // A filter may have shortened the list since the last scroll. With 25 rows and 10 visible the
  // range is 0 to 15; a list that fits is held at 0.
  ui.pageScroll = std::clamp(ui.pageScroll, 0, std::max(0, count - visible));
  for (int index = ui.pageScroll, r = 0; index < count && r < visible; ++index, ++r) {
    const PassRow& row = rows[size_t(index)];
    int rowY = firstRowY + r * kRowPitch;
    std::string id = TextAt(row.pass, ipc::pass::kId);
    // With nothing selected, the first drawn row becomes the selection. Setting it before the
    // comparison highlights it in the same frame, and DrawDetailCard, which runs after the rows,
    // can look it up.
    if (ui.selectedPassId.empty()) ui.selectedPassId = id;
    if (id == ui.selectedPassId)
      FillRoundRect(x, rowY, w, 40, kPanelFill, 4);
    else if (index % 2 == 0)
      FillRoundRect(x, rowY, w, 40, kEvenRow, 4);
    for (int i = 0; i < kColumnCount; ++i) {
      const ColumnSpan& c = columns[size_t(i)];
      if (c.w > 20) DrawLabel(CellText(row, i), c.x + 10, rowY + 11, kMain, kBodyFont, c.w - 16);
    }
    // Carries the index into rows and not the position on screen, as PassesRowPass expects.
    AddHitArea(Action::kPassesRow + index, x, rowY, w, 40);
  }
  if (count == 0)
    DrawLabel(Tr("Aucun passage correspondant. Vérifier le cache et les filtres.",
                 "No matching passes. Check cache and filters."),
              x + 20, firstRowY + 30, kSecondary, kBodyFont, w - 40);
}

void DrawElevationCurve(JsonRef curve, int x, int cardY, int w) {
  int previousX = 0, previousY = 0;
  for (int i = 0; i < CountOf(curve); ++i) {
    JsonRef point = ElementAt(curve, i);
    JsonRef elevation = point && point->is_array() && point->size() > 1 ? &(*point)[1] : nullptr;
    // A missing or non-numeric elevation counts as 0 degrees, so the line stays connected.
    double degrees = elevation && elevation->is_number() ? elevation->get<double>() : 0;
    // Points are 6.5 units apart, rounded down to whole units, so 41 of them span the 260.
    int px = x + w - 290 + i * 260 / 40;
    // Screen y grows downwards: 0 degrees lies at cardY + 105 and 90 degrees at cardY + 24, since
    // 0.9 * 90 = 81. The two labels sit 7 units above these heights and have to move with them.
    int py = int(RoundToInteger(cardY + 105 - 0.9 * degrees));
    if (i > 0) DrawLine(previousX, previousY, px, py, kBlue);
    previousX = px;
    previousY = py;
  }
  DrawLabel("0\xC2\xB0", x + w - 315, cardY + 98, kSecondary, kBodyFont, 0);
  DrawLabel("90\xC2\xB0", x + w - 315, cardY + 17, kSecondary, kBodyFont, 0);
}

void DrawDetailCard(int x, int y, int w, int h) {
  int cardY = y + h - 180;
  DrawPanel(x, cardY, w, 180);
  JsonRef pass = FindPass(ui.selectedPassId);
  // Without a match the empty panel remains.
  if (!pass) return;
  int64_t aos = RoundToInteger(NumberAt(pass, ipc::pass::kAos)), los = RoundToInteger(NumberAt(pass, ipc::pass::kLos));
  DrawLabel(TextAt(pass, ipc::pass::kName), x + 18, cardY + 14, kAccent, kTitleFont, w - 330);
  DrawLabel("AOS " + StationTime(aos, true) + "     LOS " + StationTime(los, true), x + 18, cardY + 52, kMain,
            kBodyFont, w - 330);
  DrawLabel(std::string(Tr("Dans ", "In ")) + Duration(aos - UtcNow()) + "   \xC2\xB7   " +
                Fixed(NumberAt(pass, ipc::pass::kMaximum), 1) + "\xC2\xB0   \xC2\xB7   * " +
                Tr("profil à confirmer", "verify profile"),
            x + 18, cardY + 80, kSecondary, kBodyFont, w - 330);
  DrawElevationCurve(ArrayAt(pass, ipc::pass::kElevationCurve), x, cardY, w);
  DrawActionButton(Action::kQueuePass, Tr("Recevoir ce satellite", "Receive this satellite"), x + w - 255, cardY + 136,
                   235, false, FlagAt(pass, ipc::pass::kCanReceive));
  DrawActionButton(Action::kRadioProfile, Tr("Profil radio", "Radio profile"), x + 18, cardY + 136, 150, false, true);
}

}  // namespace

const std::vector<PassRow>& PassesRows() { return rows; }

JsonRef PassesRowPass(int index) {
  // The index belongs to the latest BuildPassesList. One outside its rows gives null, so a caller
  // has to test the result.
  return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].pass : nullptr;
}

std::string PassStatusText(JsonRef pass) {
  // Later tests overwrite earlier ones, which sets the rank: stale beats queued and queued beats
  // confirmed. A pass with all three flags reads "Stale GP".
  std::string text = Tr("Non vérifiée", "Unverified");
  if (FlagAt(pass, ipc::pass::kEligible)) text = Tr("Profil confirmé", "Profile confirmed");
  if (FlagAt(pass, ipc::pass::kQueued)) text = Tr("Programmé", "Queued");
  if (FlagAt(pass, ipc::pass::kStale)) text = Tr("GP périmées", "Stale GP");
  return text;
}

void BuildPassesList() {
  rows.clear();
  std::string search = Lower(controls.fields.Text("search"));
  JsonRef passes = ArrayAt(bridge.root(), ipc::state::kPasses);
  for (int i = 0; i < CountOf(passes); ++i) {
    JsonRef pass = ElementAt(passes, i);
    if (ui.compatibleOnly && !FlagAt(pass, ipc::pass::kCompatible)) continue;
    std::string name = TextAt(pass, ipc::pass::kName);
    // Matches anywhere in the name and ignores case: "m2" finds "METEOR-M2 3".
    if (!search.empty() && Lower(name).find(search) == std::string::npos) continue;
    rows.push_back({pass, name, SortKey(pass, ui.sortColumn)});
  }
  // Stable, so that equal keys keep the document order from frame to frame.
  bool byName = ui.sortColumn == 0, descending = ui.sortDescending;
  std::stable_sort(rows.begin(), rows.end(), [&](const PassRow& a, const PassRow& b) {
    // Descending order swaps the operands instead of negating the result. A negated comparison
    // would put equal keys before each other, which breaks the strict ordering that stable_sort
    // requires.
    if (byName) return descending ? b.name < a.name : a.name < b.name;
    return descending ? b.key < a.key : a.key < b.key;
  });
}

std::vector<ColumnSpan> PassColumns(int x, int w) {
  std::vector<ColumnSpan> columns;
  int left = x;
  for (int i = 0; i < kColumnCount; ++i) {
    // Cuts a column off at the right edge: with w = 300, widths of 200, 150 and 80 become 200, 100
    // and 0. An entry is added even at width 0, so the result can be indexed by column number.
    int width = std::clamp(ui.columnWidths[size_t(i)], 0, std::max(0, x + w - left));
    columns.push_back({left, width});
    left += width;
  }
  return columns;
}

void DrawPassesPage(int x, int y, int w, int h) {
  TimedPart timed(FramePart::Lists);
  DrawControlsRow(x, y, w);
  // Has to run before DrawRows, which reads the rows it fills; it takes the search text, the
  // filter and the sort column as they stand now.
  BuildPassesList();
  std::vector<ColumnSpan> columns = PassColumns(x, w);
  int headerY = y + 82;
  DrawHeader(columns, x, headerY, w);
  DrawRows(columns, x, headerY + 40, w, h);
  DrawDetailCard(x, y, w, h);
}

void DrawSchedulerPage(int x, int y, int w, int h) {
  JsonRef config = bridge.config;
  JsonRef entry = FindCatalogEntry(ui.selectedNorad);

  DrawCard(x, y, w, 142, Tr("PLANIFICATEUR DE RÉCEPTION", "RECEPTION SCHEDULER"));
  DrawActionButton(Action::kToggleAuto,
                   Tr("Réception automatique armée pour cette session", "Automatic reception armed for this session"),
                   x + 20, y + 45, w - 40, FlagAt(config, ipc::config::kAuto), true);
  DrawLabel(Tr("Priorité : premier AOS, puis élévation. Un seul propriétaire SDR. Décodage après fermeture IQ.",
               "Priority: earliest AOS, then elevation. Single SDR owner. Decode after IQ file closes."),
            x + 20, y + 89, kSecondary, kBodyFont, w - 40);

  DrawCard(x, y + 160, w, 282, Tr("PROFIL RADIO À VÉRIFIER AVANT ARMEMENT", "VERIFY RADIO PROFILE BEFORE ARMING"));
  DrawLabel(TextAt(entry, ipc::catalog_entry::kName), x + 20, y + 201, kAccent, kTitleFont, w - 390);
  // The offset, 0 here and 1 on the next button, tells the two satellites apart.
  DrawActionButton(Action::kDecoderSatellite, "Meteor M2-3", x + w - 350, y + 193, 150, false, true);
  DrawActionButton(Action::kDecoderSatellite + 1, "Meteor M2-4", x + w - 185, y + 193, 150, false, true);
  DrawLabel(std::string(Tr("Source : ", "Source: ")) + TextAt(entry, ipc::catalog_entry::kSource), x + 20, y + 246,
            kBlue, kBodyFont, w - 40);
  DrawLabel(Tr("La base radio n'atteste pas une émission aujourd'hui. Confirmer fréquence et débit après vérification.",
               "Radio database does not establish transmission today. Verify frequency and symbol rate first."),
            x + 20, y + 275, kSecondary, kBodyFont, w - 40);
  DrawLabeledField(Action::kPipelineField, ipc::config::kPipeline,
                   Tr("Profil Meteor livré (72k / 80k)", "Bundled Meteor profile (72k / 80k)"), x + 20, y + 310,
                   w - 410);
  DrawActionButton(Action::kSwitchProfile, Tr("Changer 72k / 80k", "Switch 72k / 80k"), x + w - 365, y + 332, 170,
                   false, true);
  DrawActionButton(Action::kApplyProfile, Tr("Appliquer", "Apply"), x + w - 180, y + 332, 150, false, true);
  DrawActionButton(Action::kConfirmProfile,
                   Tr("J'ai vérifié ce profil : confirmer 24 h", "I verified this profile: confirm 24 h"), x + 20,
                   y + 390, 390, true, true);
  DrawLabel(std::string(Tr("Confirmation : ", "Confirmation: ")) +
                StationTime(RoundToInteger(NumberAt(config, ipc::config::kVerifiedUntil)), true),
            x + 435, y + 399, kSecondary, kBodyFont, w - 455);

  DrawLabel(Tr("Passages explicitement programmés", "Explicitly scheduled passes"), x, y + 465, kMain, kTitleFont,
            w - 200);
  DrawActionButton(Action::kClearQueue, Tr("Vider la file", "Clear queue"), x + w - 180, y + 465, 180, false, true);

  JsonRef queue = ArrayAt(bridge.root(), ipc::state::kQueue);
  int rowY = y + 515;
  // Draws as many passes as fit, without scrolling. With h = 700 a row may start at y + 655 at the
  // latest, so five are shown, from y + 515 in steps of 35.
  for (int i = 0; i < CountOf(queue) && rowY <= y + h - 45; ++i, rowY += 35) {
    JsonRef pass = ElementAt(queue, i);
    DrawLabel(TextAt(pass, ipc::pass::kName) + "   " +
                  StationTime(RoundToInteger(NumberAt(pass, ipc::pass::kAos)), true) + "   " +
                  Fixed(NumberAt(pass, ipc::pass::kMaximum), 1) + "\xC2\xB0",
              x + 15, rowY, kMain, kTextFont, w - 30);
  }
  // Takes the place of the first row, which an empty queue leaves free.
  if (CountOf(queue) == 0)
    DrawLabel(Tr("Aucun passage dans la file.", "No queued passes."), x + 15, y + 515, kSecondary, kBodyFont, w - 30);
}

}  // namespace skyvane
