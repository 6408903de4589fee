// The drop files (DOOR.SYS, PCBOARD.SYS, DOOR32.SYS, DORINFO1.DEF), read through DOS.
#include "door/drop_files.h"

#include <limits>
#include <vector>

#include "door/door.h"
#include "files/record_file.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"
#include "platform/core/regs.h"
#include "platform/dos/dos.h"
#include "platform/settings/settings.h"

namespace door {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

namespace {

constexpr uint8_t kReadDenyNone = 0x40;  // other nodes' BBS may hold the file open
constexpr uint16_t kPcboardLength = 126;
constexpr std::size_t kMaxLine = 255;
constexpr char kEndOfFile = 0x1A;  // Ctrl-Z ends a DOS text file
constexpr comm::SpeedCode kSpeedWithoutCode = 9;  // 38400
constexpr int64_t kMaxNumber = 0x7FFFFFFF;  // a number line's largest value

// Buffers in machine memory for DOS calls: a path and data.
constexpr uint16_t kDataSize = 512;
platform::MachineBuffer pathBuffer(platform::kMaxDosPath + 1);
platform::MachineBuffer dataBuffer(kDataSize);

bool PutPath(const std::string& path) {
  if (path.size() > platform::kMaxDosPath) return false;  // longer than DOS takes
  machine().mem.WriteAsciiz(pathBuffer.Get().Linear(), path);
  return true;
}

Regs Dos(Regs r) {
  machine().Int(0x21, r);
  return r;
}

// A drop file open for reading through a DOS handle.
class DropFile {
 public:
  explicit DropFile(std::string path) : path_(std::move(path)) {
    if (!PutPath(path_)) Fail();
    Regs r;
    r.ax = 0x3D00 | kReadDenyNone;  // AH=3Dh open
    r.ds = pathBuffer.Get().seg;
    r.dx = pathBuffer.Get().off;
    r = Dos(r);
    if (r.carry) Fail();
    handle_ = r.ax;
  }
  ~DropFile() {
    Regs r;
    r.ax = 0x3E00;  // AH=3Eh close
    r.bx = handle_;
    Dos(r);
  }
  DropFile(const DropFile&) = delete;
  DropFile& operator=(const DropFile&) = delete;

  // The next byte; false at the end of the file.
  bool Next(uint8_t& c) {
    if (pos_ == len_) {
      if (atEnd_) return false;
      Fill();
      if (len_ == 0) return false;
    }
    c = uint8_t(data_[pos_++]);
    return true;
  }

  // Nothing more to read (the end of the file, or a Ctrl-Z that ended its text).
  bool AtEnd() {
    if (pos_ < len_) return false;
    if (atEnd_) return true;
    Fill();
    return len_ == 0;
  }

  // The next line of text (at most 255 characters; the rest of a longer line is
  // skipped); empty past the end.
  std::string ReadLine() {
    std::string line;
    uint8_t c;
    while (Next(c)) {
      if (c == uint8_t(kEndOfFile)) {
        atEnd_ = true;
        pos_ = len_;
        break;
      }
      if (c == '\n') break;
      if (c == '\r') {
        uint8_t n;
        if (Next(n) && n != '\n') --pos_;  // a lone CR ends the line too
        break;
      }
      if (line.size() < kMaxLine) line += char(c);
    }
    return line;
  }

  const std::string& path() const { return path_; }

  [[noreturn]] void Fail() { FatalError("Could not read " + ShownPath(path_)); }

 private:
  void Fill() {
    Regs r;
    r.ax = 0x3F00;  // AH=3Fh read
    r.bx = handle_;
    r.cx = kDataSize;
    r.ds = dataBuffer.Get().seg;
    r.dx = dataBuffer.Get().off;
    r = Dos(r);
    if (r.carry) Fail();
    len_ = std::min<uint16_t>(r.ax, kDataSize);
    data_ = machine().mem.ReadString(dataBuffer.Get().Linear(), len_);
    pos_ = 0;
    if (len_ == 0) atEnd_ = true;
  }

  std::string path_;
  std::string data_;  // what the last read brought in
  uint16_t handle_ = 0;
  uint16_t pos_ = 0, len_ = 0;
  bool atEnd_ = false;
};

// A signed 32-bit decimal number; 0 when the text is not one.
int32_t DecimalOrZero(std::string_view text) {
  std::string t = Trim(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return 0;
  return int32_t(v);
}

// The port number of a drop file: 0 is a local call. FOSSIL and Digiboard ports always
// open in slot 1, numbered as -f and -d number them: COM2 is the port -f2 opens. (The
// FOSSIL back-end makes the number 0-based itself; taking 1 off here as well would ask
// a FOSSIL for the port below the caller's, and for port FFFFh on COM1.)
void ApplyPort(uint16_t d) {
  DoorParams& p = doorParams;
  p.portNumber = d;
  if (d == 0) {
    p.portType = comm::InternalUart;
    p.comPort = 0;
  } else if (p.portType != 0) {
    p.comPort = 1;
  } else {
    CheckComPort(d);
    p.comPort = uint8_t(d);
  }
}

void ApplyPortDigit(char c, const std::string& where) {
  if (c < '0' || c > '9') FatalError("Invalid com port in " + where);
  ApplyPort(uint16_t(c - '0'));
}

// After both speeds of a drop file: a locked port speed, or any speed above 2400,
// needs hardware flow control. A -l on the command line keeps it on.
void SetFlowFromSpeeds() {
  DoorParams& p = doorParams;
  p.hardwareFlow = p.hardwareFlow || p.connectSpeedCode != p.portSpeedCode || p.portSpeedCode > 5;
}

// The drop files the door reads: the name it looks for in a directory, and the names -p
// may give the file by ("?" a digit or letter: a BBS writes DORINFOn.DEF for node n).
struct DropFileName {
  std::string_view inDirectory, pattern;
};
constexpr DropFileName kDoorSysName{"DOOR.SYS", "DOOR.SYS"};
constexpr DropFileName kPcboardSysName{"PCBOARD.SYS", "PCBOARD.SYS"};
constexpr DropFileName kDoor32SysName{"DOOR32.SYS", "DOOR32.SYS"};
constexpr DropFileName kDorinfoDefName{"DORINFO1.DEF", "DORINFO?.DEF"};
constexpr DropFileName kDropFileNames[] = {kDoorSysName, kPcboardSysName, kDoor32SysName,
                                           kDorinfoDefName};

bool NameMatches(std::string_view name, std::string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
    bool ok = pattern[i] == '?' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

// The DOS path of a drop file: in the -p directory, or the file -p named when it is
// one of this kind; empty when -p named a drop file of another kind.
std::string DropFilePath(const DropFileName& kind) {
  const DoorParams& p = doorParams;
  if (p.dropFileName.empty()) return p.dropPath + std::string(kind.inDirectory);
  return NameMatches(p.dropFileName, kind.pattern) ? p.dropPath + p.dropFileName : std::string();
}

}  // namespace

bool ReadDoorSys() {
  DoorParams& p = doorParams;
  std::string path = DropFilePath(kDoorSysName);
  if (path.empty() || !FileExists(path)) return false;
  DropFile file(path);
  std::string shown = ShownPath(path);
  std::string line = file.ReadLine();  // 1: port
  if (p.portNumber == kNotGiven) {
    if (line.size() < 4) FatalError("Invalid com port in " + shown + " line 1: " + line);
    ApplyPortDigit(line[3], shown + " line 1: " + line);
  }
  line = file.ReadLine();  // 2: connection speed
  bool readSpeeds = p.portSpeedCode == 0;
  if (readSpeeds) p.connectSpeedCode = ParseBaud(line);
  file.ReadLine();
  file.ReadLine();
  line = file.ReadLine();  // 5: port speed
  if (readSpeeds) {
    p.portSpeedCode = ParseBaud(line);
    SetFlowFromSpeeds();
  }
  for (int n = 6; n <= 10; ++n) line = file.ReadLine();  // 10: user name
  if (p.userName.empty()) p.userName = PrintableName(line.substr(0, kMaxUserName));
  for (int n = 11; n <= 19; ++n) line = file.ReadLine();  // 19: minutes remaining
  if (p.timeMinutes == kTimeNotGiven) p.timeMinutes = DecimalOrZero(line);
  return true;
}

bool ReadPcboardSys() {
  DoorParams& p = doorParams;
  std::string path = DropFilePath(kPcboardSysName);
  if (path.empty() || !FileExists(path)) return false;
  uint8_t bytes[kPcboardLength];
  {
    DropFile file(path);
    uint16_t n = 0;
    while (n < kPcboardLength && file.Next(bytes[n])) ++n;
    if (n < kPcboardLength)
      FatalError(ShownPath(path) + " is too short (" + std::to_string(n) + " bytes, " +
                 std::to_string(kPcboardLength) + " needed)");
  }
  auto text = [&](int offset, int width) {
    return std::string(reinterpret_cast<const char*>(bytes) + offset, width);
  };
  auto isDigit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  if (p.portSpeedCode == 0) {
    // A local call writes text in the speed fields: they are left unread then.
    if (isDigit(bytes[13])) p.portSpeedCode = ParseBaud(text(13, 5));
    if (isDigit(bytes[18])) p.connectSpeedCode = ParseBaud(text(18, 5));
    SetFlowFromSpeeds();
  }
  if (p.userName.empty()) p.userName = PrintableName(text(84, 25));  // raw bytes
  if (p.timeMinutes == kTimeNotGiven)
    p.timeMinutes = int16_t(uint16_t(bytes[109] | (bytes[110] << 8)));  // sign-widened
  if (p.portNumber == kNotGiven) ApplyPortDigit(char(bytes[125]), ShownPath(path) + " at offset 125");
  return true;
}

namespace {

// The first count lines of a drop file of lines, each one there.
std::vector<std::string> ReadLines(const std::string& dosPath, const std::string& shown,
                                   int count) {
  std::vector<std::string> lines;
  DropFile file(dosPath);
  for (int n = 0; n < count; ++n) {
    if (file.AtEnd())
      FatalError(shown + " is too short (" + std::to_string(n) + " lines, " +
                 std::to_string(count) + " needed)");
    lines.push_back(file.ReadLine());
  }
  return lines;
}

// Line n (from 1) that must be a whole number from low to high; a bad one ends the start
// with a message that names the file, the line and its text.
int32_t NumberLine(const std::vector<std::string>& lines, int n, const std::string& path,
                   int64_t low, int64_t high, const char* what) {
  const std::string& line = lines[std::size_t(n - 1)];
  std::string t = Trim(line);
  std::string_view digits = t;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  bool ok = !digits.empty() && digits.size() <= 10;
  for (char c : digits) ok = ok && c >= '0' && c <= '9';
  int64_t v = ok ? std::stoll(t) : 0;
  if (!ok || v < low || v > high)
    FatalError("Invalid " + std::string(what) + " in " + path + " line " + std::to_string(n) +
               ": " + line);
  return int32_t(v);
}

// A port speed from a BBS that may run its callers faster than any speed code: a
// telnet caller has no line speed of its own, and a speed without a code runs the port
// at 38400.
void TakeLineSpeed(int64_t bitsPerSecond) {
  DoorParams& p = doorParams;
  comm::SpeedCode code = bitsPerSecond <= 0xFFFF ? SpeedToCode(uint16_t(bitsPerSecond)) : 0;
  p.portSpeedCode = code != 0 ? code : kSpeedWithoutCode;
  p.connectSpeedCode = p.portSpeedCode;
  SetFlowFromSpeeds();
}

// The port where a machine setting plugged in a device, for a drop file that names no
// port of its own: the number it opens by (as -c, -f or -d give it), the first with a
// line behind it, else (unless withLine) the first at all; 0 when no setting plugged
// one in. -f or -d without a number look among their drivers' ports, -b and -i at
// their own address; otherwise COM1 to COM4.
uint16_t SettingPort(bool withLine) {
  const DoorParams& p = doorParams;
  uint16_t last = p.portType != comm::InternalUart ? 255 : p.baseAddress != 0 ? 1 : 4;
  uint16_t anyDevice = 0;
  for (uint16_t n = 1; n <= last; ++n) {
    uint16_t base = p.baseAddress, irq = p.irq;
    if (p.portType == comm::InternalUart && base == 0) {
      base = comm::PortRow(n).dataPort;
      irq = comm::PortRow(n).irq;
    }
    platform::PortPlug plug = platform::PluggedAt(PortPlaceOf(p.portType, n, base, irq));
    if (plug.device && plug.line) return n;
    if (plug.device && anyDevice == 0) anyDevice = n;
  }
  return withLine ? 0 : anyDevice;
}

// The caller's socket or tty that the BBS handed over (DOOR32.SYS line 2) becomes COM1.
void PlugInCommHandle(const std::string& line, const std::string& path) {
  std::string handle = Trim(line);
  bool number = !handle.empty();
  for (char c : handle) number = number && c >= '0' && c <= '9';
  std::string error = number ? platform::PlugComPort(machine(), 1, "fd:" + handle)
                             : std::string("not a descriptor number");
  if (!error.empty())
    FatalError("Comm handle " + handle + " in " + path + " line 2 cannot be used (" + error +
               "); set GLINTFIELD_COM1 to the caller's line: stdio, fd:N or connect:HOST:PORT");
}

// DORINFO1.DEF line 4: "COMn", "COM0" for a local caller (a ":" after it is taken too).
uint16_t DorinfoPort(const std::string& line, const std::string& where) {
  std::string t = Trim(line);
  if (!t.empty() && t.back() == ':') t.pop_back();
  bool ok = t.size() > 3 && t.size() <= 6 && CompareNoCase(t.substr(0, 3), "COM") == kEqual;
  for (std::size_t i = 3; i < t.size(); ++i) ok = ok && t[i] >= '0' && t[i] <= '9';
  if (!ok) FatalError("Invalid com port in " + where);
  return uint16_t(std::stoi(t.substr(3)));
}

// DORINFO1.DEF line 5: the port speed, alone ("57600") or with the line settings after
// it ("2400 BAUD,N,8,1").
int64_t DorinfoSpeed(const std::string& line, const std::string& where) {
  std::string t = Trim(line);
  std::size_t end = t.find_first_not_of("0123456789");
  std::size_t digits = end == std::string::npos ? t.size() : end;
  bool ok = digits > 0 && digits <= 9 && (end == std::string::npos || t[end] == ' ' || t[end] == ',');
  if (!ok) FatalError("Invalid baud rate in " + where);
  return std::stoll(t.substr(0, digits));
}

// DORINFO1.DEF's caller: the first and the last name joined, once when a BBS wrote the
// same word in both (some repeat the first name, or the one name, as the last).
std::string DorinfoName(const std::string& first, const std::string& last) {
  std::string a = Trim(PrintableName(first)), b = Trim(PrintableName(last));
  if (b.empty() || CompareNoCase(a, b) == kEqual) return a;
  if (a.empty()) return b;
  return a + " " + b;
}

}  // namespace

bool ReadDoor32Sys() {
  DoorParams& p = doorParams;
  std::string dosPath = DropFilePath(kDoor32SysName);
  if (dosPath.empty() || !FileExists(dosPath)) return false;
  std::string path = ShownPath(dosPath);
  std::vector<std::string> lines = ReadLines(dosPath, path, 11);
  enum CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };
  int32_t commType = NumberLine(lines, 1, path, 0, 2, "comm type");
  int32_t baud = NumberLine(lines, 3, path, 0, kMaxNumber, "baud rate");
  NumberLine(lines, 5, path, 0, kMaxNumber, "user record");
  NumberLine(lines, 8, path, 0, kMaxNumber, "security level");
  int32_t minutes = NumberLine(lines, 9, path, 0, kMaxNumber, "time left");
  NumberLine(lines, 10, path, 0, 4, "emulation");
  NumberLine(lines, 11, path, 0, kMaxNumber, "node");

  if (p.portNumber == kNotGiven) {
    // A line the machine's settings plugged in is where the caller is, whatever the comm
    // type and handle say (a BBS may write a handle that means nothing here, or "local"
    // for a caller on its own terminal). The handle is used only without one.
    uint16_t port = SettingPort(commType == kLocal);
    if (port != 0) {
      ApplyPort(port);
    } else if (commType == kLocal) {
      ApplyPort(0);
    } else {
      ApplyPort(1);
      // Only the door's own standard COM1 can take the handle; a FOSSIL, a Digiboard or
      // a UART elsewhere is the setting's to plug in.
      if (p.portType == comm::InternalUart && p.baseAddress == 0) PlugInCommHandle(lines[1], path);
    }
  }
  if (p.portSpeedCode == 0) TakeLineSpeed(baud);
  if (p.userName.empty()) {
    std::string name = Trim(lines[5]).empty() ? lines[6] : lines[5];
    p.userName = PrintableName(name.substr(0, kMaxUserName));
  }
  if (p.timeMinutes == kTimeNotGiven) p.timeMinutes = minutes;
  return true;
}

bool ReadDorinfoDef() {
  DoorParams& p = doorParams;
  std::string dosPath = DropFilePath(kDorinfoDefName);
  if (dosPath.empty() || !FileExists(dosPath)) return false;
  std::string path = ShownPath(dosPath);
  std::vector<std::string> lines = ReadLines(dosPath, path, 13);
  auto where = [&](int n) {
    return path + " line " + std::to_string(n) + ": " + lines[std::size_t(n - 1)];
  };
  // The port tells where the caller is: read only when the command line did not say.
  if (p.portNumber == kNotGiven) ApplyPort(DorinfoPort(lines[3], where(4)));
  int64_t speed = DorinfoSpeed(lines[4], where(5));
  // Graphics: the door asks the terminal itself.
  NumberLine(lines, 10, path, 0, 2, "graphics");
  NumberLine(lines, 11, path, 0, kMaxNumber, "security level");
  int32_t minutes = NumberLine(lines, 12, path, 0, kMaxNumber, "time left");
  NumberLine(lines, 13, path, -1, 0, "serial driver");  // external (-1) or internal (0)

  if (p.portSpeedCode == 0) TakeLineSpeed(speed);
  if (p.userName.empty()) p.userName = DorinfoName(lines[6], lines[7]).substr(0, kMaxUserName);
  if (p.timeMinutes == kTimeNotGiven) p.timeMinutes = minutes;
  return true;
}

bool IsDropFileName(std::string_view name) {
  for (const DropFileName& kind : kDropFileNames)
    if (NameMatches(name, kind.pattern)) return true;
  return false;
}

std::string ShownPath(const std::string& dosPath) {
  if (!doorParams.hostDropPath) return dosPath;
  std::string host = platform::HostPathFor(dosPath);
  return host.empty() ? dosPath : host;
}

std::string MissingDropFile() {
  const DoorParams& p = doorParams;
  if (!p.dropFileName.empty()) return "Unable to find " + ShownPath(p.dropPath + p.dropFileName);
  return "Unable to find DOOR.SYS, PCBOARD.SYS, DOOR32.SYS or DORINFO1.DEF in " +
         ShownPath(p.dropPath);
}

comm::SpeedCode ParseBaud(std::string_view text) {
  std::string trimmed = Trim(text);
  comm::SpeedCode code = SpeedToCode(uint16_t(DecimalOrZero(trimmed)));  // the low 16 bits
  if (code == 0) FatalError("Invalid baud rate " + trimmed);
  return code;
}

bool FileExists(const std::string& path) { return files::FileExists(path, files::kAnyAttribute); }

std::string ProgramDirectory() { return files::ProgramDirectoryOf(machine().programPath); }

}  // namespace door
