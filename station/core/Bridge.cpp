/*
 * Exchanges files with the worker and looks after its process. Each command is built by NewCommand
 * and leaves through WriteCommand as a JSON file of its own, while PollState reads the state file
 * and AdoptStateDocument makes it current. LaunchWorker records the process in program.workerPid;
 * RestartWorker only opens a restart, which WatchWorker then carries through over later ticks
 * using the flags in bridge.
 */
#include "core/Bridge.h"

#include "core/Ipc.h"
#include "core/Program.h"
#include "platform/Clock.h"
#include "platform/CrashHandler.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <cstdio>

namespace skyvane {
namespace {
constexpr const char* kUnit = "Bridge";
constexpr int64_t kStopGraceMs = 8000;  // then a worker that was asked to stop is ended

std::string InInstallation(const char* relative) { return program.installFolder + relative; }
}  // namespace

Json NewCommand(const char* action) { return Json{{ipc::command_file::kActionMember, action}}; }

std::string CommandFileName(int64_t utcSeconds, int counter) {
  char name[64];
  // Zero padding gives the numbers a fixed width, so names sort in the order of sending; within
  // one second the counter decides.
  snprintf(name, sizeof name, "%0*lld-%0*d", ipc::command_file::kSecondsDigits, (long long)utcSeconds,
           ipc::command_file::kCounterDigits, counter);
  return name;
}

void WriteCommand(const Json& command) {
  SKYVANE_MARK();
  // Counted up even if the write then fails, so a run does not use the same number twice.
  ++bridge.commandCounter;
  std::string base =
      InInstallation(ipc::files::kCommandFolder) + "/" + CommandFileName(UtcNow(), bridge.commandCounter);
  std::string pending = base + ipc::command_file::kPendingExtension;
  // Bytes that are not valid UTF-8 are replaced, where the default dump would throw.
  if (!platform::WriteWholeFile(pending, command.dump(-1, ' ', false, Json::error_handler_t::replace))) {
    Notice(Tr("Écriture IPC impossible", "Cannot write IPC command"));
    return;
  }
  // The final name appears only once the content is complete, so a reader looking for it never
  // meets half a command. A file already under that name is kept and the operator is told.
  if (!platform::MoveWithoutReplacing(pending, base + ipc::command_file::kExtension))
    Notice(Tr("Commande non envoyée", "Command could not be sent"));
}

void SendCommand(const char* action) { WriteCommand(NewCommand(action)); }

void SendCommandText(const char* action, const char* key, const std::string& text) {
  Json c = NewCommand(action);
  c[key] = text;
  WriteCommand(c);
}

void SendCommandFlag(const char* action, const char* key, bool flag) {
  Json c = NewCommand(action);
  c[key] = flag;
  WriteCommand(c);
}

void SendCommandNumber(const char* action, const char* key, double number) {
  Json c = NewCommand(action);
  c[key] = number;
  WriteCommand(c);
}

void SendSetting(const std::string& key, const std::string& text, bool asNumber, bool asFlag) {
  Json command = NewCommand(ipc::action::kSettings);
  Json values = Json::object();
  // The flag wins when both switches are set. The cast drops the fraction, so 0.5 counts as false
  // and 2 as true.
  if (asFlag)
    values[key] = static_cast<long long>(LeadingNumber(text)) != 0;
  else if (asNumber)
    values[key] = LeadingNumber(text);
  else
    values[key] = text;
  command[ipc::param::kValues] = std::move(values);
  WriteCommand(command);
}

bool LaunchWorker() {
  SKYVANE_MARK();
  // The bundled interpreter comes first, then the one named in the runtime file. An unreadable or
  // malformed file leaves the name empty, which ends in the notice below.
  std::string interpreter = InInstallation(ipc::files::kBundledInterpreter);
  if (!platform::FileExists(interpreter)) {
    interpreter.clear();
    if (auto text = platform::ReadWholeFile(InInstallation(ipc::files::kRuntimeFile))) {
      Json runtime = Json::parse(*text, nullptr, false);
      if (!runtime.is_discarded()) interpreter = TextAt(&runtime, "python");
    }
  }
  if (interpreter.empty() || !platform::FileExists(interpreter)) {
    Notice(Tr("Python introuvable : exécuter scripts/setup", "Python missing: run scripts/setup"));
    return false;
  }
  // Made before the start because the worker's log file goes into this folder.
  platform::MakeFolders(InInstallation("Data/logs"));
  pid_t pid = platform::StartProcess(interpreter, {InInstallation(ipc::files::kServiceScript)}, program.installFolder,
                                     InInstallation(ipc::files::kServiceLog));
  if (pid < 0) {
    Notice(Tr("Impossible de lancer le moteur", "Cannot start worker"));
    return false;
  }
  program.workerPid = pid;
  return true;
}

void WatchWorker() {
  if (program.workerPid >= 0 && !platform::ProcessRunning(program.workerPid)) program.workerPid = -1;
  if (!bridge.restartPending || program.shuttingDown) return;
  if (bridge.restartLaunched) {
    // Done when the new worker speaks; over, so that it can be tried again, when it died.
    if (StateFresh() || program.workerPid < 0) bridge.restartPending = bridge.restartLaunched = false;
  } else if (program.workerPid < 0) {
    // A failed launch closes the restart as well, so its notice is not repeated on every tick.
    bridge.restartLaunched = LaunchWorker();
    bridge.restartPending = bridge.restartLaunched;
  } else if (platform::MonotonicMs() - bridge.restartAskedMs > kStopGraceMs) {
    // Forced this time. The launch waits for a later tick that finds the process gone, which keeps
    // two workers from overlapping.
    platform::StopProcess(program.workerPid, true);
  }
}

void RestartWorker() {
  SKYVANE_MARK();
  if (bridge.restartPending || program.shuttingDown) return;
  bridge.restartPending = true;
  bridge.restartAskedMs = platform::MonotonicMs();
  if (program.workerPid >= 0 && platform::ProcessRunning(program.workerPid))
    platform::StopProcess(program.workerPid, false);
  // Run at once so that, with no worker left, the new one starts now and not on the next tick.
  WatchWorker();
}

bool PollState() {
  SKYVANE_MARK();
  auto text = platform::ReadWholeFile(InInstallation(ipc::files::kStateFile));
  if (!text) return false;
  return AdoptStateDocument(Json::parse(*text, nullptr, false));
}

bool AdoptStateDocument(Json parsed) {
  // Only a whole object is a state document: a half-written file or any
  // other JSON value keeps the previous one.
  if (parsed.is_discarded() || !parsed.is_object()) return false;
  // Numbered across the whole run, so that no two documents share a number
  // even when the bridge starts over.
  static int64_t documents = 0;
  // Replacing the document invalidates the old config pointer, so config is set again below before
  // anything reads it. loaded must be true first, or root() would return null.
  bridge.document = std::move(parsed);
  bridge.loaded = true;
  bridge.generation = ++documents;
  JsonRef root = bridge.root();
  JsonRef config = Member(root, ipc::state::kConfig);
  bridge.config = config && config->is_object() ? config : nullptr;
  model.language = TextAt(bridge.config, ipc::config::kLanguage, "fr");
  bridge.stateTime = RoundToInteger(NumberAt(root, ipc::state::kTime));
  std::string notice = TextAt(root, ipc::state::kNotice);
  // The worker's notice is passed on only when its text changes, not with each poll that repeats
  // it.
  if (notice != bridge.lastNotice) {
    bridge.lastNotice = notice;
    Notice(notice);
  }
  return true;
}

// An age of 5 s is fresh and 6 s is not. Before the first document stateTime is 0, which counts as
// stale.
bool StateFresh() { return UtcNow() - bridge.stateTime < 6; }

}  // namespace skyvane
