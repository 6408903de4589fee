// The Corvane BBS host's own data files, read when the door runs under that host
// (started in the node's home directory without parameters): CONFIG.CV2, the node's
// configuration, which the host keeps up to date with the call in progress, and
// USER.CV2, the user file with the caller's record. Both stay open, shared with the
// other nodes, until the program ends.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "door/door.h"
#include "files/shared_file.h"

namespace door {

inline constexpr uint16_t kHostConfigSize = 6858;  // CONFIG.CV2 holds one record
inline constexpr uint16_t kHostUserSize = 256;     // the part of a user record read
inline constexpr uint16_t kHostUserHeaderSize = 128;
inline constexpr std::size_t kMaxHostHome = 60;
inline constexpr const char* kHostConfigName = "CONFIG.CV2";
inline constexpr const char* kHostUserName = "USER.CV2";

// Fields of CONFIG.CV2 the door uses (byte offsets; numbers least significant byte
// first; a text is a length byte and its characters).
namespace cv2 {
inline constexpr uint16_t kNodeCount = 59;      // 16-bit signed
inline constexpr uint16_t kVersion = 61;        // 16-bit signed, at least 200
inline constexpr uint16_t kDataDirectory = 155; // text of at most 45, ends in "\"
inline constexpr uint8_t kMaxDataDirectory = 45;
inline constexpr uint16_t kUserRecord = 616;    // 32-bit, 1-based
inline constexpr uint16_t kLogonHour = 684;
inline constexpr uint16_t kLogonMinute = 685;
inline constexpr uint16_t kCallerOnLine = 689;  // over the modem
inline constexpr uint16_t kPortOpen = 690;      // the host's service has the port open
inline constexpr uint16_t kConnectSpeed = 691;  // a SpeedCode
inline constexpr uint16_t kMinutesAllowed = 695;  // 16-bit
inline constexpr uint16_t kSysopNode = 701;
inline constexpr uint16_t kHardwareFlow = 807;
inline constexpr uint16_t kDayFirstDates = 811;
inline constexpr uint16_t kTwentyFourHourTimes = 812;
inline constexpr uint16_t kTimingMethod = 816;
inline constexpr uint16_t kCommKind = 1073;     // must be 1 or 2 when 1159 is set
inline constexpr uint16_t kCommSetting = 1159;
inline constexpr uint16_t kInactivity = 1167;   // minutes
inline constexpr uint16_t kCallerOnNode = 1168; // 0: the sysop runs the door locally
// Port slot i (1 to 8) at kPortTable + kPortEntrySize * i: kind (8-bit), base address
// (16-bit), IRQ (16-bit), device port (8-bit).
inline constexpr uint16_t kPortTable = 2144;
inline constexpr uint16_t kPortEntrySize = 14;
inline constexpr uint16_t kPortKind = 0, kPortBase = 1, kPortIrq = 3, kPortDevice = 5;
// Protocol n (1 to 15) at kProtocolTable + kProtocolEntrySize * (n - 1): a name of at
// most 40 characters, its code at +187.
inline constexpr uint16_t kProtocolTable = 2270;
inline constexpr uint16_t kProtocolEntrySize = 208;
inline constexpr uint16_t kProtocolCode = 187;
inline constexpr uint8_t kProtocolCount = 15;
inline constexpr uint16_t kClearedBySecondUpgrade[] = {5800, 5861};
inline constexpr uint16_t kRipTerminal = 6159;
inline constexpr uint16_t kRipVersion = 6160;   // major, minor, third value
inline constexpr uint16_t kSecondUpgradeDone = 6856;
inline constexpr uint16_t kProtocolUpgradeDone = 6857;
}  // namespace cv2

// Fields of a USER.CV2 record.
namespace usercv2 {
inline constexpr uint16_t kName = 17;    // text of at most 25
inline constexpr uint16_t kLevel = 206;  // 16-bit signed; 254 or more: unlimited time
inline constexpr int16_t kSysopLevel = 254;
}  // namespace usercv2

// Where CONFIG.CV2 was found: empty (the current directory) or ending in ":" or "\".
extern std::string hostHome;
extern std::array<uint8_t, kHostConfigSize> hostConfig;
extern std::array<uint8_t, kHostUserSize> hostUser;
extern std::array<uint8_t, kHostUserHeaderSize> hostUserHeader;
extern files::SharedFile hostConfigFile;
extern files::SharedFile hostUserFile;

// The unit's start: no home, cleared buffers, the shared open mode, readHostCall
// pointed at ReadHostCall, and an exit step that closes the files.
void StartHostFiles();

// Finds, checks, opens and reads CONFIG.CV2 (current directory, then CVBBS); true
// when it was read. A file of another size or version ends the program with
// "Version mismatch -- Please run CONFIG program".
bool ReadHostConfig();
// Opens the data directory's USER.CV2 and reads its header; false when it cannot be
// opened. A data directory longer than its field ends the program with a line.
bool OpenUserFile();
// Reads record n into hostUser; a number the file does not hold ends the program
// with a line.
void ReadUserRecord(int32_t n);
// The caller's level is at least 254, or the node is the sysop's.
bool HasSysopLevel();
// The help screen for a host whose CONFIG.CV2 cannot be found; waits for a key and
// ends with exit code 1.
[[noreturn]] void ShowHostConfigError();
// Closes whatever host file is open, ignoring errors.
void CloseHostFiles();

// The call as start-up needs it, from the host's files: false when CONFIG.CV2 was not
// found. The user record is read only when a caller is on the node.
bool ReadHostCall(HostCall& call);

// How the host writes dates and times (for the high-score table).
bool HostDayFirstDates();
bool HostTwentyFourHourTimes();

}  // namespace door
