// A BBS of today starts the door with DOOR32.SYS naming the caller's socket, and its
// machine settings on the command line; or with a drop file whose handle means nothing
// here (ENiGMA's DOOR32.SYS) or that has none (DORINFO1.DEF), and the caller's line
// named by a setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/door_process.h"
#include "support/golden.h"

namespace {

using testsupport::DoorProcess;
namespace fs = std::filesystem;

std::string Door32Sys(const std::string& handle) {
  return "2\r\n" + handle + "\r\n115200\r\nA BBS\r\n7\r\nJane Doe\r\njd\r\n50\r\n30\r\n1\r\n1\r\n";
}

// -p as a DOS BBS writes it (the directory), and as a Linux one does (the file itself,
// with the host's "/").
TEST(Door32Call, TheSocketHandleInDoor32SysIsTheCallersLine) {
  for (bool hostPath : {false, true}) {
    DoorProcess door("door32");
    door.lineSetting = "";  // a drop file or a setting names the line
    fs::create_directories(door.dir / "node1");
    std::ofstream(door.dir / "node1" / "door32.sys") << Door32Sys("3");
    std::string dashP = hostPath ? "-p" + (door.dir / "node1" / "door32.sys").string() : "-pC:\\node1";
    // The clock runs ten times faster: the unanswered RIPscrip queries pass quickly.
    door.Start({"--set", "GLINTFIELD_TIMESCALE=10", dashP});
    const std::string query = "RIP?\x1b[!\r";
    ASSERT_TRUE(door.WaitFor(query)) << dashP << "\n" << door.File("err");
    size_t first = door.received().find(query);
    ASSERT_TRUE(door.WaitFor(query, first + 1)) << "a second attempt";
    ASSERT_TRUE(door.WaitFor("\x1b[K", door.received().find(query, first + 1)));
    door.Send("C");  // Cancel at the skill question
    EXPECT_EQ(door.Wait(), 0) << door.File("err");
    EXPECT_EQ(door.received().find("\xFF\xFB"), std::string::npos) << "no telnet of the door's own";
  }
}

// ENiGMA's drop files as it writes them (DOOR32.SYS: comm type 2, handle -1, 115200;
// DORINFO1.DEF: the one name as the first and the last), the file's own path in -p, and
// the caller's line from the setting: the caller gets the game; a hang-up ends it.
TEST(Door32Call, ABbsOfTodaysDropFileWithTheLineFromASetting) {
  const std::pair<const char*, std::string> files[] = {
      {"door32.sys", "2\r\n-1\r\n115200\r\nGlint BBS\r\n1\r\nJane Doe\r\njdoe\r\n30\r\n546\r\n1\r\n1\r\n"},
      {"DORINFO1.DEF",
       "Glint BBS\r\nsysop\r\nsysop\r\nCOM1\r\n57600\r\n0\r\njdoe\r\njdoe\r\n\r\n2\r\n30\r\n546\r\n-1\r\n"},
  };
  for (const auto& [name, text] : files) {
    DoorProcess door("bbs-drop-file");  // GLINTFIELD_COM1=fd:3: the caller's line
    fs::create_directories(door.dir / "node1");
    std::ofstream(door.dir / "node1" / name) << text;
    door.Start({"--set", "GLINTFIELD_TIMESCALE=10", "-p" + (door.dir / "node1" / name).string()});
    const std::string query = "RIP?\x1b[!\r";
    ASSERT_TRUE(door.WaitFor(query)) << name << "\n" << door.File("err");
    size_t first = door.received().find(query);
    ASSERT_TRUE(door.WaitFor(query, first + 1)) << name << ": a second attempt";
    ASSERT_TRUE(door.WaitFor("\x1b[K", door.received().find(query, first + 1))) << name;
    door.HangUp();
    EXPECT_EQ(door.Wait(), 1) << name << "\n" << door.File("err");
    std::string screen = door.File("screen");
    ASSERT_EQ(screen.size(), 4000u) << name;
    std::string status;
    for (int col = 0; col < 40; ++col) status += screen[(24 * 80 + col) * 2];
    const std::string user = std::string(name) == "door32.sys" ? "Jane Doe" : "jdoe";
    EXPECT_EQ(status.substr(0, 7 + user.size()), " User: " + user) << name;
  }
}

// A comm handle the door cannot take a caller from, with no setting for the caller's
// line (here its standard input, which is /dev/null, and ENiGMA's -1), is named with the
// drop file's host path and what to set, on standard error for the BBS's log.
TEST(Door32Call, AHandleThatIsNoSocketOrTerminalIsNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "COM1: fd:0 is not a socket or a terminal (it is /dev/null)"},
      {"-1", "not a descriptor number"},
  };
  for (const auto& [handle, why] : cases) {
    DoorProcess door("door32-null");
    door.lineSetting = "";
    fs::create_directories(door.dir / "node1");
    std::ofstream(door.dir / "node1" / "door32.sys") << Door32Sys(handle);
    std::string file = (door.dir / "node1" / "door32.sys").string();
    door.Start({"-p" + file});
    EXPECT_EQ(door.Wait(), 1) << handle;
    EXPECT_EQ(door.File("err"), "ERROR: Comm handle " + std::string(handle) + " in " + file +
                                    " line 2 cannot be used (" + why +
                                    "); set GLINTFIELD_COM1 to the caller's line: stdio, fd:N or "
                                    "connect:HOST:PORT\n");
  }
}

}  // namespace
