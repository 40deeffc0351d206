/*
 * Draws two pages from the state that `bridge` holds: the satellite catalogue, with a list beside
 * the selected record, and the reception history, with its decoding controls above the recorded
 * runs. Nothing is cached here: a draw reads the JSON again and takes the selection and scroll
 * position from `ui`. The catalogue list registers hit areas as it draws, so what can be clicked
 * follows what was last shown.
 */
#include "views/Catalog.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "platform/CrashHandler.h"
#include "views/Controls.h"
#include "views/FrameProfile.h"
#include "views/Theme.h"

#include <string>

namespace skyvane {
namespace {
constexpr const char* kUnit = "Catalog";
constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kInfo = 0x4DB5EA;
constexpr const char* kDash = "\xE2\x80\x94";

// Joins the frequencies, converted from Hz to MHz with four decimals: 137100000 reads "137.1000".
// An element that is not a number shows as 0.0000 instead of stopping the list.
std::string ListedFrequencies(JsonRef entry) {
  JsonRef frequencies = ArrayAt(entry, ipc::catalog_entry::kFrequencies);
  std::string text;
  for (int i = 0; i < CountOf(frequencies); ++i) {
    JsonRef f = ElementAt(frequencies, i);
    if (i > 0) text += " / ";
    text += Fixed(f && f->is_number() ? f->get<double>() / 1000000.0 : 0.0, 4);
  }
  return text + " MHz";
}

void DrawCatalogList(int x, int y, int h) {
  TimedPart timed(FramePart::Lists);
  JsonRef catalog = ArrayAt(bridge.root(), ipc::state::kCatalog);
  int r = y;
  // Stops before a card that would not fit whole; this list does not scroll. With h = 500 the
  // cards start at 0, 88, 176, 264 and 352, and a sixth at 440 would need 523.
  for (int i = 0; i < CountOf(catalog) && r + 83 <= y + h; ++i, r += 88) {
    JsonRef entry = ElementAt(catalog, i);
    long long norad = RoundToInteger(NumberAt(entry, ipc::catalog_entry::kNorad));
    FillRoundRect(x, r, 300, 78, norad == ui.selectedNorad ? 0x202A34 : 0x151D25, 6);
    DrawLabel(TextAt(entry, ipc::catalog_entry::kName), x + 15, r + 13, kMain, kTextFont, 275);
    DrawLabel("NORAD " + std::to_string(norad), x + 15, r + 43, kSecondary, kBodyFont, 275);
    // The action code carries the entry's position in the catalogue array, not its NORAD number,
    // so the code that handles it must look up the same array.
    AddHitArea(Action::kCatalogEntry + i, x, r, 300, 78);
  }
}

// Shows the entry whose number is `ui.selectedNorad`, whether or not the list had room for it. The
// 320 offset is the list's 300 width plus a gap of 20, and must change along with the card width
// in DrawCatalogList.
void DrawRecordCard(int x, int y, int w, int h) {
  JsonRef entry = FindCatalogEntry(ui.selectedNorad);
  const int cx = x + 320, cw = w - 320, lx = cx + 20, width = cw - 40;
  DrawCard(cx, y, cw, h, "");
  DrawLabel(TextAt(entry, ipc::catalog_entry::kName), lx, y + 20, kAccent, kTitleFont, width);
  DrawLabel(TextAt(entry, ipc::catalog_entry::kTransmission), lx, y + 70, kSecondary, kTextFont, width);
  DrawLabel(Tr("Opérateur : ", "Operator: ") + TextAt(entry, ipc::catalog_entry::kOperator, "NOAA"), lx, y + 112, kMain,
            kTextFont, width);
  DrawLabel("NORAD " + std::to_string(RoundToInteger(NumberAt(entry, ipc::catalog_entry::kNorad))) + " \xC2\xB7 " +
                TextAt(entry, ipc::catalog_entry::kOrbit, kDash),
            lx, y + 150, kInfo, kTextFont, 0);
  DrawLabel(Tr("Époque GP : ", "GP epoch: ") + TextAt(entry, ipc::catalog_entry::kEpoch, kDash), lx, y + 192,
            kSecondary, kBodyFont, width);
  DrawLabel(
      Tr("Âge GP : ", "GP age: ") + Fixed(NumberAt(entry, ipc::catalog_entry::kAgeDays), 2) + Tr(" jours", " days"), lx,
      y + 225, kSecondary, kTextFont, 0);
  DrawLabel(Tr("Inclinaison : ", "Inclination: ") + Fixed(NumberAt(entry, ipc::catalog_entry::kInclination), 2) +
                "\xC2\xB0 \xC2\xB7 " + Fixed(NumberAt(entry, ipc::catalog_entry::kPeriod), 2) + " min",
            lx, y + 264, kMain, kTextFont, width);
  // The modulation line names both radio profiles: on a narrow card it
  // takes the body font rather than losing its end.
  std::string modulation = TextAt(entry, ipc::catalog_entry::kModulation);
  DrawLabel(modulation, lx, y + 302, kMain, TextWidth(modulation, kTextFont) <= width ? kTextFont : kBodyFont, width);
  DrawLabel(Tr("Fréquences répertoriées : ", "Listed frequencies: ") + ListedFrequencies(entry), lx, y + 340, kInfo,
            kBodyFont, width);
  DrawLabel(TextAt(entry, ipc::catalog_entry::kAntenna), lx, y + 380, kMain, kTextFont, width);
  DrawLabel(
      Tr("Consultation de la base : ", "Database retrieved: ") + TextAt(entry, ipc::catalog_entry::kChecked, kDash), lx,
      y + 421, kSecondary, kBodyFont, width);
  DrawLabel(TextAt(entry, ipc::catalog_entry::kSource), lx, y + 463, kInfo, kBodyFont, width);
  // Placed from the bottom of the card, unlike the rows above, which sit at fixed offsets from its
  // top. A low card would bring the two together.
  DrawLabel(Tr("Un satellite en orbite n'est pas nécessairement un émetteur actif.",
               "A satellite in orbit is not necessarily an active transmitter."),
            lx, y + h - 57, kSecondary, kBodyFont, width);
}

// Satellite, the capture's start and length, and the time of the pass it decoded to.
std::string HistoryTitle(JsonRef run) {
  constexpr const char* kSeparator = "   \xC2\xB7   ";
  std::string title = TextAt(run, ipc::history_entry::kSatellite) + "   " +
                      StationTime(RoundToInteger(NumberAt(run, ipc::history_entry::kStart)), true);
  int64_t length = RoundToInteger(NumberAt(run, ipc::history_entry::kDuration)),
          pass = RoundToInteger(NumberAt(run, ipc::history_entry::kPassStart));
  // A length or pass time of 0 is left out together with its separator, so a run without them
  // shows just the satellite and start time.
  if (length > 0) title += kSeparator + Duration(length);
  if (pass > 0) title += std::string(kSeparator) + Tr("passage ", "pass ") + StationTime(pass, true);
  return title;
}

// `ui.pageScroll` is the index of the first run to draw, so the page scrolls by whole cards. The
// first one starts 165 below the page top, under the fields and buttons that DrawHistoryPage
// places.
void DrawHistoryCards(int x, int y, int w, int h) {
  TimedPart timed(FramePart::Lists);
  JsonRef history = ArrayAt(bridge.root(), ipc::state::kHistory);
  int r = y + 165;
  // The limit leaves room for the 82-unit card and 8 units below it. With h = 600 the cards start
  // at 165, 257, 349 and 441; the next, at 533, is past 510.
  for (int s = ui.pageScroll; s < CountOf(history) && r <= y + h - 90; ++s, r += 92) {
    JsonRef run = ElementAt(history, s);
    DrawCard(x, r, w, 82, "");
    DrawLabel(HistoryTitle(run), x + 18, r + 12, kMain, kTextFont, w - 36);
    // Bytes are divided by 2^20, so 157286400 reads "150.0 MiB".
    DrawLabel(TextAt(run, ipc::history_entry::kStatus) + "   \xC2\xB7   " +
                  Fixed(NumberAt(run, ipc::history_entry::kBytes) / 1048576.0, 1) + " MiB IQ   \xC2\xB7   " +
                  std::to_string(CountOf(ArrayAt(run, ipc::history_entry::kImages))) + " images",
              x + 18, r + 47, kSecondary, kBodyFont, w - 36);
  }
  // Tests the history itself and not whether a card was drawn, so a page scrolled past its end
  // does not claim to be empty. Here `r` is still at the first card's place.
  if (CountOf(history) == 0)
    DrawLabel(Tr("Aucune réception enregistrée.", "No recorded reception."), x + 20, r + 20, kSecondary, kTextFont, 0);
}

}  // namespace

void DrawCatalogPage(int x, int y, int w, int h) {
  SKYVANE_MARK();
  DrawCatalogList(x, y, h);
  DrawRecordCard(x, y, w, h);
}

void DrawHistoryPage(int x, int y, int w, int h) {
  SKYVANE_MARK();
  JsonRef root = bridge.root();
  DrawLabeledField(Action::kIqPathField, "iq_path",
                   Tr("Importer IQ brut, WAV IQ, softbits .s ou CADU \xC2\xB7 satellite dans Réception automatique",
                      "Import raw IQ, IQ WAV, .s softbits or CADU \xC2\xB7 choose satellite in Automatic reception"),
                   x, y, w - 240);
  DrawActionButton(Action::kDecodeFile, Tr("Décoder ce fichier", "Decode this file"), x + w - 220, y + 23, 220, true,
                   true);
  // The last capture can be decoded once a session object exists and neither a capture nor a
  // decode is running. The member is tested for presence first because is_object() is called
  // through it.
  bool canDecodeLast = Member(root, ipc::state::kSession) && Member(root, ipc::state::kSession)->is_object() &&
                       !FlagAt(root, ipc::state::kCapturing) && !FlagAt(root, ipc::state::kDecoding);
  DrawActionButton(196, Tr("Décoder la dernière capture", "Decode last capture"), x, y + 70, 280, false, canDecodeLast);
  DrawLabeledField(
      Action::kDecoderDateField, ipc::config::kDecoderDate,
      Tr("Date UTC archive YYYY-MM-DD (vide = date fichier)", "Archive UTC date YYYY-MM-DD (blank = file date)"),
      x + 310, y + 68, 420);
  DrawActionButton(Action::kApplyDecoderDate, Tr("Appliquer la date", "Apply date"), x + w - 220, y + 90, 220, false,
                   true);
  DrawHistoryCards(x, y, w, h);
}

}  // namespace skyvane
