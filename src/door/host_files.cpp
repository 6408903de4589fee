// The Corvane BBS host's CONFIG.CV2 and USER.CV2, through DOS and the shared file
// access: other nodes and the host itself use them while the door runs.
#include "door/host_files.h"

#include <algorithm>
#include <cstring>

#include "door/key_input.h"
#include "door/timers.h"
#include "files/record_file.h"
#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"

namespace door {

namespace console = platform::console;

std::string hostHome;
std::array<uint8_t, kHostConfigSize> hostConfig{};
std::array<uint8_t, kHostUserSize> hostUser{};
std::array<uint8_t, kHostUserHeaderSize> hostUserHeader{};
files::SharedFile hostConfigFile;
files::SharedFile hostUserFile;

namespace {

constexpr int16_t kOldestVersion = 200;
constexpr int32_t kUserHeaderOffset = 12;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint8_t kPortSlots = 8;

// The protocols every node offers, put at the top of the table by the upgrade.
struct Protocol {
  const char* name;
  uint8_t code;
};
constexpr Protocol kXmodemProtocols[] = {{"Xmodem", 1}, {"Xmodem/CRC", 2}, {"Xmodem/1K", 3}};

// The help lines; a line marked with the command line has it written after its text.
struct HelpLine {
  const char* text;
  bool commandLine = false;
};
const HelpLine kConfigHelp[] = {
    {""},
    {"Error: Could not open CONFIG.CV2"},
    {""},
    {"To correct this error, do one of the following:"},
    {""},
    {"  1) Modify the directory path in the menu or DEF file, for example:"},
    {"    Door Command....... ", true},
    {"    Directory Path..... .   <-- '.' is the home directory on any node"},
    {""},
    {"  2) Run this program from the BBS home directory, for example:"},
    {"    CD \\BBS   <-- this should be the directory with CONFIG.CV2"},
    {"    ", true},
    {""},
    {"  3) Set the CVBBS environment variable, for example:"},
    {"    SET CVBBS=C:\\BBS   <-- this should be the directory with CONFIG.CV2"},
    {""},
};

uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
int16_t Signed(uint16_t offset) { return int16_t(Word(&hostConfig[offset])); }
uint32_t Long(const uint8_t* at) { return Word(at) | uint32_t(Word(at + 2)) << 16; }

// A length-prefixed text of at most max characters (a longer length byte is cut).
std::string Text(const uint8_t* at, uint8_t max) {
  return std::string(reinterpret_cast<const char*>(at + 1), std::min(at[0], max));
}
void PutText(uint8_t* at, std::string_view text) {
  at[0] = uint8_t(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}

void CompleteHome(std::string& home) {
  if (!home.empty() && home.back() != ':' && home.back() != '\\') home += '\\';
}

// A variable of the program's DOS environment block (its segment is in the PSP), empty
// when it is not set.
std::string EnvironmentValue(std::string_view name) {
  platform::Machine& m = platform::machine();
  platform::Regs r;
  r.ah(0x62);  // AH=62h the PSP segment in BX
  m.Int(0x21, r);
  uint16_t segment = m.mem.Read16(platform::FarPtr{r.bx, kPspEnvironment});
  if (segment == 0) return {};
  uint32_t at = uint32_t(segment) << 4;
  for (;;) {
    std::string entry = m.mem.ReadAsciiz(at, 0x8000);
    if (entry.empty()) return {};
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
    at += uint32_t(entry.size()) + 1;
  }
}

[[noreturn]] void VersionMismatch() {
  console::ReportFatalLine("Version mismatch -- Please run CONFIG program");
  CloseHostFiles();
  platform::machine().Terminate(1);
}

[[noreturn]] void HostFileFault(const std::string& text, const std::string& path) {
  console::ReportLine(text, path);
  CloseHostFiles();
  platform::machine().Terminate(1);
}

void WriteConfigBack() { files::WriteAt(hostConfigFile, hostConfig.data(), 0, kHostConfigSize); }

// Older configurations lack the three Xmodem protocols: the twelve entries there move
// down three places and the Xmodems take the top.
void UpgradeProtocolTable() {
  if (hostConfig[cv2::kProtocolUpgradeDone] != 0) return;
  uint8_t* table = &hostConfig[cv2::kProtocolTable];
  constexpr uint16_t kEntry = cv2::kProtocolEntrySize;
  std::memmove(table + 3 * kEntry, table, 12 * kEntry);
  std::memset(table, 0, 3 * kEntry);
  for (int i = 0; i < 3; ++i) {
    PutText(table + i * kEntry, kXmodemProtocols[i].name);
    table[i * kEntry + cv2::kProtocolCode] = kXmodemProtocols[i].code;
  }
  hostConfig[cv2::kProtocolUpgradeDone] = 1;
  WriteConfigBack();
}

void SecondUpgrade() {
  if (hostConfig[cv2::kSecondUpgradeDone] != 0) return;
  hostConfig[cv2::kSecondUpgradeDone] = 1;
  for (uint16_t offset : cv2::kClearedBySecondUpgrade) hostConfig[offset] = 0;
  WriteConfigBack();
}

// Each port slot of the node goes to the port table before the hand-over.
void ConfigurePorts() {
  for (uint8_t slot = 1; slot <= kPortSlots; ++slot) {
    const uint8_t* entry = &hostConfig[cv2::kPortTable + cv2::kPortEntrySize * slot];
    host::HostConfigurePort(slot, Word(entry + cv2::kPortBase), Word(entry + cv2::kPortIrq),
                            entry[cv2::kPortKind], entry[cv2::kPortDevice]);
  }
}

std::string CommandLineText() {
  std::string text = platform::machine().programPath + " ";
  for (const std::string& p : commandLine) text += p + " ";
  return text;
}

}  // namespace

void StartHostFiles() {
  hostHome.clear();
  hostConfig.fill(0);
  hostUser.fill(0);
  hostUserHeader.fill(0);
  hostConfigFile = files::SharedFile{};
  hostUserFile = files::SharedFile{};
  files::fileOpenMode = files::kDenyNoneReadWrite;
  readHostCall = ReadHostCall;
  platform::machine().AddExitStep(CloseHostFiles);
}

bool ReadHostConfig() {
  CompleteHome(hostHome);
  int32_t size = 0;
  bool found = files::FileExists(hostHome + kHostConfigName, files::kNormalFiles, &size);
  if (!found && hostHome.empty()) {
    hostHome = EnvironmentValue("CVBBS").substr(0, kMaxHostHome);
    // Completed whole: a cut "\" would join the file name to the directory's.
    CompleteHome(hostHome);
    found = !hostHome.empty() &&
            files::FileExists(hostHome + kHostConfigName, files::kNormalFiles, &size);
  }
  if (!found) return false;
  if (size != kHostConfigSize) VersionMismatch();

  files::AssignShared(hostConfigFile, hostHome + kHostConfigName);
  if (!files::OpenSharedBytes(hostConfigFile, kHostConfigSize)) {
    CloseHostFiles();
    return false;
  }
  hostConfig.fill(0);
  files::ReadAt(hostConfigFile, hostConfig.data(), 0, kHostConfigSize);
  files::lockingEnabled = Signed(cv2::kNodeCount) > 1;
  ConfigurePorts();
  // A method the door does not know would make every tick wait return at once; the
  // BIOS clock serves instead.
  uint8_t method = hostConfig[cv2::kTimingMethod];
  host::timingMethod = method <= host::kTimingTickCount ? method : uint8_t(host::kTimingBiosClock);
  if (Signed(cv2::kVersion) < kOldestVersion) VersionMismatch();
  UpgradeProtocolTable();
  SecondUpgrade();
  return true;
}

bool OpenUserFile() {
  uint8_t length = hostConfig[cv2::kDataDirectory];
  // A longer length byte would take bytes of the next fields for the directory.
  if (length > cv2::kMaxDataDirectory)
    HostFileFault("Error: The data directory is longer than 45 characters in ",
                  hostConfigFile.file.path);
  std::string path = Text(&hostConfig[cv2::kDataDirectory], length) + kHostUserName;
  files::AssignShared(hostUserFile, path);
  if (!files::OpenShared(hostUserFile)) return false;
  files::ReadAt(hostUserFile, hostUserHeader.data(), kUserHeaderOffset, kHostUserHeaderSize);
  return true;
}

void ReadUserRecord(int32_t n) {
  if (n < 1 || n > files::RecordCount(hostUserFile))
    HostFileFault("Error: No user record " + std::to_string(n) + " in ", hostUserFile.file.path);
  hostUser.fill(0);
  uint16_t count = std::min(hostUserFile.recordSize, kHostUserSize);
  files::ReadAt(hostUserFile, hostUser.data(), files::RecordOffset(hostUserFile, n), count);
}

bool HasSysopLevel() {
  return int16_t(Word(&hostUser[usercv2::kLevel])) >= usercv2::kSysopLevel ||
         hostConfig[cv2::kSysopNode] != 0;
}

void ShowHostConfigError() {
  console::SetTextAttr(0x07);
  for (const HelpLine& line : kConfigHelp)
    console::ReportFatalLine(line.commandLine ? line.text + CommandLineText() : line.text);
  console::Write("Press any key...");
  timeLimit.Hide();
  GetKey();
  platform::machine().Terminate(1);
}

void CloseHostFiles() {
  files::CloseShared(hostUserFile);
  files::CloseShared(hostConfigFile);
}

bool ReadHostCall(HostCall& call) {
  if (!ReadHostConfig()) return false;
  call.userFileOpened = OpenUserFile();
  if (!call.userFileOpened) return true;
  call.inactivityMinutes = hostConfig[cv2::kInactivity];
  call.callerOnNode = hostConfig[cv2::kCallerOnNode] != 0;
  if (!call.callerOnNode) return true;  // the sysop's own run: no caller's record
  call.hardwareFlow = hostConfig[cv2::kHardwareFlow] != 0;
  ReadUserRecord(int32_t(Long(&hostConfig[cv2::kUserRecord])));
  call.callerOnLine = hostConfig[cv2::kCallerOnLine] != 0;
  call.portOpen = hostConfig[cv2::kPortOpen] != 0;
  call.connectSpeedCode = hostConfig[cv2::kConnectSpeed];
  call.userName = Text(&hostUser[usercv2::kName], uint8_t(kMaxUserName));
  call.ripTerminal = hostConfig[cv2::kRipTerminal] != 0;
  call.ripVersionMajor = hostConfig[cv2::kRipVersion];
  call.ripVersionMinor = hostConfig[cv2::kRipVersion + 1];
  call.ripVersionExtra = hostConfig[cv2::kRipVersion + 2];
  uint8_t commKind = hostConfig[cv2::kCommKind];
  call.nonStandardComm = hostConfig[cv2::kCommSetting] > 0 && commKind != 1 && commKind != 2;
  call.logonHour = hostConfig[cv2::kLogonHour];
  call.logonMinute = hostConfig[cv2::kLogonMinute];
  call.minutesAllowed = Word(&hostConfig[cv2::kMinutesAllowed]);
  call.sysopLevel = HasSysopLevel();
  return true;
}

bool HostDayFirstDates() { return hostConfig[cv2::kDayFirstDates] != 0; }
bool HostTwentyFourHourTimes() { return hostConfig[cv2::kTwentyFourHourTimes] != 0; }

}  // namespace door
