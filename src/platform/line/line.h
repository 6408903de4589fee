// The far end of a serial line, as the machine's devices see it (the UART, the FOSSIL
// and Digiboard drivers, the host's resident service): bytes in and out, the modem's
// signals and the line's speed. Carrier (DCD) is "the connection is open".
//
// A line never blocks. Devices call Poll at the machine's safe points; a line over a
// descriptor moves bytes between the descriptor and its buffers then (sparingly, except
// right after an idle wait) and has the machine's idle wait watch its descriptor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class Line {
 public:
  virtual ~Line() = default;

  // Moves bytes between the connection and the buffers, and notes a connection that
  // opened or closed.
  virtual void Poll() = 0;

  // Received bytes, oldest first.
  virtual size_t Available() = 0;
  virtual size_t Read(uint8_t* out, size_t n) = 0;  // at most n; 0 when none waits

  // Bytes for the far end. Write takes at most Room() bytes and returns how many it
  // took: a far end that does not keep up fills the line, and the device must hold the
  // rest (a UART keeps its transmitter busy). Bytes written while there is no carrier
  // are dropped.
  virtual size_t Room() = 0;
  virtual size_t Write(const uint8_t* data, size_t n) = 0;
  // Bytes taken by Write that have not reached the far end yet.
  virtual bool OutputPending() = 0;

  // The modem's signals.
  virtual bool Carrier() = 0;       // DCD
  virtual bool ClearToSend() = 0;   // CTS
  virtual bool DataSetReady() { return Carrier(); }  // DSR
  virtual void SetDtr(bool on) {}
  virtual void SetRts(bool on) {}
  // The rate the device was set to (a UART's divisor, a driver's speed code); only a
  // real serial device does anything with it.
  virtual void SetSpeed(uint32_t bitsPerSecond) {}

  // A device takes the call: the door raises DTR on its port (a UART's modem control,
  // a driver's open), or asks the host's service for the caller. A line whose caller
  // comes later (listen, pty) waits for it here; the others have theirs already.
  virtual void Answer() {}
  // Sends what is still buffered and lets go of the connection. The machine's exit runs
  // it last, after the door has closed its port.
  virtual void Finish() {}

  // Where the line leads, for messages ("TCP 127.0.0.1:2323", "/dev/ttyS0").
  virtual std::string Describe() const = 0;
};

}  // namespace platform
