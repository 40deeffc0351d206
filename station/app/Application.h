#pragma once
// Canvas input, the named actions, page switching, screenshots and the
// full frame.
#include "core/Actions.h"
#include "core/Interaction.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <string>
#include <vector>

namespace skyvane {

void HandleCanvasEvent(const platform::InputEvent& event);
// Answers a press on the hit area with this id (an Action or within a block).
void RunAction(int id);
void ShowPage(int page);
void TakeScreenshot();
// Files dropped on the canvas.
void HandleDroppedFiles(const std::vector<std::string>& paths);
void DrawFullFrame();
// The window system's reading of a press at a device position: border
// resizes while not maximised, caption drags on the empty title bar.
platform::HitRegion WindowHitTest(int deviceX, int deviceY);

// Content rectangle handed to a page.
Rect ContentRect(int page, int W, int H);
// Top-left of the context menu opened at a mouse position.
void ContextMenuPosition(int mouseX, int mouseY, int W, int H, int& x, int& y);
// The notice panel: bottom right, moved up above any control it would cover.
Rect NoticeRect(int W, int H);
// Tooltip rectangle for a text width at a mouse position.
Rect TooltipRect(int textWidth, int mouseX, int mouseY, int W, int H);

}  // namespace skyvane
