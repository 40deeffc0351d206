#pragma once
// Files, folders and addresses opened for the operator by the desktop.
#include <string>

namespace skyvane {

// Opens a file, folder or address for the operator; when that fails (no
// opener installed, or none for that kind of file) a notice names it.
void OpenForOperator(const std::string& target);
// Notices for the openings that have failed since the last call.
void ReportFailedOpenings();

}  // namespace skyvane
