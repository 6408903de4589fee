// The port driver: the door's one way to the caller's line. One set of numbered
// operations (the PortService) over a table of eight ports and three back-ends (the
// door's own UART driver, a FOSSIL driver, a Digiboard driver). The operations are
// called by name inside the door and through interrupt 7Eh (function number in AL) by
// other programs; the installation marks itself with ServiceSignature in vector 79h.
//
// A back-end plugs in through PortBackEnd. With no port open every operation answers
// as for a local session: carrier present, nothing received, nothing sent.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/service_interface.h"
#include "platform/core/memory.h"
#include "platform/core/regs.h"

namespace comm {

// The vectors, the signature and the function numbers are the service's public shape,
// shared with the host's resident service.
using host::kPortServiceVector;
using host::kSignatureVector;
using host::ServiceSignature;
using enum host::PortFunction;
inline constexpr int kPortCount = 8;  // ports 1 to 8; there is no port 0 in the table

// One byte naming a line speed: 0 none, 1..9 for 150..38400, 10..13 for 7200, 12000,
// 14400, 16800, 14 for 57600.
using SpeedCode = uint8_t;

enum PortKind : uint16_t {
  InternalUart = 0,
  Fossil = 1,
  Digiboard = 2,
  kNoPort = 0xFFFF,
};

// One row of the port table: eleven 16-bit fields, in this order.
struct PortEntry {
  uint16_t kind;
  uint16_t devicePort;  // for FOSSIL and Digiboard drivers (1-based here)
  uint16_t irq;
  uint16_t dataPort;
  uint16_t divisorLowPort;
  uint16_t interruptEnablePort;  // also the divisor latch high byte
  uint16_t lineControlPort;
  uint16_t modemControlPort;
  uint16_t lineStatusPort;
  uint16_t modemStatusPort;
  uint16_t fifoControlPort;  // FIFO control on write, interrupt identification on read
};

// Rows for ports 1 to 8: PortTable[0] is port 1. Use PortRow(port).
extern PortEntry PortTable[kPortCount];
PortEntry& PortRow(int port);  // port 1 to 8
// Back to the standard COM1..COM4 layout (ports 5 to 8 repeat COM3 and COM4).
void ResetPortTable();

// The driver's state: one global record.
struct PortDriver {
  uint8_t port = 0;  // the open port 1 to 8; 0 none
  SpeedCode speed = 0;
  uint16_t outputBuffered = 0;
  uint8_t flowControl = 0;
  uint8_t fifoPresent = 0;
  uint16_t devicePort = 0;  // working copy; a FOSSIL back-end makes it 0-based
  uint16_t kind = kNoPort;
  // Working copies of the row, taken at open.
  uint16_t dataPort = 0, divisorLowPort = 0, interruptEnablePort = 0, lineControlPort = 0,
           modemControlPort = 0, lineStatusPort = 0, modemStatusPort = 0, fifoControlPort = 0,
           irq = 0;
  uint8_t eoiCommand = 0;  // specific EOI for the row's IRQ (set by the UART back-end)
  uint8_t portOpen = 0;    // CommOutput may be written; the console hooks clear it
  uint8_t serviceInstalled = 0;
  platform::FarPtr savedServiceVector;    // interrupt 7Eh as found at installation
  platform::FarPtr savedSignatureVector;  // interrupt 79h as found at installation
  platform::FarPtr serviceBlock;          // what GetServiceBlock returns; nil until set
  // A far end that takes no output (SetOutputStallLimit): the longest output may wait
  // without the far end taking a byte of it, in seconds (0: no limit); what ends the call
  // then; and whether the port has given up on its output.
  int32_t outputStallSeconds = 0;
  void (*farEndGone)() = nullptr;
  uint8_t outputAbandoned = 0;
  // The watch on the far end (WatchFarEnd): output waits and the far end has taken none
  // of it since stallStart (seconds of the day), when its count of bytes taken was
  // takenAtStallStart.
  uint8_t stallWatched = 0;
  int32_t stallStart = 0;
  uint32_t takenAtStallStart = 0;
};
extern PortDriver portDriver;

// --- back-ends ---

// What a back-end does for each operation; one class per back-end, in its own file.
// The open row's settings are in portDriver when Open runs. The defaults answer as
// with no port open: carrier present, nothing received, output empty, nothing sent.
class PortBackEnd {
 public:
  virtual ~PortBackEnd() = default;
  virtual void Open() {}
  virtual void Close() {}  // drains as the back-end needs; never lowers DTR
  virtual uint8_t CarrierDetect() { return 1; }
  virtual void DropDtr() {}
  virtual uint8_t CharReady() { return 0; }
  virtual uint8_t ReadChar() { return 0; }
  virtual void SendChar(uint8_t c) {}
  virtual void PauseOutput() {}
  virtual void ResumeOutput() {}
  virtual void PurgeInput() {}
  virtual void PurgeOutput() {}
  virtual uint8_t OutputEmpty() { return 1; }
  // Output waits for the far end: in the back-end's buffer, or the device's.
  virtual bool OutputWaiting() { return !OutputEmpty(); }
  // The bytes the far end has taken so far, a count that wraps: it moves when, and only
  // when, the far end takes output.
  virtual uint32_t OutputTaken() { return 0; }
  // Asks OutputEmpty, releasing time slices, for at most 5 seconds.
  virtual void DrainOutput();
  // SendChar for each character in order, until the port abandons its output.
  virtual void WriteBlock(platform::FarPtr chars, uint16_t count);
  virtual void RtsOff() {}
  virtual void RtsOn() {}
  virtual uint8_t PeekChar(uint16_t distance) { return 0; }
};

// A back-end's wait for the far end to take output (room in a buffer, CTS up). Each
// turn releases a time slice, so the host's signals end the program from inside it as
// at any wait, and the sysop's Ctrl-Break is seen there as at a key read. The wait gives
// up when the far end has taken nothing for the port's stall limit (WatchFarEnd), or for
// the drain's five seconds once the program is ending (counted from its first turn, so
// a wait that never needs one costs nothing); the port then abandons its output.
class OutputWait {
 public:
  // One turn that found the far end not ready: false when the wait must give up.
  bool Turn();

 private:
  bool started_ = false;
  int32_t start_ = 0;
};

// The port's watch on a far end that takes no output, at every turn of every wait: the
// output waits' and, through door::CarrierWatch, the door's waits for keys. Output that
// waits while the far end takes none of it for the stall limit, across as many waits as
// it takes, means the far end is gone: the port abandons its output (what is queued is
// dropped, and so is all output until the next OpenPort) and farEndGone ends the call.
// Any byte taken, or no output waiting, starts the limit again. False when the port
// has given up.
bool WatchFarEnd();

// Plugs a back-end in for a port kind (nullptr takes it out). Opening a row whose
// kind has no back-end fails as for a missing driver: "FOSSIL Not Loaded" for a
// FOSSIL row, an "ERROR: " line for the others; exit code 1 either way.
void SetBackEnd(uint16_t kind, PortBackEnd* backEnd);

// The longest the far end may take no output at all before the port gives up on it, in
// seconds (0: no limit), and what ends the call when it does (nullptr: the output is
// dropped and nothing more happens). Kept until the service is installed again.
void SetOutputStallLimit(int32_t seconds, void (*farEndGone)());

// --- installation ---

// The unit's start: no port, the standard port table, the service on interrupt 7Eh,
// the signature in interrupt 79h, and the exit step registered.
void InstallPortService();
// The exit step: closes the port and, while the service is installed, puts the
// interrupt 7Eh and 79h vectors back. Running it again does no harm.
void PortServiceExit();
// Gives interrupts 7Eh and 79h back to the Corvane BBS host: the exit step runs now
// and will not restore the vectors again at the end.
void HandOverToHost();
// The interrupt 7Eh entry: function number in AL (also callable directly).
void PortService(platform::Regs& r);

// --- the operations ---

// Port 0 opens nothing. A port off the table (above 8) is taken as 0, and a port
// still open is closed first.
void OpenPort(uint8_t port, SpeedCode speed, uint16_t outputBuffered, uint8_t flowControl);
void ClosePort();  // never lowers DTR: the caller stays connected
uint8_t CarrierDetect();  // 1 carrier present (also with no port open), 0 lost
void DropDtr();
uint8_t CharReady();  // 1 a character waits; 0 with no port open
uint8_t ReadChar();   // ask CharReady first; 0 with no port open
void SendChar(uint8_t c);  // SendChar and WriteBlock drop what an abandoned port is given
void PauseOutput();
void ResumeOutput();
void PurgeInput();
void PurgeOutput();
uint8_t OutputEmpty();  // 1 nothing left to send (also with no port open)
void DrainOutput();     // returns when the output is sent, or after 5 seconds at most
void ConfigurePort(uint16_t index, uint16_t base, uint16_t irq, uint16_t kind,
                   uint16_t devicePort);  // index 1 to 8 (others ignored); IRQ > 15 stored as 4
void WriteBlock(platform::FarPtr chars, uint16_t count);  // characters in machine memory
void WriteBlock(std::string_view chars);                  // the same from C++ memory
uint8_t DriverPresent();   // 1
uint8_t InterfaceLevel();  // 2
void RtsOff();
void RtsOn();
uint8_t PeekChar(uint16_t distance);  // 0 = the one ReadChar would return next
platform::FarPtr GetServiceBlock();
void SetServiceBlock(platform::FarPtr block);  // the console unit's service block

// --- CommInput and CommOutput: text devices over the open port ---

enum class CommMode : uint8_t { kClosed, kInput, kOutput };
struct CommDevice {
  CommMode mode = CommMode::kClosed;
  uint8_t buffer = 0;  // one character
};
extern CommDevice CommInput;
extern CommDevice CommOutput;

// Sends each character with SendChar at once; nothing while CommOutput is closed.
void CommWrite(std::string_view text);
// Fills CommInput's buffer with one ReadChar and returns it; 0 while it is closed.
uint8_t CommRead();
// Closing only marks the device closed.
void CommClose(CommDevice& device);

}  // namespace comm
