#pragma once
// The Upcoming Passes page (the filtered, searched and sorted list of
// predicted passes with a detail card) and the Auto Reception page (arming,
// profile confirmation and the explicit queue).
#include "core/Model.h"

#include <string>
#include <vector>

namespace skyvane {

struct PassRow {
  JsonRef pass = nullptr;
  std::string name;
  double key = 0;
};

// Rows of the last list built (valid until the next build).
const std::vector<PassRow>& PassesRows();
// The pass of row `index` of the last list, or none.
JsonRef PassesRowPass(int index);

// Rebuilds the rows from the state document, the search field, the
// compatible-only filter and the sort column and direction.
void BuildPassesList();
// Status text of a pass in the list ("Unverified" ... "Stale GP").
std::string PassStatusText(JsonRef pass);
// Left edge and width of each of the eight columns inside [x, x + w).
struct ColumnSpan {
  int x, w;
};
std::vector<ColumnSpan> PassColumns(int x, int w);

void DrawPassesPage(int x, int y, int w, int h);
void DrawSchedulerPage(int x, int y, int w, int h);

}  // namespace skyvane
