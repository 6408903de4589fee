// A sysop's first start-ups of the built program: what can be checked without the
// caller's line is checked before a caller is waited for, a port with nothing plugged
// in and an unknown setting are named, and each such start ends at once with its line
// on standard error (the BBS's log) and exit code 1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/door_process.h"

namespace {

using testsupport::DoorProcess;

// A caller dialled the listening door at once; the door, started with a bad command line
// or drop file, says why and ends without having taken the call.
TEST(StartUp, ABadStartIsReportedBeforeAListeningDoorTakesItsCaller) {
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    const char* log;
  } cases[] = {
      {"no user name", {"-c1", "-s38400"}, "ERROR: No user name specified.\n"},
      {"a -p where no drop file is",
       {"-pC:\\nowhere", "Jane"},
       "ERROR: Unable to find DOOR.SYS, PCBOARD.SYS, DOOR32.SYS or DORINFO1.DEF in "
       "C:\\nowhere\\\n"},
      {"a speed without a code", {"-c1", "-s115200", "Jane"},
       "ERROR: Com port speed not specified\n"},
  };
  for (const Case& c : cases) {
    DoorProcess door("bad-start");
    door.lineSetting = "";
    int port = testsupport::FreePort();
    door.Start(c.parameters, {"GLINTFIELD_COM1=listen:127.0.0.1:" + std::to_string(port)});
    // The caller dials while the door starts (the port is bound with the settings).
    int caller = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    for (int i = 0; i < 1000 && connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
         ++i) {
      close(caller);
      caller = socket(AF_INET, SOCK_STREAM, 0);
      usleep(10000);
    }
    EXPECT_EQ(door.Wait(), 1) << "case=" << c.name << "\n" << door.File("err");
    EXPECT_EQ(door.File("err"), c.log) << "case=" << c.name;
    char byte;
    EXPECT_LE(read(caller, &byte, 1), 0) << "case=" << c.name << ": the caller got nothing";
    close(caller);
  }
}

// -c1 with nothing at COM1: no setting for it, a misspelled one, or "none".
TEST(StartUp, APortWithNothingPluggedInIsNamedAndTheDoorEndsAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* log;
  } cases[] = {
      {"no setting", {}, "ERROR: Nothing is plugged in at COM1: set GLINTFIELD_COM1 to the caller's line\n"},
      {"a misspelled setting", {"GLINTFIELD_COMl=fd:3"},
       "Warning: GLINTFIELD_COMl is no machine setting and is ignored (did you mean "
       "GLINTFIELD_COM1?)\n"
       "ERROR: Nothing is plugged in at COM1: set GLINTFIELD_COM1 to the caller's line\n"},
      {"none", {"GLINTFIELD_COM1=none"},
       "ERROR: Nothing is plugged in at COM1: GLINTFIELD_COM1 is none\n"},
  };
  for (const Case& c : cases) {
    DoorProcess door("nothing-plugged-in");
    door.lineSetting = "";
    door.Start({"-c1", "-s38400", "-t30", "Jane"}, c.env);
    EXPECT_EQ(door.Wait(), 1) << "case=" << c.name;
    EXPECT_EQ(door.File("err"), c.log) << "case=" << c.name;
  }
}

}  // namespace
