#include "platform/core/pic.h"

namespace platform {

namespace {
constexpr uint8_t kIcw1 = 0x10;          // bit 4 of a command write: initialisation
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kOcw3 = 0x08;          // bits 4-3 = 01: OCW3
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kEoi = 0x20;           // OCW2 non-specific EOI
constexpr uint8_t kSpecificEoi = 0x60;   // OCW2 specific EOI, level in bits 2-0
constexpr int kCascadeIrq = 2;
}  // namespace

void Pic::Reset() {
  master = Chip{};
  slave = Chip{};
  // A PC's BIOS leaves the timer, keyboard and cascade open and the rest masked.
  master.imr = 0xB8;
  slave.imr = 0x9D;
}

int Pic::Highest(uint8_t bits) {
  for (int i = 0; i < 8; ++i)
    if (bits & (1 << i)) return i;
  return -1;
}

void Pic::WriteCommand(Chip& c, uint8_t v) {
  if (v & kIcw1) {
    c = Chip{};
    c.imr = 0;
    c.initStep = 1;
    c.expectIcw4 = v & kIcw1NeedsIcw4;
    return;
  }
  if ((v & 0x18) == kOcw3) {
    if (v & kOcw3ReadRegister) c.readIsr = v & kOcw3ReadIsr;
    return;
  }
  if ((v & 0xE0) == kSpecificEoi) {
    c.isr &= ~(1 << (v & 7));
  } else if ((v & 0xE0) == kEoi) {
    int level = Highest(c.isr);
    if (level >= 0) c.isr &= ~(1 << level);
  }
}

void Pic::WriteData(Chip& c, uint8_t v) {
  if (c.initStep == 0) {
    c.imr = v;
    return;
  }
  // ICW2 (vector base), ICW3 (cascade), ICW4: the PC's wiring is fixed, so only the
  // sequence is followed.
  ++c.initStep;
  if (c.initStep > (c.expectIcw4 ? 3 : 2)) c.initStep = 0;
}

uint8_t Pic::In(uint16_t port) {
  Chip& c = (port & 0x80) ? slave : master;
  if (port & 1) return c.imr;
  return c.readIsr ? c.isr : c.irr;
}

void Pic::Out(uint16_t port, uint8_t value) {
  Chip& c = (port & 0x80) ? slave : master;
  if (port & 1)
    WriteData(c, value);
  else
    WriteCommand(c, value);
  UpdateCascade();
}

void Pic::SetLine(int irq, bool high) {
  if (irq < 0 || irq > 15) return;
  Chip& c = irq < 8 ? master : slave;
  uint8_t bit = 1 << (irq & 7);
  bool was = c.lines & bit;
  if (high) {
    c.lines |= bit;
    if (!was) c.irr |= bit;  // rising edge
  } else {
    c.lines &= ~bit;
    c.irr &= ~bit;  // a request that went away before it was acknowledged is gone
  }
  UpdateCascade();
}

void Pic::UpdateCascade() {
  // The slave asks on master IRQ 2 while it has an unmasked request it would serve.
  uint8_t want = slave.irr & ~slave.imr;
  bool ask = false;
  if (want) {
    int req = Highest(want);
    int busy = Highest(slave.isr);
    ask = busy < 0 || req < busy;
  }
  uint8_t bit = 1 << kCascadeIrq;
  if (ask)
    master.irr |= bit;
  else
    master.irr &= ~bit;
}

int Pic::Pending() const {
  uint8_t want = master.irr & ~master.imr;
  int req = Highest(want);
  if (req < 0) return -1;
  int busy = Highest(master.isr);
  if (busy >= 0 && busy <= req) return -1;
  if (req != kCascadeIrq) return req;
  int sreq = Highest(slave.irr & ~slave.imr);
  return sreq < 0 ? -1 : 8 + sreq;
}

void Pic::Acknowledge(int irq) {
  if (irq >= 8) {
    uint8_t bit = 1 << (irq - 8);
    slave.irr &= ~bit;
    slave.isr |= bit;
    master.irr &= ~(1 << kCascadeIrq);
    master.isr |= 1 << kCascadeIrq;
  } else {
    master.irr &= ~(1 << irq);
    master.isr |= 1 << irq;
  }
  UpdateCascade();
}

}  // namespace platform
