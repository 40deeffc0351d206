/*
 * Draws the station's controls and edits the text of the focused field, all through the shared
 * `controls` state. Drawing a control that can be used also records its rectangle and id as a hit
 * area, so the painted page and the clickable page come from the same pass. HitTest turns a point
 * into an id, and the draw functions compare ids with controls.hoverId for the hover tint. Field
 * texts live in controls.fields under a key; FocusField picks one, EditFocusedField changes it,
 * and the next drawing reads it back. Caret positions count characters, while the strings are
 * UTF-8 bytes.
 */
#include "views/Controls.h"

#include "core/Actions.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "views/Theme.h"

#include <algorithm>

namespace skyvane {

// A known key is overwritten in place, so a field keeps its position in the table and a key never
// appears twice by way of this method.
void EditFieldTable::Set(const std::string& key, const std::string& text, bool numeric) {
  if (EditField* f = Find(key)) {
    f->text = text;
    f->numeric = numeric;
    return;
  }
  fields_.push_back({text, key, numeric});
}

// The pointer leads into the vector: adding a field or clearing the table can leave it dangling,
// so use it at once and do not store it.
EditField* EditFieldTable::Find(const std::string& key) {
  for (auto& f : fields_)
    if (f.key == key) return &f;
  return nullptr;
}

const EditField* EditFieldTable::Find(const std::string& key) const {
  for (const auto& f : fields_)
    if (f.key == key) return &f;
  return nullptr;
}

std::string EditFieldTable::Text(const std::string& key) const {
  const EditField* f = Find(key);
  return f ? f->text : std::string();
}

// An existing field keeps its numeric flag here, unlike with Set, which replaces it.
void EditFieldTable::SetText(const std::string& key, const std::string& text) {
  if (EditField* f = Find(key))
    f->text = text;
  else
    Set(key, text, false);
}

size_t CharacterCount(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
  // points: "Élév." is 7 bytes but 5 characters.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Walks to the lead byte of the wanted character, so a cut there never splits a sequence. In "é9",
// character 1 starts at byte 2. An index at or past the end gives the byte size, which makes it
// usable as an end position.
size_t ByteOffset(std::string_view text, size_t characters) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == characters) return i;
      ++seen;
    }
  }
  return text.size();
}

namespace {
bool Hovered(int id) { return controls.hoverId == id; }

std::string FirstCharacters(std::string_view text, size_t n) { return std::string(text.substr(0, ByteOffset(text, n))); }
}  // namespace

// Areas are only ever appended by the draw functions, so without this call before a redraw those
// of the earlier drawing would still be hit.
void ClearHitAreas() { controls.hitAreas.clear(); }

void AddHitArea(int id, int x, int y, int w, int h, std::string_view text) {
  controls.hitAreas.push_back({id, x, y, w, h, std::string(text)});
}

// The last match wins, so an area added later lies on top of an earlier one. Right and lower edges
// are exclusive, and -1 means nothing was hit.
int HitTest(int x, int y) {
  int id = -1;
  for (const auto& a : controls.hitAreas)
    if (x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h) id = a.id;
  return id;
}

const HitArea* FindHitArea(int id) {
  for (const auto& a : controls.hitAreas)
    if (a.id == id) return &a;
  return nullptr;
}

void DrawButton(int id, std::string_view label, int x, int y, int w, int h, bool primary, bool enabled) {
  Rgb top = 0x2B353F, bottom = 0x192129, text = 0xF1F5F8;
  if (primary) top = 0xFF941F, bottom = 0xDC7708, text = 0x070D14;
  if (!enabled) text = 0x6A7177;
  if (Hovered(id) && enabled) top = 0x394855;
  GradientRoundRect(x, y, w, h, top, bottom, 4);
  StrokeRoundRect(x, y, w, h, 0x42505D, 4);
  DrawLabel(label, x + 10, y + (h - 17) / 2, text, kBodyFont, w - 17);
  if (enabled) AddHitArea(id, x, y, w, h);
}

void DrawActionButton(int id, std::string_view label, int x, int y, int w, bool accent, bool enabled,
                      std::string_view tooltip) {
  Rgb base = accent ? 0xFF941F : 0x202A34, text = 0xF1F5F8;
  auto channel = [](Rgb c, int shift) { return int((c >> shift) & 0xFF); };
  auto make = [](int r, int g, int b) { return Rgb((r << 16) | (g << 8) | b); };
  // Each channel is capped at 255 before packing, because a carry would spill into the
  // neighbouring bits: the accent's red 255 + 15 stays 255, while its green goes from 148 to 163.
  if (Hovered(id) && enabled)
    base = make(std::min(255, channel(base, 16) + 15), std::min(255, channel(base, 8) + 15),
                std::min(255, channel(base, 0) + 15));
  if (!enabled) base = 0x32404D, text = 0xA7B1B7;
  int r = channel(base, 16), g = channel(base, 8), b = channel(base, 0);
  GradientRoundRect(x, y, w, 36, base, make(std::max(0, r - 13), std::max(0, g - 12), std::max(0, b - 10)), 5);
  StrokeRoundRect(x, y, w, 36, make(std::min(255, r + 24), std::min(255, g + 24), std::min(255, b + 24)), 5);
  DrawLabel(label, x + 12, y + 7, text, kTextFont, w - 20);
  if (accent && enabled) DrawLabel(label, x + 12, y + 7, 0x070D14, kTextFont, w - 20);
  if (enabled) AddHitArea(id, x, y, w, 36, tooltip);
}

void DrawIconButton(int id, uint32_t glyph, int x, int y, int size, bool enabled, std::string_view tooltip) {
  GradientRoundRect(x, y, size, size, 0x28333D, 0x161E25, 4);
  StrokeRoundRect(x, y, size, size, 0x3F5060, 4);
  DrawGlyph(glyph, x + 6, y + 6, enabled ? 0xF1F5F8 : 0xA7B1B7, true);
  if (enabled) AddHitArea(id, x, y, size, size, tooltip);
}

void DrawCheckbox(int id, std::string_view label, bool checked, int x, int y, int w, bool enabled) {
  FillRoundRect(x, y + 2, 15, 15, 0x0D1217, 2);
  StrokeRoundRect(x, y + 2, 15, 15, 0x5E7284, 2);
  if (checked) {
    FillRoundRect(x, y + 2, 15, 15, 0xFF941F, 2);
    DrawLine(x + 3, y + 9, x + 6, y + 12, 0x070D14);
    DrawLine(x + 6, y + 12, x + 12, y + 5, 0x070D14);
  }
  DrawLabel(label, x + 23, y, enabled ? 0xF1F5F8 : 0xA7B1B7, kBodyFont, w - 25);
  // The area spans the label as well as the box, so a click on the text counts too.
  if (enabled) AddHitArea(id, x, y, w, 22);
}

void DrawRadio(int id, std::string_view label, bool selected, int x, int y, int w) {
  FillRoundRect(x, y + 3, 18, 18, 0x202A34, 3);
  if (selected) FillRoundRect(x + 3, y + 6, 12, 12, 0xFF941F, 2);
  DrawLabel(label, x + 28, y, 0xF1F5F8, kTextFont, w - 30);
  AddHitArea(id, x, y, w, 28);
}

void DrawInputBox(int id, const std::string& key, int x, int y, int w, int h, bool enabled) {
  GradientRoundRect(x, y, w, h, 0x080C10, 0x141D25, 3);
  StrokeRoundRect(x, y, w, h, 0x405464, 3);
  // Centred on the box's height as the placeholders are (a body-font line
  // is 18 units high; a box of the usual 26 units puts it 4 units down).
  DrawLabel(controls.fields.Text(key), x + 7, y + (h - 18) / 2, enabled ? 0xF1F5F8 : 0xA7B1B7, kBodyFont, w - 15);
  if (enabled && controls.focused == key) StrokeRoundRect(x, y, w, h, 0xFF941F, 3);
  if (enabled) AddHitArea(id, x, y, w, h, key);
}

void DrawLabeledField(int id, const std::string& key, std::string_view label, int x, int y, int w) {
  // An empty controls.focused means no focus, so a field with an empty key must not compare equal
  // to it.
  bool focused = !key.empty() && controls.focused == key;
  DrawLabel(label, x, y, 0xA7B1B7, kBodyFont, w);
  FillRoundRect(x, y + 23, w, 35, focused ? 0x32404D : 0x202A34, 5);
  std::string text = controls.fields.Text(key);
  DrawLabel(text, x + 10, y + 30, 0xF1F5F8, kTextFont, w - 20);
  if (focused) {
    if (controls.selectAll) {
      theme.canvas->StrokeRoundRect(ScaleX(x + 6), ScaleY(y + 27), ScaleX(w - 12), ScaleY(27), 2, 2, 0xFF941F);
    } else if (platform::MonotonicMs() % 1000 < 600) {
      // The caret shows for the first 600 ms of each second. Its place is the drawn width of the
      // characters before it, and it is left out once it would pass the right edge of the box.
      int cx = x + 10 + TextWidth(FirstCharacters(text, size_t(controls.caret)), kTextFont);
      if (cx < x + w - 5) DrawLine(cx, y + 29, cx, y + 51, 0xFF941F);
    }
  }
  AddHitArea(id, x, y + 23, w, 35, key);
}

void DrawPanel(int x, int y, int w, int h) { DrawCard(x, y, w, h, ""); }

// The caret is taken from the stored text, so the field should be in the table first; for an
// unknown key it becomes 0.
void FocusField(const std::string& key) {
  controls.focused = key;
  controls.caret = int(CharacterCount(controls.fields.Text(key)));
  controls.selectAll = true;
}

void ClearFocus() {
  controls.focused.clear();
  controls.caret = 0;
  controls.selectAll = false;
}

void EditFocusedField(bool control, platform::Key key, char letter, const std::string& typed) {
  using platform::Key;
  if (controls.focused.empty()) return;
  EditField* field = controls.fields.Find(controls.focused);
  if (!field) return;
  // Editing works on a copy, which is stored back at the end or before an early return that ends
  // the editing.
  std::string text = field->text;
  std::string insert;
  int length = int(CharacterCount(text));
  int& caret = controls.caret;
  // The text may have been replaced since the last key, so the caret is brought back into range
  // before it is used as an index.
  caret = std::clamp(caret, 0, length);

  auto eraseAll = [&] {
    text.clear();
    caret = 0;
    controls.selectAll = false;
  };

  if (control) {
    if (letter == 'A') {
      controls.selectAll = true;
    } else if (letter == 'C') {
      if (controls.selectAll) platform::SetClipboardText(text);
    } else if (letter == 'V') {
      // Line breaks are dropped from pasted text, which keeps the field on a single line.
      for (char c : platform::ClipboardText())
        if (c != '\r' && c != '\n') insert += c;
    } else if (letter == 'X') {
      if (controls.selectAll) {
        platform::SetClipboardText(text);
        eraseAll();
      }
    }
  } else {
    // Typed text is taken only without the control key, so a shortcut letter never lands in the
    // field.
    insert = typed;
    switch (key) {
      case Key::Left: caret = std::max(0, caret - 1), controls.selectAll = false; break;
      case Key::Right: caret = std::min(length, caret + 1), controls.selectAll = false; break;
      case Key::Home: caret = 0, controls.selectAll = false; break;
      case Key::End: caret = length, controls.selectAll = false; break;
      case Key::Backspace:
        if (controls.selectAll) {
          eraseAll();
        } else if (caret > 0) {
          // Both ends are converted to bytes, so all bytes of the character go: behind "é" two
          // bytes are erased and the caret moves back by one.
          size_t from = ByteOffset(text, size_t(caret - 1)), to = ByteOffset(text, size_t(caret));
          text.erase(from, to - from);
          --caret;
        }
        break;
      case Key::Delete:
        if (controls.selectAll) {
          eraseAll();
        } else if (caret < length) {
          size_t from = ByteOffset(text, size_t(caret)), to = ByteOffset(text, size_t(caret + 1));
          text.erase(from, to - from);
        }
        break;
      case Key::Escape:
      case Key::Enter:
        // Both keys keep the text and merely end the editing; Escape does not restore an earlier
        // value.
        field->text = text;
        controls.focused.clear();
        controls.selectAll = false;
        return;
      case Key::Tab:
        for (const auto& a : controls.hitAreas) {
          if (InRange(a.id, Action::kField, Action::kFieldLast) && a.text != controls.focused) {
            field->text = text;
            FocusField(a.text);
            return;
          }
        }
        return;
      default: break;
    }
  }

  if (!insert.empty()) {
    if (controls.selectAll) eraseAll();
    // The limit counts characters, and the cut falls on a character boundary, so a long paste
    // stays valid UTF-8 if it was so before.
    if (CharacterCount(insert) > kInsertLimit) insert = FirstCharacters(insert, kInsertLimit);
    size_t at = ByteOffset(text, size_t(caret));
    text.insert(at, insert);
    caret += int(CharacterCount(insert));
  }
  if (!controls.focused.empty()) {
    // Text beyond the limit is lost from the end, wherever the insertion was made. With 8000
    // characters and 300 added at the end, 8300 are cut to 8192 and the caret follows from 8300 to
    // 8192.
    if (CharacterCount(text) > kFieldLimit) text = FirstCharacters(text, kFieldLimit);
    field->text = text;
    caret = std::min(caret, int(CharacterCount(field->text)));
  }
}

}  // namespace skyvane
