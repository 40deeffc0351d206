#pragma once
// The Satellite Catalog page (list and record card) and the History page
// (decoding of recorded files and the archive of receptions).

namespace skyvane {

void DrawCatalogPage(int x, int y, int w, int h);
void DrawHistoryPage(int x, int y, int w, int h);

}  // namespace skyvane
