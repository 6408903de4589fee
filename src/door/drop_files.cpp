// DOOR.SYS and PCBOARD.SYS, read through DOS.
#include "door/drop_files.h"

#include <limits>

#include "door/door.h"
#include "files/record_file.h"
#include "platform/settings.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/machine_buffer.h"
#include "platform/regs.h"

namespace door {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

namespace {

constexpr uint8_t kReadDenyNone = 0x40;  // other nodes' BBS may hold the file open
constexpr uint16_t kPcboardLength = 126;
constexpr std::size_t kMaxLine = 255;
constexpr char kEndOfFile = 0x1A;  // Ctrl-Z ends a DOS text file
constexpr comm::SpeedCode kDoor32DefaultSpeed = 9;  // 38400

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

// The port digit of a drop file: 0 is a local call. FOSSIL and Digiboard ports always
// open in slot 1, numbered as -f and -d number them: COM2 is the port -f2 opens. (The
// FOSSIL back-end makes the number 0-based itself; taking 1 off here as well would ask
// a FOSSIL for the port below the caller's, and for port FFFFh on COM1.)
void ApplyPortDigit(char c, const std::string& where) {
  if (c < '0' || c > '9') FatalError("Invalid com port in " + where);
  uint16_t d = uint16_t(c - '0');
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

// After both speeds of a drop file: a locked port speed, or any speed above 2400,
// needs hardware flow control. A -l on the command line keeps it on.
void SetFlowFromSpeeds() {
  DoorParams& p = doorParams;
  p.hardwareFlow = p.hardwareFlow || p.connectSpeedCode != p.portSpeedCode || p.portSpeedCode > 5;
}

}  // namespace

bool ReadDoorSys() {
  DoorParams& p = doorParams;
  std::string path = p.dropPath + "DOOR.SYS";
  if (!FileExists(path)) return false;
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
  std::string path = p.dropPath + "PCBOARD.SYS";
  if (!FileExists(path)) return false;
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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// -p names DOOR32.SYS itself (as dropPath, with a separator after it).
bool DropPathNamesDoor32() {
  const std::string& dir = doorParams.dropPath;
  constexpr std::string_view kName = "DOOR32.SYS";
  if (dir.size() < kName.size() + 1) return false;
  std::string_view file = std::string_view(dir).substr(0, dir.size() - 1);
  return CompareNoCase(file.substr(file.size() - kName.size()), kName) == kEqual &&
         (file.size() == kName.size() || IsSeparator(file[file.size() - kName.size() - 1]));
}

// Where DOOR32.SYS is: -p may name the file itself, or its directory.
std::string Door32Path() {
  const std::string& dir = doorParams.dropPath;
  if (DropPathNamesDoor32()) return dir.substr(0, dir.size() - 1);
  return dir + "DOOR32.SYS";
}

// A DOOR32.SYS line that must be a whole number from low to high.
int32_t Door32Number(const std::string& line, int n, const std::string& path, int64_t low,
                     int64_t high, const char* what) {
  std::string t = Trim(line);
  bool ok = !t.empty() && t.size() <= 10;
  for (char c : t) ok = ok && c >= '0' && c <= '9';
  int64_t v = ok ? std::stoll(t) : -1;
  if (!ok || v < low || v > high)
    FatalError("Invalid " + std::string(what) + " in " + path + " line " + std::to_string(n) +
               ": " + line);
  return int32_t(v);
}

}  // namespace

bool ReadDoor32Sys() {
  DoorParams& p = doorParams;
  std::string dosPath = Door32Path();
  if (!FileExists(dosPath)) return false;
  std::string path = ShownPath(dosPath);
  std::string lines[11];
  {
    DropFile file(dosPath);
    for (int n = 0; n < 11; ++n) {
      if (file.AtEnd())
        FatalError(path + " is too short (" + std::to_string(n) + " lines, 11 needed)");
      lines[n] = file.ReadLine();
    }
  }
  enum CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };
  int32_t commType = Door32Number(lines[0], 1, path, 0, 2, "comm type");
  int32_t handle = Door32Number(lines[1], 2, path, 0, 0x7FFFFFFF, "comm handle");
  int32_t baud = Door32Number(lines[2], 3, path, 0, 0x7FFFFFFF, "baud rate");
  Door32Number(lines[4], 5, path, 0, 0x7FFFFFFF, "user record");
  Door32Number(lines[7], 8, path, 0, 0x7FFFFFFF, "security level");
  int32_t minutes = Door32Number(lines[8], 9, path, 0, 0x7FFFFFFF, "time left");
  Door32Number(lines[9], 10, path, 0, 4, "emulation");
  Door32Number(lines[10], 11, path, 0, 0x7FFFFFFF, "node");

  if (p.portNumber == kNotGiven) {
    if (commType == kLocal) {
      p.portNumber = 0;
      p.portType = comm::InternalUart;
      p.comPort = 0;
    } else {
      // The caller's socket or tty becomes COM1, unless a setting plugged COM1 in already.
      p.portNumber = 1;
      p.portType = comm::InternalUart;
      p.comPort = 1;
      if (!platform::ComPortPlugged(1)) {
        std::string error = platform::PlugComPort(machine(), 1, "fd:" + std::to_string(handle));
        if (!error.empty())
          FatalError("The comm handle " + std::to_string(handle) + " in " + path +
                     " cannot be used: " + error);
      }
    }
  }
  if (p.portSpeedCode == 0) {
    // A telnet caller has no line speed of its own: a speed without a code runs the
    // port at 38400.
    comm::SpeedCode code = SpeedToCode(uint16_t(baud));
    p.portSpeedCode = baud <= 0xFFFF && code != 0 ? code : kDoor32DefaultSpeed;
    p.connectSpeedCode = p.portSpeedCode;
    SetFlowFromSpeeds();
  }
  if (p.userName.empty()) {
    std::string name = Trim(lines[5]).empty() ? lines[6] : lines[5];
    p.userName = PrintableName(name.substr(0, kMaxUserName));
  }
  if (p.timeMinutes == kTimeNotGiven) p.timeMinutes = minutes;
  return true;
}

std::string ShownPath(const std::string& dosPath) {
  if (!doorParams.hostDropPath) return dosPath;
  std::string host = platform::HostPathFor(dosPath);
  return host.empty() ? dosPath : host;
}

std::string MissingDropFile() {
  if (DropPathNamesDoor32()) return "Unable to find " + ShownPath(Door32Path());
  return "Unable to find DOOR.SYS, PCBOARD.SYS or DOOR32.SYS in " + ShownPath(doorParams.dropPath);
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
