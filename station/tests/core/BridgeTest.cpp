#include "tests/StationTestSupport.h"

#include "platform/Process.h"

#include <regex>
#include <sys/stat.h>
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
  const std::regex pattern("^[0-9]{12}-[0-9]{6}\\.json$");
  for (const auto& c : all) {
    EXPECT_TRUE(std::regex_match(c.name, pattern)) << c.name;
    EXPECT_EQ(c.text.find('\n'), std::string::npos);
    EXPECT_EQ(c.text.find(": "), std::string::npos) << "pretty-printed: " << c.text;
  }
  EXPECT_EQ(all[0].name, "001790000000-000001.json");
  EXPECT_EQ(all[1].name, "001790000000-000002.json");
  EXPECT_EQ(all[0].json, Json({{"action", "refresh"}}));
  EXPECT_EQ(all[1].json, Json({{"action", "queue"}, {"id", "57166-1"}}));
  EXPECT_EQ(all[2].json, Json({{"action", "auto"}, {"enabled", true}}));
  EXPECT_TRUE(all[3].json["norad"].is_number());
  EXPECT_EQ(all[3].json["norad"], 57166);
}

TEST_F(BridgeTest, MoveNeverOverwritesAnExistingCommand) {
  std::string taken = Path("Data/ipc/commands/") + CommandFileName(kNow, 1) + ".json";
  platform::WriteWholeFile(taken, "{\"action\":\"earlier\"}");
  model.language = "en";
  SendCommand("refresh");
  EXPECT_EQ(model.notice, "Command could not be sent");
  EXPECT_EQ(platform::ReadWholeFile(taken).value_or(""), "{\"action\":\"earlier\"}");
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
  for (const std::string& broken : {text.substr(0, text.size() / 2), std::string("garbage"), std::string("[1,2]"),
                                    std::string("")}) {
    platform::WriteWholeFile(Path(ipc::kStateFile), broken);
    EXPECT_FALSE(PollState()) << broken;
    EXPECT_EQ(TextAt(bridge.root(), "status"), "first");
    EXPECT_EQ(model.language, "en");
  }
  std::filesystem::remove(Path(ipc::kStateFile));
  EXPECT_FALSE(PollState());
  EXPECT_EQ(TextAt(bridge.root(), "status"), "first");
}

TEST_F(BridgeTest, PollReadsConfigLanguageAndTime) {
  Json state = BasicState("en");
  state["time"] = 1790000000.6;
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(bridge.stateTime, 1790000001);
  EXPECT_EQ(model.language, "en");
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

  platform::FixMonotonicMs(2000);
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(model.noticeMs, 1000) << "same notice posted again";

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

  platform::WriteWholeFile(Path("Data/runtime.json"), "{\"python\": \"/nonexistent/python3\"}");
  EXPECT_FALSE(LaunchWorker());
  EXPECT_EQ(model.notice, "Python missing: run scripts/setup");
}

// Waits (briefly) for a started process to end.
void WaitForExit(pid_t pid) {
  for (int i = 0; i < 500 && platform::ProcessRunning(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(BridgeTest, RuntimeJsonInterpreterRunsTheInstallationScript) {
  // /bin/sh stands in for Python: the script records its argument and folder.
  platform::MakeFolders(Path("Runtime"));
  platform::WriteWholeFile(Path("Runtime/service.py"), "echo \"$0|$(pwd)\" > launched.txt\necho to-the-log\n");
  platform::WriteWholeFile(Path("Data/runtime.json"), Json({{"python", "/bin/sh"}}).dump());
  ASSERT_TRUE(LaunchWorker());
  ASSERT_GT(program.workerPid, 0);
  WaitForExit(program.workerPid);
  EXPECT_FALSE(platform::ProcessRunning(program.workerPid));
  std::string launched = platform::ReadWholeFile(Path("launched.txt")).value_or("");
  std::string real = std::filesystem::canonical(root_).string();
  EXPECT_EQ(launched, Path("Runtime/service.py") + "|" + real + "\n");
  EXPECT_EQ(platform::ReadWholeFile(Path("Data/logs/service.log")).value_or(""), "to-the-log\n");
}

TEST_F(BridgeTest, BundledInterpreterComesFirst) {
  platform::MakeFolders(Path("Runtime/python/bin"));
  platform::WriteWholeFile(Path("Runtime/python/bin/python3"), "#!/bin/sh\necho bundled > which.txt\n");
  chmod(Path("Runtime/python/bin/python3").c_str(), 0755);
  platform::WriteWholeFile(Path("Runtime/service.py"), "");
  platform::WriteWholeFile(Path("Data/runtime.json"), Json({{"python", "/bin/false"}}).dump());
  ASSERT_TRUE(LaunchWorker());
  WaitForExit(program.workerPid);
  EXPECT_EQ(platform::ReadWholeFile(Path("which.txt")).value_or(""), "bundled\n");
}

}  // namespace
}  // namespace skyvane::testing
