// The real-mode address space: 1 MiB of bytes plus the 64 KiB that FFFF:xxxx reaches.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;
  uint32_t Linear() const { return (uint32_t(seg) << 4) + off; }
  bool IsNil() const { return seg == 0 && off == 0; }
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// Well-known places in memory.
inline constexpr uint32_t kBiosDataArea = 0x400;
inline constexpr uint32_t kBdaTickCount = 0x46C;   // 32-bit ticks since midnight
inline constexpr uint32_t kBdaMidnightFlag = 0x470;
inline constexpr uint32_t kBdaResetFlag = 0x472;
inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr uint32_t kTextLinear = 0xB8000;

class Memory {
 public:
  static constexpr uint32_t kSize = 0x110000;

  void Clear() { bytes_.fill(0); }

  uint8_t Read8(uint32_t a) {
    Touch(a, 1);
    return bytes_[a % kSize];
  }
  uint16_t Read16(uint32_t a) { return Read8(a) | (Read8(a + 1) << 8); }
  uint32_t Read32(uint32_t a) { return Read16(a) | (uint32_t(Read16(a + 2)) << 16); }
  void Write8(uint32_t a, uint8_t v) { bytes_[a % kSize] = v; }
  void Write16(uint32_t a, uint16_t v) {
    Write8(a, v & 0xFF);
    Write8(a + 1, v >> 8);
  }
  void Write32(uint32_t a, uint32_t v) {
    Write16(a, v & 0xFFFF);
    Write16(a + 2, v >> 16);
  }

  uint8_t Read8(FarPtr p) { return Read8(p.Linear()); }
  uint16_t Read16(FarPtr p) { return Read16(p.Linear()); }
  void Write8(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }
  void Write16(FarPtr p, uint16_t v) { Write16(p.Linear(), v); }

  void ReadBlock(uint32_t a, void* dst, uint32_t n);
  void WriteBlock(uint32_t a, const void* src, uint32_t n);
  std::string ReadString(uint32_t a, uint32_t n);          // n bytes as they stand
  std::string ReadAsciiz(uint32_t a, uint32_t max = 256);  // up to the first NUL
  void WriteAsciiz(uint32_t a, std::string_view s);        // s, then a NUL

  // Raw access for device models (the renderer reads B800 without side effects).
  uint8_t* Raw(uint32_t a) { return &bytes_[a % kSize]; }

  // Called before a read of the BIOS tick count, so that a program that polls the
  // count in memory sees the clock move as the timer interrupt would make it move.
  std::function<void()> onTickRead;

 private:
  void Touch(uint32_t a, uint32_t n) {
    if (onTickRead && a < kBdaTickCount + 4 && a + n > kBdaTickCount) onTickRead();
  }
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace platform
