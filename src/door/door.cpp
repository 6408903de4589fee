// Door start-up, the command line and shutdown.
#include "door/door.h"

#include <algorithm>
#include <limits>

#include "comm/console_hooks.h"
#include "door/drop_files.h"
#include "door/host_files.h"
#include "door/key_input.h"
#include "door/rlogin_caller.h"
#include "door/terminal_detection.h"
#include "door/timers.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "rip/rip_writer.h"
#include "ui/local_mouse.h"

namespace door {

namespace console = platform::console;

DoorParams doorParams;
std::vector<std::string> commandLine;
bool (*readHostCall)(HostCall& call) = nullptr;
platform::PortPlug (*pluggedAt)(const platform::PortPlace& place) = nullptr;

namespace {

constexpr int32_t kWholeDay = 86400;
constexpr std::size_t kMaxDropPath = 255;
constexpr uint8_t kDefaultConnectSpeed = 5;  // 2400

uint64_t randomState = 0;

const char* const kUsage[] = {
    "",
    "Corvane BBS systems:",
    "   Run in your node's home directory without any parameters.",
    "",
    "BBS systems that support DOOR.SYS, PCBOARD.SYS, DOOR32.SYS or DORINFO1.DEF:",
    "   -pPATH  = Path to the drop file's directory if not current directory,",
    "             or to the drop file itself, ex: -p/bbs/node1/DOOR.SYS",
    "   -d      = Digiboard support",
    "   -f      = FOSSIL support",
    "",
    "BBS systems that do not support DOOR.SYS or PCBOARD.SYS:",
    "   USER NAME = current user's full name (Required)",
    "   -cPORT    = Standard COM port, ex: -c2 (for COM2:)",
    "   -sSPEED   = Communication speed, ex: -s19200",
    "   -tTIME    = User's time remaining in minutes, ex: -t15",
    "   -dPORT    = Digiboard support with port number, ex: -d2",
    "   -fPORT    = FOSSIL support with port number, ex: -f2",
    "   -bADDR    = Non-standard hex base addr, ex: -b2A0",
    "   -iIRQ     = Non-standard IRQ, ex: -i5 (for IRQ5)",
    "   -l        = Enable hardware flow control",
    "   -o        = Disable output buffering",
    "   -n        = No carrier checking",
    "",
    "Machine settings may come first, for BBSes that cannot set the environment:",
    "   --set NAME=VALUE = a GLINTFIELD_ setting, ex: --set GLINTFIELD_COM1=fd:5",
};

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool IsHexDigit(char c) {
  c = UpperCase(c);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A decimal option value: digits only, at most 32 bits.
bool ParseDecimal(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
    if (v > std::numeric_limits<uint32_t>::max()) return false;
  }
  value = uint32_t(v);
  return true;
}

// An optional decimal value that must fit a 16-bit field; absent gives absentValue.
uint16_t WordValue(std::string_view text, uint16_t absentValue) {
  if (text.empty()) return absentValue;
  uint32_t v;
  if (!ParseDecimal(text, v) || v > 0xFFFF) ShowUsage();
  return uint16_t(v);
}

// An optional decimal value of which only the low 16 bits count.
uint16_t LowWordValue(std::string_view text) {
  if (text.empty()) return 0;
  uint32_t v;
  if (!ParseDecimal(text, v)) ShowUsage();
  return uint16_t(v);  // the low 16 bits
}

void AddNameWord(std::string_view word) {
  std::string& name = doorParams.userName;
  if (!name.empty()) name += ' ';
  name += PrintableName(word);
  if (name.size() > kMaxUserName) name.resize(kMaxUserName);
}

// One parameter's option letters (after its "-" or "/"). An option with a value takes
// the rest of the parameter.
void ParseOptions(std::string_view letters) {
  DoorParams& p = doorParams;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    std::string_view value = letters.substr(i + 1);
    switch (UpperCase(letters[i])) {
      case 'C': {
        if (p.portType != kNotGiven) ShowUsage();
        p.portType = comm::InternalUart;
        uint32_t port = 0;
        if (!value.empty() && !ParseDecimal(value, port)) ShowUsage();
        CheckComPort(port);
        p.portNumber = uint16_t(port);
        return;
      }
      case 'F':
        if (p.portType != kNotGiven) ShowUsage();
        p.portType = comm::Fossil;
        p.portNumber = WordValue(value, kNotGiven);
        return;
      case 'D':
        if (p.portType != kNotGiven) ShowUsage();
        p.portType = comm::Digiboard;
        p.portNumber = WordValue(value, kNotGiven);
        return;
      case 'T':
        if (p.timeMinutes != kTimeNotGiven) ShowUsage();
        p.timeMinutes = LowWordValue(value);  // taken as 16-bit unsigned
        return;
      case 'I':
        if (p.irq > 0) ShowUsage();
        p.irq = WordValue(value, 0);
        return;
      case 'B': {
        if (p.baseAddress > 0) ShowUsage();
        std::string hex = Trim(value);
        // An address is one to four hex digits; anything else is not one.
        if (hex.empty() || hex.size() > 4 || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
          ShowUsage();
        p.baseAddress = ParseHexWord(hex);
        return;
      }
      case 'S':
        if (p.portSpeedCode > 0) ShowUsage();
        p.portSpeedCode = SpeedToCode(LowWordValue(value));
        return;
      case 'P':
        if (!p.dropPath.empty() || value.empty()) ShowUsage();
        p.dropPath = std::string(value.substr(0, kMaxDropPath));
        return;
      case 'L':
        if (p.hardwareFlow) ShowUsage();
        p.hardwareFlow = true;
        break;
      case 'O':
        if (p.outputBuffering == 0) ShowUsage();
        p.outputBuffering = 0;
        break;
      case 'N':
        if (p.noCarrierCheck) ShowUsage();
        p.noCarrierCheck = true;
        break;
      default:
        ShowUsage();
    }
  }
}

// minutes x 60 without overflow: a limit beyond what 32 bits hold stays at the end.
int32_t MinutesToSeconds(int32_t minutes) {
  int64_t seconds = int64_t(minutes) * 60;
  return int32_t(std::clamp<int64_t>(seconds, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// Local-only screen output, kept out of the host's screen echo.
void LocalClearScreen() {
  ToggleHostConsoleHooks();
  console::ClrScr();
  ToggleHostConsoleHooks();
}

void OpenUnderHost(const HostCall& call) {
  DoorParams& p = doorParams;
  p.noCarrierCheck = false;
  p.hostResident = true;
  if (!call.userFileOpened) {
    ReportFatalLine("Error: Could not open USER.CV2");
    platform::machine().Terminate(1);
  }
  p.inactivityMinutes = call.inactivityMinutes;
  if (!call.callerOnNode) {
    // The sysop runs the door at the node's own keyboard.
    p.userName = "SYSOP";
    p.remote = false;
    host::hostPortActive = false;
    p.ripMode = false;
    timeLimit.Init(kWholeDay);
    p.unlimitedTime = true;
    return;
  }
  p.hardwareFlow = call.hardwareFlow;
  comm::HandOverToHost();
  p.remote = call.callerOnLine && host::hostServicePresent;
  p.connectSpeedCode = call.connectSpeedCode;
  host::hostPortActive = call.portOpen && host::hostServicePresent;
  p.userName = PrintableName(call.userName.substr(0, kMaxUserName));
  p.ripVersionMajor = call.ripVersionMajor;
  p.ripVersionMinor = call.ripVersionMinor;
  p.ripVersionExtra = call.ripVersionExtra;
  host::hostBlock = host::GetHostServiceBlock();
  if (call.nonStandardComm) {
    ReportFatalLine("For this program to work properly with Corvane BBS, you must set");
    ReportFatalLine("Communications Support to Standard in the EDIT COMMAND screen.");
    ReportFatalLine("");
    console::Write("Press any key...");
    GetKey();
    platform::machine().Terminate(1);
  }
  p.ripMode = call.ripTerminal && p.remote;
  if (p.remote) {
    timeLimit.InitAt(call.logonHour, call.logonMinute, int32_t(call.minutesAllowed) * 60);
    p.unlimitedTime = call.sysopLevel;
  } else {
    timeLimit.Init(kWholeDay);
    p.unlimitedTime = true;
  }
}

// A port with nothing plugged in would give a caller-to-be a blank screen until the
// RIPscrip query has timed out, or end the call without a word: say so before the port
// is opened. (A FOSSIL that is not there says "FOSSIL Not Loaded" at the open.)
void CheckSomethingPluggedIn() {
  if (!pluggedAt) return;
  const comm::PortEntry& row = comm::PortRow(doorParams.comPort);
  std::string where = PortName();
  platform::PortPlug plug = pluggedAt(PortPlaceOf(row.kind, row.devicePort, row.dataPort, row.irq));
  if (row.kind == comm::Fossil && !plug.device) return;
  if (!plug.device)
    FatalError("Nothing is plugged in at " + where + ": set " + plug.setting +
               " to the caller's line");
  if (!plug.line) FatalError("Nothing is plugged in at " + where + ": " + plug.setting + " is none");
}

void OpenFromCommandLine() {
  DoorParams& p = doorParams;
  // The host's resident part is loaded but its configuration was not found.
  if (host::hostServicePresent) ShowHostConfigError();
  p.hostResident = false;
  ParseCommandLine();

  if (!ReadDoorSys() && !ReadPcboardSys() && !ReadDoor32Sys() && !ReadDorinfoDef() &&
      (!p.dropPath.empty() || !p.dropFileName.empty()))
    FatalError(MissingDropFile());

  if (p.timeMinutes == kTimeNotGiven) {
    timeLimit.Init(kWholeDay);
    p.unlimitedTime = true;
  } else {
    timeLimit.Init(MinutesToSeconds(p.timeMinutes));
    p.unlimitedTime = CompareNoCase(p.userName, "SYSOP") == kEqual;
  }

  if (p.comPort == kNotGiven) p.comPort = 0;
  p.remote = p.comPort > 0;
  CheckRloginTags();
  if (p.userName.empty() && !p.remote) FatalError("No user name specified.");

  if (!p.remote) {
    p.ripMode = false;
    return;
  }
  if (uint16_t(p.baseAddress + p.irq + p.portType) != 0) {  // a 16-bit sum
    if (p.portNumber == kNotGiven) FatalError("Com port not specified");
    // FOSSIL and Digiboard ports always open in slot 1.
    if (p.portType > 0) p.comPort = 1;
    comm::ConfigurePort(p.comPort, p.baseAddress, p.irq, p.portType, p.portNumber);
  }
  // An rlogin caller's name comes with the call (the port's place is known only now).
  platform::RloginLine* rlogin = CallerRloginLine();
  if (p.userName.empty() && !rlogin) FatalError("No user name specified.");
  if (p.portSpeedCode == 0) FatalError("Com port speed not specified");
  if (p.connectSpeedCode == 0) p.connectSpeedCode = kDefaultConnectSpeed;
  CheckSomethingPluggedIn();
  // A far end that takes no output for as long as a caller may type nothing is as gone
  // as that caller (no limit when the sysop set none).
  comm::SetOutputStallLimit(int32_t(p.inactivityMinutes) * 60, OutputStalled);
  comm::OpenPort(p.comPort, p.portSpeedCode, p.outputBuffering, p.hardwareFlow ? 1 : 0);
  rip::RipSetOutput([](uint16_t count, const char* chars) {
    comm::WriteBlock(std::string_view(chars, count));
  });
  if (rlogin) TakeRloginCaller(*rlogin);
  p.ripMode = DetectRip(p.ripVersionMajor, p.ripVersionMinor, p.ripVersionExtra, 2);
  // A terminal without RIPscrip sees the local text screen and types on its keyboard.
  if (!p.ripMode) comm::InstallConsoleHooks();
}

}  // namespace

bool RipVersionAtLeast153() {
  return doorParams.ripVersionMajor >= 1 && doorParams.ripVersionMinor >= 53;
}

void SetCommandLine(std::vector<std::string> parameters) { commandLine = std::move(parameters); }

void StartDoor() {
  doorParams = DoorParams{};
  // The seed is the time of day to the hundredth of a second.
  platform::Regs r;
  r.ah(0x2C);  // DOS get time
  platform::machine().Int(0x21, r);
  SeedRandom(((uint32_t(r.ch()) * 60 + r.cl()) * 60 + r.dh()) * 100 + r.dl());
}

void SeedRandom(uint32_t seed) { randomState = seed; }

uint16_t Random(uint16_t n) {
  // SplitMix64: cheap, well mixed, and any seed is a good one.
  randomState += 0x9E3779B97F4A7C15ull;
  uint64_t z = randomState;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return uint16_t(((z >> 32) * n) >> 32);  // scaled, so every value is as likely
}

void OpenDoor() {
  console::TextColor(15);
  console::TextBackground(0);
  // (Local output already goes through the video BIOS, where the console hooks and
  // the host's screen echo see it.)
  HostCall call;
  if (readHostCall && readHostCall(call))
    OpenUnderHost(call);
  else
    OpenFromCommandLine();

  if (!doorParams.hostResident) LocalClearScreen();
  if (doorParams.ripMode) {
    if (RipVersionAtLeast153()) rip::RipQuery(0, "$STW$");
    rip::RipTextWindow(0, 0, 0, 0, 0, 0);
  }
  rip::RipFlush();
}

void CloseDoor() {
  if (doorParams.ripMode) {
    rip::RipKillMouseFields();
    if (doorParams.hostResident) {
      if (RipVersionAtLeast153()) {
        rip::RipQuery(0, "$RTW$");
      } else {
        rip::RipTextWindow(0, 0, 79, 23, 1, 2);
        console::GotoXY(1, 24);
      }
    } else {
      rip::RipResetWindows();
    }
    rip::RipFlush();
  }
  RemoteDrainOutput();
  host::WaitTicks(6);
  console::SetWindow(1, 1, 80, 25);
  ToggleHostConsoleHooks();
  console::TextColor(7);
  console::TextBackground(0);
  console::GotoXY(1, 25);
  console::Write(" ");
  console::ClrEol();
  ToggleHostConsoleHooks();
  delete activeHotRegions;
  activeHotRegions = nullptr;
}

namespace {

// The -p value as the door's DOS reads it: a directory ending in a separator, and the
// drop file's own name when the value ends in one (a BBS hands over the file's full
// path). A path with "/" is the host's (a Linux BBS names its node directory or the
// file so): one from the root names that host directory on whichever DOS drive holds it.
void TakeDropPath(std::string& path) {
  DoorParams& p = doorParams;
  p.hostDropPath = path.find('/') != std::string::npos && path.find('\\') == std::string::npos &&
                   path.find(':') == std::string::npos;
  std::size_t cut = path.find_last_of("/\\");
  std::size_t nameAt = cut == std::string::npos ? 0 : cut + 1;
  if (IsDropFileName(std::string_view(path).substr(nameAt))) {
    p.dropFileName = path.substr(nameAt);
    path.resize(nameAt);
    if (path.empty()) return;  // the file in the current directory
  }
  if (p.hostDropPath && path[0] == '/') {
    std::string dos = platform::DosPathOf(path);
    if (!dos.empty() && dos.size() <= kMaxDropPath) path = dos;
  }
  char separator = path.find('/') != std::string::npos ? '/' : '\\';
  if (path.back() != separator) path += separator;
}

}  // namespace

void ParseCommandLine() {
  DoorParams& p = doorParams;
  p.comPort = kNotGiven;
  p.portNumber = kNotGiven;
  p.portType = kNotGiven;
  p.baseAddress = 0;
  p.irq = 0;
  p.remote = false;
  p.portSpeedCode = 0;
  p.hardwareFlow = false;
  p.userName.clear();
  p.outputBuffering = 32;
  p.dropPath.clear();
  p.dropFileName.clear();
  p.hostDropPath = false;
  p.inactivityMinutes = 5;
  p.timeMinutes = kTimeNotGiven;
  p.noCarrierCheck = false;

  for (const std::string& param : commandLine) {
    if (param.empty()) continue;
    if (param[0] == '?') ShowUsage();
    if (param[0] == '-' || param[0] == '/')
      ParseOptions(std::string_view(param).substr(1));
    else
      AddNameWord(param);
  }

  if (p.portType == kNotGiven) p.portType = comm::InternalUart;
  if (p.portNumber != kNotGiven) p.comPort = uint8_t(p.portNumber);
  if (uint16_t(p.baseAddress + p.irq) != 0) {  // a 16-bit sum
    if (p.baseAddress == 0 || p.irq == 0 || p.portType > 0) ShowUsage();
    if (p.comPort == kNotGiven || p.comPort == 0) p.comPort = 1;
  }
  if (p.portSpeedCode > 5) p.hardwareFlow = true;  // faster than 2400
  if (!p.dropPath.empty()) TakeDropPath(p.dropPath);
}

void ShowUsage() {
  for (const char* line : kUsage) ReportFatalLine(line);
  platform::machine().Terminate(1);
}

void FatalError(std::string_view message) {
  ReportFatalLine("ERROR: " + std::string(message));
  platform::machine().Terminate(1);
}

platform::PortPlace PortPlaceOf(uint16_t kind, uint16_t devicePort, uint16_t base, uint16_t irq) {
  switch (kind) {
    case comm::Fossil:
      return {platform::PortPlace::kFossil, 0, 0, uint16_t(devicePort - 1)};  // from 0
    case comm::Digiboard:
      return {platform::PortPlace::kDigiboard, 0, 0, devicePort};
    default:
      return {platform::PortPlace::kUart, base, irq, 0};
  }
}

void CheckComPort(uint32_t port) {
  if (port > comm::kPortCount)
    FatalError("Invalid com port " + std::to_string(port) + " (use 1 to 8)");
}

namespace {

// The speeds that have a code, by their codes.
struct SpeedEntry {
  uint16_t speed;
  comm::SpeedCode code;
};
constexpr SpeedEntry kSpeeds[] = {
    {150, 1},   {300, 2},    {600, 3},    {1200, 4},   {2400, 5},
    {4800, 6},  {9600, 7},   {19200, 8},  {38400, 9},  {7200, 10},
    {12000, 11}, {14400, 12}, {16800, 13}, {57600, 14},
};

}  // namespace

comm::SpeedCode SpeedToCode(uint16_t speed) {
  for (const SpeedEntry& e : kSpeeds)
    if (e.speed == speed) return e.code;
  return 0;
}

uint32_t CodeToSpeed(comm::SpeedCode code) {
  for (const SpeedEntry& e : kSpeeds)
    if (e.code == code) return e.speed;
  return 0;
}

std::string PortName() {
  const comm::PortEntry& row = comm::PortRow(doorParams.comPort);
  switch (row.kind) {
    case comm::Fossil:
      return "FOSSIL port " + std::to_string(row.devicePort);
    case comm::Digiboard:
      return "Digiboard port " + std::to_string(row.devicePort);
    default:
      return "COM" + std::to_string(doorParams.comPort);
  }
}

uint16_t ParseHexWord(std::string_view text) {
  std::string digits = Trim(text);
  uint16_t value = 0;
  uint16_t weight = 1;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    char c = UpperCase(*it);
    uint16_t digit = c >= '0' && c <= '9' ? uint16_t(c - '0')
                     : c >= 'A' && c <= 'F' ? uint16_t(c - 'A' + 10)
                                            : 0;
    value = uint16_t(value + digit * weight);  // modulo 65,536
    weight = uint16_t(weight * 16);            // a fifth digit weighs nothing
  }
  return value;
}

uint8_t CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t ca = uint8_t(UpperCase(a[i])), cb = uint8_t(UpperCase(b[i]));
    if (ca != cb) return ca < cb ? kLess : kGreater;
  }
  if (a.size() == b.size()) return kEqual;
  return a.size() < b.size() ? kLess : kGreater;
}

std::string Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string PrintableName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (uint8_t(c) < 32) c = ' ';
  return out;
}

}  // namespace door
