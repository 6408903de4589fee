// A PC serial port: a 16550A UART (or an 8250, which has no FIFO) on the port bus,
// with its interrupt line to the 8259s, talking to a Line.
//
// The UART owns its registers (named after the datasheet's) and works out its
// interrupt identification and its IRQ line in one place. OUT2 in the modem control
// register gates the interrupt line, as on a PC. Bytes leave as fast as the line takes
// them; a line that does not keep up holds the transmitter (THRE stays low) rather
// than grow a buffer. Received bytes wait on the line until the receiver has room: a
// batch fills the receive FIFO (or the 8250's one holding register) once the program
// has read it below its trigger level, so none is lost to an overrun and the interrupt
// line drops between batches. Only a program that clears the FIFO (or switches it on
// or off) throws received bytes away.
#pragma once
#include <array>
#include <cstdint>

#include "platform/core/machine.h"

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
  Model model() const { return model_; }
  // The rate the divisor latch gives (115200 / divisor), 0 while the divisor is 0.
  uint32_t BitsPerSecond() const;

 private:
  // A 16-byte FIFO; without FIFO mode only its first place is used (the holding
  // register).
  struct Fifo {
    std::array<uint8_t, 16> bytes{};
    uint8_t head = 0, count = 0;
    bool Empty() const { return count == 0; }
    uint8_t Front() const { return bytes[head]; }
    void Push(uint8_t b) { bytes[(head + count++) % bytes.size()] = b; }
    uint8_t Pop();
    void Clear() { head = count = 0; }
  };

  // The registers, as a program reaches them.
  uint8_t ReadRbr();
  void WriteThr(uint8_t value);
  void WriteIer(uint8_t value);
  uint8_t ReadIir();
  void WriteFcr(uint8_t value);
  void WriteLcr(uint8_t value);
  void WriteMcr(uint8_t value);
  uint8_t ReadLsr();
  uint8_t ReadMsr();
  void WriteDll(uint8_t value) { divisor_ = uint16_t((divisor_ & 0xFF00) | value); }
  void WriteDlm(uint8_t value) { divisor_ = uint16_t((divisor_ & 0x00FF) | value << 8); }

  bool Dlab() const;
  size_t FifoSize() const { return fifoEnabled_ ? 16 : 1; }
  size_t Trigger() const { return fifoEnabled_ ? rxTrigger_ : 1; }
  void Transmit();      // transmit FIFO to the line, as far as the line takes
  size_t Receive();     // line to the receive FIFO; how many bytes arrived
  void TransmitterEmptied();
  void SampleModemStatus();
  uint8_t Identify();   // the highest pending enabled cause, as IIR bits 0-3
  void UpdateInterrupt();

  Machine& m_;
  uint16_t base_;
  int irq_;
  Line* line_;
  Model model_;

  Fifo rx_, tx_;
  uint8_t rbr_ = 0;  // the last byte read: what an empty receiver reads as
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  uint8_t msr_ = 0;        // signals in bits 4-7, their deltas in bits 0-3
  uint8_t lineErrors_ = 0; // LSR bits 1-4; nothing is lost or garbled on a line here
  uint16_t divisor_ = 0;
  uint16_t divisorSet_ = 0;  // the divisor the line was last told of
  bool fifoEnabled_ = false;
  uint8_t rxTrigger_ = 1;
  bool timeoutPending_ = false;  // the receiver's character timeout
  bool threPending_ = false;     // the transmitter-empty cause, until acknowledged
  bool irqHigh_ = false;      // what the UART drives on its IRQ line now
  uint32_t generation_;
  Registration ports_, pump_;
};

}  // namespace platform
