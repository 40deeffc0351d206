/*
 * Exercises the file exchange between station and worker: commands go out as numbered JSON files
 * in Data/ipc/commands, and a state document is polled back into bridge. The tests share the
 * globals model, bridge and program, with clocks pinned through FixUtcSeconds and FixMonotonicMs,
 * so ages and grace periods are set instead of waited for. The process tests put a shell script in
 * the worker's place and call WatchWorker over and over, because reaping a dead worker and
 * starting its delayed successor happen there. A test whose script would outlive it has to finish
 * with EndWorker.
 */
#include "tests/StationTestSupport.h"

#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace skyvane::testing {
namespace {

class BridgeTest : public StationTest {};

TEST_F(BridgeTest, CommandFilesAreNamedInSendingOrderAndCompact) {
  SendCommand("refresh");
  SendCommandText("queue", "id", "57166-1");
  SendCommandFlag("auto", "enabled", true);
  SendCommandNumber("verify", "norad", 57166);
  auto all = Commands();
  ASSERT_EQ(all.size(), 4u);
  // Both numbers have a fixed width, so sorting by name gives sending order; without the padding,
  // 10 would sort before 2.
  const std::regex pattern("^[0-9]{12}-[0-9]{6}\\.json$");
  for (const auto& c : all) {
    EXPECT_TRUE(std::regex_match(c.name, pattern)) << c.name;
    EXPECT_EQ(c.text.find('\n'), std::string::npos);
    EXPECT_EQ(c.text.find(": "), std::string::npos) << "pretty-printed: " << c.text;
  }
  // kNow padded to twelve digits, then the sequence number. The first command of a test must get
  // 1, so the count has to start afresh for this test.
  EXPECT_EQ(all[0].name, "001790000000-000001.json");
  EXPECT_EQ(all[1].name, "001790000000-000002.json");
  EXPECT_EQ(all[0].json, Json({{"action", "refresh"}}));
  EXPECT_EQ(all[1].json, Json({{"action", "queue"}, {"id", "57166-1"}}));
  EXPECT_EQ(all[2].json, Json({{"action", "auto"}, {"enabled", true}}));
  EXPECT_TRUE(all[3].json["norad"].is_number());
  EXPECT_EQ(all[3].json["norad"], 57166);
}

TEST_F(BridgeTest, MoveNeverOverwritesAnExistingCommand) {
  // Occupies the very name the next command will take: same pinned second, sequence 1.
  std::string taken = Path("Data/ipc/commands/") + CommandFileName(kNow, 1) + ".json";
  platform::WriteWholeFile(taken, "{\"action\":\"earlier\"}");
  model.language = "en";
  SendCommand("refresh");
  EXPECT_EQ(model.notice, "Command could not be sent");
  EXPECT_EQ(platform::ReadWholeFile(taken).value_or(""), "{\"action\":\"earlier\"}");
  // The text is written under .tmp first and only the move to .json is refused, so no half-written
  // .json can appear.
  EXPECT_TRUE(platform::FileExists(Path("Data/ipc/commands/") + CommandFileName(kNow, 1) + ".tmp"));
}

TEST_F(BridgeTest, UnwritableCommandFolderPostsNotice) {
  std::filesystem::remove_all(Path("Data/ipc/commands"));
  model.language = "fr";
  SendCommand("refresh");
  EXPECT_EQ(model.notice, "Écriture IPC impossible");
}

TEST_F(BridgeTest, PollKeepsPreviousDocumentOnBrokenFiles) {
  Json good = BasicState();
  good["status"] = "first";
  ASSERT_TRUE(LoadState(good));
  std::string text = good.dump();
  // Half a document, plain text, an array and an empty file. "[1,2]" is valid JSON, so PollState
  // must check that the root is an object as well as that parsing succeeds.
  for (const std::string& broken : {text.substr(0, text.size() / 2), std::string("garbage"), std::string("[1,2]"),
                                    std::string("")}) {
    platform::WriteWholeFile(Path(ipc::files::kStateFile), broken);
    EXPECT_FALSE(PollState()) << broken;
    EXPECT_EQ(TextAt(bridge.root(), "status"), "first");
    EXPECT_EQ(model.language, "en");
  }
  std::filesystem::remove(Path(ipc::files::kStateFile));
  EXPECT_FALSE(PollState());
  EXPECT_EQ(TextAt(bridge.root(), "status"), "first");
}

TEST_F(BridgeTest, PollReadsConfigLanguageAndTime) {
  Json state = BasicState("en");
  // The time is rounded, not cut: .6 takes it to 1790000001.
  state["time"] = 1790000000.6;
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(bridge.stateTime, 1790000001);
  EXPECT_EQ(model.language, "en");
  // A config of the wrong type does not reject the document. The config pointer becomes null and
  // the language falls back to French instead of keeping the earlier "en".
  state["config"] = "not an object";
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(bridge.config, nullptr);
  EXPECT_EQ(model.language, "fr");
}

TEST_F(BridgeTest, NoticeShownOncePerChange) {
  Json state = BasicState();
  state["notice"] = "Pass queued";
  platform::FixMonotonicMs(1000);
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(model.notice, "Pass queued");
  EXPECT_EQ(model.noticeMs, 1000);

  // The text equals that of the previous document, so the stamp must stay at 1000 and not move to
  // 2000.
  platform::FixMonotonicMs(2000);
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(model.noticeMs, 1000) << "same notice posted again";

  // An empty notice clears the shown one and is remembered as a change, which is why the same text
  // counts as new at 3000.
  state["notice"] = "";
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(model.notice, "");

  platform::FixMonotonicMs(3000);
  state["notice"] = "Pass queued";
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(model.notice, "Pass queued");
  EXPECT_EQ(model.noticeMs, 3000);
}

TEST_F(BridgeTest, StalenessAtSixSecondsAndBeforeAnyDocument) {
  EXPECT_FALSE(StateFresh());
  ASSERT_TRUE(LoadState(BasicState()));
  // The limit lies between these two steps: five seconds past kNow is still fresh, six is not.
  platform::FixUtcSeconds(kNow + 5);
  EXPECT_TRUE(StateFresh());
  platform::FixUtcSeconds(kNow + 6);
  EXPECT_FALSE(StateFresh());
}

TEST_F(BridgeTest, MissingInterpreterPostsNotice) {
  model.language = "en";
  EXPECT_FALSE(LaunchWorker());
  EXPECT_EQ(model.notice, "Python missing: run scripts/setup");
  EXPECT_EQ(program.workerPid, -1);

  // A configured path that does not exist counts as no interpreter. LaunchWorker has to find this
  // out itself and not report success for a child that cannot run.
  platform::WriteWholeFile(Path("Data/runtime.json"), "{\"python\": \"/nonexistent/python3\"}");
  EXPECT_FALSE(LaunchWorker());
  EXPECT_EQ(model.notice, "Python missing: run scripts/setup");
}

// Waits (briefly) for a started process to end.
void WaitForExit(pid_t pid) {
  // At most 500 waits of 10 ms, about 5 s. Running out of time is not reported, so the caller has
  // to check the process itself.
  for (int i = 0; i < 500 && platform::ProcessRunning(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(BridgeTest, RuntimeJsonInterpreterRunsTheInstallationScript) {
  // /bin/sh stands in for Python: the script records its argument and folder.
  platform::MakeFolders(Path("Runtime"));
  // launched.txt is a relative name, so it lands in the folder the worker was started in. The
  // second echo goes to standard output, which must end up in service.log.
  platform::WriteWholeFile(Path("Runtime/service.py"), "echo \"$0|$(pwd)\" > launched.txt\necho to-the-log\n");
  platform::WriteWholeFile(Path("Data/runtime.json"), Json({{"python", "/bin/sh"}}).dump());
  ASSERT_TRUE(LaunchWorker());
  ASSERT_GT(program.workerPid, 0);
  WaitForExit(program.workerPid);
  EXPECT_FALSE(platform::ProcessRunning(program.workerPid));
  std::string launched = platform::ReadWholeFile(Path("launched.txt")).value_or("");
  // The shell is expected to report its folder with symbolic links resolved, while $0 stays the
  // path exactly as LaunchWorker passed it.
  std::string real = std::filesystem::canonical(root_).string();
  EXPECT_EQ(launched, Path("Runtime/service.py") + "|" + real + "\n");
  EXPECT_EQ(platform::ReadWholeFile(Path("Data/logs/service.log")).value_or(""), "to-the-log\n");
}

TEST_F(BridgeTest, BundledInterpreterComesFirst) {
  platform::MakeFolders(Path("Runtime/python/bin"));
  platform::WriteWholeFile(Path("Runtime/python/bin/python3"), "#!/bin/sh\necho bundled > which.txt\n");
  chmod(Path("Runtime/python/bin/python3").c_str(), 0755);
  platform::WriteWholeFile(Path("Runtime/service.py"), "");
  // /bin/false would write nothing, so which.txt can only come from the bundled interpreter.
  platform::WriteWholeFile(Path("Data/runtime.json"), Json({{"python", "/bin/false"}}).dump());
  ASSERT_TRUE(LaunchWorker());
  WaitForExit(program.workerPid);
  EXPECT_EQ(platform::ReadWholeFile(Path("which.txt")).value_or(""), "bundled\n");
}

// A worker stood in for by /bin/sh: `script` runs as Runtime/service.py.
void InstallShellWorker(const std::string& root, const std::string& script) {
  // The script needs no execute permission, because runtime.json names /bin/sh as the program that
  // reads it.
  platform::MakeFolders(root + "/Runtime");
  platform::WriteWholeFile(root + "/Runtime/service.py", script);
  platform::WriteWholeFile(root + "/Data/runtime.json", Json({{"python", "/bin/sh"}}).dump());
}

// Turns of the tick's worker watch until `done`, for at most 5 s.
template <typename Done>
bool WatchUntil(Done done) {
  // WatchWorker runs before the check, so a condition it brings about can hold on the first turn.
  // Only real time passes here: a pinned monotonic clock stands still, and no grace period runs
  // out by waiting.
  for (int i = 0; i < 500; ++i) {
    WatchWorker();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each worker script appends one line per start, so this counts starts. A missing file gives 0.
int LinesIn(const std::string& path) {
  std::string text = platform::ReadWholeFile(path).value_or("");
  return int(std::count(text.begin(), text.end(), '\n'));
}

// The guard matters because waitpid(-1) would wait for any child. The wait blocks, so the stop
// must also work on a script that ignores TERM.
void EndWorker() {
  if (program.workerPid <= 0) return;
  platform::StopProcess(program.workerPid, true);
  waitpid(program.workerPid, nullptr, 0);
  program.workerPid = -1;
}

TEST_F(BridgeTest, RestartReapsTheDeadWorkerAndStartsOneNewOne) {
  // exec keeps the shell's process id for sleep, so a signal to workerPid reaches the sleeping
  // process and leaves no orphan.
  InstallShellWorker(root_, "echo $$ >> starts.txt\nexec sleep 30\n");
  ASSERT_TRUE(LaunchWorker());
  pid_t first = program.workerPid;
  ASSERT_TRUE(WatchUntil([&] { return LinesIn(Path("starts.txt")) == 1; }));
  kill(first, SIGKILL);
  // The watch of every tick reaps it: no zombie is left behind.
  ASSERT_TRUE(WatchUntil([] { return program.workerPid < 0; }));
  // waitpid would return the id of a zombie and 0 for a running child; -1 with ECHILD proves that
  // the child was already reaped.
  errno = 0;
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  RestartWorker();
  pid_t second = program.workerPid;
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_TRUE(bridge.restartPending) << "until the new worker's first document";
  RestartWorker();  // pressed again while the new worker starts
  WatchWorker();
  EXPECT_EQ(program.workerPid, second);
  ASSERT_TRUE(WatchUntil([&] { return LinesIn(Path("starts.txt")) == 2; }));

  ASSERT_TRUE(LoadState(BasicState()));
  WatchWorker();
  EXPECT_FALSE(bridge.restartPending);
  EXPECT_EQ(LinesIn(Path("starts.txt")), 2) << "one new worker, never two";
  EndWorker();
}

TEST_F(BridgeTest, RestartStopsTheRunningWorkerFirstAndEndsOneThatDoesNotStop) {
  // The second script ignores TERM, and its short sleeps inherit that, so only a forced end gets
  // rid of it.
  struct Case {
    const char* script;
    bool obeys;
  } cases[] = {
      {"echo $$ >> starts.txt\nexec sleep 30\n", true},
      {"trap '' TERM\necho $$ >> starts.txt\nwhile :; do sleep 0.05; done\n", false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(Path("starts.txt"));
    // The previous case never received a document, so its restart would still be pending here.
    bridge = BridgeState{};
    InstallShellWorker(root_, c.script);
    platform::FixMonotonicMs(1000000);
    ASSERT_TRUE(LaunchWorker());
    pid_t first = program.workerPid;
    ASSERT_TRUE(WatchUntil([&] { return LinesIn(Path("starts.txt")) == 1; }));
    RestartWorker();
    if (!c.obeys) {
      // asked to stop, it goes on: the new worker waits ...
      for (int i = 0; i < 30; ++i) {
        // 30 turns take about 300 ms of real time, but the pinned clock keeps the grace period
        // from advancing.
        WatchWorker();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(program.workerPid, first) << "no second worker while the first runs";
      // ... until the grace period is over and the old one is ended
      platform::FixMonotonicMs(1000000 + 8001);
    }
    // workerPid can be -1 between the old worker's end and the new one's start, hence the test for
    // a positive id.
    ASSERT_TRUE(WatchUntil([&] { return program.workerPid > 0 && program.workerPid != first; })) << c.obeys;
    EXPECT_FALSE(platform::ProcessRunning(first));
    ASSERT_TRUE(WatchUntil([&] { return LinesIn(Path("starts.txt")) == 2; }));
    EndWorker();
  }
}

}  // namespace
}  // namespace skyvane::testing
