// The call log: its lines, its texts, several nodes appending to one file at once, and
// a log that cannot be written.
#include "door/call_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "door/door.h"
#include "support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

// Reads the file byte for byte, with no line-end translation, so the tests can compare it with
// exact text. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CallLogTest : public testsupport::DoorTest {
 protected:
  // The process id in the directory's name keeps test programs running side by side out of each
  // other's logs.
  void SetUp() override {
    DoorTest::SetUp();
    dir = fs::temp_directory_path() / ("glint-log-" + std::to_string(getpid()));
    fs::create_directories(dir);
    door::StartCallLog();
  }
  // The setting lives in the process's environment and would outlast this test, so it is removed
  // here. The first test counts on starting without it.
  void TearDown() override {
    unsetenv(door::kLogSetting);
    fs::remove_all(dir);
    DoorTest::TearDown();
  }
  fs::path dir;
};

TEST_F(CallLogTest, EachEventIsOneLineWithTheDateAndTime) {
  fs::path log = dir / "calls.log";
  door::LogEvent("not logged: no setting");
  EXPECT_FALSE(fs::exists(log));

  // The log was started in SetUp, before this setting existed, so the path has to be picked up
  // when an event is written.
  setenv(door::kLogSetting, log.c_str(), 1);
  door::doorParams.userName = "Ada Byron";
  door::doorParams.remote = true;
  door::doorParams.ripMode = true;
  door::doorParams.ripVersionMajor = 1;
  door::doorParams.ripVersionMinor = 54;
  door::doorParams.comPort = 2;
  door::doorParams.portType = comm::InternalUart;
  door::doorParams.connectSpeedCode = 8;
  door::LogCallStart();
  // 65 seconds take the test clock from 12:00:00 to 12:01:05, the time expected on the second
  // line. Speed code 8 appears there as 19200 bps.
  m.clock.Advance(65 * platform::kUsPerSecond);
  door::LogCallEnd(1, "the sysop hung up");
  std::string pid = "glintfield[" + std::to_string(getpid()) + "]: ";
  EXPECT_EQ(ReadAll(log),
            "1995-02-28 12:00:00 " + pid + "call start: Ada Byron, RIPscrip 1.54, COM2 at 19200 bps\n"
            "1995-02-28 12:01:05 " + pid + "call end: exit code 1, the sysop hung up\n");
}

TEST_F(CallLogTest, NamesLoseTheirControlCharactersAndBecomeUtf8) {
  // Each control character becomes one space, so CR LF leaves two and the text keeps its length.
  // The DEL literal is split because "\x7fb" would be read as one hex escape.
  struct Case {
    const char* name;
    std::string cp437, text;
  } cases[] = {
      {"plain", "Ada Byron", "Ada Byron"},
      {"a line end cannot forge a line", "Eve\r\n1995-01-01 fake", "Eve  1995-01-01 fake"},
      {"an escape cannot move the cursor", "Eve\x1b[2J", "Eve [2J"},
      {"DEL", "a\x7f" "b", "a b"},
      {"code page 437", "Zo\x89 \x9b", "Zoë ¢"},
  };
  for (const Case& c : cases) EXPECT_EQ(door::HostText(c.cp437), c.text) << "case=" << c.name;
}

// Three nodes append long lines to one log at the same moment: every line arrives
// whole, none is lost.
TEST_F(CallLogTest, ThreeNodesAppendingAtOnceNeverTearALine) {
  fs::path log = dir / "shared.log";
  constexpr int kNodes = 3, kLines = 2000;
  // The pipe is a starting gate. Nothing is written to it: a read blocks while any process still
  // holds the write end, then returns 0.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t nodes[kNodes];
  for (int n = 0; n < kNodes; ++n) {
    nodes[n] = fork();
    ASSERT_GE(nodes[n], 0);
    if (nodes[n] == 0) {
      // The child must drop its own copy of the write end, or its read would wait for ever.
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(3);  // all start when the pipe closes
      for (int i = 0; i < kLines; ++i) {
        // Lines of different lengths, up to a few kilobytes.
        std::string line = "node " + std::to_string(n) + " line " + std::to_string(i) + " " +
                           std::string(size_t(100 + (i * 37 + n * 11) % 3000), char('a' + n)) + "\n";
        // The child reports by exit code, 2 for a failed append and 3 for a failed gate, and
        // leaves through _exit so that it doesn't run the parent's test clean-up.
        if (!door::AppendLine(log.string(), line)) _exit(2);
      }
      _exit(0);
    }
  }
  close(start[0]);
  // Closing the last write end lets all the nodes go at once.
  close(start[1]);
  // The log is read only after every node has ended with code 0, so no append is still under way.
  for (pid_t p : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadAll(log));
  std::map<int, int> next;  // each node's lines come in its own order
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    int n = -1, i = -1;
    char rest[2] = {};
    // The third field takes just the first filler letter, so a line cut off before its filler
    // fails here.
    ASSERT_EQ(std::sscanf(line.c_str(), "node %d line %d %1s", &n, &i, rest), 3) << line.substr(0, 80);
    ASSERT_TRUE(n >= 0 && n < kNodes) << line.substr(0, 80);
    std::string tail = line.substr(line.find(' ', line.find("line ") + 5) + 1);
    EXPECT_EQ(tail, std::string(size_t(100 + (i * 37 + n * 11) % 3000), char('a' + n)))
        << "a torn line: node " << n << " line " << i;
    EXPECT_EQ(i, next[n]++) << "node " << n;
    ++count;
  }
  // Lines lost from a node's end leave no gap in its numbers; only this total of 6000 shows them.
  EXPECT_EQ(count, kNodes * kLines);
}

// The path is the host's, as the sysop wrote it: a name in UTF-8 stays as it is.
TEST_F(CallLogTest, ALogThatCannotBeWrittenIsReportedOnceAndTheCallGoesOn) {
  for (const char* missing : {"no such directory", "journaux d\u2019appels \u00e9t\u00e9"}) {
    // Starting the log anew lets the second path be reported too, although the first has already
    // failed.
    door::StartCallLog();
    fs::path log = dir / missing / "calls.log";
    setenv(door::kLogSetting, log.c_str(), 1);
    fs::path errFile = dir / "stderr";
    // Descriptor 2 itself is redirected and the old one kept, so the message is caught however it
    // is written. O_TRUNC drops the report of the round before.
    int saved = dup(2);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(err, 0);
    dup2(err, 2);
    // Three events fail here, yet the file may hold one line only.
    door::LogCallStart();
    door::LogEvent("game: Novice, lost");
    door::LogCallEnd(0, "the caller quit");
    dup2(saved, 2);
    close(saved);
    close(err);
    EXPECT_EQ(ReadAll(errFile), "glintfield: cannot write the log " + log.string() +
                                    ": No such file or directory\n")
        << "case=" << missing;
  }
}

}  // namespace
