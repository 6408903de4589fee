// The two 8259 interrupt controllers: masks on 21h/A1h, EOIs on 20h/A0h, the slave
// cascaded on the master's IRQ 2. Edge-triggered, as on a PC.
#pragma once
#include <cstdint>

#include "platform/core/machine.h"

namespace platform {

class Pic : public PortDevice {
 public:
  struct Chip {
    uint8_t imr = 0xFF, irr = 0, isr = 0;
    uint8_t lines = 0;      // current level of each input
    bool readIsr = false;   // OCW3 selects ISR for reads of the command port
    int initStep = 0;       // ICW2..ICW4 still expected
    bool expectIcw4 = false;
  };

  void Reset();
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  void SetLine(int irq, bool high);
  // The next IRQ (0 to 15) the controllers would hand the CPU, or -1. Acknowledge
  // moves it from request to in-service.
  int Pending() const;
  void Acknowledge(int irq);
  static uint8_t VectorOf(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + (irq - 8); }

  Chip master, slave;

 private:
  static int Highest(uint8_t bits);
  static void WriteCommand(Chip& c, uint8_t v);
  static void WriteData(Chip& c, uint8_t v);
  void UpdateCascade();
};

}  // namespace platform
