// A BBS of today starts the door with DOOR32.SYS naming the caller's socket, and its
// machine settings on the command line.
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

// A comm handle the door cannot take a caller from (here its standard input, which is
// /dev/null) is named, with the drop file's host path.
TEST(Door32Call, AHandleThatIsNoSocketOrTerminalIsNamed) {
  DoorProcess door("door32-null");
  door.lineSetting = "";
  fs::create_directories(door.dir / "node1");
  std::ofstream(door.dir / "node1" / "door32.sys") << Door32Sys("0");
  std::string file = (door.dir / "node1" / "door32.sys").string();
  door.Start({"-p" + file});
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.File("err"), "ERROR: The comm handle 0 in " + file +
                                  " cannot be used: COM1: fd:0 is not a socket or a terminal "
                                  "(it is /dev/null)\n");
}

}  // namespace
