/*
 * Hands targets to the desktop and turns failures into notices: one known at once is reported by
 * the opening call, a later one when finished openings are polled.
 */
#include "core/Opener.h"

#include "core/Model.h"
#include "core/Program.h"
#include "platform/Process.h"

namespace skyvane {

void OpenForOperator(const std::string& target) {
  if (!platform::OpenWithDesktop(target))
    Notice(Tr("Aucun programme d'ouverture (xdg-utils) : ", "No opener installed (xdg-utils): ") + target);
}

void ReportFailedOpenings() {
  for (const auto& finished : platform::FinishedOpenings()) {
    if (finished.opened) continue;
    Notice(Tr("Ouverture impossible : ", "Cannot open: ") + finished.target);
    program.redrawNeeded = true;
  }
}

}  // namespace skyvane
