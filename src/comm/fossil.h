// The port driver's FOSSIL back-end: the serial line belongs to a resident FOSSIL
// driver, reached through interrupt 14h with its published function numbers and the
// port, counted from 0, in DX. Output buffering is the driver's; the door's rings are
// not used.
#pragma once
#include <cstdint>

#include "comm/port_service.h"
#include "platform/core/regs.h"

namespace comm {

// The FOSSIL line byte (function 00h) by speed code: the rate in bits 7-5, 8N1 below.
// Codes without a rate of the FOSSIL's own (none, 150, 600, 7200 to 16800, 57600) run
// at 38400.
uint8_t FossilLineByte(SpeedCode speed);

class FossilBackEnd : public PortBackEnd {
 public:
  // Makes the port 0-based; "FOSSIL Not Loaded" and exit code 1 when no FOSSIL
  // answers.
  void Open() override;
  void Close() override;  // DrainOutput, then the driver's de-initialise
  uint8_t CarrierDetect() override;
  void DropDtr() override;
  uint8_t CharReady() override;
  uint8_t ReadChar() override;
  // Transmit without wait (0Bh), asked again while the driver has no room, releasing
  // time slices (OutputWait); a caller who is gone waits no longer.
  void SendChar(uint8_t c) override;
  void PurgeInput() override;
  void PurgeOutput() override;
  uint8_t OutputEmpty() override;  // DrainOutput asks it for five seconds at most
  // What was handed to the driver less what its transmit buffer still holds (its
  // information block, 1Bh).
  uint32_t OutputTaken() override;
  void RtsOff() override;
  uint8_t PeekChar(uint16_t distance) override;  // the next character, whatever the distance
  // PauseOutput, ResumeOutput and RtsOn: a FOSSIL offers nothing for them.

 private:
  uint32_t handed_ = 0;  // characters the driver took, a count that wraps
};

// The one FOSSIL back-end; the port service plugs it in at installation.
extern FossilBackEnd fossil;

}  // namespace comm
