// A PC serial port: a 16550A UART (or an 8250, which has no FIFO) on the port bus,
// with its interrupt line to the 8259s, talking to a Line.
//
// The UART owns its registers (named after the datasheet's) and works out its
// interrupt identification and its IRQ line in one place. OUT2 in the modem control
// register gates the interrupt line, as on a PC. Bytes leave as fast as the line takes
// them; a line that does not keep up holds the transmitter (THRE stays low) rather
// than grow a buffer. Received bytes are taken from the line only while the receive
// FIFO (or the 8250's one holding register) has room, so none is lost.
#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace platform {

class Line;

class Uart : public PortDevice {
 public:
  enum class Model { k16550A, k8250 };

  // Attaches the eight registers at base..base+7 and the interrupt to irq (0 to 15).
  // A null line is a port with nothing plugged in: no carrier, nothing arrives, what is
  // sent goes nowhere. The UART detaches itself when destroyed.
  Uart(Machine& m, uint16_t base, int irq, Line* line, Model model = Model::k16550A);
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The machine's safe point: bytes between the line and the FIFOs, the modem status,
  // the interrupt line. The UART registers it as a pump; tests may call it.
  void Service();

  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  // The rate the divisor latch gives (115200 / divisor), 0 while the divisor is 0.
  uint32_t BitsPerSecond() const;

  // ... registers and state: see uart.cpp

 private:
  Machine& m_;
  uint16_t base_;
  int irq_;
  Line* line_;
  Model model_;
  // (the rest is the UART's own)
};

}  // namespace platform
