#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace skyvane::platform {

// Starts program with args (argv[1..]) in folder cwd, stdin from /dev/null and
// stdout/stderr appended to logPath (or /dev/null when it cannot be opened).
// Returns the process id, or -1 when the start failed.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, const std::string& logPath);
// True while the process has not exited; reaps it once it has.
bool ProcessRunning(pid_t pid);
// Asks a process to end (SIGTERM), or ends it at once (SIGKILL) with force.
bool StopProcess(pid_t pid, bool force);
// Opens a file, folder or address with the desktop's default handler
// ("xdg-open" with the path as its one argument, never through a shell).
// False when no opener could be started.
bool OpenWithDesktop(const std::string& target);
// Openers that have ended since the last call, with whether they managed
// (an opener fails when no application takes the file, say).
struct FinishedOpening {
  std::string target;
  bool opened;
};
std::vector<FinishedOpening> FinishedOpenings();

}  // namespace skyvane::platform
