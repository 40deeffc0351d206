#pragma once
#include <string>

namespace skyvane::platform {

enum class Key { None, Left, Right, Up, Down, PageUp, PageDown, Home, End, Backspace, Delete, Escape, Enter, Tab, F1, F2, F12, Other };

// One event of the main canvas, in device pixels, free of the window
// system's own types.
struct InputEvent {
  enum class Kind { MouseMove, LeftDown, LeftUp, LeftDoubleClick, RightDown, Wheel, Text, KeyDown };
  Kind kind = Kind::MouseMove;
  int x = 0, y = 0;      // pointer position, device pixels
  int wheel = 0;         // notches, positive away from the operator
  std::string text;      // typed characters (UTF-8)
  Key key = Key::None;
  char letter = 0;       // upper-case letter of a key press, for Control shortcuts
  bool control = false;
};

}  // namespace skyvane::platform
