// Whole start-ups and shutdowns: OpenDoor from a command line and drop files (or from
// the host's files through the host-call seam), and CloseDoor.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/timers.h"
#include "host/host_interface.h"
#include "platform/bios/console.h"
#include "platform/dos/dos.h"
#include "platform/settings/settings.h"
#include "comm/console_hooks.h"
#include "door/rlogin_caller.h"
#include "platform/line/rlogin.h"
#include "support/door_fixture.h"
#include "support/memory_line.h"
#include "support/virtual_deadline.h"
#include "support/screen.h"
#include "ui/local_mouse.h"

namespace {

using platform::FarPtr;

// What OpenDoor left behind, noted before the program's end closes the port.
struct Opened {
  // The fields are filled by position in Open, so their order here must match the list there.
  bool remote = false, ripMode = false, unlimited = false, hostResident = false;
  bool hostPortActive = false;
  uint8_t comPort = 0, connectSpeed = 0, portSpeed = 0;
  bool flow = false;
  std::string user;
  uint8_t openPort = 0;
  uint16_t openKind = 0, dataPort = 0, irq = 0, devicePort = 0;
  int32_t limit = 0;
  // Shows who owned interrupt 7Eh once OpenDoor was done; the host tests compare it with the
  // host's own handler.
  FarPtr vector7E;
  bool consoleHooks = false;
};

class OpenDoorTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/glint-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::create_directory(dir + "/node");
    // C: now stands for the temporary directory, so C:\NODE and dir + "/node" name the same place
    // and the tests can use either form.
    platform::SetDriveRoot('C', dir);
    // A UART port opened by the door now talks to scriptedCaller() and needs no real line.
    comm::SetBackEnd(comm::InternalUart, &testsupport::scriptedBackEnd);
  }
  void TearDown() override {
    // These hooks, the setting and the FOSSIL back end are process-wide. A value left by one test
    // would change how the next one starts.
    door::readHostCall = nullptr;
    door::pluggedAt = nullptr;
    door::rloginLineAt = nullptr;
    unsetenv(door::kRloginTagsSetting);
    comm::SetBackEnd(comm::Fossil, nullptr);
    DoorTest::TearDown();
    // Files the door opened are closed before their directory is removed.
    platform::DosCloseAll();
    std::filesystem::remove_all(dir);
  }

  void Put(const std::string& name, const std::string& text) {
    // Binary mode keeps the CR LF pairs as written, whatever the platform does with line ends in
    // text files.
    std::ofstream(dir + "/node/" + name, std::ios::binary) << text;
  }

  // Runs OpenDoor as the program would; the exit code, standard error and the state.
  int Open(std::vector<std::string> params) {
    door::SetCommandLine(std::move(params));
    testing::internal::CaptureStderr();
    // Run returns the program's exit code, or 0 when the function simply returns. The state is
    // copied inside it because the end of the run closes the port and takes out the console hooks.
    int code = m.Run([this] {
      door::OpenDoor();
      const door::DoorParams& p = door::doorParams;
      const comm::PortDriver& d = comm::portDriver;
      // Reached only when OpenDoor returns. After a start that ends the program, got still holds
      // the values of the run before, so failure tests check the code and err instead.
      got = Opened{p.remote, p.ripMode, p.unlimitedTime, p.hostResident, host::hostPortActive,
                   p.comPort, p.connectSpeedCode, p.portSpeedCode, p.hardwareFlow, p.userName,
                   d.port, d.kind, d.dataPort, d.irq, d.devicePort,
                   door::timeLimit.limitSeconds, m.GetVector(0x7E),
                   comm::consoleHooks.hooksInstalled != 0};
    });
    err = testing::internal::GetCapturedStderr();
    return code;
  }

  std::string dir, err;
  Opened got;
};

TEST_F(OpenDoorTest, ARemoteCallFromTheCommandLine) {
  // The caller answers the terminal query as a RIPscrip terminal. The digits 015400 carry the
  // version, 01 and 54, which is where the minor version 54 below comes from.
  testsupport::scriptedCaller().Answer("RIP?\x1B[!\r", "RIPSCRIP015400");
  ASSERT_EQ(Open({"-c2", "-s19200", "-t30", "John", "Smith"}), 0) << err;
  EXPECT_TRUE(got.remote);
  EXPECT_EQ(got.openPort, 2);
  // The standard base address of COM2.
  EXPECT_EQ(got.dataPort, 0x2F8);
  // Speeds are kept as codes: 8 is the 19200 from -s, and 5 is 2400.
  EXPECT_EQ(got.portSpeed, 8);
  EXPECT_EQ(got.connectSpeed, 5) << "not given: 2400";
  EXPECT_TRUE(got.flow);
  EXPECT_EQ(got.user, "John Smith");
  // The option counts minutes and the limit counts seconds: 30 * 60 = 1800.
  EXPECT_EQ(got.limit, 30 * 60);
  EXPECT_FALSE(got.unlimited);
  EXPECT_TRUE(got.ripMode);
  EXPECT_FALSE(got.consoleHooks) << "a RIPscrip caller is drawn for in RIPscrip";
  EXPECT_EQ(door::doorParams.ripVersionMinor, 54);
  // The RIPscrip writer now writes to the port: the version asks for the text window.
  const std::string& sent = testsupport::scriptedCaller().fromDoor;
  EXPECT_NE(sent.find("$STW$"), std::string::npos) << sent;
  EXPECT_NE(sent.find("|w0000000000"), std::string::npos) << sent;
}

TEST_F(OpenDoorTest, ACallerWithoutRipscripGetsTheConsoleHooks) {
  // Noted inside the run, since the hooks are gone once Run has returned.
  bool hookedAfterOpen = false;
  // No answer to the terminal query is scripted, so the door takes this caller for a plain text
  // terminal.
  door::SetCommandLine({"-c1", "-s38400", "Ann"});
  int code = m.Run([&] {
    door::OpenDoor();
    hookedAfterOpen = m.GetVector(0x10) == comm::consoleHooks.videoHookAt &&
                      m.GetVector(0x16) == comm::consoleHooks.keyboardHookAt;
    EXPECT_FALSE(door::doorParams.ripMode);
    // The start-up's clear screen already reaches the caller.
    EXPECT_NE(testsupport::scriptedCaller().fromDoor.find("\x1b[2J"), std::string::npos);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(hookedAfterOpen);
  EXPECT_EQ(comm::consoleHooks.hooksInstalled, 0) << "the program's end took them out";
}

TEST_F(OpenDoorTest, StartUpFailuresEndWithTheirLineBeforeAnyPortIsOpened) {
  // With the machine's settings asked, a port with nothing plugged in says so too.
  door::pluggedAt = platform::PluggedAt;
  // Several rows have more than one thing wrong or missing, so they also fix which check speaks
  // first: "-s2400" alone has neither port nor name and is told about the name. A speed of 115200
  // is not taken by -s and counts as none given.
  struct Case {
    std::vector<std::string> params;
    // The whole of standard error apart from the newline. A DOS path gets its closing backslash
    // added in the message, while a path with forward slashes is shown as typed. For a port with
    // its own address the setting is named after the address and the interrupt, as in UART_2A0_5.
    std::string line;
  } cases[] = {
      {{"-s115200", "-c2", "John"}, "ERROR: Com port speed not specified"},
      {{"-c2", "John"}, "ERROR: Com port speed not specified"},
      {{"-c0"}, "ERROR: No user name specified."},
      {{"-s2400"}, "ERROR: No user name specified."},
      {{"-pC:\\EMPTY", "John"},
       "ERROR: Unable to find DOOR.SYS, PCBOARD.SYS, DOOR32.SYS or DORINFO1.DEF in C:\\EMPTY\\"},
      {{"-p" + dir + "/empty", "John"},
       "ERROR: Unable to find DOOR.SYS, PCBOARD.SYS, DOOR32.SYS or DORINFO1.DEF in " + dir +
           "/empty"},
      {{"-p" + dir + "/node/door32.sys", "John"}, "ERROR: Unable to find " + dir + "/node/door32.sys"},
      {{"-p" + dir + "/node/DOOR.SYS", "John"}, "ERROR: Unable to find " + dir + "/node/DOOR.SYS"},
      {{"-pC:\\NODE\\DORINFO4.DEF", "John"}, "ERROR: Unable to find C:\\NODE\\DORINFO4.DEF"},
      {{"-b2A0", "-i5", "-s2400", "John"}, "ERROR: Com port not specified"},
      {{"-c12", "-s2400", "John"}, "ERROR: Invalid com port 12 (use 1 to 8)"},
      {{"-c1", "-s2400", "John"},
       "ERROR: Nothing is plugged in at COM1: set GLINTFIELD_COM1 to the caller's line"},
      {{"-b2A0", "-i5", "-c3", "-s2400", "John"},
       "ERROR: Nothing is plugged in at COM3: set GLINTFIELD_UART_2A0_5 to the caller's line"},
      {{"-d2", "-s2400", "John"},
       "ERROR: Nothing is plugged in at Digiboard port 2: set GLINTFIELD_DIGI2 to the caller's "
       "line"},
  };
  for (const Case& c : cases) {
    testsupport::scriptedCaller().fromDoor.clear();
    EXPECT_EQ(Open(c.params), 1) << c.line;
    EXPECT_EQ(err, c.line + "\n");
    EXPECT_EQ(testsupport::scriptedCaller().fromDoor, "") << c.line << ": nothing was sent";
    // The driver still has no port, so the failure came before the opening and not after an
    // opening that was undone.
    EXPECT_EQ(comm::portDriver.kind, comm::kNoPort) << c.line;
  }
}

TEST_F(OpenDoorTest, ANonStandardPortIsConfiguredInItsSlot) {
  // The address after -b is hexadecimal, -i gives the interrupt, and -c3 picks the slot that takes
  // both.
  ASSERT_EQ(Open({"-b2A0", "-i5", "-c3", "-s2400", "Ann"}), 0) << err;
  EXPECT_EQ(got.openPort, 3);
  EXPECT_EQ(got.dataPort, 0x2A0);
  EXPECT_EQ(got.irq, 5);
  // The modem status register of a UART lies 6 above its base: 2A0h + 6 = 2A6h.
  EXPECT_EQ(comm::PortRow(3).modemStatusPort, 0x2A6);
  EXPECT_FALSE(got.flow) << "2400 without -l";
}

TEST_F(OpenDoorTest, FossilFromDoorSysOpensSlot1WithTheDriversPortNumber) {
  comm::SetBackEnd(comm::Fossil, &testsupport::scriptedBackEnd);
  Put("DOOR.SYS", "COM2:\r\n2400\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\nJane Doe\r\n");
  ASSERT_EQ(Open({"-f", "-pC:\\NODE"}), 0) << err;
  // The slot and the device number are separate: the FOSSIL port is opened in slot 1 whichever COM
  // port the file names.
  EXPECT_EQ(got.openPort, 1);
  EXPECT_EQ(got.openKind, comm::Fossil);
  EXPECT_EQ(got.devicePort, 2) << "COM2 is the port -f2 opens (FOSSIL port 1)";
  EXPECT_EQ(got.user, "Jane Doe");
  EXPECT_EQ(got.limit, 0) << "a DOOR.SYS without its time line gives 0 minutes";
}

TEST_F(OpenDoorTest, AFossilRowWithoutItsDriverSaysSo) {
  Put("DOOR.SYS", "COM1:\r\n2400\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\nJane Doe\r\n");
  // The cast gives both list entries one type, which the loop needs to deduce it. The message must
  // be the same whether or not the machine's settings are asked.
  for (auto asked : {static_cast<decltype(door::pluggedAt)>(nullptr), &platform::PluggedAt}) {
    door::pluggedAt = asked;
    EXPECT_EQ(Open({"-f", "-pC:\\NODE"}), 1);
    EXPECT_EQ(err, "FOSSIL Not Loaded\n");
  }
}

TEST_F(OpenDoorTest, APortWhoseLineIsNoneSaysSo) {
  door::pluggedAt = platform::PluggedAt;
  // An empty result means the text was accepted as a setting; otherwise it holds what is wrong
  // with it.
  ASSERT_EQ(platform::PlugComPort(m, 2, "none"), "");
  EXPECT_EQ(Open({"-c2", "-s2400", "John"}), 1);
  EXPECT_EQ(err, "ERROR: Nothing is plugged in at COM2: GLINTFIELD_COM2 is none\n");
  EXPECT_EQ(testsupport::scriptedCaller().fromDoor, "") << "nothing was sent";
}

TEST_F(OpenDoorTest, TimeLimits) {
  struct Case {
    std::vector<std::string> params;
    const char* door19;  // DOOR.SYS line 19, or nullptr for no drop file
    // In seconds: 15 minutes give 900 and 45 give 2700. Minutes whose product with 60 does not fit
    // in 32 bits stop at the nearest end of the range instead of wrapping, as the last two rows
    // show for both signs.
    int32_t limit;
    // Set for the name SYSOP in either case, even with -t15, and for a local start without a time,
    // which also gets 24 * 60 * 60 = 86400 seconds.
    bool unlimited;
  } cases[] = {
      {{"-t15", "John"}, nullptr, 900, false},
      {{"-t15", "SYSOP"}, nullptr, 900, true},
      {{"-t15", "sysop"}, nullptr, 900, true},
      {{"John"}, nullptr, 86400, true},
      {{"-pC:\\NODE"}, "45", 2700, false},
      {{"-pC:\\NODE"}, "2147483647", std::numeric_limits<int32_t>::max(), false},
      {{"-pC:\\NODE"}, "-2147483648", std::numeric_limits<int32_t>::min(), false},
  };
  for (const Case& c : cases) {
    // The rows share one directory, so the file of the row before is removed first.
    std::filesystem::remove(dir + "/node/DOOR.SYS");
    if (c.door19) {
      std::string text = "COM0:\r\n2400\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\nJohn\r\n";
      for (int n = 11; n < 19; ++n) text += "\r\n";
      Put("DOOR.SYS", text + c.door19 + "\r\n");
    }
    ASSERT_EQ(Open(c.params), 0) << err;
    EXPECT_EQ(got.limit, c.limit) << (c.door19 ? c.door19 : c.params[0]);
    EXPECT_EQ(got.unlimited, c.unlimited) << (c.door19 ? c.door19 : c.params[0]);
    // No row names a caller's port: COM0 in the file means a local session, just like a command
    // line without -c.
    EXPECT_FALSE(got.remote);
  }
}

// DOOR.SYS first, then PCBOARD.SYS, DOOR32.SYS and last DORINFO1.DEF: each is read only
// when none before it is there.
TEST_F(OpenDoorTest, TheDropFilesAreReadInTheirOrder) {
  struct File {
    const char* name;
    std::string bytes;
    const char* user;
    int32_t limit;
  } files[] = {
      {"DORINFO1.DEF",
       "Glint BBS\r\nsysop\r\nsysop\r\nCOM0\r\n57600\r\n0\r\nDorinfo\r\nCaller\r\n\r\n2\r\n30\r\n"
       "20\r\n-1\r\n",
       "Dorinfo Caller", 1200},
      {"DOOR32.SYS", "0\r\n0\r\n0\r\nBBS\r\n1\r\nDoor32 Caller\r\nd32\r\n10\r\n15\r\n1\r\n1\r\n",
       "Door32 Caller", 900},
      {"PCBOARD.SYS",
       [] {
         // A fixed record of 128 bytes filled with blanks; the fields are found by offset and not
         // by line.
         std::string b(128, ' ');
         b.replace(13, 10, "2400 2400 ");
         // The name field is exactly 25 bytes, and its trailing blanks stay in the user name
         // expected below.
         b.replace(84, 25, "PCB CALLER               ");
         // The minutes are a 16-bit number with the low byte first: 10 + 0 * 256.
         b[109] = 10;
         b[110] = 0;
         b[125] = '0';
         return b;
       }(),
       "PCB CALLER               ", 600},
      {"DOOR.SYS", "COM0:\r\n2400\r\n\r\n\r\n2400\r\n\r\n\r\n\r\n\r\nDoor Caller\r\n", "Door Caller", 0},
  };
  // The files are listed from the last choice to the first and stay in the directory, so each new
  // one has to win over those already there.
  for (const File& f : files) {
    Put(f.name, f.bytes);
    ASSERT_EQ(Open({"-pC:\\NODE"}), 0) << f.name << ": " << err;
    EXPECT_EQ(got.user, f.user) << f.name;
    EXPECT_EQ(got.limit, f.limit) << f.name;
    EXPECT_FALSE(got.remote) << f.name;
  }
}

// ENiGMA writes DOOR32.SYS with comm type 2 and handle -1 whatever the door's line is.
// Without a setting for the caller's line the door says what to set, before anything
// is sent; with one (GLINTFIELD_COM1) the call starts there, and so does a DOOR32.SYS
// that says "local".
TEST_F(OpenDoorTest, Door32SysAndTheSettingForTheCallersLine) {
  door::pluggedAt = platform::PluggedAt;
  // The path names the file itself and in lower case, so -p must accept a file as well as a
  // directory.
  const std::string file = dir + "/node/door32.sys";
  Put("door32.sys", "2\r\n-1\r\n115200\r\nGlint BBS\r\n1\r\nJane Doe\r\njdoe\r\n30\r\n546\r\n1\r\n1\r\n");
  EXPECT_EQ(Open({"-p" + file}), 1);
  EXPECT_EQ(err, "ERROR: Comm handle -1 in " + file +
                     " line 2 cannot be used (not a descriptor number); set GLINTFIELD_COM1 to "
                     "the caller's line: stdio, fd:N or connect:HOST:PORT\n");
  EXPECT_EQ(testsupport::scriptedCaller().fromDoor, "") << "nothing was sent";

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // A socket pair supplies a real descriptor for the fd: form, so the port counts as plugged in
  // without a network.
  ASSERT_EQ(platform::PlugComPort(m, 1, "fd:" + std::to_string(pair[0])), "");  // as the setting does
  for (const char* commType : {"2", "0"}) {
    Put("door32.sys", std::string(commType) +
                          "\r\n-1\r\n115200\r\nGlint BBS\r\n1\r\nJane Doe\r\njdoe\r\n30\r\n546\r\n1\r\n1\r\n");
    ASSERT_EQ(Open({"-p" + file}), 0) << "comm type " << commType << ": " << err;
    EXPECT_TRUE(got.remote) << "comm type " << commType;
    EXPECT_EQ(got.openPort, 1) << "comm type " << commType;
    EXPECT_EQ(got.portSpeed, 9) << "115200 runs at 38400";
    EXPECT_EQ(got.user, "Jane Doe");
    EXPECT_EQ(got.limit, 546 * 60);
  }
  close(pair[0]);
  close(pair[1]);
}

TEST_F(OpenDoorTest, ALocalSessionClearsTheScreenAndSendsNothing) {
  // Fills the screen first, so that an empty screen afterwards proves it was cleared and not
  // merely untouched.
  testsupport::FillScreenPattern();
  ASSERT_EQ(Open({"Ann"}), 0) << err;
  EXPECT_FALSE(got.remote);
  EXPECT_FALSE(got.ripMode);
  EXPECT_EQ(got.openKind, comm::kNoPort);
  // Twenty-five rows with no text leave just their line ends.
  EXPECT_EQ(testsupport::ScreenText(), std::string(25, '\n'));
  EXPECT_EQ(ripOut, "");
}

TEST_F(OpenDoorTest, WithTheHostsServiceLoadedButNoConfigurationTheDoorStops) {
  // With this set, the host's configuration is wanted even though the command line alone would be
  // enough to start a call.
  host::hostServicePresent = true;
  EXPECT_EQ(Open({"-c2", "-s2400", "Ann"}), 1);
  // The help screen; the host files' tests show it whole.
  EXPECT_EQ(err.rfind("\nError: Could not open CONFIG.CV2\n", 0), 0u) << err;
}

// --- under the host, through the host-call seam ---

door::HostCall hostCall;

class UnderHostTest : public OpenDoorTest {
 protected:
  void SetUp() override {
    OpenDoorTest::SetUp();
    // The record is a global that tests change, so it is rebuilt before each one. The values
    // describe an ordinary caller on the line, and a test alters only what it is about.
    hostCall = door::HostCall{};
    hostCall.userFileOpened = true;
    hostCall.callerOnNode = true;
    hostCall.callerOnLine = true;
    hostCall.portOpen = true;
    hostCall.connectSpeedCode = 8;
    hostCall.userName = "Host Caller";
    hostCall.inactivityMinutes = 3;
    // The logon is ten minutes before the machine's 12:00, which lets a test tell a limit counted
    // from the logon from one counted from the start of the door.
    hostCall.logonHour = 11;
    hostCall.logonMinute = 50;
    hostCall.minutesAllowed = 60;
    // The lambda captures nothing and reads the global instead. It copies the record when OpenDoor
    // asks, so changes a test makes after SetUp still count.
    door::readHostCall = [](door::HostCall& call) {
      call = hostCall;
      return true;
    };
    // The host's resident service: 7Eh answers, 79h signed, the block at 3000:0020.
    m.HookVector(0x7E, [](platform::Regs& r) {
      // The answer to this request is a signature in CX and the block's address in AX:BX. The
      // vector of 79h, set below, carries the same signature in its offset.
      if (r.al() == comm::kGetServiceBlock) {
        r.cx = 0x6376;
        r.ax = 0x3000;
        r.bx = 0x0020;
      } else {
        r.bx = r.al() == comm::kCarrierDetect ? 1 : 0;  // a caller who never types
      }
    }).Keep();
    // Read before the door's own service is installed, so this is the handler that OpenDoor has to
    // put back.
    hostService = m.GetVector(0x7E);
    m.SetVector(0x79, FarPtr{0, 0x6376});
    // Detection must come before the next call, while interrupt 7Eh still leads to the host's
    // handler.
    host::DetectHostService();
    comm::InstallPortService();  // the door's own service sits on top, as at start-up
  }
  FarPtr hostService;
};

TEST_F(UnderHostTest, ACallerOnLineTalksThroughTheHostsService) {
  // The command line is empty: user, speed, time and port all come from the host's record.
  ASSERT_EQ(Open({}), 0) << err;
  EXPECT_TRUE(got.hostResident);
  EXPECT_TRUE(got.remote);
  EXPECT_TRUE(got.hostPortActive);
  EXPECT_EQ(got.vector7E, hostService) << "interrupt 7Eh handed back";
  EXPECT_EQ(got.user, "Host Caller");
  EXPECT_EQ(got.connectSpeed, 8);
  // The full 60 minutes allowed, in seconds; the ten already used are accounted for by the start
  // time checked below.
  EXPECT_EQ(got.limit, 3600);
  EXPECT_FALSE(got.unlimited);
  EXPECT_EQ(door::doorParams.inactivityMinutes, 3);
  EXPECT_EQ(host::hostBlock, (FarPtr{0x3000, 0x0020}));
  // The started limit counts from the logon at 11:50 (the clock stands at 12:00).
  EXPECT_EQ(door::timeLimit.startHour, 11);
  EXPECT_EQ(door::timeLimit.startMinute, 50);
}

TEST_F(UnderHostTest, HostFlagsDecideRipModeAndTime) {
  struct Case {
    const char* name;
    // What the host reports. The RIPscrip flag counts only together with a caller on the line, as
    // the first two rows show.
    bool onNode, onLine, rip, sysop;
    // What the door must make of it. Time is unlimited for a session without a caller on the line
    // and for a remote caller with sysop level.
    bool remote, ripMode, unlimited;
    const char* user;
  } cases[] = {
      {"sysop at the node", false, false, true, false, false, false, true, "SYSOP"},
      {"local caller", true, false, true, false, false, false, true, "Host Caller"},
      {"RIPscrip caller", true, true, true, false, true, true, false, "Host Caller"},
      {"caller with sysop level", true, true, false, true, true, false, true, "Host Caller"},
  };
  for (const Case& c : cases) {
    hostCall.callerOnNode = c.onNode;
    hostCall.callerOnLine = c.onLine;
    hostCall.ripTerminal = c.rip;
    hostCall.sysopLevel = c.sysop;
    // The previous start handed interrupt 7Eh back to the host, so the door's service is put on
    // top again as it would be at a program start.
    comm::InstallPortService();
    ASSERT_EQ(Open({}), 0) << c.name << ": " << err;
    EXPECT_EQ(got.remote, c.remote) << c.name;
    EXPECT_EQ(got.ripMode, c.ripMode) << c.name;
    EXPECT_EQ(got.unlimited, c.unlimited) << c.name;
    EXPECT_EQ(got.user, c.user) << c.name;
    EXPECT_TRUE(got.hostResident) << c.name;
  }
}

TEST_F(UnderHostTest, HostFailuresEndWithTheirLines) {
  hostCall.userFileOpened = false;
  EXPECT_EQ(Open({}), 1);
  EXPECT_EQ(err, "Error: Could not open USER.CV2\n");

  hostCall.userFileOpened = true;
  // The user file is readable again, so the start gets as far as this check.
  hostCall.nonStandardComm = true;
  hostCall.inactivityMinutes = 1;  // nobody presses a key: GetKey gives up
  comm::InstallPortService();
  door::StartTimers();  // the caller's limit is not set yet, as at the program's start
  uint32_t before = m.Ticks();
  EXPECT_EQ(Open({}), 1);
  // One minute of inactivity is 60 * 18 = 1080 ticks, so the message stayed up for a key and did
  // not flash by.
  EXPECT_GE(m.Ticks() - before, 1080u) << "waited for the key, here until inactivity";
  EXPECT_EQ(err,
            "For this program to work properly with Corvane BBS, you must set\n"
            "Communications Support to Standard in the EDIT COMMAND screen.\n\n");
  EXPECT_NE(testsupport::ScreenText().find("Press any key..."), std::string::npos);
}

// --- shutdown ---

class CloseDoorTest : public testsupport::DoorTest {};

TEST_F(CloseDoorTest, RipModeResetsTheCallersWindowsAndTheLocalStatusRow) {
  struct Case {
    const char* name;
    bool rip, hostResident;
    // Under the host the version picks the command: 1.54 is sent the $RTW$ variable, while 1.52 is
    // sent a |w command with the window's numbers. In door mode the version makes no difference in
    // these rows.
    uint8_t major, minor;
    const char* sent;  // the RIPscrip line, "" for none
  } cases[] = {
      {"door mode", true, false, 1, 54, "\x01|1K|*\r\n"},
      {"host, version 1.54", true, true, 1, 54, "\x01|1K|1\x1B" "0000$RTW$\r\n"},
      {"host, version 1.52", true, true, 1, 52, "\x01|1K|w0000270N12\r\n"},
      {"text mode", false, false, 1, 54, ""},
  };
  for (const Case& c : cases) {
    ripOut.clear();
    // The pattern makes it visible which rows CloseDoor touches.
    testsupport::FillScreenPattern();
    door::doorParams.ripMode = c.rip;
    door::doorParams.hostResident = c.hostResident;
    door::doorParams.ripVersionMajor = c.major;
    door::doorParams.ripVersionMinor = c.minor;
    // Gives CloseDoor a list to dispose of; the pointer must be null afterwards, so nothing can
    // use the old list.
    door::activeHotRegions = new ui::HotRegionList();
    // A small window away from the corner, so the full 80 by 25 found afterwards can only come
    // from CloseDoor.
    platform::console::SetWindow(10, 5, 40, 10);
    door::CloseDoor();
    EXPECT_EQ(ripOut, c.sent) << c.name;
    EXPECT_EQ(door::activeHotRegions, nullptr) << c.name;
    platform::console::WindowRect w = platform::console::GetWindow();
    EXPECT_TRUE(w.left == 1 && w.top == 1 && w.right == 80 && w.bottom == 25)
        << c.name << ": the whole screen";
    EXPECT_EQ(testsupport::ScreenRow(25), std::string(80, ' ')) << c.name;
    // Attribute 07 is light grey on black, so the row has lost its colours as well as its text.
    EXPECT_EQ(testsupport::ScreenAttrs(25, 1, 3), "070707") << c.name;
    std::string row24;  // as the pattern left it
    // Row 24 starts at cell 23 * 80 = 1840, and 1840 % 26 is 20, so the three letters expected are
    // "uvw".
    for (int col = 0; col < 3; ++col) row24 += char('a' + (23 * 80 + col) % 26);
    EXPECT_EQ(testsupport::ScreenRow(24, 1, 3), row24) << c.name << ": the row above stays";
  }
}

// --- a caller over rlogin ---

platform::RloginLine* rloginLine = nullptr;
// Ignores the place it is asked about and hands out the line of the running case, which the loop
// stores in the global first.
platform::RloginLine* TheRloginLine(const platform::PortPlace&) { return rloginLine; }

// The caller's name comes with the opening, so the command line needs none; an opening
// that is not one, or a name the sysop does not take, ends the start with exit code 1
// before anything but the refusal is sent. The wait for the opening is bounded.
TEST_F(OpenDoorTest, AnRloginCallerIsNamedByTheOpeningOrRefusedBeforeAnythingIsSent) {
  using namespace std::string_literals;
  const std::vector<std::string> call = {"-c1", "-s38400", "-t30"};
  const std::string refused = "ERROR: rlogin caller refused: ";
  struct Case {
    const char* name;
    // An opening is a zero byte, then the client's user name, the server's user name and the
    // terminal, each ended by a zero byte. The s suffix keeps those zeros in the string.
    std::string opening;
    const char* tags;  // GLINTFIELD_RLOGIN_TAGS, nullptr: not set
    std::vector<std::string> params;
    int code;
    // The server's user name is used, or the client's when that is empty. Control characters
    // become blanks and blanks at the end are dropped: ESC leaves one blank in "[AB] [2JEvil", and
    // the closing 07h leaves nothing.
    std::string user;
    // Taken from the number after the slash of the terminal, so 19200 gives 8. Without one it is
    // 5, for 2400.
    uint8_t connectSpeed;
    // A single zero byte accepts the caller. A refusal is 01h followed by a line of text, and a
    // bad tags setting sends nothing at all, since the fault is not the caller's.
    std::string answer;  // what the rlogin line sent
    std::string error;   // on standard error
  } cases[] = {
      {"a door code as the terminal", "\0bbs\0[AB]Jane\0xtrn=GLINT\0"s, nullptr, call, 0,
       "[AB]Jane", 5, "\0"s, ""},
      {"an accepted tag and the terminal's speed", "\0jane\0[CD]Jane Doe\0ansi-bbs/19200\0"s,
       "[AB],[CD]", call, 0, "[CD]Jane Doe", 8, "\0"s, ""},
      {"an empty server user name", "\0jane\0\0ansi\0"s, nullptr, call, 0, "jane", 5, "\0"s, ""},
      {"control characters", "\0x\0[AB]\x1b[2JEvil\x07\0t\0"s, nullptr, call, 0, "[AB] [2JEvil",
       5, "\0"s, ""},
      {"the opening names the caller, not the command line",
       "\0\0SYSOP\0t\0"s, nullptr, {"-c1", "-s38400", "-t30", "Jane"}, 0, "SYSOP", 5, "\0"s, ""},
      {"too long", "\0x\0"s + std::string(300, 'a') + "\0t\0"s, nullptr, call, 1, "", 0,
       "\x01Glintfield: this is no rlogin opening\r\n",
       refused + "the rlogin opening's server user name is longer than 255 bytes\n"},
      {"never ending", "\0jane\0[AB]Ja"s, nullptr, call, 1, "", 0,
       "\x01Glintfield: no rlogin opening came in time\r\n",
       refused + "no rlogin opening within 10 seconds\n"},
      {"a name that cleans to nothing", "\0\0 \x01 \0t\0"s, nullptr, call, 1, "", 0,
       "\x01Glintfield: no user name came\r\n", refused + "the rlogin opening names nobody\n"},
      {"a tag not accepted", "\0jane\0[ZZ]Jane\0t\0"s, "[AB],[CD]", call, 1, "", 0,
       "\x01Glintfield: callers from your BBS are not taken here\r\n",
       refused + "the name \"[ZZ]Jane\" has none of the tags of GLINTFIELD_RLOGIN_TAGS\n"},
      {"a bad tags setting", "\0jane\0[AB]Jane\0t\0"s, "AB", call, 1, "", 0, "",
       "ERROR: GLINTFIELD_RLOGIN_TAGS must list tags like [AB],[CD], not \"AB\"\n"},
  };
  for (const Case& c : cases) {
    auto memory = std::make_unique<testsupport::MemoryLine>();
    // Taken before the pointer moves into the line; it stays valid because the line then owns the
    // object for the rest of the iteration.
    testsupport::MemoryLine& far = *memory;
    far.Send(c.opening);
    platform::RloginLine line(std::move(memory));
    rloginLine = &line;
    door::rloginLineAt = TheRloginLine;
    // Polls the line while the machine runs, or the opening would never arrive. It is declared
    // after the line it refers to, so it is removed before that line is destroyed.
    platform::Registration pump = m.AddPump([&line] { line.Poll(); });
    // The environment outlives a case, so the setting is either written or removed every time.
    if (c.tags) {
      setenv(door::kRloginTagsSetting, c.tags, 1);
    } else {
      unsetenv(door::kRloginTagsSetting);
    }
    testsupport::scriptedCaller() = testsupport::ScriptedCaller{};
    // Scripted again after the reset above, which wiped the answers along with the bytes sent.
    testsupport::scriptedCaller().Answer("RIP?\x1B[!\r", "RIPSCRIP015400");
    door::doorParams = door::DoorParams{};  // as each run of the program starts
    host::hostServicePresent = false;       // (an earlier test may have loaded it)
    int code = -1;
    int64_t tookUs = 0;
    // Bounds the run at 60 seconds, so a start that waits for the opening without end fails the
    // test instead of hanging it.
    ASSERT_TRUE(testsupport::RunsWithin(60, [&] { code = Open(c.params); }, &tookUs))
        << "case=" << c.name;
    EXPECT_EQ(code, c.code) << "case=" << c.name << ": " << err;
    EXPECT_EQ(err, c.error) << "case=" << c.name;
    EXPECT_EQ(far.fromDevice, c.answer) << "case=" << c.name;
    // Only a successful start refreshes got; after a refusal it still shows an earlier case.
    if (c.code == 0) {
      EXPECT_EQ(got.user, c.user) << "case=" << c.name;
      EXPECT_EQ(got.connectSpeed, c.connectSpeed) << "case=" << c.name;
      // Also holds for the caller named SYSOP: coming in over rlogin, that name does not lift the
      // limit.
      EXPECT_FALSE(got.unlimited) << "case=" << c.name << ": the command line's 30 minutes";
      EXPECT_TRUE(got.ripMode) << "case=" << c.name << ": the caller's terminal was asked";
    } else {
      EXPECT_EQ(testsupport::scriptedCaller().fromDoor, "") << "case=" << c.name;
    }
    if (c.opening == "\0jane\0[AB]Ja"s) {
      // Times are in microseconds. The wait may fall 0.1 seconds short of the ten, so 9.9 seconds
      // pass and 11 do not.
      EXPECT_GE(tookUs, 10 * platform::kUsPerSecond - 100000) << "the wait's 10 seconds";
      EXPECT_LT(tookUs, 11 * platform::kUsPerSecond) << "and no longer";
    }
  }
}

}  // namespace
