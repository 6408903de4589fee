// The door's start-up and shutdown: the call's parameters (DoorParams) from the
// command line and a drop file (or, under the Corvane BBS host, from the host's own
// files), the connection to the caller, and leaving both screens usable at the end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/port_service.h"
#include "host/host_interface.h"
#include "platform/bios/console.h"
#include "platform/settings/settings.h"

namespace door {

inline constexpr uint8_t kNotGiven = 255;         // comPort, portType, portNumber
inline constexpr int32_t kTimeNotGiven = -255;    // timeMinutes
inline constexpr std::size_t kMaxUserName = 25;

// The one global record of the call. The flags hostServicePresent and hostPortActive
// belong to the host interface (host::hostServicePresent, host::hostPortActive): the
// lower layer sets and reads them, so they are kept there only.
struct DoorParams {
  std::string userName;  // at most 25 characters
  bool remote = false;        // a caller is connected
  bool hostResident = false;  // caller I/O through the host's resident service
  bool ripMode = false;       // draw with RIPscrip
  uint8_t ripVersionMajor = 0, ripVersionMinor = 0, ripVersionExtra = 0;
  uint8_t comPort = kNotGiven;      // port slot to open; 0 local
  uint16_t portType = kNotGiven;    // 0 standard serial port, 1 FOSSIL, 2 Digiboard
  uint16_t portNumber = kNotGiven;  // from -c, -f, -d or a drop file
  uint16_t baseAddress = 0;         // non-standard UART base (-b); 0 none
  uint16_t irq = 0;                 // non-standard IRQ (-i); 0 none
  comm::SpeedCode portSpeedCode = 0;     // 0 not given
  comm::SpeedCode connectSpeedCode = 0;  // 0 not given (then 2400)
  bool hardwareFlow = false;
  uint8_t outputBuffering = 32;  // 32 buffered, 0 unbuffered (-o)
  std::string dropPath;          // empty, or ends in "\" (in "/" for a host path)
  // -p named a drop file itself: its name as given (the directory is in dropPath).
  std::string dropFileName;
  // -p gave a host path (with "/"): messages name the drop files as the host does.
  bool hostDropPath = false;
  int32_t timeMinutes = kTimeNotGiven;
  bool unlimitedTime = false;
  bool noCarrierCheck = false;
  uint8_t inactivityMinutes = 5;
};
extern DoorParams doorParams;

// True when the caller's RIPscrip version is at least 1.53 (each part on its own).
bool RipVersionAtLeast153();

// The program's parameters as DOS hands them over (without the program's path). The
// program entry sets them; ParseCommandLine reads them.
extern std::vector<std::string> commandLine;
void SetCommandLine(std::vector<std::string> parameters);

// The framework's start: DoorParams to its starting state, the random generator
// seeded from the time of day.
void StartDoor();

// The door's pseudo-random generator: a uniform integer in 0 to n-1 (0 when n is 0).
uint16_t Random(uint16_t n);
void SeedRandom(uint32_t seed);

// What the Corvane BBS host's files say about the call (CONFIG.CV2 and USER.CV2), as
// start-up uses it under the host.
struct HostCall {
  bool userFileOpened = false;  // USER.CV2 could be opened
  uint8_t inactivityMinutes = 0;
  bool callerOnNode = false;   // false: the sysop runs the door locally
  bool hardwareFlow = false;
  bool callerOnLine = false;   // over the modem
  bool portOpen = false;       // the host's resident service has the port open
  comm::SpeedCode connectSpeedCode = 0;
  std::string userName;        // from the caller's user record
  bool ripTerminal = false;
  uint8_t ripVersionMajor = 0, ripVersionMinor = 0, ripVersionExtra = 0;
  bool nonStandardComm = false;  // communications support set to a kind other than 1 or 2
  uint8_t logonHour = 0, logonMinute = 0;
  uint16_t minutesAllowed = 0;
  bool sysopLevel = false;
};
// Where start-up looks for the host's configuration: fills the record and answers true
// when CONFIG.CV2 was found and read. The host files unit sets it; while it is empty
// the host's configuration is never found and the door runs from its command line.
extern bool (*readHostCall)(HostCall& call);

// What is plugged in where the door opens its port: start-up says so and ends when
// nothing is, rather than leave a blank screen or end without a word. The program entry
// points it at the machine's settings (platform::PluggedAt); while it is empty (a
// program run in-process on a port set up by hand) every port counts as plugged in.
extern platform::PortPlug (*pluggedAt)(const platform::PortPlace& place);

// Fills DoorParams, starts the TimeLimit and opens the connection to the caller; a
// start-up failure ends the program with exit code 1.
void OpenDoor();
// Leaves the caller's screen and the local screen usable.
void CloseDoor();

// Reads commandLine into DoorParams; bad parameters show the usage text.
void ParseCommandLine();
[[noreturn]] void ShowUsage();
// "ERROR: " and the message as one line, then exit code 1.
[[noreturn]] void FatalError(std::string_view message);
// The local screen, and standard error when no terminal shows it.
using platform::console::ReportFatalLine;

// The code of a speed in bits per second (the low 16 bits of the number read); 0 for
// a speed that has none.
comm::SpeedCode SpeedToCode(uint16_t speed);
// The bits per second of a speed code (SpeedToCode read backwards); 0 for none.
uint32_t CodeToSpeed(comm::SpeedCode code);
// The caller's port as the sysop's messages name it: "COM2", or "FOSSIL port 1" and
// "Digiboard port 2" as -f and -d number them.
std::string PortName();
// Value of a hexadecimal text (digits weighted 1, 16, 256, 4096 from the right), taken
// modulo 65,536.
uint16_t ParseHexWord(std::string_view text);

enum Comparison : uint8_t { kLess = 1, kEqual = 2, kGreater = 3 };
// Compares with a to z folded to upper case; a prefix is less than the longer text.
uint8_t CompareNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);
// A caller's name as it may go on any screen: each control character (below 32) becomes
// a space. On the local screen CR, LF, backspace and bell would move the cursor or beep,
// and a RIPscrip line cannot carry them; as spaces they keep the name's length and its
// word breaks, so a padded row has the same width everywhere. Every place a name enters
// (the command line, the drop files, the host's user file, the high-score file) calls it.
std::string PrintableName(std::string_view name);

// Where a port of this kind opens, as the machine's settings name places: a UART at its
// base address and IRQ, or a FOSSIL's or Digiboard driver's port (devicePort as -f and
// -d number it).
platform::PortPlace PortPlaceOf(uint16_t kind, uint16_t devicePort, uint16_t base, uint16_t irq);

// A standard serial port number must name a row of the port table (1 to 8, or 0 for a
// local call); any other ends the start-up with an "ERROR: " line.
void CheckComPort(uint32_t port);

}  // namespace door
