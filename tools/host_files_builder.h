// Builds a Corvane BBS node's CONFIG.CV2 and a USER.CV2 from a few settings, so that a
// sysop can try the door under the host and tests can lay out their nodes. Every byte
// the settings do not name is zero. Used by tools/cv2_make.cpp and by the tests.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/host_files.h"

namespace hostfiles {

// One entry of the port table in CONFIG.CV2. The default is all zeros, so BuildConfig writes the
// same bytes for a slot nobody set as for an empty one.
struct PortSlot {
  uint8_t kind = 0;  // 0 UART, 1 FOSSIL, 2 Digiboard
  uint16_t base = 0;
  uint16_t irq = 0;
  uint8_t devicePort = 0;
};

// The input to both builders, which must be given the same settings: BuildConfig stores the
// caller's record number and BuildUserFile puts the name and level in that record. The builders
// trust the ranges; ParseCommand checks them for values from the command line.
struct NodeSettings {
  int16_t nodes = 1;
  int16_t configVersion = 200;
  std::string dataDirectory;  // DOS path ending in "\"; empty: the node's home
  uint32_t userRecord = 1;    // the caller's record number in USER.CV2
  // No option sets this. A count below userRecord gives a file in which the caller has no record.
  uint32_t userRecords = 0;   // records in USER.CV2; 0: as many as userRecord needs
  bool callerOnNode = true;   // false: the sysop runs the door at the node
  bool remote = false;        // the caller is on line over the modem (the host's port open)
  std::string userName = "SYSOP";
  int16_t level = 10;
  uint16_t minutes = 60;
  // Midnight unless set; cv2_make puts the present local time here before it parses the options,
  // so --logon still overrides it.
  uint8_t logonHour = 0, logonMinute = 0;
  uint8_t speedCode = 5;  // 2400
  bool rip = false;
  uint8_t ripMajor = 1, ripMinor = 54, ripExtra = 0;
  bool dayFirstDates = false;
  bool twentyFourHourTimes = false;
  // Indexed by slot number, so element 0 is spare and BuildConfig skips it.
  std::array<PortSlot, 9> ports{};  // slots 1 to 8
  uint8_t inactivityMinutes = 5;
  bool sysopNode = false;
  bool hardwareFlow = false;
  uint8_t timingMethod = 0;
  bool upgraded = false;  // the format upgrades are already done
  // Also without an option. BuildUserFile leaves out a field that does not fit in a smaller
  // record.
  uint16_t userRecordSize = door::kHostUserSize;
};

// Low byte first, whatever the byte order of the machine: 0x03F8 is stored as F8 03. Writing
// single bytes also lets a field start at an odd offset.
inline void Put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
// The low word goes first, so the four bytes run from lowest to highest.
inline void Put32(uint8_t* at, uint32_t v) {
  Put16(at, uint16_t(v));
  Put16(at + 2, uint16_t(v >> 16));
}
// A length byte and then the characters, with no terminator. The caller must cut the text to its
// field first, as nothing here checks the room, and a length above 255 would wrap in the byte.
// What follows the text keeps its old content, which is zero in the builders' fresh buffers.
inline void PutText(uint8_t* at, std::string_view text) {
  at[0] = uint8_t(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}

inline std::vector<uint8_t> BuildConfig(const NodeSettings& s) {
  namespace cv2 = door::cv2;
  std::vector<uint8_t> c(door::kHostConfigSize, 0);
  Put16(&c[cv2::kNodeCount], uint16_t(s.nodes));
  Put16(&c[cv2::kVersion], uint16_t(s.configVersion));
  // ParseCommand already refuses a longer directory; the cut protects the bytes after the field
  // when settings are filled in directly.
  PutText(&c[cv2::kDataDirectory], s.dataDirectory.substr(0, cv2::kMaxDataDirectory));
  Put32(&c[cv2::kUserRecord], s.userRecord);
  c[cv2::kLogonHour] = s.logonHour;
  c[cv2::kLogonMinute] = s.logonMinute;
  // The caller on line and the open port are two separate bytes in the file, and both follow the
  // one setting.
  c[cv2::kCallerOnLine] = s.remote;
  c[cv2::kPortOpen] = s.remote;
  c[cv2::kConnectSpeed] = s.speedCode;
  Put16(&c[cv2::kMinutesAllowed], s.minutes);
  c[cv2::kSysopNode] = s.sysopNode;
  c[cv2::kHardwareFlow] = s.hardwareFlow;
  c[cv2::kDayFirstDates] = s.dayFirstDates;
  c[cv2::kTwentyFourHourTimes] = s.twentyFourHourTimes;
  c[cv2::kTimingMethod] = s.timingMethod;
  c[cv2::kInactivity] = s.inactivityMinutes;
  c[cv2::kCallerOnNode] = s.callerOnNode;
  // Entries are found by slot number from the table's start, so slot 1 lies one entry size in and
  // the entry for slot 0 stays zero.
  for (int slot = 1; slot <= 8; ++slot) {
    uint8_t* entry = &c[cv2::kPortTable + cv2::kPortEntrySize * slot];
    const PortSlot& p = s.ports[size_t(slot)];
    entry[cv2::kPortKind] = p.kind;
    Put16(entry + cv2::kPortBase, p.base);
    Put16(entry + cv2::kPortIrq, p.irq);
    entry[cv2::kPortDevice] = p.devicePort;
  }
  c[cv2::kRipTerminal] = s.rip;
  // Without a RIP terminal the version bytes stay zero, although the settings hold 1.54.0 by
  // default.
  if (s.rip) {
    c[cv2::kRipVersion] = s.ripMajor;
    c[cv2::kRipVersion + 1] = s.ripMinor;
    c[cv2::kRipVersion + 2] = s.ripExtra;
  }
  c[cv2::kSecondUpgradeDone] = s.upgraded;
  c[cv2::kProtocolUpgradeDone] = s.upgraded;
  return c;
}

// A shared file: the 12-byte header (tag 10, record size, start of record 1, no free
// record), a 128-byte user header of zeros, the records; the caller's record holds
// the name and the level.
inline std::vector<uint8_t> BuildUserFile(const NodeSettings& s) {
  // With no count given, the file reaches just as far as the caller: record 3 makes three records,
  // and record 0 still makes one.
  uint32_t records = s.userRecords ? s.userRecords : std::max<uint32_t>(s.userRecord, 1);
  uint32_t dataStart = 12 + door::kHostUserHeaderSize;
  // Widened before multiplying, so that a large record count does not overflow 32 bits where
  // size_t is wider.
  std::vector<uint8_t> f(dataStart + size_t(records) * s.userRecordSize, 0);
  Put16(&f[0], 10);
  Put16(&f[2], s.userRecordSize);
  Put32(&f[4], dataStart);
  // Records count from 1. A number outside the file leaves every record zero instead of writing
  // past the end.
  if (s.userRecord >= 1 && s.userRecord <= records) {
    // Record 1 starts right at dataStart, and record 3 two record sizes after it.
    uint8_t* record = &f[dataStart + size_t(s.userRecord - 1) * s.userRecordSize];
    // The length byte sits at kName and the longest name ends at kName + kMaxUserName, so that
    // last offset must be inside the record; hence the strict comparison.
    if (s.userRecordSize > door::usercv2::kName + door::kMaxUserName)
      PutText(record + door::usercv2::kName, s.userName.substr(0, door::kMaxUserName));
    // The level takes two bytes, the second at kLevel + 1.
    if (s.userRecordSize >= door::usercv2::kLevel + 2)
      Put16(record + door::usercv2::kLevel, uint16_t(s.level));
  }
  return f;
}

// Replaces a file that is already there but does not create directories. A failed open leaves the
// stream failed, so the test after the write catches it too. The error text is touched only on
// failure.
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                       std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) error = "cannot write " + path;
  return bool(out);
}

// --- the command's options ---

inline const char* const kUsage =
    "Usage: cv2_make [OPTION]...\n"
    "Writes a Corvane BBS node's CONFIG.CV2 and a USER.CV2 with one caller's record.\n"
    "\n"
    "  --dir DIR           where CONFIG.CV2 goes, the node's home (default .)\n"
    "  --data-dir TEXT     the BBS's data directory as DOS sees it, stored in\n"
    "                      CONFIG.CV2 (default empty: the node's home)\n"
    "  --user-file PATH    where USER.CV2 goes (default DIR + a relative data directory)\n"
    "  --nodes N           nodes of the BBS; above 1 the door locks shared files (1)\n"
    "  --record N          the caller's record number in USER.CV2 (1)\n"
    "  --name NAME         the caller's name, at most 25 characters (SYSOP)\n"
    "  --level N           the caller's access level; 254 or more: no time limit (10)\n"
    "  --minutes N         minutes allowed for this call (60)\n"
    "  --logon HH:MM       time of the caller's logon (now)\n"
    "  --remote            the caller is on line over the modem, on the host's port\n"
    "  --local             no caller on the node: the sysop plays at the node\n"
    "  --speed BPS         the connection's speed (2400)\n"
    "  --rip[=VERSION]     the caller's terminal speaks RIPscrip (version 1.54.0)\n"
    "  --day-first         dates are written day first\n"
    "  --24-hour           times are written in 24-hour form\n"
    "  --port SLOT:KIND:BASE:IRQ:DEV  a port slot 1-8 (kind 0 UART, 1 FOSSIL,\n"
    "                      2 Digiboard; BASE in hex), e.g. 1:0:3F8:4:1\n"
    "  --inactivity N      minutes without a key before the door gives up (5)\n"
    "  --sysop-node        the node is the sysop's: no time limit\n"
    "  --flow              hardware flow control\n"
    "  --config-version N  the format version (200)\n"
    "  --upgraded          the format upgrades are already done\n";

// Filled in place by ParseCommand, so what is set beforehand serves as the default.
struct Command {
  NodeSettings settings;
  std::string dir = ".";
  std::string userFile;  // empty: from dir and the data directory
  bool help = false;
};

// The whole text must be a number within min and max. Overflow needs no test of its own: strtol
// then returns the limit of long, which is outside the ranges used here. The value may be changed
// even when the result is false, so use it only after true.
inline bool ParseNumber(std::string_view text, long min, long max, long& value, int base = 10) {
  if (text.empty()) return false;
  std::string s(text);
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, base);
  return *end == 0 && value >= min && value <= max;
}

// Dotted parts, each a number of at most two digits.
inline bool ParseRipVersion(std::string_view text, NodeSettings& s) {
  uint8_t parts[3] = {0, 0, 0};
  int n = 0;
  for (size_t start = 0; n < 3; ++n) {
    size_t dot = text.find('.', start);
    long v;
    // Without a further dot the length wraps to a huge count, which substr cuts at the end of the
    // text. An empty part fails, so "1." is refused.
    if (!ParseNumber(text.substr(start, dot - start), 0, 99, v)) return false;
    parts[n] = uint8_t(v);
    if (dot == std::string_view::npos) {
      ++n;
      break;
    }
    start = dot + 1;
  }
  if (n < 1) return false;
  // Stored only once the parts have parsed. Parts not given are zero: "2" means 2.0.0 and does not
  // keep the default 54.
  s.ripMajor = parts[0];
  s.ripMinor = parts[1];
  s.ripExtra = parts[2];
  return true;
}

// Splits at the colons first and then checks the fields, so a missing or extra one fails on the
// count. "1:0:3F8:4:1" gives slot 1, kind 0, base 0x3F8 (1016), IRQ 4 and device port 1. A slot
// given twice keeps the later entry.
inline bool ParsePort(std::string_view text, NodeSettings& s) {
  std::vector<std::string> f;
  for (size_t start = 0;;) {
    size_t colon = text.find(':', start);
    f.emplace_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  long slot, kind, base, irq, dev;
  if (f.size() != 5 || !ParseNumber(f[0], 1, 8, slot) || !ParseNumber(f[1], 0, 2, kind) ||
      !ParseNumber(f[2], 0, 0xFFFF, base, 16) || !ParseNumber(f[3], 0, 0xFFFF, irq) ||
      !ParseNumber(f[4], 0, 255, dev))
    return false;
  s.ports[size_t(slot)] = PortSlot{uint8_t(kind), uint16_t(base), uint16_t(irq), uint8_t(dev)};
  return true;
}

// The options, "--name value" or "--name=value"; false with the reason when one is bad.
inline bool ParseCommand(const std::vector<std::string>& args, Command& c, std::string& error) {
  NodeSettings& s = c.settings;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool hasValue = false;
    // Only the first equals sign divides, so a value may contain others.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    // Fetches the value, stepping over the next argument when there was no equals sign. It must
    // run before value is read, which is why it stands first in the conditions below. The next
    // argument is taken even if it begins with a dash, as "--level -5" needs.
    auto take = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    long v = 0;
    bool ok = true;
    if (name == "--help" || name == "-h") {
      // Parsing goes on, so a bad option after --help is still an error.
      c.help = true;
    } else if (name == "--dir") {
      ok = take() && !value.empty();
      c.dir = value;
    } else if (name == "--data-dir") {
      ok = take();
      // "C:\BBS" becomes "C:\BBS\", while an empty value and a bare "C:" stay as they are. The
      // length is checked afterwards because the added backslash counts too.
      if (!value.empty() && value.back() != '\\' && value.back() != ':') value += '\\';
      ok = ok && value.size() <= door::cv2::kMaxDataDirectory;
      s.dataDirectory = value;
    } else if (name == "--user-file") {
      ok = take() && !value.empty();
      c.userFile = value;
    } else if (name == "--nodes") {
      ok = take() && ParseNumber(value, 1, 32767, v);
      s.nodes = int16_t(v);
    } else if (name == "--record") {
      ok = take() && ParseNumber(value, 1, 65535, v);
      s.userRecord = uint32_t(v);
    } else if (name == "--name") {
      ok = take() && !value.empty() && value.size() <= door::kMaxUserName;
      s.userName = value;
    } else if (name == "--level") {
      ok = take() && ParseNumber(value, -32768, 32767, v);
      s.level = int16_t(v);
    } else if (name == "--minutes") {
      ok = take() && ParseNumber(value, 0, 65535, v);
      s.minutes = uint16_t(v);
    } else if (name == "--logon") {
      long h = 0, m = 0;
      // Exactly five characters, so "09:05" is accepted and "9:05" is not.
      ok = take() && value.size() == 5 && value[2] == ':' &&
           ParseNumber(value.substr(0, 2), 0, 23, h) && ParseNumber(value.substr(3), 0, 59, m);
      s.logonHour = uint8_t(h);
      s.logonMinute = uint8_t(m);
    } else if (name == "--remote") {
      s.remote = true;
      // --remote and --local each set both flags, so the last one given wins and they cannot
      // contradict each other.
      s.callerOnNode = true;
    } else if (name == "--local") {
      s.callerOnNode = false;
      s.remote = false;
    } else if (name == "--speed") {
      // A speed for which SpeedToCode gives 0 is refused, since the file stores the code and not
      // the speed.
      ok = take() && ParseNumber(value, 1, 65535, v) && door::SpeedToCode(uint16_t(v)) != 0;
      s.speedCode = door::SpeedToCode(uint16_t(v));
    } else if (name == "--rip") {
      s.rip = true;
      // The version is read only after an equals sign. A bare --rip keeps the default and leaves
      // the next argument alone.
      if (hasValue) ok = ParseRipVersion(value, s);
    } else if (name == "--day-first") {
      s.dayFirstDates = true;
    } else if (name == "--24-hour") {
      s.twentyFourHourTimes = true;
    } else if (name == "--port") {
      ok = take() && ParsePort(value, s);
    } else if (name == "--inactivity") {
      ok = take() && ParseNumber(value, 0, 255, v);
      s.inactivityMinutes = uint8_t(v);
    } else if (name == "--sysop-node") {
      s.sysopNode = true;
    } else if (name == "--flow") {
      s.hardwareFlow = true;
    } else if (name == "--config-version") {
      ok = take() && ParseNumber(value, -32768, 32767, v);
      s.configVersion = int16_t(v);
    } else if (name == "--upgraded") {
      s.upgraded = true;
    } else {
      error = "unknown option " + args[i];
      return false;
    }
    // The settings may already hold the bad value by now, so a caller must drop the command when
    // the result is false.
    if (!ok) {
      error = "bad or missing value for " + name + (value.empty() ? "" : ": " + value);
      return false;
    }
  }
  return true;
}

// Where USER.CV2 goes: as given, else the node's directory with a relative data
// directory below it (a data directory on a drive or from the root needs --user-file).
inline bool UserFilePath(const Command& c, std::string& path, std::string& error) {
  if (!c.userFile.empty()) {
    path = c.userFile;
    return true;
  }
  const std::string& data = c.settings.dataDirectory;
  // A drive or a leading backslash names a place in the DOS view, which cannot be turned into a
  // path under dir.
  if (data.find(':') != std::string::npos || (!data.empty() && data[0] == '\\')) {
    error = "--data-dir " + data + " is not below the node's home: give --user-file";
    return false;
  }
  path = c.dir + "/";
  // The directory's closing backslash becomes the slash before the file name: dir "node1" and data
  // "DATA\" give "node1/DATA/" and then the name. Directories set without ParseCommand must
  // therefore end in a backslash or be empty.
  for (char ch : data) path += ch == '\\' ? '/' : ch;
  path += door::kHostUserName;
  return true;
}

}  // namespace hostfiles
