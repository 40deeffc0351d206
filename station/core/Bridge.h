#pragma once
// The worker bridge: launch, command files and the polled state document.
#include "core/Model.h"

#include <string>

namespace skyvane {

struct BridgeState {
  Json document;                 // last good state document
  bool loaded = false;           // a document has been read this run
  JsonRef config = nullptr;      // its "config" when that is an object
  int64_t stateTime = 0;         // its "time", rounded
  std::string lastNotice;        // last "notice" seen
  int commandCounter = 0;        // per-run counter in command names
  int64_t generation = 0;        // number of this document in the run: views cache what is drawn from one
  bool restartPending = false;   // a restart is under way, until the new worker's first document
  bool restartLaunched = false;  // ... and its new worker has been started
  int64_t restartAskedMs = 0;    // monotonic time of the restart request
  JsonRef root() const { return loaded ? &document : nullptr; }
};
extern BridgeState& bridge;  // in the station context, app/Station.h

Json NewCommand(const char* action);
// Saves the command as ".tmp" and moves it to its ".json" name.
void WriteCommand(const Json& command);
void SendCommand(const char* action);
void SendCommandText(const char* action, const char* key, const std::string& text);
void SendCommandFlag(const char* action, const char* key, bool flag);
void SendCommandNumber(const char* action, const char* key, double number);
// A one-value "settings" command: a flag (integer text, non-zero true), a
// number, or a text.
void SendSetting(const std::string& key, const std::string& text, bool asNumber = false, bool asFlag = false);
// Name (without folder) that the next command file will get.
std::string CommandFileName(int64_t utcSeconds, int counter);

// Starts the worker; true when a process was started.
bool LaunchWorker();
// Reaps the worker once it has exited (it leaves no zombie) and completes a
// restart: called by every tick.
void WatchWorker();
// The operator's restart: a worker still running is asked to stop and, once
// it has gone, a new one starts. Never two at a time, none while shutting down.
void RestartWorker();
// Reads the state document; true when a new one was loaded.
bool PollState();
// Makes a parsed document the state root, as a poll does; false (and the
// previous document kept) when it is not a JSON object.
bool AdoptStateDocument(Json parsed);
// Fresh while the document's time is less than 6 s old.
bool StateFresh();

}  // namespace skyvane
