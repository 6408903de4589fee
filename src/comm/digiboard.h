// The port driver's Digiboard back-end: the serial line belongs to the driver of a
// Digiboard intelligent serial board, reached through the board's extended interrupt
// 14h calls with the port in DX as the table holds it (1 for the board's first port).
// Output buffering is the driver's; the door's rings are not used, and the driver's
// answers are taken as they come.
#pragma once
#include <cstdint>

#include "comm/port_service.h"
#include "platform/core/memory.h"

namespace comm {

// The driver's rate code (CL of function 04h) by speed code: 57600 has a code of its
// own; codes without a rate of the board's own (none, 150, 600, 7200 to 16800) run at
// 38400.
uint8_t DigiboardSpeedCode(SpeedCode speed);

class DigiboardBackEnd : public PortBackEnd {
 public:
  void Open() override;
  void Close() override;  // DrainOutput only
  uint8_t CarrierDetect() override;
  void DropDtr() override;
  uint8_t CharReady() override;
  uint8_t ReadChar() override;
  // Waits, releasing time slices, until the driver has room (a caller who is gone
  // waits no longer: the character goes out to nobody), an output wait (OutputWait).
  void SendChar(uint8_t c) override;
  void PauseOutput() override;
  void ResumeOutput() override;
  void PurgeInput() override;
  void PurgeOutput() override;
  uint8_t OutputEmpty() override;
  // What was handed to the driver less what its transmit buffer still holds.
  uint32_t OutputTaken() override;
  // Hands the block over in pieces as the driver makes room, releasing time slices
  // while it has none (an output wait); stops when the caller is gone.
  void WriteBlock(platform::FarPtr chars, uint16_t count) override;
  void RtsOff() override;
  void RtsOn() override;
  uint8_t PeekChar(uint16_t distance) override;  // the next character, whatever the distance

 private:
  uint32_t handed_ = 0;  // characters the driver took, a count that wraps
};

// The one Digiboard back-end; the port service plugs it in at installation.
extern DigiboardBackEnd digiboard;

}  // namespace comm
