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

TEST(Door32Call, TheSocketHandleInDoor32SysIsTheCallersLine) {
  DoorProcess door("door32");
  door.lineSetting = "";  // a drop file or a setting names the line
  fs::create_directories(door.dir / "node1");
  std::ofstream(door.dir / "node1" / "door32.sys")
      << "2\r\n3\r\n115200\r\nA BBS\r\n7\r\nJane Doe\r\njd\r\n50\r\n30\r\n1\r\n1\r\n";
  // The clock runs ten times faster: the unanswered RIPscrip queries pass quickly.
  door.Start({"--set", "GLINTFIELD_TIMESCALE=10", "-pC:\\node1"});
  const std::string query = "RIP?\x1b[!\r";
  ASSERT_TRUE(door.WaitFor(query)) << door.File("err");
  size_t first = door.received().find(query);
  ASSERT_TRUE(door.WaitFor(query, first + 1)) << "a second attempt";
  ASSERT_TRUE(door.WaitFor("\x1b[K", door.received().find(query, first + 1)));
  door.Send("C");  // Cancel at the skill question
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  EXPECT_EQ(door.received().find("\xFF\xFB"), std::string::npos) << "no telnet of the door's own";
}

}  // namespace
