/*
 * Starts child processes and checks, signals and reaps them without blocking. Children get no
 * input, and their output goes to a log or is discarded. Desktop openers wait in a list until
 * FinishedOpenings collects their exit status; the list has no lock, so its two users must not run
 * at the same time.
 */
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skyvane::platform {
namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::string& logPath, bool searchPath) {
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argvStore, which must not change until the spawn call is done.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* log = logPath.empty() ? "/dev/null" : logPath.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in order: output must be open before errors are joined to it, and a relative
  // log path is resolved before the change of folder below.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group: a terminal's Ctrl+C reaches the window, which then
  // shuts the worker down in order, rather than killing both at once.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child's own pid.
  posix_spawnattr_setpgroup(&attributes, 0);

  pid_t pid = -1;
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The spawn calls return an error number, and pid counts only when that is 0.
  return rc == 0 ? pid : -1;
}

}  // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& logPath) {
  return Spawn(program, args, cwd, logPath, false);
}

bool ProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  int status = 0;
  // Returns 0 while the child runs; once it has ended, this call also reaps it.
  pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) return true;
  // ECHILD means the process is not an unreaped child of ours; signal 0 sends nothing and only
  // tests the pid.
  if (r < 0 && errno == ECHILD) return kill(pid, 0) == 0;
  return false;
}

namespace {
struct Opener {
  pid_t pid;
  std::string target;
};
// Openers still running or not yet looked at; the window never waits for
// one, it looks at them now and then (FailedOpenings).
std::vector<Opener> openers;
}  // namespace
// Zero or a negative pid would make kill address whole groups of processes, so both are refused.
bool StopProcess(pid_t pid, bool force) { return pid > 0 && kill(pid, force ? SIGKILL : SIGTERM) == 0; }

bool OpenWithDesktop(const std::string& target) {
  pid_t pid = Spawn("xdg-open", {target}, "", "", true);
  if (pid < 0) return false;
  openers.push_back({pid, target});
  return true;
}

std::vector<FinishedOpening> FinishedOpenings() {
  std::vector<FinishedOpening> finished;
  // Reaps and records while it tests; std::remove_if applies it exactly once to each opener, so no
  // result is lost or doubled.
  auto ended = [&](const Opener& o) {
    int status = 0;
    pid_t r = waitpid(o.pid, &status, WNOHANG);
    if (r == 0) return false;
    // Death by a signal or a failed waitpid counts as an unsuccessful opening.
    finished.push_back({o.target, r == o.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0});
    return true;
  };
  openers.erase(std::remove_if(openers.begin(), openers.end(), ended), openers.end());
  return finished;
}

}  // namespace skyvane::platform
