#pragma once
// Hit areas, the custom-drawn controls, the edit-field table and the text
// editing of the focused field.
#include "platform/Input.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace skyvane {

struct HitArea {
  int id = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;  // tooltip below the field block, field key inside it
};

struct EditField {
  std::string text;
  std::string key;
  bool numeric = false;
};

// Edit-field table in insertion order (the order the form is sent in).
class EditFieldTable {
 public:
  void Clear() { fields_.clear(); }
  void Set(const std::string& key, const std::string& text, bool numeric);
  EditField* Find(const std::string& key);
  const EditField* Find(const std::string& key) const;
  // Text of a field, empty when it does not exist.
  std::string Text(const std::string& key) const;
  // Sets the text of an existing field, or adds a text field.
  void SetText(const std::string& key, const std::string& text);
  const std::vector<EditField>& All() const { return fields_; }

 private:
  std::vector<EditField> fields_;
};

struct ControlsState {
  std::vector<HitArea> hitAreas;
  EditFieldTable fields;
  std::string focused;  // key of the focused field, empty none
  int caret = 0;        // in characters
  bool selectAll = false;
  int hoverId = -1;
};
extern ControlsState& controls;  // in the station context, app/Station.h

inline constexpr size_t kInsertLimit = 4096;
inline constexpr size_t kFieldLimit = 8192;

void ClearHitAreas();
void AddHitArea(int id, int x, int y, int w, int h, std::string_view text = "");
int HitTest(int x, int y);
const HitArea* FindHitArea(int id);

void DrawButton(int id, std::string_view label, int x, int y, int w, int h, bool primary, bool enabled);
void DrawActionButton(int id, std::string_view label, int x, int y, int w, bool accent, bool enabled,
                      std::string_view tooltip = "");
void DrawIconButton(int id, uint32_t glyph, int x, int y, int size, bool enabled, std::string_view tooltip = "");
void DrawCheckbox(int id, std::string_view label, bool checked, int x, int y, int w, bool enabled);
void DrawRadio(int id, std::string_view label, bool selected, int x, int y, int w);
void DrawInputBox(int id, const std::string& key, int x, int y, int w, int h, bool enabled);
void DrawLabeledField(int id, const std::string& key, std::string_view label, int x, int y, int w);
// A panel: a card frame without title.
void DrawPanel(int x, int y, int w, int h);

// Focuses a field: caret at the end, whole text selected.
void FocusField(const std::string& key);
void ClearFocus();
// Text editing of the focused field; typed text arrives with Key::None.
void EditFocusedField(bool control, platform::Key key, char letter, const std::string& typed);

// Character count of UTF-8 text and byte offset of a character index.
size_t CharacterCount(std::string_view text);
size_t ByteOffset(std::string_view text, size_t characters);

}  // namespace skyvane
