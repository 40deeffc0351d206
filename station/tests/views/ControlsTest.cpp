/*
 * Tests hit areas, text field editing and the drawing of buttons without any page around them.
 * Three fields are set up for each test, and keys and text go straight to the focused field
 * through one editing function. Fields, focus, caret, select-all flag and hit areas live in the
 * shared `controls` state, so the steps within a test depend on their order. Focusing selects the
 * whole text, and a test that wants to edit inside it presses Home or End first.
 */
#include "tests/StationTestSupport.h"

#include "platform/Window.h"

namespace skyvane::testing {
namespace {

using platform::Key;

class ControlsTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    // Needs the canvas of the base class, so the base set-up runs first.
    BeginDrawing(*canvas_);
    controls.fields.Set("a", "alpha", false);
    controls.fields.Set("b", "beta", false);
    controls.fields.Set("c", "gamma", true);
  }
  void Edit(Key key, bool control = false, char letter = 0) { EditFocusedField(control, key, letter, ""); }
  void Typed(const std::string& s) { EditFocusedField(false, Key::None, 0, s); }
  // With no focus it reads field "b", the one that most tests edit.
  std::string Text() const { return controls.fields.Text(controls.focused.empty() ? "b" : controls.focused); }
};

TEST_F(ControlsTest, LaterAreaWinsTheHitTest) {
  AddHitArea(Action::kMapPage, 0, 0, 100, 100);
  AddHitArea(Action::kPassesPage, 50, 50, 100, 100);
  // The areas overlap from 50 to 99. The one added last wins there, so whatever is drawn on top
  // also receives the click.
  EXPECT_EQ(HitTest(75, 75), 2);
  EXPECT_EQ(HitTest(10, 10), 1);
  // The second area starts at 50 and is 100 wide, so 149 is the last position inside and 150 the
  // first outside.
  EXPECT_EQ(HitTest(150, 150), -1) << "right and bottom edges are outside";
  EXPECT_EQ(HitTest(149, 149), 2);
}

TEST_F(ControlsTest, FocusSelectsAllSoTypingReplaces) {
  FocusField("b");
  EXPECT_EQ(controls.caret, 4);
  Typed("5");
  EXPECT_EQ(Text(), "5");
  FocusField("b");
  // While everything is selected, Backspace empties the field instead of removing one character,
  // and the selection ends with it.
  Edit(Key::Backspace);
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(controls.selectAll);
  controls.fields.SetText("b", "beta");
  FocusField("b");
  Edit(Key::Delete);
  EXPECT_EQ(Text(), "");
}

TEST_F(ControlsTest, CaretMovesStayInsideTheText) {
  FocusField("b");
  // Home also ends the selection; otherwise the "x" typed below would replace "beta" instead of
  // going in front of it.
  Edit(Key::Home);
  Edit(Key::Left);
  EXPECT_EQ(controls.caret, 0);
  Typed("x");
  EXPECT_EQ(Text(), "xbeta");
  Edit(Key::End);
  Edit(Key::Right);
  EXPECT_EQ(controls.caret, 5);
  Edit(Key::Delete);
  EXPECT_EQ(Text(), "xbeta");
  Edit(Key::Backspace);
  EXPECT_EQ(Text(), "xbet");
  // The caret goes from 4 to 3 in "xbet". Delete then removes the "t" after it and leaves the
  // caret at 3.
  Edit(Key::Left);
  Edit(Key::Delete);
  EXPECT_EQ(Text(), "xbe");
  EXPECT_EQ(controls.caret, 3);
}

TEST_F(ControlsTest, MultibyteCharactersEditAsOne) {
  // In UTF-8 these two characters take two and three bytes. Backspace has to remove all three
  // bytes of the last one, and the caret counts characters: 1 after typing "ü", not 2.
  controls.fields.SetText("b", "é€");
  FocusField("b");
  Edit(Key::End);
  Edit(Key::Backspace);
  EXPECT_EQ(Text(), "é");
  Edit(Key::Home);
  Typed("ü");
  EXPECT_EQ(Text(), "üé");
  EXPECT_EQ(controls.caret, 1);
}

TEST_F(ControlsTest, ClipboardRules) {
  platform::SetClipboardText("unchanged");
  FocusField("b");
  Edit(Key::End);  // select-all off
  Edit(Key::None, true, 'C');
  EXPECT_EQ(platform::ClipboardText(), "unchanged") << "copy needs select-all";
  Edit(Key::None, true, 'A');
  Edit(Key::None, true, 'C');
  EXPECT_EQ(platform::ClipboardText(), "beta");
  Edit(Key::None, true, 'X');
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(platform::ClipboardText(), "beta");

  // Line breaks are removed, not turned into blanks, because a field holds a single line.
  platform::SetClipboardText("line one\r\nline two\n");
  Edit(Key::None, true, 'V');
  EXPECT_EQ(Text(), "line oneline two");
  platform::SetClipboardText("");
  Edit(Key::None, true, 'V');
  EXPECT_EQ(Text(), "line oneline two");
}

TEST_F(ControlsTest, PasteAndFieldLimits) {
  FocusField("b");
  // One paste takes at most 4096 characters and the field holds at most 8192. The first paste
  // replaces the selected "beta", so it gives exactly 4096; the second fills the field and the
  // third adds nothing.
  platform::SetClipboardText(std::string(5000, 'x'));
  Edit(Key::None, true, 'V');
  EXPECT_EQ(Text().size(), 4096u);
  Edit(Key::None, true, 'V');
  Edit(Key::None, true, 'V');
  EXPECT_EQ(Text().size(), 8192u);
  EXPECT_EQ(controls.caret, 8192);
}

TEST_F(ControlsTest, TabMovesToFirstOtherFieldInListOrder) {
  AddHitArea(1001, 0, 0, 10, 10, "a");
  // The text of a hit area is either a field name or a tooltip. This one names no field, so Tab
  // must pass over it.
  AddHitArea(Action::kRefresh, 0, 0, 10, 10, "tooltip");
  AddHitArea(1002, 0, 20, 10, 10, "b");
  AddHitArea(1003, 0, 40, 10, 10, "c");
  FocusField("b");
  Edit(Key::Tab);
  EXPECT_EQ(controls.focused, "a");
  // The search starts at the front of the list again and takes the first field other than the
  // focused one. From "a" that is "b", so the focus goes between these two and does not reach "c".
  Edit(Key::Tab);
  EXPECT_EQ(controls.focused, "b");
  EXPECT_TRUE(controls.selectAll);

  ClearHitAreas();
  AddHitArea(1002, 0, 20, 10, 10, "b");
  Edit(Key::Tab);
  EXPECT_EQ(controls.focused, "b") << "a lone field keeps the focus";
}

TEST_F(ControlsTest, EnterAndEscapeKeepTheText) {
  FocusField("b");
  Typed("new");
  Edit(Key::Enter);
  EXPECT_EQ(controls.focused, "");
  EXPECT_EQ(controls.fields.Text("b"), "new");
  // Typing into a name that has no field must not create one.
  FocusField("unknown");
  Typed("ignored");
  EXPECT_EQ(controls.fields.Find("unknown"), nullptr);
}

TEST_F(ControlsTest, ButtonsRegisterOnlyWhenEnabled) {
  // In this call and the next, `true` is the accent and `false` the enabled flag. A disabled
  // control is drawn but leaves no hit area, so clicks cannot reach it.
  DrawActionButton(Action::kScanReceiver, "Scan", 10, 10, 100, true, false, "tip");
  DrawButton(Action::kToggleAgc, "Go", 10, 60, 100, 30, true, false);
  DrawIconButton(Action::kApplyReceiver, 0xE713, 10, 100, 30, false, "tip");
  DrawCheckbox(Action::kMonitor, "Check", true, 10, 140, 100, false);
  EXPECT_TRUE(controls.hitAreas.empty());
  DrawRadio(Action::kRecord, "Radio", false, 10, 180, 100);
  DrawLabeledField(Action::kStationNameField, "a", "Label", 10, 220, 200);
  ASSERT_EQ(controls.hitAreas.size(), 2u);
  // The label takes the first 23 units from y = 220. Just the box below it, 35 high, can be
  // clicked.
  EXPECT_EQ(controls.hitAreas[1].y, 243);
  EXPECT_EQ(controls.hitAreas[1].h, 35);
  EXPECT_EQ(controls.hitAreas[1].text, "a");
}

TEST_F(ControlsTest, ButtonFaces) {
  // Disabled accent: #32404D face, grey text, even with the accent flag.
  auto near = [](Rgb actual, Rgb expected) {
    // Compares red, green and blue separately and allows a difference of 3 in each, which leaves
    // room for the gradient: 0x35 still passes for 0x32, 0x36 does not.
    for (int shift : {16, 8, 0})
      if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 3) return false;
    return true;
  };
  DrawActionButton(Action::kScanReceiver, "", 10, 10, 100, true, false);
  EXPECT_TRUE(near(canvas_->PixelAt(60, 11), 0x32404D)) << std::hex << canvas_->PixelAt(60, 11);
  // Hovered primary button: grey top, orange bottom.
  controls.hoverId = 151;
  // The hover id is set by hand because no pointer event is sent; it has to match the id of this
  // button.
  DrawButton(Action::kToggleAgc, "", 10, 100, 100, 40, true, true);
  // (The outline covers rows 100 and 139; the face rows sit between.)
  EXPECT_TRUE(near(canvas_->PixelAt(60, 101), 0x3F4A52)) << std::hex << canvas_->PixelAt(60, 101);
  EXPECT_TRUE(near(canvas_->PixelAt(60, 138), 0xD6750B)) << std::hex << canvas_->PixelAt(60, 138);
}

}  // namespace
}  // namespace skyvane::testing
