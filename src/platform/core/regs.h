// The 8086 register set as the door's code sees it at a software interrupt.
#pragma once
#include <cstdint>

namespace platform {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  // Byte halves: r.al() reads, r.al(v) writes.
  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void ch(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void dh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
};

}  // namespace platform
