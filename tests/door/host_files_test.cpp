// The host BBS's CONFIG.CV2 and USER.CV2: finding, checking and upgrading the node's
// configuration, the caller's record, and the start-ups they lead to. The nodes are
// laid out with the host files builder of tools/.
#include "door/host_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/port_service.h"
#include "door/door.h"
#include "door/timers.h"
#include "files/shared_file.h"
#include "host/host_interface.h"
#include "host/multitasker.h"
#include "host_files_builder.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/devices/host_service.h"
#include "platform/dos/dos.h"
#include "rip/rip_writer.h"
#include "support/door_fixture.h"
#include "support/memory_line.h"
#include "support/screen.h"

namespace {

namespace fs = std::filesystem;
using hostfiles::NodeSettings;

// Lays out a small BBS on a temporary drive C: NODE is the current directory, BBS a second home
// for CVBBS to name, and DATA holds the user file. A test changes settings, writes the node with
// WriteNode, and then starts the door's host file units on it.
class HostFilesTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    char pattern[] = "/tmp/glint-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char* d : {"NODE", "BBS", "DATA"}) fs::create_directory(dir + "/" + d);
    platform::SetDriveRoot('C', dir);
    // The current directory must be set before a configuration is read, because the first place
    // searched is CONFIG.CV2 without a path.
    ChangeDirectory("C:\\NODE");
    files::StartSharedFiles();
    door::StartHostFiles();
    settings.dataDirectory = "C:\\DATA\\";
    settings.userName = "Host Caller";
  }
  void TearDown() override {
    // These are globals that outlive the fixture, so they are put back here; otherwise a later
    // test would still see a host or its active port.
    door::readHostCall = nullptr;
    host::hostServicePresent = false;
    host::hostPortActive = false;
    host::hostBlock = {};
    DoorTest::TearDown();
    platform::DosCloseAll();
    fs::remove_all(dir);
  }

  // Goes through DOS itself, so the door's relative paths resolve as they would after a CD
  // command. The path has to fit 64 bytes with its closing zero.
  void ChangeDirectory(const std::string& path) {
    platform::FarPtr at = m.AllocData(64);
    m.mem.WriteAsciiz(at.Linear(), path);
    platform::Regs r;
    r.ah(0x3B);  // AH=3Bh change directory DS:DX
    r.ds = at.seg;
    r.dx = at.off;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry) << path;
  }
  // Replaces the environment with CVBBS alone and keeps the program's path. An empty value stands
  // for a variable that is not set.
  void SetCvbbs(const std::string& value) {
    platform::SetProgramEnvironment(m, {{"CVBBS", value}}, m.programPath);
  }

  // The node's CONFIG.CV2 in a directory of the drive, its USER.CV2 in DATA.
  void WriteNode(const std::string& where = "NODE") {
    std::string error;
    ASSERT_TRUE(hostfiles::WriteBytes(ConfigPath(where), hostfiles::BuildConfig(settings), error));
    ASSERT_TRUE(hostfiles::WriteBytes(dir + "/DATA/USER.CV2", hostfiles::BuildUserFile(settings),
                                      error));
  }
  std::string ConfigPath(const std::string& where = "NODE") {
    return dir + "/" + where + "/CONFIG.CV2";
  }
  // A file that can't be opened gives an empty string, not a failure.
  std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs a piece of the program; its exit code, standard error kept in err.
  int Run(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    int code = m.Run(body);
    err = testing::internal::GetCapturedStderr();
    return code;
  }

  std::string dir, err;
  NodeSettings settings;
};

TEST_F(HostFilesTest, TheConfigurationIsFoundHereOrWhereCvbbsSays) {
  // The current directory wins over CVBBS, and home is then empty. Otherwise home is CVBBS
  // completed with a backslash, and it is set even when no configuration lies there, as the last
  // row shows.
  struct Case {
    const char* name;
    const char* where;  // the directory holding CONFIG.CV2
    const char* cvbbs;  // nullptr: not set
    bool found;
    const char* home;
  } cases[] = {
      {"the current directory", "NODE", "C:\\BBS", true, ""},
      {"CVBBS", "BBS", "C:\\BBS", true, "C:\\BBS\\"},
      {"CVBBS with its backslash", "BBS", "C:\\BBS\\", true, "C:\\BBS\\"},
      {"CVBBS not set", "BBS", nullptr, false, ""},
      {"CVBBS elsewhere", "BBS", "C:\\DATA", false, "C:\\DATA\\"},
  };
  for (const Case& c : cases) {
    // Both places are emptied first, so the file of an earlier case can't be found in this one.
    fs::remove(ConfigPath("NODE"));
    fs::remove(ConfigPath("BBS"));
    WriteNode(c.where);
    SetCvbbs(c.cvbbs ? c.cvbbs : "");
    door::StartHostFiles();
    bool found = false;
    ASSERT_EQ(Run([&] { found = door::ReadHostConfig(); }), 0) << "case=" << c.name << err;
    EXPECT_EQ(found, c.found) << "case=" << c.name;
    EXPECT_EQ(door::hostHome, c.home) << "case=" << c.name;
    if (found) {
      EXPECT_EQ(door::hostConfigFile.file.path, std::string(c.home) + "CONFIG.CV2")
          << "case=" << c.name;
    }
    // Closes the configuration file, so that the next case starts with nothing open.
    door::CloseHostFiles();
  }
}

TEST_F(HostFilesTest, CvbbsIsCutTo60Characters) {
  // A directory whose DOS path is exactly 60 characters, and one below it.
  const std::string name(57, 'H');
  // 3 characters for the drive and root plus 57 of name make exactly 60.
  const std::string home60 = "C:\\" + name;
  struct Case {
    const char* name;
    std::string where;  // the directory holding CONFIG.CV2, on the drive
    bool found;
  } cases[] = {
      {"the first 60 characters name the directory", name, true},
      {"the directory is deeper than 60 characters", name + "/NODE1", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir + "/" + name);
    fs::remove(ConfigPath("NODE"));
    fs::create_directories(dir + "/" + c.where);
    WriteNode(c.where);
    // The value is the same in both cases, 66 characters long. Cut to 60 it loses "\NODE1" and
    // names the upper directory, so only a configuration lying there is found.
    SetCvbbs(home60 + "\\NODE1");
    door::StartHostFiles();
    // Starts as the opposite of the expected answer, so a run that never assigns it fails.
    bool found = !c.found;
    ASSERT_EQ(Run([&] { found = door::ReadHostConfig(); }), 0) << "case=" << c.name << err;
    EXPECT_EQ(found, c.found) << "case=" << c.name;
    // The closing backslash is added after the cut, so the home can be 61 characters long.
    EXPECT_EQ(door::hostHome, home60 + "\\") << "case=" << c.name << ": cut, then completed";
    door::CloseHostFiles();
  }
}

TEST_F(HostFilesTest, AConfigurationThatCannotBeOpenedIsNotUsed) {
  // The host holds the node's CONFIG.CV2 open and lets nobody else in.
  WriteNode();
  platform::FarPtr path = m.AllocData(16);
  m.mem.WriteAsciiz(path.Linear(), "CONFIG.CV2");
  platform::Regs r;
  r.ah(0x3D);  // AH=3Dh open DS:DX, AL mode: read/write, deny all
  // The low bits, 2, ask for read and write; the 1 in the sharing bits denies everybody else. The
  // handle stays open, so the door's own open fails.
  r.al(0x12);
  r.ds = path.seg;
  r.dx = path.off;
  m.Int(0x21, r);
  ASSERT_FALSE(r.carry);
  // Starts true, so the false below has to come from ReadHostConfig. A file that is in use counts
  // as not found: no message, and code 0.
  bool found = true;
  ASSERT_EQ(Run([&] { found = door::ReadHostConfig(); }), 0) << err;
  EXPECT_FALSE(found);
  EXPECT_FALSE(door::hostConfigFile.open);
  EXPECT_EQ(err, "");
}

TEST_F(HostFilesTest, AnotherSizeOrAnOlderVersionStopsTheDoor) {
  struct Case {
    const char* name;
    int sizeChange;
    int16_t version;
  } cases[] = {
      {"6,857 bytes", -1, 200},
      {"6,859 bytes", +1, 200},
      {"version 199", 0, 199},
  };
  for (const Case& c : cases) {
    settings.configVersion = c.version;
    WriteNode();
    // A correct file has 6,858 bytes; one more or one less is refused even with the right version.
    // In the version row the change is 0 and the size stays right.
    fs::resize_file(ConfigPath(), fs::file_size(ConfigPath()) + c.sizeChange);
    std::string before = Bytes(ConfigPath());
    door::StartHostFiles();
    EXPECT_EQ(Run([] { door::ReadHostConfig(); }), 1) << "case=" << c.name;
    EXPECT_EQ(err, "Version mismatch -- Please run CONFIG program\n") << "case=" << c.name;
    EXPECT_FALSE(door::hostConfigFile.open) << "case=" << c.name;
    // The refusal comes before any upgrade, so nothing is written back.
    EXPECT_EQ(Bytes(ConfigPath()), before) << "left as it was: case=" << c.name;
  }
}

TEST_F(HostFilesTest, AnOldFormatIsUpgradedOnceAndWrittenBack) {
  WriteNode();
  // Twelve protocols of the old table, and the bytes the second upgrade clears.
  std::string old = Bytes(ConfigPath());
  for (int n = 1; n <= 12; ++n) {
    // Protocols are numbered from 1 but entries are stored from 0. An entry starts with the length
    // of its name, followed by the characters.
    size_t at = door::cv2::kProtocolTable + door::cv2::kProtocolEntrySize * size_t(n - 1);
    std::string name = "Proto" + std::to_string(n);
    old[at] = char(name.size());
    old.replace(at + 1, name.size(), name);
    old[at + door::cv2::kProtocolCode] = char(10 + n);
  }
  // A value other than 0 here, so that the clearing checked below is visible.
  old[5800] = old[5861] = 9;
  std::ofstream(ConfigPath(), std::ios::binary) << old;

  ASSERT_EQ(Run([] { EXPECT_TRUE(door::ReadHostConfig()); }), 0) << err;
  std::string upgraded = Bytes(ConfigPath());
  ASSERT_EQ(upgraded.size(), 6858u);
  // Reads an entry back as name=code. The casts to uint8_t keep a length or code above 127 from
  // turning negative.
  auto protocol = [&](int n) {
    size_t at = door::cv2::kProtocolTable + door::cv2::kProtocolEntrySize * size_t(n - 1);
    return upgraded.substr(at + 1, uint8_t(upgraded[at])) + "=" +
           std::to_string(uint8_t(upgraded[at + door::cv2::kProtocolCode]));
  };
  std::string table;
  for (int n = 1; n <= 15; ++n) table += protocol(n) + " ";
  // The upgrade puts three protocols in front and moves the twelve old ones up by three with their
  // codes: Proto1 with code 11 goes from place 1 to place 4.
  EXPECT_EQ(table,
            "Xmodem=1 Xmodem/CRC=2 Xmodem/1K=3 Proto1=11 Proto2=12 Proto3=13 Proto4=14 "
            "Proto5=15 Proto6=16 Proto7=17 Proto8=18 Proto9=19 Proto10=20 Proto11=21 "
            "Proto12=22 ");
  EXPECT_EQ(upgraded[6857], 1);
  EXPECT_EQ(upgraded[6856], 1);
  EXPECT_EQ(upgraded[5800], 0);
  EXPECT_EQ(upgraded[5861], 0);
  EXPECT_EQ(upgraded.substr(0, 2270), old.substr(0, 2270)) << "the rest is carried unchanged";

  door::CloseHostFiles();
  // Starting again from nothing makes the second read go to the file on disk. An upgrade that ran
  // twice would insert the three protocols again.
  door::StartHostFiles();
  ASSERT_EQ(Run([] { EXPECT_TRUE(door::ReadHostConfig()); }), 0) << err;
  EXPECT_EQ(Bytes(ConfigPath()), upgraded) << "the next start leaves it as it is";
}

TEST_F(HostFilesTest, TheNodesSettingsReachLockingTimingAndThePortTable) {
  settings.nodes = 3;
  settings.timingMethod = 2;
  // The values are kind, base address, interrupt and device port; kind 1 comes out as a FOSSIL in
  // the port table.
  settings.ports[2] = {1, 0x2A0, 5, 7};
  WriteNode();
  host::hostServicePresent = true;  // the host's service sits under the door's
  ASSERT_EQ(Run([] { EXPECT_TRUE(door::ReadHostConfig()); }), 0) << err;
  EXPECT_TRUE(files::lockingEnabled);
  EXPECT_EQ(host::timingMethod, 2);
  const comm::PortEntry& row = comm::PortRow(2);
  EXPECT_EQ(row.kind, comm::Fossil);
  EXPECT_EQ(row.dataPort, 0x2A0);
  EXPECT_EQ(row.irq, 5);
  EXPECT_EQ(row.devicePort, 7);

  settings.nodes = 1;
  settings.timingMethod = 9;  // a method the door does not know
  WriteNode();
  // The configuration is closed and the unit restarted, so that the second read sees the new
  // settings. The unknown method 9 falls back to the BIOS clock instead of being kept.
  door::CloseHostFiles();
  door::StartHostFiles();
  ASSERT_EQ(Run([] { EXPECT_TRUE(door::ReadHostConfig()); }), 0) << err;
  EXPECT_FALSE(files::lockingEnabled) << "a single node locks nothing";
  EXPECT_EQ(host::timingMethod, host::kTimingBiosClock);
}

// --- the caller's record, through start-up ---

TEST_F(HostFilesTest, ABadUserFileOrRecordEndsTheStartWithItsLine) {
  struct Case {
    const char* name;
    std::string dataDirectory;
    uint32_t record, records;
    bool writeUserFile;
    const char* line;
  } cases[] = {
      {"no USER.CV2", "C:\\DATA\\", 1, 1, false, "Error: Could not open USER.CV2\n"},
      {"record 0", "C:\\DATA\\", 0, 2, true,
       "Error: No user record 0 in C:\\DATA\\USER.CV2 (%DIR%/DATA/USER.CV2)\n"},
      {"record past the end", "C:\\DATA\\", 3, 2, true,
       "Error: No user record 3 in C:\\DATA\\USER.CV2 (%DIR%/DATA/USER.CV2)\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir + "/DATA/USER.CV2");
    settings.dataDirectory = c.dataDirectory;
    settings.userRecord = c.record;
    settings.userRecords = c.records;
    WriteNode();
    // WriteNode always writes a user file, so the first case has to delete it again.
    if (!c.writeUserFile) fs::remove(dir + "/DATA/USER.CV2");
    door::StartHostFiles();
    // Installed anew for each case, because the run before it ended the door.
    comm::InstallPortService();
    EXPECT_EQ(Run(door::OpenDoor), 1) << "case=" << c.name;
    std::string line = c.line;
    // The temporary directory is known only at run time, so the table holds a marker that is
    // replaced here. The row without it stays as it is.
    if (size_t at = line.find("%DIR%"); at != std::string::npos) line.replace(at, 5, dir);
    EXPECT_EQ(err, line) << "case=" << c.name;
  }
}

TEST_F(HostFilesTest, ADataDirectoryLongerThanItsFieldIsRefused) {
  WriteNode();
  std::string config = Bytes(ConfigPath());
  // The field's first byte is the length of its text. 46 claims one character more than it holds,
  // and the door must refuse it rather than read into the next field.
  config[door::cv2::kDataDirectory] = 46;  // the field holds 45
  std::ofstream(ConfigPath(), std::ios::binary) << config;
  EXPECT_EQ(Run(door::OpenDoor), 1);
  EXPECT_EQ(err, "Error: The data directory is longer than 45 characters in CONFIG.CV2 (" + dir +
                     "/NODE/CONFIG.CV2)\n");
}

TEST_F(HostFilesTest, WithoutACallerOnTheNodeTheSysopPlaysWithUnlimitedTime) {
  settings.callerOnNode = false;
  settings.userRecord = 99;  // a number the user file does not hold: not read
  // Reading record 99 of 1 would end the start with code 1, so the 0 below shows that the user
  // file was left alone.
  settings.userRecords = 1;
  WriteNode();
  ASSERT_EQ(Run(door::OpenDoor), 0) << err;
  const door::DoorParams& p = door::doorParams;
  EXPECT_TRUE(p.hostResident);
  EXPECT_FALSE(p.remote);
  EXPECT_FALSE(p.ripMode);
  EXPECT_EQ(p.userName, "SYSOP");
  EXPECT_TRUE(p.unlimitedTime);
  EXPECT_EQ(p.inactivityMinutes, 5);
}

TEST_F(HostFilesTest, ALevelOf254OrTheSysopsNodeGivesUnlimitedTime) {
  struct Case {
    const char* name;
    int16_t level;
    bool sysopNode;
    bool unlimited;
  } cases[] = {
      {"level 10", 10, false, false},   {"level 253", 253, false, false},
      {"level 254", 254, false, true},  {"level 255", 255, false, true},
      {"negative level", -2, false, false}, {"the sysop's node", 10, true, true},
  };
  for (const Case& c : cases) {
    settings.level = c.level;
    settings.sysopNode = c.sysopNode;
    WriteNode();
    door::StartHostFiles();
    door::HostCall call;
    ASSERT_EQ(Run([&] { EXPECT_TRUE(door::ReadHostCall(call)); }), 0) << "case=" << c.name << err;
    EXPECT_EQ(call.sysopLevel, c.unlimited) << "case=" << c.name;
    // The level is checked twice: in the record handed back to the caller and through the door's
    // own question.
    EXPECT_EQ(door::HasSysopLevel(), c.unlimited) << "case=" << c.name;
    door::CloseHostFiles();
  }
}

// A caller on line under the host's own service (the machine's stand-in).
TEST_F(HostFilesTest, ARipCallerOfLevel255PlaysThroughTheHostWithNoLimitShown) {
  settings.remote = true;
  settings.rip = true;
  settings.level = 255;
  settings.speedCode = 8;
  settings.inactivityMinutes = 3;
  settings.logonHour = 11;
  settings.logonMinute = 50;
  settings.minutes = 45;
  WriteNode();
  // Declared before the host service, which keeps a pointer to it; locals are destroyed in reverse
  // order, so the line outlives its user.
  testsupport::MemoryLine line;
  m.Reset();  // the host is loaded before the program starts
  platform::SetDriveRoot('C', dir);
  ChangeDirectory("C:\\NODE");
  // The host takes interrupt 7Eh before the door's port service is installed over it. With the
  // order reversed, the vector saved on the next line would not be the host's.
  platform::HostService hostService(m, &line);
  platform::FarPtr hostVector = m.GetVector(0x7E);
  host::DetectHostService();
  comm::InstallPortService();
  files::StartSharedFiles();
  door::StartHostFiles();
  door::StartTimers();
  rip::RipWriterInit();  // RIPscrip through interrupt 7Eh, whoever answers there

  ASSERT_EQ(Run([&] {
              door::OpenDoor();
              const door::DoorParams& p = door::doorParams;
              EXPECT_TRUE(p.hostResident);
              EXPECT_TRUE(p.remote);
              EXPECT_TRUE(p.ripMode);
              EXPECT_TRUE(host::hostPortActive);
              EXPECT_EQ(m.GetVector(0x7E), hostVector) << "handed back to the host";
              EXPECT_EQ(host::hostBlock, hostService.block());
              EXPECT_EQ(p.userName, "Host Caller");
              EXPECT_EQ(p.connectSpeedCode, 8);
              EXPECT_EQ(p.inactivityMinutes, 3);
              EXPECT_EQ(p.ripVersionMinor, 54);
              EXPECT_TRUE(p.unlimitedTime);
              // The 45 minutes are kept as 2,700 seconds although the time is unlimited; only the
              // display changes.
              EXPECT_EQ(door::timeLimit.limitSeconds, 45 * 60);
              EXPECT_EQ(door::timeLimit.startHour, 11);
              door::timeLimit.SetPlace(500, 10, 100, 12);
              door::timeLimit.Show();
              door::timeLimit.Refresh();
              // Sends out what the RIP writer still holds, before the line's contents are taken.
              rip::RipFlush();
            }),
            0)
      << err;
  std::string sent = line.Take();
  EXPECT_NE(sent.find("$STW$"), std::string::npos) << sent;
  // The time display says "n/a" because level 255 has no limit.
  EXPECT_NE(sent.find("<>- n/a -"), std::string::npos) << sent;
}

TEST_F(HostFilesTest, WithTheHostLoadedButNoConfigurationTheSysopGetsTheHelpScreen) {
  host::hostServicePresent = true;
  door::SetCommandLine({"-c2", "Ann"});
  // The key is waiting before the start, so the help screen's prompt returns at once instead of
  // blocking the test.
  platform::keyboard::PushKey(platform::keyboard::KeyForChar(' '));
  EXPECT_EQ(Run(door::OpenDoor), 1);
  EXPECT_EQ(err,
            "\n"
            "Error: Could not open CONFIG.CV2\n"
            "\n"
            "To correct this error, do one of the following:\n"
            "\n"
            "  1) Modify the directory path in the menu or DEF file, for example:\n"
            "    Door Command....... C:\\GLINTFLD\\GLINTFLD.EXE -c2 Ann \n"
            "    Directory Path..... .   <-- '.' is the home directory on any node\n"
            "\n"
            "  2) Run this program from the BBS home directory, for example:\n"
            "    CD \\BBS   <-- this should be the directory with CONFIG.CV2\n"
            "    C:\\GLINTFLD\\GLINTFLD.EXE -c2 Ann \n"
            "\n"
            "  3) Set the CVBBS environment variable, for example:\n"
            "    SET CVBBS=C:\\BBS   <-- this should be the directory with CONFIG.CV2\n"
            "\n");
  // The prompt goes to the screen only; it is not part of the standard error text compared above.
  EXPECT_NE(testsupport::ScreenText().find("Press any key..."), std::string::npos);
  EXPECT_FALSE(platform::keyboard::KeyWaiting()) << "the key was taken";
}

}  // namespace

// --- the builder's command (cv2_make) ---

TEST(HostFilesCommand, OptionsSetTheNodesFields) {
  hostfiles::Command c;
  std::string error;
  // Values are taken in both forms, after "=" or as the next argument.
  ASSERT_TRUE(hostfiles::ParseCommand(
      {"--dir", "/srv/node1", "--remote", "--rip=1.53", "--name", "Ann Caller", "--level=255",
       "--24-hour", "--day-first", "--port", "2:1:2A0:5:7", "--logon", "11:55", "--inactivity",
       "0", "--nodes", "3", "--data-dir", "DATA", "--speed", "9600", "--record", "4"},
      c, error))
      << error;
  const NodeSettings& s = c.settings;
  EXPECT_TRUE(s.remote && s.callerOnNode && s.rip && s.dayFirstDates && s.twentyFourHourTimes);
  // Of version 1.53 the part after the point is kept, as 53.
  EXPECT_EQ(s.ripMinor, 53);
  EXPECT_EQ(s.userName, "Ann Caller");
  EXPECT_EQ(s.level, 255);
  // The port option reads number, kind, base, interrupt and device port, and the base is
  // hexadecimal: "2A0" is 2A0h.
  EXPECT_EQ(s.ports[2].base, 0x2A0);
  EXPECT_EQ(s.ports[2].devicePort, 7);
  EXPECT_EQ(s.logonHour, 11);
  EXPECT_EQ(s.inactivityMinutes, 0);
  EXPECT_EQ(s.nodes, 3);
  EXPECT_EQ(s.speedCode, 7);
  // The closing backslash is added when it is missing, and a relative directory is then looked up
  // below --dir with the host's slashes.
  EXPECT_EQ(s.dataDirectory, "DATA\\");
  std::string userFile;
  ASSERT_TRUE(hostfiles::UserFilePath(c, userFile, error)) << error;
  EXPECT_EQ(userFile, "/srv/node1/DATA/USER.CV2");

  std::vector<uint8_t> config = hostfiles::BuildConfig(s);
  EXPECT_EQ(config.size(), 6858u);
  EXPECT_EQ(config[door::cv2::kUserRecord], 4);
  // A header of 12 + 128 bytes and four records of 256 make 1,164 bytes. The file has to reach as
  // far as the record number given, here 4.
  EXPECT_EQ(hostfiles::BuildUserFile(s).size(), 12u + 128 + 4 * 256) << "four records";
}

TEST(HostFilesCommand, BadOptionsAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--speed", "1234"}, "bad or missing value for --speed: 1234"},
      {{"--logon", "25:00"}, "bad or missing value for --logon: 25:00"},
      {{"--port", "9:0:3F8:4:1"}, "bad or missing value for --port: 9:0:3F8:4:1"},
      {{"--name", "A name of twenty-six chars"},
       "bad or missing value for --name: A name of twenty-six chars"},
      {{"--rip=one"}, "bad or missing value for --rip: one"},
      {{"--record"}, "bad or missing value for --record"},
      {{"--data-dir", std::string(45, 'D')},
       "bad or missing value for --data-dir: " + std::string(45, 'D') + "\\"},
      {{"--colour"}, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    hostfiles::Command command;
    std::string error;
    EXPECT_FALSE(hostfiles::ParseCommand(c.args, command, error)) << "case=" << c.args[0];
    EXPECT_EQ(error, c.error) << "case=" << c.args[0];
  }
  hostfiles::Command onDrive;
  // A directory on a DOS drive can't be placed below the node's host directory, so no path is
  // guessed and the user has to give one.
  onDrive.settings.dataDirectory = "C:\\BBS\\";
  std::string path, error;
  EXPECT_FALSE(hostfiles::UserFilePath(onDrive, path, error));
  EXPECT_EQ(error, "--data-dir C:\\BBS\\ is not below the node's home: give --user-file");
}
