// The drop files (DOOR.SYS, PCBOARD.SYS, DOOR32.SYS, DORINFO1.DEF), made in a temporary
// directory that is drive C:.
#include "door/drop_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/dos/dos.h"
#include "platform/settings/settings.h"
#include "comm/port_service.h"
#include "support/door_fixture.h"

namespace {

// A DOOR.SYS of 20 lines: a caller on COM2 at 2400 with the port locked at 19200.
std::string DoorSys(std::map<int, std::string> lines, int count = 20, const char* eol = "\r\n") {
  std::map<int, std::string> defaults = {
      {1, "COM2:"}, {2, "2400"}, {3, "8"}, {4, "1"}, {5, "19200"}, {6, "Y"},
      {10, "John Smith"}, {11, "Springfield"}, {19, "30"}};
  // A given line replaces the default of the same number; a number above count has no effect,
  // because the loop below never reaches it.
  for (auto& [n, text] : lines) defaults[n] = text;
  std::string out;
  for (int n = 1; n <= count; ++n) out += defaults[n] + eol;
  return out;
}

// A PCBOARD.SYS of 128 bytes: 19200 locked, caller at 2400, JOHN SMITH, 45 minutes, COM2.
std::string PcboardSys(std::map<int, std::string> fields = {}, int length = 128) {
  // The buffer starts at 128 bytes or more whatever length asks for, so the fields below fit; the
  // cut to length comes last. With length 125 the byte at offset 125, the port digit, is lost, and
  // with 126 it is the last byte kept.
  std::string b(std::max(length, 128), '\0');
  // Overwrites as many bytes as the text has and moves nothing. A shorter override therefore
  // leaves the tail of the default: "PCB CALLER" at 84 keeps the 15 spaces after it.
  auto put = [&](int at, const std::string& s) { b.replace(size_t(at), s.size(), s); };
  put(13, "19200");
  put(18, "2400 ");
  // The name field is 25 bytes wide, padded with spaces, and ends where the minutes begin: 84 + 25
  // = 109.
  put(84, "JOHN SMITH               ");
  // The minutes are a 16-bit number, low byte first: 2Dh 00h is 45. The explicit length 2 is
  // needed because the plain literal would stop at the zero byte.
  put(109, std::string("\x2D\x00", 2));
  put(125, "2");
  for (auto& [at, s] : fields) put(at, s);
  b.resize(size_t(length));
  return b;
}

// A DOOR32.SYS of 11 lines: a telnet caller on handle 7, 38400, Jane Doe (alias jd),
// level 100, 45 minutes, ANSI, node 2.
std::string Door32Sys(std::map<int, std::string> lines = {}, int count = 11) {
  std::map<int, std::string> defaults = {{1, "2"},      {2, "7"},       {3, "38400"},
                                         {4, "Mystic 1.12"}, {5, "12"},  {6, "Jane Doe"},
                                         {7, "jd"},     {8, "100"},     {9, "45"},
                                         {10, "1"},     {11, "2"}};
  for (auto& [n, text] : lines) defaults[n] = text;
  std::string out;
  for (int n = 1; n <= count; ++n) out += defaults[n] + "\r\n";
  return out;
}

// The test tables fill this by position, so the order of the fields matters: {2, 0, 2, 8, 5, true,
// "John Smith", 30} is COM2, a plain COM port numbered 2, port speed 19200, caller at 2400, flow
// control on.
struct Expected {
  uint8_t comPort;
  // Type 0 is a COM port, 1 a FOSSIL and 2 a Digiboard. For the last two, portNumber is the
  // driver's port while comPort is 1, the slot in use: -f with a file naming COM2 gives 1, 1, 2. A
  // local game has zeros in all three.
  uint16_t portType, portNumber;
  // Speeds are held as codes: 5 is 2400, 7 is 9600, 8 is 19200, 9 is 38400 and 14 is 57600. A
  // connect speed of 0 goes with -s, when the file's speeds are left unread.
  uint8_t portSpeed, connectSpeed;
  bool flow;
  std::string user;
  int32_t minutes;
};

// Compares the global record that the last read filled. The checks are all EXPECT, so one wrong
// field doesn't hide the others, and the case's name marks each failure.
void ExpectParams(const Expected& e, const std::string& name) {
  const door::DoorParams& p = door::doorParams;
  EXPECT_EQ(p.comPort, e.comPort) << name;
  EXPECT_EQ(p.portType, e.portType) << name;
  EXPECT_EQ(p.portNumber, e.portNumber) << name;
  EXPECT_EQ(p.portSpeedCode, e.portSpeed) << name;
  EXPECT_EQ(p.connectSpeedCode, e.connectSpeed) << name;
  EXPECT_EQ(p.hardwareFlow, e.flow) << name;
  EXPECT_EQ(p.userName, e.user) << name;
  EXPECT_EQ(p.timeMinutes, e.minutes) << name;
}

// A drop file that reads well, and one that ends the door with one line and code 1.
struct GoodFile {
  // Printed with a failing check, to tell the rows of a table apart.
  const char* name;
  std::string file;
  std::vector<std::string> params;
  Expected e;
};
// line is the whole of standard error without its line end; ExpectBadFiles adds that, so extra
// output fails the case too.
struct BadFile {
  const char* name;
  std::string file;
  std::string line;
};

// Gives each test its own drive C: with a node directory, and runs a reader against it the way
// start-up would. The directory is "node" on the host and C:\NODE to the door, so every read also
// depends on names matching in any letter case.
class DropFilesTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/glint-drop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::create_directory(dir + "/node");
    platform::SetDriveRoot('C', dir);
  }
  void TearDown() override {
    DoorTest::TearDown();
    // Files the door left open are closed before their directory is removed.
    platform::DosCloseAll();
    std::filesystem::remove_all(dir);
  }

  void Put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, destroyed at the end of the statement, so the bytes are on disk
    // before any reader runs. Binary mode keeps line ends and zero bytes exactly as built.
    std::ofstream(dir + "/node/" + name, std::ios::binary) << bytes;
  }
  // Parses the parameters (with -pC:\NODE) and reads the drop files as start-up does;
  // the exit code and standard error.
  int Read(std::vector<std::string> params, const std::function<bool()>& read) {
    // Added after the case's own parameters, so a case lists only what it is about.
    params.push_back("-pC:\\NODE");
    door::StartDoor();  // a fresh record, as at program start
    door::SetCommandLine(std::move(params));
    // Capturing starts before the run and ends right after it; the two calls must stay paired,
    // since only one capture of a stream can be active at a time.
    testing::internal::CaptureStderr();
    int code = m.Run([&] {
      door::ParseCommandLine();
      // Assigned only when the reader returns. When the door ends inside it, found keeps its
      // earlier value, so it means something only after exit code 0.
      found = read();
    });
    err = testing::internal::GetCapturedStderr();
    return code;
  }
  int ReadDoorSys(std::vector<std::string> params = {}) {
    return Read(std::move(params), door::ReadDoorSys);
  }
  int ReadPcboardSys(std::vector<std::string> params = {}) {
    return Read(std::move(params), door::ReadPcboardSys);
  }
  // Before each case of a table: an empty node directory.
  virtual void Clear() {
    // Removing the whole directory also clears a file left under another spelling, which the
    // reader would still find.
    std::filesystem::remove_all(dir + "/node");
    std::filesystem::create_directory(dir + "/node");
  }
  // Whichever drop file is there, in the order start-up looks for them.
  static bool ReadAny() {
    // The first reader that finds its file ends the search, and the rest are not called. The
    // result is false only when none of the four files is there.
    return door::ReadDoorSys() || door::ReadPcboardSys() || door::ReadDoor32Sys() ||
           door::ReadDorinfoDef();
  }

  // Each case's file alone in C:\NODE, read with its parameters.
  void ExpectGoodFiles(const std::string& fileName, const std::function<bool()>& read,
                       const std::vector<GoodFile>& cases) {
    for (const GoodFile& c : cases) {
      Clear();
      Put(fileName, c.file);
      // Stops the table at the first case that ends the door, because the parameters would then be
      // only partly filled. Code 0 alone is not enough, as a missing file gives it too; the check
      // of found tells the two apart.
      ASSERT_EQ(Read(c.params, read), 0) << c.name << ": " << err;
      EXPECT_TRUE(found) << c.name;
      ExpectParams(c.e, c.name);
    }
  }
  void ExpectBadFiles(const std::string& fileName, const std::function<bool()>& read,
                      const std::vector<BadFile>& cases) {
    for (const BadFile& c : cases) {
      Clear();
      Put(fileName, c.file);
      // Only -p is on the command line, so no option keeps the reader away from the bad field. A
      // failure here goes on to the next case.
      EXPECT_EQ(Read({}, read), 1) << c.name;
      EXPECT_EQ(err, c.line + "\n") << c.name;
    }
  }

  // dir is the host path behind C:, without a trailing slash; err holds what the last Read caught
  // from standard error.
  std::string dir, err;
  bool found = false;
};

// Every value given on the command line wins, and the file's line for it is then not even checked:
// with -s9600 the speed lines may hold "fast" and nothing at all.
TEST_F(DropFilesTest, DoorSysFillsWhatTheCommandLineLeftOpen) {
  ExpectGoodFiles("DOOR.SYS", door::ReadDoorSys, {
      {"caller on COM2, port locked", DoorSys({}), {}, {2, 0, 2, 8, 5, true, "John Smith", 30}},
      {"same speeds: no flow control", DoorSys({{5, "2400"}}), {},
       {2, 0, 2, 5, 5, false, "John Smith", 30}},
      {"9600 both ways: flow control", DoorSys({{2, "9600"}, {5, "9600"}}), {},
       {2, 0, 2, 7, 7, true, "John Smith", 30}},
      {"-l stays on", DoorSys({{5, "2400"}}), {"-l"}, {2, 0, 2, 5, 5, true, "John Smith", 30}},
      {"COM0 is local", DoorSys({{1, "COM0:"}}), {}, {0, 0, 0, 8, 5, true, "John Smith", 30}},
      {"FOSSIL on COM2 is -f2's port, in slot 1", DoorSys({}), {"-f"},
       {1, 1, 2, 8, 5, true, "John Smith", 30}},
      {"Digiboard on COM3 is -d3's port", DoorSys({{1, "COM3:"}}), {"-d"},
       {1, 2, 3, 8, 5, true, "John Smith", 30}},
      {"FOSSIL with COM0 is local", DoorSys({{1, "COM0:"}}), {"-f"},
       {0, 0, 0, 8, 5, true, "John Smith", 30}},
      {"-s9600: speeds not read", DoorSys({{2, "fast"}, {5, ""}}), {"-s9600"},
       {2, 0, 2, 7, 0, true, "John Smith", 30}},
      {"-c3: line 1 not read", DoorSys({{1, "LOCAL"}}), {"-c3"},
       {3, 0, 3, 8, 5, true, "John Smith", 30}},
      {"name and time given", DoorSys({}), {"-t5", "Ann"}, {2, 0, 2, 8, 5, true, "Ann", 5}},
      {"name cut to 25", DoorSys({{10, "Bartholomew Montgomery-Featherstonehaugh"}}), {},
       {2, 0, 2, 8, 5, true, "Bartholomew Montgomery-Fe", 30}},
      {"minutes not a number", DoorSys({{19, "lots"}}), {},
       {2, 0, 2, 8, 5, true, "John Smith", 0}},
      {"negative minutes", DoorSys({{19, "-5"}}), {}, {2, 0, 2, 8, 5, true, "John Smith", -5}},
      {"large minutes", DoorSys({{19, "2147483647"}}), {},
       {2, 0, 2, 8, 5, true, "John Smith", 2147483647}},
      {"bare LF lines", DoorSys({}, 20, "\n"), {}, {2, 0, 2, 8, 5, true, "John Smith", 30}},
      {"file ends after line 5", DoorSys({}, 5), {}, {2, 0, 2, 8, 5, true, "", 0}},
      {"Ctrl-Z ends the text", DoorSys({}, 9) + "\x1A" + "Eve\r\n", {},
       {2, 0, 2, 8, 5, true, "", 0}},
      {"speeds with spaces", DoorSys({{2, " 2400 "}, {5, "2400  "}}), {},
       {2, 0, 2, 5, 5, false, "John Smith", 30}},
      {"control characters in the name are spaces",
       DoorSys({{10, std::string("Eve\tAnn\x07\x08\x1B[2J\x00!", 15)}}), {},
       {2, 0, 2, 8, 5, true, "Eve Ann   [2J !", 30}},
  });
}

TEST_F(DropFilesTest, BadDoorSysEndsWithOneLineAndCode1) {
  ExpectBadFiles("DOOR.SYS", door::ReadDoorSys, {
      {"speed without a code", DoorSys({{2, "115200"}}), "ERROR: Invalid baud rate 115200"},
      {"empty speed line", DoorSys({{2, ""}}), "ERROR: Invalid baud rate "},
      {"local with speed 0", DoorSys({{1, "COM0:"}, {2, "0"}, {5, "0"}}),
       "ERROR: Invalid baud rate 0"},
      {"port speed without a code", DoorSys({{5, "115200"}}),
       "ERROR: Invalid baud rate 115200"},
      {"COM9", DoorSys({{1, "COM9:"}}), "ERROR: Invalid com port 9 (use 1 to 8)"},
      {"not a digit", DoorSys({{1, "LOCAL"}}),
       "ERROR: Invalid com port in C:\\NODE\\DOOR.SYS line 1: LOCAL"},
      {"too short a port line", DoorSys({{1, "CO"}}),
       "ERROR: Invalid com port in C:\\NODE\\DOOR.SYS line 1: CO"},
      {"empty file", "", "ERROR: Invalid com port in C:\\NODE\\DOOR.SYS line 1: "},
  });
  // With -s given the speeds are not read, so a local file with speed 0 is fine.
  Clear();
  Put("DOOR.SYS", DoorSys({{1, "COM0:"}, {2, "0"}, {5, "0"}}));
  EXPECT_EQ(ReadDoorSys({"-s2400"}), 0) << err;
}

// Covers both ways a file can be found and still not be read: a directory bearing its name, and a
// file whose reads DOS refuses. Both must end with the same line and code 1, not pass for a
// missing file.
TEST_F(DropFilesTest, ADoorSysThatCannotBeReadEndsWithOneLine) {
  std::filesystem::create_directory(dir + "/node/DOOR.SYS");  // found, but not a file
  EXPECT_EQ(ReadDoorSys(), 1);
  EXPECT_EQ(err, "ERROR: Could not read C:\\NODE\\DOOR.SYS\n");

  Clear();
  Put("DOOR.SYS", DoorSys({}));
  platform::FarPtr previous;
  // Stands in front of the DOS interrupt and fails only the read call, so finding and opening the
  // file still work. The lambda takes previous by reference because HookVector fills it in the
  // same call that receives the lambda.
  platform::Registration refuseReads = m.HookVector(
      0x21,
      [&](platform::Regs& r) {
        // AH=3Fh is DOS read; the carry flag signals the failure and AX=5 is "access denied".
        if (r.ah() == 0x3F) {
          r.carry = true;
          r.ax = 5;
          return;
        }
        // All other DOS calls go on to the handler that was there before.
        m.Call(previous, r);
      },
      &previous);
  EXPECT_EQ(ReadDoorSys(), 1);
  EXPECT_EQ(err, "ERROR: Could not read C:\\NODE\\DOOR.SYS\n");
}

TEST_F(DropFilesTest, PcboardSysFillsWhatTheCommandLineLeftOpen) {
  // Fields have fixed places here, so the name keeps its padding to 25 characters. The minutes are
  // signed: FFFFh reads as -1. A port digit of 0 means local and leaves both speeds at 0 with flow
  // control off, unlike DOOR.SYS, where COM0 still has its speeds read. With -c1 the port byte may
  // be anything, even X.
  ExpectGoodFiles("PCBOARD.SYS", door::ReadPcboardSys, {
      {"caller on COM2, port locked", PcboardSys(), {},
       {2, 0, 2, 8, 5, true, "JOHN SMITH               ", 45}},
      {"minutes FFFFh are -1", PcboardSys({{109, "\xFF\xFF"}}), {},
       {2, 0, 2, 8, 5, true, "JOHN SMITH               ", -1}},
      {"local call: speed fields unread", PcboardSys({{13, "Local"}, {18, "Local"}, {125, "0"}}),
       {}, {0, 0, 0, 0, 0, false, "JOHN SMITH               ", 45}},
      {"FOSSIL on COM2 is -f2's port, in slot 1", PcboardSys(), {"-f"},
       {1, 1, 2, 8, 5, true, "JOHN SMITH               ", 45}},
      {"-s2400: speeds not read", PcboardSys({{13, "99999"}}), {"-s2400"},
       {2, 0, 2, 5, 0, false, "JOHN SMITH               ", 45}},
      {"command line wins", PcboardSys({{125, "X"}}), {"-c1", "-t9", "Ann"},
       {1, 0, 1, 8, 5, true, "Ann", 9}},
      {"exactly 126 bytes", PcboardSys({}, 126), {},
       {2, 0, 2, 8, 5, true, "JOHN SMITH               ", 45}},
      {"control bytes in the name are spaces",
       PcboardSys({{84, std::string("JOHN\rSMITH\n\x08\x07\x1B\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    25)}}),
       {}, {2, 0, 2, 8, 5, true, "JOHN SMITH               ", 45}},
  });
}

TEST_F(DropFilesTest, BadPcboardSysEndsWithOneLineAndCode1) {
  // 126 bytes are needed because the port digit at offset 125 is the last byte read. The length is
  // checked first, so a file of 125 bytes gets that message although its other fields are good.
  ExpectBadFiles("PCBOARD.SYS", door::ReadPcboardSys, {
      {"125 bytes", PcboardSys({}, 125),
       "ERROR: C:\\NODE\\PCBOARD.SYS is too short (125 bytes, 126 needed)"},
      {"empty", "", "ERROR: C:\\NODE\\PCBOARD.SYS is too short (0 bytes, 126 needed)"},
      {"speed without a code", PcboardSys({{13, "12345"}}), "ERROR: Invalid baud rate 12345"},
      {"port not a digit", PcboardSys({{125, "X"}}),
       "ERROR: Invalid com port in C:\\NODE\\PCBOARD.SYS at offset 125"},
      {"port 9", PcboardSys({{125, "9"}}), "ERROR: Invalid com port 9 (use 1 to 8)"},
  });
}

TEST_F(DropFilesTest, AMissingDropFileIsNotRead) {
  // A missing file is no error: the reader returns false with code 0, which lets a caller such as
  // ReadAny try the next kind. What the command line set stays in place.
  EXPECT_EQ(ReadDoorSys({"-s2400", "Ann"}), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(ReadPcboardSys({"-s2400", "Ann"}), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(door::doorParams.userName, "Ann");
}

TEST_F(DropFilesTest, FileExistsMatchesNamesInAnyCaseAndKeepsTheCallersDta) {
  // Stored in lower case, so the upper-case and mixed-case questions below both need a match that
  // ignores case.
  Put("door.sys", "x");
  // DOS writes search results to the disk transfer area, the DTA. FileExists must leave the
  // caller's address in force, or the caller's next search would write somewhere else.
  platform::FarPtr dta = m.AllocData(128);
  platform::Regs r;
  // AH=1Ah sets the DTA to DS:DX.
  r.ah(0x1A);
  r.ds = dta.seg;
  r.dx = dta.off;
  m.Int(0x21, r);
  EXPECT_TRUE(door::FileExists("C:\\NODE\\DOOR.SYS"));
  EXPECT_TRUE(door::FileExists("c:\\node\\Door.Sys"));
  EXPECT_FALSE(door::FileExists("C:\\NODE\\PCBOARD.SYS"));
  // A directory that does not exist is a plain "no", not an error that ends the door.
  EXPECT_FALSE(door::FileExists("C:\\NOWHERE\\DOOR.SYS"));
  // The registers are cleared first, so the address compared below can only come from the call:
  // AH=2Fh returns the DTA in ES:BX.
  r = platform::Regs{};
  r.ah(0x2F);
  m.Int(0x21, r);
  // The extra parentheses are needed, as the comma inside the braces would otherwise split the
  // macro's arguments.
  EXPECT_EQ((platform::FarPtr{r.es, r.bx}), dta);
}

// The directory is the path up to and including its last backslash, so a file name can be appended
// directly. A path without a backslash gives an empty string, which then means the current
// directory.
TEST_F(DropFilesTest, ProgramDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\GLINTFLD\\GLINTFLD.EXE", "C:\\GLINTFLD\\"},
      {"C:\\GLINT.EXE", "C:\\"},
      {"GLINT.EXE", ""},
  };
  for (auto [path, directory] : cases) {
    m.programPath = path;
    EXPECT_EQ(door::ProgramDirectory(), directory) << path;
  }
}

TEST_F(DropFilesTest, ParseBaud) {
  door::SetCommandLine({});
  // Spaces on both sides are dropped before the lookup, and 57600 has code 14. The outer 0 shows
  // that ParseBaud returned instead of ending the door.
  EXPECT_EQ(m.Run([] { EXPECT_EQ(door::ParseBaud(" 57600 "), 14); }), 0);
  testing::internal::CaptureStderr();
  // The message shows the text already trimmed: "  fast  " is reported as "fast".
  EXPECT_EQ(m.Run([] { door::ParseBaud("  fast  "); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Invalid baud rate fast\n");
}

// A DORINFO1.DEF as a BBS of today writes it: a caller on COM1 at 57600 whose one name
// is written as the first and the last name, no city, ANSI, level 30, 546 minutes, an
// external serial driver.
std::string DorinfoDef(std::map<int, std::string> lines = {}, int count = 13) {
  std::map<int, std::string> defaults = {
      {1, "Glint BBS"}, {2, "sysop"}, {3, "sysop"}, {4, "COM1"}, {5, "57600"},
      {6, "0"},         {7, "jdoe"},  {8, "jdoe"},  {9, ""},     {10, "2"},
      {11, "30"},       {12, "546"},  {13, "-1"}};
  for (auto& [n, text] : lines) defaults[n] = text;
  std::string out;
  for (int n = 1; n <= count; ++n) out += defaults[n] + "\r\n";
  return out;
}

TEST_F(DropFilesTest, DorinfoDefFillsWhatTheCommandLineLeftOpen) {
  // Two equal names, in any letter case, count once in the first line's spelling: "ANN" and "ann"
  // give "ANN". Each name is trimmed before they are joined, so the control characters around
  // "Ann" leave no double space. The one speed line sets both codes, and 115200, which DOOR.SYS
  // refuses, becomes 38400, code 9. The literal "\x07" "Ann" is split because the A would
  // otherwise be read as part of the hex escape.
  ExpectGoodFiles("DORINFO1.DEF", door::ReadDorinfoDef, {
      {"one name written twice", DorinfoDef(), {}, {1, 0, 1, 14, 14, true, "jdoe", 546}},
      {"first and last name", DorinfoDef({{7, "John"}, {8, "Smith"}}), {},
       {1, 0, 1, 14, 14, true, "John Smith", 546}},
      {"the same name in other letters", DorinfoDef({{7, "ANN"}, {8, "ann"}}), {},
       {1, 0, 1, 14, 14, true, "ANN", 546}},
      {"no last name", DorinfoDef({{8, ""}}), {}, {1, 0, 1, 14, 14, true, "jdoe", 546}},
      {"a modem caller: speed with line settings",
       DorinfoDef({{4, "COM2"}, {5, "2400 BAUD,N,8,1"}, {10, "0"}, {13, "0"}}), {},
       {2, 0, 2, 5, 5, false, "jdoe", 546}},
      {"a speed without a code runs at 38400", DorinfoDef({{5, "115200"}}), {},
       {1, 0, 1, 9, 9, true, "jdoe", 546}},
      {"COM0 is local", DorinfoDef({{4, "COM0"}}), {}, {0, 0, 0, 14, 14, true, "jdoe", 546}},
      {"a colon after the port, any case", DorinfoDef({{4, "com3:"}}), {},
       {3, 0, 3, 14, 14, true, "jdoe", 546}},
      {"FOSSIL on COM2 is -f2's port, in slot 1", DorinfoDef({{4, "COM2"}}), {"-f"},
       {1, 1, 2, 14, 14, true, "jdoe", 546}},
      {"command line wins; the port is not read", DorinfoDef({{4, "LOCAL"}}),
       {"-c3", "-s2400", "-t5", "Ann"}, {3, 0, 3, 5, 0, false, "Ann", 5}},
      {"name cut to 25", DorinfoDef({{7, "Bartholomew"}, {8, "Montgomery-Featherstonehaugh"}}),
       {}, {1, 0, 1, 14, 14, true, "Bartholomew Montgomery-Fe", 546}},
      {"control characters in the names are spaces",
       DorinfoDef({{7, "Eve\x1b[2J"}, {8, "\x07" "Ann\x08"}}), {},
       {1, 0, 1, 14, 14, true, "Eve [2J Ann", 546}},
  });
}

TEST_F(DropFilesTest, BadDorinfoDefEndsWithOneLineAndCode1) {
  const std::string path = "C:\\NODE\\DORINFO1.DEF";
  // The number of lines is checked first, so 12 good lines still fail. A speed must be followed by
  // a space or the end of the line: "2400 BAUD,N,8,1" is accepted in the test above, "2400BPS" is
  // not. Negative minutes are refused here, although DOOR.SYS takes them.
  ExpectBadFiles("DORINFO1.DEF", door::ReadDorinfoDef, {
      {"no driver line", DorinfoDef({}, 12), "ERROR: " + path + " is too short (12 lines, 13 needed)"},
      {"empty", "", "ERROR: " + path + " is too short (0 lines, 13 needed)"},
      {"port not COMn", DorinfoDef({{4, "LOCAL"}}),
       "ERROR: Invalid com port in " + path + " line 4: LOCAL"},
      {"COM9", DorinfoDef({{4, "COM9"}}), "ERROR: Invalid com port 9 (use 1 to 8)"},
      {"speed not a number", DorinfoDef({{5, "fast"}}),
       "ERROR: Invalid baud rate in " + path + " line 5: fast"},
      {"speed run into other text", DorinfoDef({{5, "2400BPS"}}),
       "ERROR: Invalid baud rate in " + path + " line 5: 2400BPS"},
      {"graphics 3", DorinfoDef({{10, "3"}}), "ERROR: Invalid graphics in " + path + " line 10: 3"},
      {"security level not a number", DorinfoDef({{11, "high"}}),
       "ERROR: Invalid security level in " + path + " line 11: high"},
      {"negative minutes", DorinfoDef({{12, "-5"}}),
       "ERROR: Invalid time left in " + path + " line 12: -5"},
      {"driver flag 1", DorinfoDef({{13, "1"}}),
       "ERROR: Invalid serial driver in " + path + " line 13: 1"},
  });
}

// A BBS hands the door the drop file's own path (Synchronet's %f, ENiGMA's
// {dropFilePath}): that file is read, by its name in any letter case, whatever other drop
// files lie beside it. The directory alone gives DOOR.SYS first and DORINFO1.DEF last.
TEST_F(DropFilesTest, DashPNamesTheDirectoryOrAnyDropFileItself) {
  // Each file carries a different caller, so the user name alone tells which one was read.
  Put("DOOR.SYS", DoorSys({{10, "Door Caller"}}));
  Put("pcboard.sys", PcboardSys({{84, "PCB CALLER"}}));
  // Comm type 0 is local, so the default handle 7 is never used.
  Put("Door32.Sys", Door32Sys({{1, "0"}, {6, "Door32 Caller"}}));
  Put("DORINFO1.DEF", DorinfoDef({{7, "Dorinfo"}, {8, "One"}}));
  Put("dorinfo2.def", DorinfoDef({{7, "Dorinfo"}, {8, "Two"}}));
  const std::string node = dir + "/node";
  // The paths mix DOS and host forms, with and without a trailing slash, and spell the names
  // differently from the files on disk. DORINFO2.DEF is reached only when it is named.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\NODE", "Door Caller"},
      {node, "Door Caller"},
      {node + "/", "Door Caller"},
      {"C:\\NODE\\door.sys", "Door Caller"},
      {node + "/PCBOARD.SYS", "PCB CALLER               "},
      {"C:\\NODE\\DOOR32.SYS", "Door32 Caller"},
      {node + "/door32.sys", "Door32 Caller"},
      {"C:\\node\\dorinfo1.def", "Dorinfo One"},
      {node + "/DORINFO2.DEF", "Dorinfo Two"},
  };
  // Read can't be used here because it adds its own -pC:\NODE.
  auto readWith = [&](const std::string& dashP) {
    door::StartDoor();
    door::SetCommandLine({"-p" + dashP});
    return m.Run([&] {
      door::ParseCommandLine();
      found = ReadAny();
    });
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(readWith(path), 0) << "case=" << path;
    EXPECT_TRUE(found) << "case=" << path;
    EXPECT_EQ(door::doorParams.userName, name) << "case=" << path;
  }
  // With the other three gone, the directory alone leads to the last in the order, DORINFO1.DEF,
  // even though dorinfo2.def lies beside it.
  for (const char* other : {"DOOR.SYS", "pcboard.sys", "Door32.Sys"})
    std::filesystem::remove(node + "/" + other);
  EXPECT_EQ(readWith(node), 0);
  EXPECT_EQ(door::doorParams.userName, "Dorinfo One");
}

}  // namespace

namespace {

// Adds a real pair of connected sockets, because a DOOR32.SYS handle has to be an open descriptor.
// The door gets pair_[0] by its number; pair_[1] is the caller's end, from which a test reads what
// was sent.
class Door32Test : public DropFilesTest {
 protected:
  void SetUp() override {
    DropFilesTest::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
  }
  void TearDown() override {
    comm::ClosePort();
    DropFilesTest::TearDown();
    m.Reset();  // unplugs the COM port the file plugged in
    // The sockets are closed last. Closed earlier, their numbers could be given out again while
    // the COM port still used one of them.
    close(pair_[0]);
    close(pair_[1]);
  }
  // Each case on a fresh machine: the port an earlier case plugged in is gone.
  void Clear() override {
    DropFilesTest::Clear();
    m.RunExitSteps();
    m.Reset();
    // After the reset the door's units and the drive root are set up again; -pC:\NODE must lead to
    // the directory that was just emptied.
    testsupport::StartDoorUnits();
    platform::SetDriveRoot('C', dir);
  }
  std::string Handle() const { return std::to_string(pair_[0]); }
  // Until socketpair fills them they are -1, which close rejects instead of closing some other
  // descriptor.
  int pair_[2] = {-1, -1};
};

TEST_F(Door32Test, EachCommTypeFillsWhatTheCommandLineLeftOpen) {
  // A remote caller lands on COM1 whether the type is serial or telnet. Speeds 0 and 115200 both
  // run at 38400, code 9, while 2400 keeps its code 5 and has flow control off. -s2400 sets only
  // the port speed, so the connect code stays 0.
  ExpectGoodFiles("DOOR32.SYS", door::ReadDoor32Sys, {
      {"local", Door32Sys({{1, "0"}, {2, "0"}, {3, "0"}}), {},
       {0, 0, 0, 9, 9, true, "Jane Doe", 45}},
      {"telnet: a speed without a code runs at 38400", Door32Sys({{2, Handle()}, {3, "115200"}}),
       {}, {1, 0, 1, 9, 9, true, "Jane Doe", 45}},
      {"serial at 2400", Door32Sys({{1, "1"}, {2, Handle()}, {3, "2400"}}), {},
       {1, 0, 1, 5, 5, false, "Jane Doe", 45}},
      {"the alias when there is no real name", Door32Sys({{1, "0"}, {6, ""}}), {},
       {0, 0, 0, 9, 9, true, "jd", 45}},
      {"command line wins", Door32Sys({{1, "0"}}), {"-t5", "-s2400", "Ann"},
       {0, 0, 0, 5, 0, false, "Ann", 5}},
  });
}

TEST_F(Door32Test, ATelnetCallersSocketBecomesCom1) {
  Put("DOOR32.SYS", Door32Sys({{2, Handle()}}));
  door::StartDoor();
  door::SetCommandLine({"-pC:\\NODE"});
  uint8_t carrier = 0;
  int code = m.Run([&] {
    door::ParseCommandLine();
    // Inside a lambda an ASSERT leaves only the lambda, not the test; the checks after the run
    // still take place.
    ASSERT_TRUE(door::ReadDoor32Sys());
    // Reading the file is what plugs the socket in as COM1, so this holds before the port is
    // opened.
    EXPECT_TRUE(platform::ComPortPlugged(1));
    comm::OpenPort(1, door::doorParams.portSpeedCode, 32, 0);
    carrier = comm::CarrierDetect();
    comm::WriteBlock("hello");
    comm::DrainOutput();
  });  // the exit sends what the line still holds
  EXPECT_EQ(code, 0);
  EXPECT_EQ(carrier, 1);
  char buf[16] = {};
  // MSG_DONTWAIT makes missing output fail at once instead of hanging the test. Exactly 5 bytes
  // means nothing was sent besides the text, and the zeroed buffer ends the string.
  EXPECT_EQ(recv(pair_[1], buf, sizeof buf, MSG_DONTWAIT), 5);
  EXPECT_EQ(std::string(buf), "hello") << "raw: no telnet, the BBS spoke it already";
}

// A line the machine's settings plugged in is where the caller is: it wins over the
// comm type and the handle, and the handle is then not looked at (ENiGMA writes comm
// type 2 and handle -1 whatever the door's line is). -c, -f and -d still win over both.
TEST_F(Door32Test, ALineFromTheSettingsWinsOverTheCommTypeAndHandle) {
  const std::string socket = "fd:" + Handle();
  // Each row sets one environment setting, or none, next to a comm type, a handle and parameters,
  // and gives the port that must result. "Local" with COM1 set to a socket becomes COM1, and the
  // same with "none" stays local.
  struct Case {
    const char* name;
    const char* commType;
    const char* handle;
    std::vector<std::string> params;
    std::string setting, line;  // the setting and its line; none when empty
    uint8_t comPort;
    uint16_t portType, portNumber;
  } cases[] = {
      {"handle -1, COM1 set", "2", "-1", {}, "GLINTFIELD_COM1", socket, 1, 0, 1},
      {"a handle that means nothing here, COM2 set", "1", "socket", {}, "GLINTFIELD_COM2",
       socket, 2, 0, 2},
      {"local with a caller's line set", "0", "0", {}, "GLINTFIELD_COM1", socket, 1, 0, 1},
      {"local, COM1 set to none: a local game", "0", "0", {}, "GLINTFIELD_COM1", "none", 0, 0, 0},
      {"COM1 set to none: the open says so", "2", "-1", {}, "GLINTFIELD_COM1", "none", 1, 0, 1},
      {"-c3 wins over the setting", "2", "-1", {"-c3"}, "GLINTFIELD_COM1", socket, 3, 0, 3},
      {"-f finds its FOSSIL's port", "2", "-1", {"-f"}, "GLINTFIELD_FOSSIL2", "none", 1, 1, 2},
      {"-f without a setting: its first port, never the handle", "2", "-1", {"-f"}, "", "", 1, 1,
       1},
  };
  for (const Case& c : cases) {
    Clear();
    if (!c.setting.empty()) {
      // The variable is set just for the call that applies it and removed right after, so it can't
      // reach the next case.
      setenv(c.setting.c_str(), c.line.c_str(), 1);
      // argv has to point to writable characters and end with a null pointer, as it does for main.
      char name[] = "glintfield";
      char* argv[] = {name, nullptr};
      EXPECT_EQ(platform::ApplyEnvironmentSettings(m, 1, argv), "") << c.name;
      unsetenv(c.setting.c_str());
    }
    // A COM1 setting counts as plugged in even when its line is "none". In the other rows COM1
    // must stay unplugged, which shows that the handle was not used in its place.
    bool com1Set = c.setting == "GLINTFIELD_COM1";
    Put("DOOR32.SYS", Door32Sys({{1, c.commType}, {2, c.handle}}));
    ASSERT_EQ(Read(c.params, door::ReadDoor32Sys), 0) << c.name << ": " << err;
    const door::DoorParams& p = door::doorParams;
    EXPECT_EQ(p.comPort, c.comPort) << c.name;
    EXPECT_EQ(p.portType, c.portType) << c.name;
    EXPECT_EQ(p.portNumber, c.portNumber) << c.name;
    EXPECT_EQ(platform::ComPortPlugged(1), com1Set) << c.name << ": the handle is not plugged in";
  }
}

// Given a host path, the messages name the file as the host does: "/" and its own
// spelling.
TEST_F(Door32Test, MessagesNameAHostPathsFileAsTheHostDoes) {
  Put("door32.sys", Door32Sys({{1, "3"}}));
  // The directory and the file itself must lead to the same message, with the file's lower-case
  // name as it is on disk rather than DOOR32.SYS.
  for (const std::string& path : {dir + "/node", dir + "/node/door32.sys"}) {
    door::StartDoor();
    door::SetCommandLine({"-p" + path});
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.Run([] {
                door::ParseCommandLine();
                door::ReadDoor32Sys();
              }),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Invalid comm type in " + dir + "/node/door32.sys line 1: 3\n")
        << "case=" << path;
  }
}

TEST_F(Door32Test, BadDoor32SysEndsWithOneLineAndCode1) {
  const std::string path = "C:\\NODE\\DOOR32.SYS";
  // This hint follows only the handle errors, where naming the caller's line in a setting would
  // help.
  const std::string set =
      "; set GLINTFIELD_COM1 to the caller's line: stdio, fd:N or connect:HOST:PORT";
  // "7,telnet" is refused whole and not read as handle 7. 987 is a proper number, so it fails only
  // when it is plugged in, and the message then carries that reason. As in DORINFO1.DEF, a file
  // with too few lines is reported before any field is looked at.
  ExpectBadFiles("DOOR32.SYS", door::ReadDoor32Sys, {
      {"comm type 3", Door32Sys({{1, "3"}}), "ERROR: Invalid comm type in " + path + " line 1: 3"},
      {"negative baud", Door32Sys({{3, "-1"}}), "ERROR: Invalid baud rate in " + path + " line 3: -1"},
      {"time not a number", Door32Sys({{9, "lots"}}),
       "ERROR: Invalid time left in " + path + " line 9: lots"},
      {"emulation 5", Door32Sys({{10, "5"}}), "ERROR: Invalid emulation in " + path + " line 10: 5"},
      {"no node line", Door32Sys({}, 10), "ERROR: " + path + " is too short (10 lines, 11 needed)"},
      {"empty", "", "ERROR: " + path + " is too short (0 lines, 11 needed)"},
      // Without a setting for the caller's line the handle is used, so it must be one.
      {"handle -1", Door32Sys({{2, "-1"}}),
       "ERROR: Comm handle -1 in " + path + " line 2 cannot be used (not a descriptor number)" + set},
      {"handle with line options", Door32Sys({{2, "7,telnet"}}),
       "ERROR: Comm handle 7,telnet in " + path + " line 2 cannot be used (not a descriptor number)" + set},
      {"a handle that is not open", Door32Sys({{2, "987"}}),
       "ERROR: Comm handle 987 in " + path +
           " line 2 cannot be used (COM1: fd:987 is not an open descriptor)" + set},
  });
}

}  // namespace
